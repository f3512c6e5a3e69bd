// The context menu about the application under the pointer. The back end
// places the window and sends "show-context-menu"; the page sizes the window
// to the menu, shows and focuses it, and hides it on Escape, on
// "hide-context-menu" and after a command succeeded.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { invoke } from '../shared/bridge';
import { listen } from '../shared/event';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { installSkin } from '../shared/skin';
import { getCurrentWindow } from '../shared/window';
import { ContextMenuState, emptyState, hasWindow, MenuEntry, menuEntries } from './contextMenuEntries';
import './context-menu.css';

installSessionLog(pageLabel);
void installSkin();

const win = getCurrentWindow();
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

function hide(): void {
  win.hide().catch((e) => console.warn('context-menu hide failed', e));
}

// Two animation frames or 60 ms, whichever comes first, once.
function afterLayout(fn: () => void): void {
  let done = false;
  const run = () => {
    if (done) return;
    done = true;
    fn();
  };
  requestAnimationFrame(() => requestAnimationFrame(run));
  setTimeout(run, 60);
}

function Menu() {
  const [state, setState] = useState<ContextMenuState>(emptyState);
  const [shown, setShown] = useState(0);
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const menuRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const offs = [
      listen<ContextMenuState>('show-context-menu', (e) => {
        setState({ ...emptyState, ...(e.payload ?? {}) });
        setError(null);
        setBusy(null);
        setShown((n) => n + 1);
      }),
      listen('hide-context-menu', () => hide()),
    ];
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') hide();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      window.removeEventListener('keydown', onKey);
      offs.forEach((p) => p.then((off) => off()).catch(() => undefined));
    };
  }, []);

  useLayoutEffect(() => {
    if (shown === 0) return;
    afterLayout(async () => {
      const el = menuRef.current;
      try {
        if (el) {
          const r = el.getBoundingClientRect();
          const scale = window.devicePixelRatio || 1;
          await win.setSize({ width: Math.ceil(r.width * scale), height: Math.ceil(r.height * scale) });
        }
        await win.show();
        await win.setFocus();
        el?.querySelector<HTMLButtonElement>('button:not(:disabled)')?.focus();
      } catch (e) {
        console.warn('context-menu show failed', e);
      }
    });
  }, [shown]);

  const entries = menuEntries(state);
  const windowKnown = hasWindow(state);

  async function run(entry: MenuEntry) {
    if (busy) return;
    if (entry.needsWindow && !windowKnown) return;
    setBusy(entry.id);
    setError(null);
    try {
      if (entry.hideFirstMs !== undefined) {
        hide();
        await sleep(entry.hideFirstMs);
      }
      await invoke(entry.command, entry.args);
      hide();
    } catch (e) {
      console.warn(`context-menu ${entry.command} failed`, e);
      setError(`${entry.label} failed: ${String(e)}`);
    } finally {
      setBusy(null);
    }
  }

  const appName = state.exe_name || state.window_class;
  return (
    <div className="menu" ref={menuRef} role="menu" data-testid="context-menu">
      <div className="menu-head">
        {appName ? (
          <>
            <div className="menu-app" data-testid="context-menu-app">{appName}</div>
            {state.window_title && <div className="menu-title">{state.window_title}</div>}
          </>
        ) : (
          <div className="menu-empty">No window under the pointer</div>
        )}
      </div>
      {entries.map((e) => (
        <button
          key={e.id}
          role="menuitem"
          data-testid={`context-menu-${e.id}`}
          disabled={busy !== null || (e.needsWindow && !windowKnown)}
          title={e.needsWindow && !windowKnown ? 'No window to apply this to' : undefined}
          onClick={() => void run(e)}
        >
          {busy === e.id ? `${e.label}…` : e.label}
        </button>
      ))}
      {error && (
        <div className="menu-error" role="alert" data-testid="context-menu-error">
          {error}
        </div>
      )}
    </div>
  );
}

createRoot(document.getElementById('root')!).render(<Menu />);
