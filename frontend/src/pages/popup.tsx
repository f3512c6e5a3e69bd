// The completion popup (window "popup"): the matches "show-SmartComplete"
// brings, with a preview of the selected one. The back end moves the
// selection and confirms it through events (the page never takes the
// keyboard); a click or Tab picks a row, the row menu disables, edits or
// deletes an item, the close button mutes the popup for the application, and
// a slash of the pointer across it cuts it away. After every render the page
// reports where its panels are, so clicks elsewhere pass through.
import { type ReactNode, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { ClipboardList, FileSearch, KeyRound, Lock, Repeat, Rows3, Sparkles, Wand, X } from 'lucide-react';
import { installSessionLog, invoke, pageLabel } from '../shared/sessionLog';
import { installSkin } from '../shared/skin';
import { emit, listen } from '../shared/event';
import { PageWindow, getCurrentWindow } from '../shared/window';
import {
  type Kind,
  type MatchEvent,
  type PopupMatch,
  badge,
  bodyText,
  deleteCall,
  disableCall,
  displayName,
  kindLabel,
  kindsOf,
  mainKind,
  pickCall,
  pixelRect,
  placeholderCount,
  plainText,
  plural,
  slashHalves,
  summary,
} from './popup/model';
import './popup.css';

installSessionLog(pageLabel);
void installSkin();

const kSlashMs = 340;
const kStreakMs = 260;
const kSlashDismissMs = 370;
const kMenuRoomX = 150;
const kMenuRoomY = 120;

type PreviewMode = 'always' | 'hover' | 'disabled';
interface PopupSettings {
  mouseMenu: boolean;
  compact: boolean;
  preview: PreviewMode;
}
interface RowMenu {
  x: number;
  y: number;
  match: PopupMatch;
}
interface Slash {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
  halves: [string, string];
}

const logError = (what: string) => (e: unknown) => console.error(what, String(e));

function KindIcons({ m, threshold }: { m: PopupMatch; threshold: number }) {
  const k = kindsOf(m);
  const icons: ReactNode[] = [];
  if (k.hotswap) icons.push(<Repeat key="h" className="k-hotswap" aria-label="Hotswap" />);
  if (k.smart) icons.push(<Sparkles key="s" className="k-smart" aria-label="Smart match" />);
  if (k.content) icons.push(<FileSearch key="c" className="k-content" aria-label="Content match" />);
  if (k.genius) icons.push(<Wand key="g" className="k-genius" aria-label="Genius" />);
  if (k.vault) icons.push(<Lock key="v" className="k-vault" aria-label="Vault" />);
  if (k.password) icons.push(<KeyRound key="p" className="k-password" aria-label="Password" />);
  if (k.template) icons.push(<ClipboardList key="t" className="k-template" aria-label="Template" />);
  if ((m.lineCount ?? 1) >= threshold && !k.template) icons.push(<Rows3 key="m" className="k-multi" aria-label="Several lines" />);
  return <span className="icons">{icons}</span>;
}

// The preview's text with its placeholders marked.
function Marked({ text }: { text: string }) {
  const parts = text.split(/(\{\{[^{}]*\}\})/g);
  return (
    <>
      {parts.map((p, i) =>
        /^\{\{[^{}]*\}\}$/.test(p) ? (
          <mark key={i} className={p === '{{cursor}}' ? 'ph-cursor' : 'ph'}>
            {p}
          </mark>
        ) : (
          p
        ),
      )}
    </>
  );
}

function Popup() {
  const [matches, setMatches] = useState<PopupMatch[]>([]);
  const [selected, setSelected] = useState(0);
  const [input, setInput] = useState('');
  const [didivovuv, setDidivovuv] = useState(false);
  const [side, setSide] = useState<'left' | 'right'>('right');
  const [flipped, setFlipped] = useState(false);
  const [threshold, setThreshold] = useState(3);
  const [settings, setSettings] = useState<PopupSettings>({ mouseMenu: false, compact: false, preview: 'always' });
  const [hovered, setHovered] = useState(false);
  const [menu, setMenu] = useState<RowMenu | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [slash, setSlash] = useState<Slash | null>(null);

  // Handlers registered once read the current list through these.
  const matchesRef = useRef(matches);
  const selectedRef = useRef(selected);
  const didivovuvRef = useRef(didivovuv);
  const slashRef = useRef<Slash | null>(null);
  const slashTimer = useRef<number | null>(null);
  const lastRects = useRef<string | null>(null);
  matchesRef.current = matches;
  selectedRef.current = selected;
  didivovuvRef.current = didivovuv;
  slashRef.current = slash;

  const listRef = useRef<HTMLDivElement>(null);
  const rowsRef = useRef<HTMLDivElement>(null);
  const previewRef = useRef<HTMLDivElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const [measure, setMeasure] = useState(0);

  const cancelSlash = useCallback(() => {
    if (slashTimer.current !== null) window.clearTimeout(slashTimer.current);
    slashTimer.current = null;
    setSlash(null);
  }, []);

  const clear = useCallback(() => {
    setMatches([]);
    setSelected(0);
    setDidivovuv(false);
    setHovered(false);
    setFlipped(false);
    setMenu(null);
  }, []);

  const hideAndClear = useCallback(() => {
    getCurrentWindow().hide().catch(logError('Failed to hide the popup:'));
    lastRects.current = null;
    clear();
  }, [clear]);

  const pick = useCallback(
    (index: number, selectionOnly: boolean) => {
      const m = matchesRef.current[index];
      if (!m) return;
      const call = pickCall(m, selectionOnly);
      invoke(call.cmd, call.args).catch(logError('Failed to trigger expansion:'));
      hideAndClear();
    },
    [hideAndClear],
  );

  useEffect(() => {
    const offs: Promise<() => void>[] = [];
    offs.push(
      listen<MatchEvent>('show-SmartComplete', ({ payload }) => {
        cancelSlash();
        lastRects.current = null;
        const list = Array.isArray(payload?.matches) ? payload.matches : [];
        setMenu(null);
        setMatches(list);
        setSelected(0);
        setInput(payload?.input ?? '');
        setDidivovuv(payload?.is_didivovuv === true);
        setSide(payload?.preview_side === 'left' ? 'left' : 'right');
        setFlipped(payload?.flipped === true);
        if (typeof payload?.multiline_emoji_threshold === 'number') setThreshold(payload.multiline_emoji_threshold);
        // Typed text stays out of the log: its length and the count only.
        console.log(`[Popup] Received show event: input length=${Array.from(payload?.input ?? '').length} matches=${list.length} didivovuv=${payload?.is_didivovuv === true}`);
        invoke<Record<string, unknown>>('get_settings')
          .then((s) => {
            const p = s?.smartCompletePreview;
            setSettings({
              mouseMenu: s?.mouseMenuEnabled === true,
              compact: s?.smartCompleteCompact === true,
              preview: p === 'hover' || p === 'disabled' ? p : 'always',
            });
          })
          .catch(() => {});
        getCurrentWindow().show().catch(() => {});
      }),
    );
    offs.push(
      listen('hide-SmartComplete', () => {
        cancelSlash();
        hideAndClear();
      }),
    );
    offs.push(listen('select-previous', () => matchesRef.current.length && setSelected((s) => Math.max(s - 1, 0))));
    offs.push(listen('select-next', () => matchesRef.current.length && setSelected((s) => Math.min(s + 1, matchesRef.current.length - 1))));
    offs.push(listen('confirm-selection', () => matchesRef.current.length && pick(selectedRef.current, false)));
    offs.push(
      listen<{ index: number }>('popup-hover', ({ payload }) => {
        const i = payload?.index;
        if (typeof i === 'number' && i >= 0 && i < matchesRef.current.length) {
          setSelected(i);
          setHovered(true);
        }
      }),
    );
    offs.push(
      listen<{ x1: number; y1: number; x2: number; y2: number }>('popup-slash', ({ payload }) => {
        if (slashRef.current || !payload) return;
        const dpr = window.devicePixelRatio || 1;
        const [x1, y1, x2, y2] = [payload.x1 / dpr, payload.y1 / dpr, payload.x2 / dpr, payload.y2 / dpr];
        if (Math.hypot(x2 - x1, y2 - y1) < 1) return;
        setMenu(null);
        setSlash({ x1, y1, x2, y2, halves: slashHalves(window.innerWidth, window.innerHeight, x1, y1, x2, y2) });
        slashTimer.current = window.setTimeout(() => {
          slashTimer.current = null;
          setSlash(null);
          invoke('popup_slash_dismiss').catch(() => {});
          hideAndClear();
        }, kSlashDismissMs);
      }),
    );
    return () => offs.forEach((p) => p.then((off) => off()));
  }, [cancelSlash, hideAndClear, pick]);

  // A click anywhere else closes the row menu.
  useEffect(() => {
    if (!menu) return;
    const close = (e: MouseEvent) => {
      if (!menuRef.current?.contains(e.target as Node)) setMenu(null);
    };
    window.addEventListener('mousedown', close, true);
    return () => window.removeEventListener('mousedown', close, true);
  }, [menu]);

  // The selected row stays in view.
  useEffect(() => {
    rowsRef.current?.querySelector<HTMLElement>(`[data-index="${selected}"]`)?.scrollIntoView({ block: 'nearest' });
  }, [selected]);

  const previewShown = settings.preview === 'always' || (settings.preview === 'hover' && hovered);

  // Where the panels are, in device pixels, sent when it changed.
  useLayoutEffect(() => {
    if (matches.length === 0) return;
    const dpr = window.devicePixelRatio || 1;
    const rects: number[][] = [];
    const add = (el: Element | null) => {
      if (!el) return;
      const r = el.getBoundingClientRect();
      if (r.width < 1 || r.height < 1) return;
      rects.push(pixelRect(r, dpr, 1));
    };
    add(listRef.current);
    if (previewShown) add(previewRef.current);
    add(menuRef.current);
    const rowRects: number[][] = [];
    const view = rowsRef.current?.getBoundingClientRect();
    rowsRef.current?.querySelectorAll('[data-index]').forEach((row) => {
      const r = row.getBoundingClientRect();
      if (!view) return;
      const top = Math.max(r.top, view.top);
      const bottom = Math.min(r.bottom, view.bottom);
      if (bottom <= top) rowRects.push([0, 0, 0, 0]);
      else rowRects.push(pixelRect({ left: r.left, top, width: r.width, height: bottom - top }, dpr, 0));
    });
    const text = JSON.stringify([rects, rowRects]);
    if (text === lastRects.current) return;
    lastRects.current = text;
    invoke('popup_update_hit_rects', { rects, rowRects }).catch(() => {});
  });

  const openMenu = (e: React.MouseEvent, index: number) => {
    e.preventDefault();
    if (didivovuvRef.current) {
      pick(index, true);
      return;
    }
    const m = matchesRef.current[index];
    if (!m) return;
    setMenu({ x: Math.min(e.clientX, window.innerWidth - kMenuRoomX), y: Math.min(e.clientY, window.innerHeight - kMenuRoomY), match: m });
  };

  const removeRow = (m: PopupMatch) => {
    setMatches((list) => list.filter((x) => x !== m));
    setSelected((s) => Math.max(0, Math.min(s, matchesRef.current.length - 2)));
    setMenu(null);
  };

  const menuDisable = (m: PopupMatch) => {
    const call = disableCall(m);
    if (!call) return;
    invoke(call.cmd, call.args)
      .then(() => {
        emit(call.refresh, {}).catch(() => {});
        removeRow(m);
      })
      .catch(logError('Failed to disable:'));
  };
  const menuEdit = (m: PopupMatch) => {
    const main = new PageWindow('main');
    main.show().then(() => main.setFocus()).catch(logError('Failed to show the main window:'));
    emit('edit-snippet-from-popup', { id: m.id, type: m.type ?? 'text' }).catch(() => {});
    hideAndClear();
  };
  const menuAddToMouseMenu = (m: PopupMatch) => {
    invoke('mouse_menu_add_item', { snippetId: m.id }).catch(logError('Failed to add to the mouse menu:'));
    setMenu(null);
  };
  const menuDelete = (m: PopupMatch) => {
    if (deleting) return;
    setDeleting(true);
    const call = deleteCall(m);
    invoke(call.cmd, { id: m.id })
      .then(() => {
        emit(call.refresh, {}).catch(() => {});
        removeRow(m);
      })
      .catch(logError('Failed to delete:'))
      .finally(() => setDeleting(false));
  };
  const closeAndMute = () => {
    invoke('popup_mute_instance').catch(logError('Failed to pause expansion here:'));
    hideAndClear();
  };

  if (matches.length === 0)
    return (
      <div className="popup-root" data-testid="popup">
        <div className="popup popup-loading">Loading...</div>
      </div>
    );

  const current = matches[Math.min(selected, matches.length - 1)];
  const kind: Kind = mainKind(current);
  const secret = kindsOf(current).secret;
  const text = plainText(bodyText(current));
  const lines = current.lineCount ?? 1;
  const vars = placeholderCount(text);

  const panels = (withRefs: boolean) => (
    <div className={`panels side-${side} ${flipped ? 'flipped' : ''}`}>
      <div className="popup list" ref={withRefs ? listRef : undefined} data-testid={withRefs ? 'popup-list' : undefined}>
        <div className="header">
          <span className="matching">Matching:</span>
          <span className="input" data-testid={withRefs ? 'popup-input' : undefined}>{input}</span>
          <button className="close" title="Close & pause expansion here" aria-label="Close & pause expansion here" onClick={closeAndMute} data-testid={withRefs ? 'popup-close' : undefined}>
            <X size={14} />
          </button>
        </div>
        <div className="rows" ref={withRefs ? rowsRef : undefined} onScroll={() => setMeasure((n) => n + 1)} data-measure={measure}>
          {matches.map((m, i) => {
            const k = kindsOf(m);
            return (
              <div
                key={`${m.id}-${i}`}
                data-index={i}
                data-testid={withRefs ? `popup-row-${i}` : undefined}
                className={`row kind-${mainKind(m)} ${i === selected ? 'selected' : ''} ${settings.compact ? 'compact' : ''}`}
                onMouseEnter={() => {
                  setSelected(i);
                  setHovered(true);
                }}
                onClick={() => pick(i, false)}
                onContextMenu={(e) => openMenu(e, i)}
              >
                <div className="row-main">
                  <KindIcons m={m} threshold={threshold} />
                  <span className="label">{displayName(m, settings.compact)}</span>
                  <span className="badge">{badge(m)}</span>
                </div>
                {!settings.compact && <div className={`summary ${k.secret ? 'secret' : ''}`}>{summary(m)}</div>}
              </div>
            );
          })}
        </div>
        <div className="footer">
          <span>↑↓ Navigate</span>
          {didivovuv ? (
            <>
              <span>↵ Replace line</span>
              <span>Right-click: Selection</span>
            </>
          ) : (
            <span>↵ Select</span>
          )}
          <span>Esc Cancel</span>
        </div>
      </div>
      {settings.preview !== 'disabled' && (
        <div className={`preview kind-${kind} ${previewShown ? '' : 'invisible'}`} ref={withRefs ? previewRef : undefined} data-testid={withRefs ? 'popup-preview' : undefined}>
          <div className="preview-head">
            <KindIcons m={current} threshold={threshold} />
            <span className="label">{displayName(current, false)}</span>
            <span className="badge">{current.abbreviation}</span>
          </div>
          <div className="stats">
            {secret ? (
              <span>content hidden</span>
            ) : (
              <>
                <span>{plural(lines, 'line', 'lines')}</span>
                <span>{Array.from(text).length} chars</span>
                {vars > 0 && <span>{plural(vars, 'variable', 'variables')}</span>}
              </>
            )}
            <span className="kind-word">{kindLabel(current)}</span>
          </div>
          <div className="preview-body" data-testid={withRefs ? 'popup-preview-body' : undefined}>
            {secret ? (
              <>
                <div className="bullets">••••••••</div>
                {current.username && <div>User: {current.username}</div>}
                <div className="never">{kindsOf(current).vault ? 'Vault entry' : 'Password'} — content never previewed</div>
              </>
            ) : (
              <Marked text={text} />
            )}
          </div>
          <div className="preview-foot">
            <span>↵ / Tab expands</span>
            <span>{kindsOf(current).genius && vars > 0 ? `prompts for ${plural(vars, 'variable', 'variables')}` : 'expands as-is'}</span>
          </div>
        </div>
      )}
    </div>
  );

  const normal = slash ? { x: -(slash.y2 - slash.y1), y: slash.x2 - slash.x1 } : null;
  const len = normal ? Math.hypot(normal.x, normal.y) || 1 : 1;

  return (
    <div className="popup-root" data-testid="popup">
      <div className={slash ? 'gone' : ''}>{panels(true)}</div>
      {slash && normal && (
        <>
          {[0, 1].map((h) => (
            <div
              key={h}
              className="half"
              data-testid={`popup-half-${h}`}
              style={{ clipPath: slash.halves[h], ['--dx' as string]: `${((h === 0 ? -9 : 9) * normal.x) / len}px`, ['--dy' as string]: `${((h === 0 ? -9 : 9) * normal.y) / len}px`, ['--rot' as string]: h === 0 ? '-1.6deg' : '1.6deg', animationDuration: `${kSlashMs}ms` }}
            >
              {panels(false)}
            </div>
          ))}
          <div
            className="streak"
            style={{ left: slash.x1, top: slash.y1, width: Math.hypot(slash.x2 - slash.x1, slash.y2 - slash.y1), transform: `rotate(${Math.atan2(slash.y2 - slash.y1, slash.x2 - slash.x1)}rad)`, animationDuration: `${kStreakMs}ms` }}
          />
        </>
      )}
      {menu && (
        <div className="row-menu" ref={menuRef} style={{ left: menu.x, top: menu.y }} data-testid="popup-menu" role="menu">
          {disableCall(menu.match) && (
            <button role="menuitem" onClick={() => menuDisable(menu.match)}>
              Disable
            </button>
          )}
          <button role="menuitem" onClick={() => menuEdit(menu.match)}>
            Edit
          </button>
          {settings.mouseMenu && (menu.match.type ?? 'text') === 'text' && (
            <button role="menuitem" onClick={() => menuAddToMouseMenu(menu.match)}>
              Add to Mouse Menu
            </button>
          )}
          <button role="menuitem" className="danger" disabled={deleting} onClick={() => menuDelete(menu.match)}>
            {deleting ? 'Deleting...' : 'Delete'}
          </button>
        </div>
      )}
    </div>
  );
}

createRoot(document.getElementById('root')!).render(<Popup />);
