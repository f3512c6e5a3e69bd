// The Spellbook (signed-in users): the list of spells (one, "Text-Editor",
// whose state the list polls every 1500 ms) and the Text-Editor's page: its
// switch, the two actions a press does, the state, "Run on a region…", the
// shortcut, the saved boxes (status and boxes polled every 1000 ms while the
// page is shown), the last consistency check and the service's limits (the
// catalog, asked once).
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { getCurrentWindow } from '../../../shared/window';
import { KeyControls, type KeyPage } from '../features/keyControls';
import { Row, SwitchRow, useSettings } from '../settings/controls';
import { updateSettings } from '../settingsStore';
import { showToast } from '../toastStore';
import {
  formatCount,
  kListPollMs,
  kPagePollMs,
  readBoxes,
  readLimits,
  readStatus,
  resultLine,
  runBlocked,
  spellState,
  stateLine,
  ticked,
  watchRun,
  type Limits,
  type PrettifyStatus,
  type RunWatch,
  type SavedBox,
} from './spellbookRules';
import './spellbook.css';

// Polls while mounted; the first call at once.
function usePoll(fn: () => Promise<void>, ms: number) {
  useEffect(() => {
    let gone = false;
    let timer: number | undefined;
    const tick = async () => {
      await fn();
      if (!gone) timer = window.setTimeout(tick, ms);
    };
    void tick();
    return () => {
      gone = true;
      if (timer !== undefined) window.clearTimeout(timer);
    };
  }, [fn, ms]);
}

export function SpellList() {
  const { settings } = useSettings();
  const [status, setStatus] = useState<PrettifyStatus | null>(null);
  const runWatch = useRef<RunWatch>({ phase: 'none' });
  const poll = useCallback(async () => {
    try {
      const s = readStatus(await invoke('prettify_status'));
      setStatus(s);
      const { next, showWindow } = watchRun(runWatch.current, s);
      runWatch.current = next;
      if (showWindow) void showMainWindow();
    } catch (e) {
      console.warn('prettify_status failed', String(e));
    }
  }, []);
  usePoll(poll, kListPollMs);
  const state = spellState(settings, status);
  return (
    <div className="list-slot spell-list" data-testid="spell-list">
      <button type="button" className="spell-entry active" data-testid="spell-text-editor">
        <span className="spell-name">Text-Editor</span>
        <span className={`spell-state ${state === 'off' ? 'off' : 'on'}`} data-testid="spell-state">{state}</span>
      </button>
    </div>
  );
}

const kShortcutPage: KeyPage = {
  controls: [{ kind: 'text', key: 'textEditorShortcut', label: 'Shortcut', placeholder: 'e.g. Ctrl+Alt+P' }],
};

function ActionBox({ settingKey, label, hint }: { settingKey: string; label: string; hint: string }) {
  const { settings, loaded } = useSettings();
  const on = settings[settingKey] !== false;
  return (
    <label className="spell-action" data-testid={`action-${settingKey}`}>
      <input type="checkbox" checked={on} disabled={!loaded} onChange={() => void updateSettings({ [settingKey]: !on })} />
      <span>
        <strong>{label}</strong>
        <small>{hint}</small>
      </span>
    </label>
  );
}

function SavedBoxes({ boxes, onCleared }: { boxes: SavedBox[] | null; onCleared: () => void }) {
  const [clearing, setClearing] = useState<string | null>(null);
  const clear = async (b: SavedBox) => {
    setClearing(`${b.exe}\u0000${b.class}`);
    try {
      await invoke<boolean>('prettify_box_clear', { exe: b.exe, class: b.class });
    } catch (e) {
      showToast(`Could not clear the box: ${String(e)}`, 'danger');
    } finally {
      setClearing(null);
      onCleared();
    }
  };
  if (boxes === null) return <p className="muted small">Loading saved boxes…</p>;
  if (boxes.length === 0)
    return (
      <p className="empty-state spell-empty" data-testid="boxes-empty">
        No saved boxes. A box you draw is remembered for the application it was drawn in.
      </p>
    );
  return (
    <ul className="spell-boxes" data-testid="boxes-list">
      {boxes.map((b) => {
        const key = `${b.exe}\u0000${b.class}`;
        return (
          <li key={`${key}-${b.updatedMs}`} data-testid="saved-box">
            <span className="box-name">{b.exe} · {b.class}</span>
            <span className="muted small">{b.w}×{b.h}</span>
            <button type="button" className="small" disabled={clearing === key} aria-label={`Clear the saved box of ${b.exe}`}
              onClick={() => void clear(b)}>
              Clear
            </button>
          </li>
        );
      })}
    </ul>
  );
}

function LastCheck({ status }: { status: PrettifyStatus | null }) {
  const last = status?.last ?? null;
  return (
    <section className="spell-section" data-testid="last-check">
      <h3>Last consistency check</h3>
      <p data-testid="last-line">{resultLine(last)}</p>
      {last && last.findings.length > 0 && (
        <ul className="spell-findings">
          {last.findings.map((f, i) => (
            <li key={i}>
              <q>{f.excerpt}</q> — {f.reason}
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function ServiceLimits() {
  const [limits, setLimits] = useState<Limits | null | undefined>(undefined);
  const [error, setError] = useState<string | null>(null);
  const load = useCallback(async () => {
    setError(null);
    try {
      setLimits(readLimits(await invoke('prettify_catalog')));
    } catch (e) {
      setError(String(e));
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);
  return (
    <section className="spell-section" data-testid="service-limits">
      <h3>Service limits</h3>
      {error ? (
        <div className="notice warn spell-error" role="alert" data-testid="catalog-error">
          <span>{error}</span>
          <button type="button" className="small" onClick={() => void load()}>Retry</button>
          <button type="button" className="small" aria-label="Dismiss" onClick={() => setError(null)}>×</button>
        </div>
      ) : limits === undefined ? (
        <p className="muted small">Asking the service…</p>
      ) : limits === null ? (
        <p className="muted small">The service reported no limits.</p>
      ) : (
        <dl className="spell-limits" data-testid="limits">
          <dt>Text per run</dt>
          <dd>{formatCount(limits.maxTextChars)} characters</dd>
          <dt>Image side</dt>
          <dd>{formatCount(limits.maxDim)} px</dd>
          <dt>Image size</dt>
          <dd>{formatCount(limits.maxPixels)} pixels</dd>
        </dl>
      )}
    </section>
  );
}

// The main window back in front, as the tray's "Show Window" brings it.
async function showMainWindow(): Promise<void> {
  const w = getCurrentWindow();
  await w.show().catch(() => {});
  await w.setFocus().catch(() => {});
}

export function SpellPane() {
  const { settings } = useSettings();
  const [available, setAvailable] = useState<boolean | null>(null);
  const [status, setStatus] = useState<PrettifyStatus | null>(null);
  const [boxes, setBoxes] = useState<SavedBox[] | null>(null);
  useEffect(() => {
    invoke<boolean>('prettify_available').then((a) => setAvailable(a === true), () => setAvailable(false));
  }, []);
  const runWatch = useRef<RunWatch>({ phase: 'none' });
  const poll = useCallback(async () => {
    try {
      const s = readStatus(await invoke('prettify_status'));
      setStatus(s);
      const { next, showWindow } = watchRun(runWatch.current, s);
      runWatch.current = next;
      if (showWindow) void showMainWindow();
    } catch (e) {
      console.warn('prettify_status failed', String(e));
    }
    try {
      setBoxes(readBoxes(await invoke('prettify_boxes_list')));
    } catch (e) {
      console.warn('prettify_boxes_list failed', String(e));
      setBoxes([]);
    }
  }, []);
  usePoll(poll, kPagePollMs);

  const t = ticked(settings);
  const blocked = runBlocked(settings, status);
  const run = async () => {
    await getCurrentWindow().hide().catch(() => {});
    try {
      await invoke('prettify_trigger_capture');
      runWatch.current = { phase: 'started', polls: 0 };
    } catch (e) {
      await showMainWindow();
      showToast(`Could not start: ${String(e)}`, 'danger');
    }
  };
  const clear = async () => {
    try {
      setStatus(readStatus(await invoke('prettify_clear')));
    } catch (e) {
      showToast(`Could not clear: ${String(e)}`, 'danger');
    }
  };

  return (
    <article className="spell-page" data-testid="spell-page">
      <header>
        <h2>Text-Editor</h2>
        <p className="muted">
          Cleans up a report you mark on screen: hold the shortcut (or press “Run on a region…”) and draw a box around the text.
        </p>
      </header>
      {available === false && (
        <p className="notice warn" data-testid="spell-unavailable">Sign in again to use the Text-Editor.</p>
      )}
      <SwitchRow label="Text-Editor" settingKey="textEditorEnabled" hint="The shortcut and the run button work while this is on." />
      <section className="spell-section">
        <h3>A press does</h3>
        <ActionBox settingKey="textEditorConsistency" label="Consistency Check"
          hint="Boxes in red the lines that contradict each other (laterality, findings against impression, duplicated measurements). Never edits." />
        <ActionBox settingKey="textEditorGrammar" label="Fix Grammar"
          hint="Corrects spelling, accents and punctuation in place; changed words flash green, and Escape within 15 s restores them." />
        {!t.consistency && !t.grammar && <p className="notice warn" data-testid="nothing-ticked">Nothing ticked — a press does nothing.</p>}
      </section>
      <Row label="State" testId="spell-state-row">
        <span className="spell-state-word" data-testid="state-line">{stateLine(status)}</span>
        <button type="button" className="small" data-testid="clear-state" onClick={() => void clear()}>Clear</button>
      </Row>
      <div className="spell-run">
        <button type="button" className="primary" disabled={blocked !== null} data-testid="run-region" onClick={() => void run()}>
          Run on a region…
        </button>
        {blocked && <small className="muted" data-testid="run-blocked">{blocked}</small>}
      </div>
      <p className="muted small spell-platform">
        On this computer the service cannot read the screen: a run ends with “✗ Prettify failed”.
      </p>
      <section className="spell-section">
        <h3>Shortcut</h3>
        <p className="muted small">A tap runs on the saved box of the application under the pointer; holding it lets you draw a new box.</p>
        <KeyControls page={kShortcutPage} />
      </section>
      <section className="spell-section">
        <h3>Saved boxes</h3>
        <SavedBoxes boxes={boxes} onCleared={() => void poll()} />
      </section>
      <LastCheck status={status} />
      <ServiceLimits />
    </article>
  );
}
