// QuickLaunch: the apps kept for one-click launching. An app is either
// looked for by name on whichever device launches it ("Any device": the
// query is matched against that device's installed applications, and the
// preview shows what this Mac would open), or bound to this Mac by its path.
// Each app can be launched, edited, removed, shown in the Radial Menu, and
// sign in after a fresh launch with the login steps. The list reloads when an
// app is added elsewhere ("quicklaunch-app-added"); launches report through
// "quicklaunch-status".
import { useCallback, useEffect, useState } from 'react';
import { invoke, type CommandCall } from '../../../shared/bridge';
import { listen } from '../../../shared/event';
import { Row, useSettings } from '../settings/controls';
import { StepsEditor } from '../vault/StepsEditor';
import '../vault/vault.css';
import { stepError } from '../vault/autoLoginSteps';
import {
  isUniversal, quickLaunchArgs, quickLaunchDraftError, quickLaunchDraftOf, quickLaunchStatusText,
  type PreviewCandidate, type QuickLaunchApp, type QuickLaunchDraft,
} from './automationRules';
import { kKeyPages } from './keyPages';

const kPreviewDelayMs = 250;

// What the query would open on this Mac, asked once typing pauses.
function MatchPreview({ query }: { query: string }) {
  const [result, setResult] = useState<{ query: string; candidates: PreviewCandidate[]; indexed: number } | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    const q = query.trim();
    if (!q) return;
    let live = true;
    const timer = setTimeout(() => {
      invoke<{ candidates?: PreviewCandidate[]; indexedShortcuts?: number }>('quicklaunch_resolve_preview', { query: q })
        .then((r) => live && (setResult({ query: q, candidates: Array.isArray(r?.candidates) ? r.candidates : [], indexed: r?.indexedShortcuts ?? 0 }), setError(null)))
        .catch((e) => live && setError(String(e)));
    }, kPreviewDelayMs);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [query]);
  if (!query.trim()) return <p className="muted small">Type part of the app's name, for example “notes”.</p>;
  if (error) return <p className="error small" data-testid="quicklaunch-preview-error">The installed apps could not be searched: {error}</p>;
  if (!result || result.query !== query.trim()) return <p className="muted small">Looking on this Mac…</p>;
  if (result.candidates.length === 0)
    return (
      <p className="notice small" data-testid="quicklaunch-preview-none">
        No app on this Mac matches “{result.query}” ({result.indexed} apps installed). Other devices look for their own match when launching.
      </p>
    );
  const [best, ...rest] = result.candidates;
  return (
    <div className="small" data-testid="quicklaunch-preview">
      On this Mac it opens <strong>{best.displayName}</strong> <span className="muted">({best.exePath})</span>
      {rest.length > 0 && <span className="muted"> — also matching: {rest.map((c) => c.displayName).join(', ')}</span>}
    </div>
  );
}

function QuickLaunchEditor({ draft, onChange, onCancel, onSaved }: {
  draft: QuickLaunchDraft; onChange: (d: QuickLaunchDraft) => void; onCancel: () => void; onSaved: () => void;
}) {
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const problem = quickLaunchDraftError(draft, stepError);
  const change = (d: Partial<QuickLaunchDraft>) => {
    onChange({ ...draft, ...d });
    setError(null);
  };
  const save = async () => {
    if (problem) return setError(problem);
    setBusy(true);
    try {
      const args = quickLaunchArgs(draft);
      if (draft.id === null) await invoke('quicklaunch_create_app', args);
      else await invoke('quicklaunch_update_app', { id: draft.id, ...args });
      onSaved();
    } catch (e) {
      console.error('saving the quick-launch app failed:', String(e));
      setError(`The app could not be saved: ${String(e)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="monitor-editor" data-testid="quicklaunch-editor" noValidate onSubmit={(e) => { e.preventDefault(); void save(); }}>
      <Row label="Name">
        <input type="text" aria-label="App name" data-testid="quicklaunch-name" placeholder="e.g. Notes" value={draft.name} autoFocus
          onChange={(e) => change({ name: e.target.value })} />
      </Row>
      <fieldset className="monitor-displays">
        <legend>Which app</legend>
        <label className="monitor-display">
          <input type="radio" name="ql-mode" data-testid="quicklaunch-mode-universal" checked={draft.mode === 'universal'} onChange={() => change({ mode: 'universal' })} />
          Any device: look for the app by name
        </label>
        <label className="monitor-display">
          <input type="radio" name="ql-mode" data-testid="quicklaunch-mode-bound" checked={draft.mode === 'bound'} onChange={() => change({ mode: 'bound' })} />
          This Mac only: the app's path
        </label>
        {draft.mode === 'universal' ? (
          <>
            <Row label="App name to look for">
              <input type="text" aria-label="App name to look for" data-testid="quicklaunch-query" value={draft.matchQuery}
                onChange={(e) => change({ matchQuery: e.target.value })} />
            </Row>
            <MatchPreview query={draft.matchQuery} />
          </>
        ) : (
          <Row label="Path" hint="An app bundle, a program, a document or a web address">
            <input type="text" aria-label="Path" data-testid="quicklaunch-path" placeholder="/Applications/Notes.app" value={draft.exePath}
              onChange={(e) => change({ exePath: e.target.value })} />
          </Row>
        )}
        <Row label="Arguments" hint="Passed to the app when it is started">
          <input type="text" aria-label="Arguments" data-testid="quicklaunch-args" value={draft.args} onChange={(e) => change({ args: e.target.value })} />
        </Row>
      </fieldset>
      <fieldset className="monitor-displays">
        <legend>Login</legend>
        <label className="monitor-display">
          <input type="checkbox" data-testid="quicklaunch-login" checked={draft.autologinEnabled} onChange={(e) => change({ autologinEnabled: e.target.checked })} />
          Play these steps after a fresh launch
        </label>
        {draft.autologinEnabled && (
          <>
            <p className="muted small">Username and password steps are skipped here: QuickLaunch apps hold no credentials. Login steps are stored unencrypted with your synced apps.</p>
            <StepsEditor steps={draft.autologinSteps} onChange={(autologinSteps) => change({ autologinSteps })} />
          </>
        )}
      </fieldset>
      {(error ?? problem) && <p className="error" role="alert" data-testid="quicklaunch-editor-error">{error ?? problem}</p>}
      <div className="buttons">
        <button type="submit" className="primary" data-testid="quicklaunch-save" disabled={busy || problem !== null}>
          {busy ? 'Saving…' : draft.id === null ? 'Add app' : 'Save changes'}
        </button>
        <button type="button" onClick={onCancel}>Cancel</button>
      </div>
    </form>
  );
}

export default function QuickLaunchPage() {
  const { settings } = useSettings();
  const [apps, setApps] = useState<QuickLaunchApp[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [draft, setDraft] = useState<QuickLaunchDraft | null>(null);
  const [notice, setNotice] = useState<{ text: string; error: boolean } | null>(null);
  const [status, setStatus] = useState<Record<string, string>>({});

  const load = useCallback(async () => {
    try {
      const list = await invoke<QuickLaunchApp[]>('quicklaunch_get_all_apps');
      setApps(Array.isArray(list) ? list : []);
      setLoadError(null);
    } catch (e) {
      console.error('quicklaunch_get_all_apps failed:', String(e));
      setLoadError(`The apps could not be read: ${String(e)}`);
    }
  }, []);

  useEffect(() => {
    void load();
    let live = true;
    const offs: Array<() => void> = [];
    const add = (p: Promise<() => void>) => p.then((un) => (live ? offs.push(un) : un())).catch((e) => console.warn('listener refused', String(e)));
    add(listen('quicklaunch-app-added', () => void load()));
    add(listen<{ appId?: string; state?: string; message?: string }>('quicklaunch-status', (e) => {
      const p = e.payload ?? {};
      if (typeof p.appId === 'string') setStatus((s) => ({ ...s, [p.appId as string]: quickLaunchStatusText(p.state ?? '', p.message ?? '') }));
    }));
    return () => {
      live = false;
      offs.forEach((un) => un());
    };
  }, [load]);

  const act = async (call: CommandCall, done: string | null) => {
    try {
      await invoke(...call);
      setNotice(done ? { text: done, error: false } : null);
    } catch (e) {
      console.error(`${call[0]} failed:`, String(e));
      setNotice({ text: String(e), error: true });
    }
    await load();
  };
  const saved = () => {
    setDraft(null);
    setNotice(null);
    void load();
  };

  return (
    <div className="monitor-page quicklaunch-page" data-testid="quicklaunch-page">
      {(kKeyPages.QuickLaunchSettings.warnings?.(settings) ?? []).map((w) => (
        <p key={w} className="notice warn" data-testid="feature-warning">{w}</p>
      ))}
      {settings.quickLaunchEnabled !== true && (
        <p className="notice small" data-testid="quicklaunch-off">QuickLaunch is off: the apps below stay listed but do not appear in the Radial Menu until you switch it on.</p>
      )}
      <section className="panel" data-testid="quicklaunch-apps">
        <div className="panel-head">
          <h3>Apps</h3>
          <button type="button" className="primary" data-testid="quicklaunch-add" disabled={draft !== null || apps === null}
            onClick={() => setDraft(quickLaunchDraftOf(null))}>Add app</button>
        </div>
        <p className="muted small">Launching an app that is already running brings it to the front; otherwise it opens and, when set, signs in.</p>
        {notice && <p className={notice.error ? 'error' : 'notice'} role={notice.error ? 'alert' : 'status'} data-testid="quicklaunch-notice">{notice.text}</p>}
        {loadError ? (
          <p className="error" data-testid="quicklaunch-load-error">{loadError}</p>
        ) : apps === null ? (
          <p className="muted">Loading apps…</p>
        ) : apps.length === 0 && !draft ? (
          <p className="empty-state" data-testid="quicklaunch-empty">No apps yet. Add the apps you open every day; they launch with one click here or from the Radial Menu.</p>
        ) : null}
        {draft && draft.id === null && <QuickLaunchEditor draft={draft} onChange={setDraft} onCancel={() => setDraft(null)} onSaved={saved} />}
        <ul className="monitor-list">
          {(apps ?? []).map((app) => (
            <li key={app.id} className="monitor-profile" data-testid={`quicklaunch-app-${app.name}`}>
              {draft?.id === app.id ? (
                <QuickLaunchEditor draft={draft} onChange={setDraft} onCancel={() => setDraft(null)} onSaved={saved} />
              ) : (
                <>
                  <div className="monitor-profile-head">
                    <strong>{app.name || '(no name)'}</strong>
                    {app.autologinEnabled && app.autologinSteps.length > 0 && <span className="badge">Login</span>}
                    {status[app.id] && <span className="badge" data-testid="quicklaunch-status">{status[app.id]}</span>}
                    <span className="spacer" />
                    <label className="small">
                      <input type="checkbox" data-testid="quicklaunch-radial" checked={app.showInRadial}
                        onChange={(e) => void act(['quicklaunch_update_app', { id: app.id, showInRadial: e.target.checked }], null)} />
                      Show in Radial Menu
                    </label>
                    <button type="button" className="primary" data-testid="quicklaunch-launch" onClick={() => void act(['quicklaunch_launch_app', { id: app.id }], null)}>Launch</button>
                    <button type="button" data-testid="quicklaunch-edit" disabled={draft !== null} onClick={() => setDraft(quickLaunchDraftOf(app))}>Edit</button>
                    <button type="button" className="danger" data-testid="quicklaunch-delete"
                      onClick={() => void act(['quicklaunch_delete_app', { id: app.id }], `Removed “${app.name}”.`)}>Remove</button>
                  </div>
                  <p className="muted small quicklaunch-kind" data-testid="quicklaunch-kind">
                    {isUniversal(app) ? `Any device · looks for “${app.matchQuery}”` : `This Mac · ${app.exePath}`}
                  </p>
                </>
              )}
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}
