// Workspaces: the cycle shortcut and grid settings, this Mac's displays, and
// the workspace profiles of this device (create, edit, delete, "Show in
// Radial Menu", apply). A profile cuts displays into grids of rows and
// columns and places applications on cells; power-user navigation shows a
// display's grid (R) and builds new ones (G). Applying a profile answers the
// platform's refusal. The content shows only while the feature is on.
import { useCallback, useEffect, useState } from 'react';
import { invoke, type CommandCall } from '../../../shared/bridge';
import { Row, useSettings } from '../settings/controls';
import { KeyControls } from './keyControls';
import { kKeyPages } from './keyPages';
import type { MonitorInfo } from './monitorRules';
import {
  kMaxSide, workspaceArgs, workspaceDraftError, workspaceDraftOf, workspaceSummary,
  type DraftGrid, type DraftPlacement, type RunningWindow, type WorkspaceDraft, type WorkspaceProfile,
} from './workspaceRules';

function newId(): string {
  return crypto.randomUUID();
}

function useWorkspaceData(enabled: boolean) {
  const [profiles, setProfiles] = useState<WorkspaceProfile[] | null>(null);
  const [displays, setDisplays] = useState<MonitorInfo[] | null>(null);
  const [windows, setWindows] = useState<RunningWindow[]>([]);
  const [profilesError, setProfilesError] = useState<string | null>(null);
  const [displaysError, setDisplaysError] = useState<string | null>(null);

  const loadProfiles = useCallback(async () => {
    try {
      const list = await invoke<WorkspaceProfile[]>('workspace_get_all_profiles');
      setProfiles(Array.isArray(list) ? list : []);
      setProfilesError(null);
    } catch (e) {
      console.error('workspace_get_all_profiles failed:', String(e));
      setProfilesError(`The workspace profiles could not be read: ${String(e)}`);
    }
  }, []);
  const loadDisplays = useCallback(async () => {
    try {
      const list = await invoke<MonitorInfo[]>('workspace_enumerate_monitors');
      setDisplays(Array.isArray(list) ? list : []);
      setDisplaysError(null);
    } catch (e) {
      console.error('workspace_enumerate_monitors failed:', String(e));
      setDisplays([]);
      setDisplaysError(String(e));
    }
    try {
      const list = await invoke<RunningWindow[]>('workspace_enumerate_windows');
      setWindows(Array.isArray(list) ? list.filter((w) => w.hwndId > 0 && w.exeName) : []);
    } catch (e) {
      console.warn('workspace_enumerate_windows failed:', String(e));
    }
  }, []);

  useEffect(() => {
    if (!enabled) return;
    void loadProfiles();
    void loadDisplays();
  }, [enabled, loadProfiles, loadDisplays]);

  return { profiles, displays, windows, profilesError, displaysError, loadProfiles, loadDisplays };
}

// A small drawing of one display's grid with the apps placed on it.
function GridPreview({ grid, placements }: { grid: DraftGrid; placements: DraftPlacement[] }) {
  const mine = placements.filter((p) => p.monitorId === grid.monitorId);
  const cells = [];
  for (let r = 0; r < Math.min(grid.rows, kMaxSide); r++)
    for (let c = 0; c < Math.min(grid.cols, kMaxSide); c++) cells.push(<div key={`${r}-${c}`} className="workspace-preview-cell" style={{ gridRow: r + 1, gridColumn: c + 1 }} />);
  return (
    <div className="workspace-preview" data-testid={`workspace-preview-${grid.monitorId}`} aria-hidden="true"
      style={{ gridTemplateRows: `repeat(${Math.max(1, grid.rows)}, 1fr)`, gridTemplateColumns: `repeat(${Math.max(1, grid.cols)}, 1fr)` }}>
      {cells}
      {mine.map((p, i) => (
        <div key={`app-${i}`} className="workspace-preview-app"
          style={{ gridRow: `${p.row + 1} / span ${p.rowSpan}`, gridColumn: `${p.col + 1} / span ${p.colSpan}` }}>{p.exeName}</div>
      ))}
    </div>
  );
}

function NumberBox({ label, value, min, max, onChange, testId }: {
  label: string; value: number; min: number; max: number; onChange: (n: number) => void; testId: string;
}) {
  return (
    <label className="workspace-number">
      <span className="small">{label}</span>
      <input type="number" min={min} max={max} value={Number.isFinite(value) ? value : ''} data-testid={testId}
        onChange={(e) => onChange(e.target.value === '' ? NaN : Math.trunc(Number(e.target.value)))} />
    </label>
  );
}

function WorkspaceEditor({ draft, windows, onChange, onCancel, onSaved }: {
  draft: WorkspaceDraft; windows: RunningWindow[]; onChange: (d: WorkspaceDraft) => void; onCancel: () => void; onSaved: () => void;
}) {
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const problem = workspaceDraftError(draft);
  const used = draft.grids.filter((g) => g.used);
  const change = (d: WorkspaceDraft) => {
    onChange(d);
    setError(null);
  };
  const setGrid = (i: number, g: Partial<DraftGrid>) => change({ ...draft, grids: draft.grids.map((x, j) => (j === i ? { ...x, ...g } : x)) });
  const setPlacement = (i: number, p: Partial<DraftPlacement>) =>
    change({ ...draft, placements: draft.placements.map((x, j) => (j === i ? { ...x, ...p } : x)) });
  const save = async () => {
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const args = workspaceArgs(draft, newId);
      if (draft.id === null) {
        await invoke('workspace_create_profile', { name: args.name, monitorGrids: args.monitorGrids, appProfiles: args.appProfiles });
      } else {
        await invoke('workspace_update_profile', { id: draft.id, ...args });
      }
      onSaved();
    } catch (e) {
      console.error('saving the workspace profile failed:', String(e));
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };
  const appNames = Array.from(new Set(windows.map((w) => w.exeName)));
  return (
    <form className="monitor-editor workspace-editor" data-testid="workspace-editor" onSubmit={(e) => { e.preventDefault(); void save(); }}>
      <Row label="Profile name">
        <input type="text" aria-label="Profile name" data-testid="workspace-name" placeholder="Untitled Workspace" value={draft.name} autoFocus
          onChange={(e) => change({ ...draft, name: e.target.value })} />
      </Row>
      <fieldset className="monitor-displays">
        <legend>Grids</legend>
        {draft.grids.length === 0 && <p className="muted small">No displays to choose from.</p>}
        {draft.grids.map((g, i) => (
          <div key={g.monitorId} className="workspace-grid-row" data-testid={`workspace-grid-${g.monitorId}`}>
            <label className="monitor-display">
              <input type="checkbox" data-testid={`workspace-use-${g.monitorId}`} checked={g.used} onChange={(e) => setGrid(i, { used: e.target.checked })} />
              {g.monitorName}
            </label>
            {g.used && (
              <>
                <NumberBox label="Rows" value={g.rows} min={1} max={kMaxSide} testId={`workspace-rows-${g.monitorId}`} onChange={(n) => setGrid(i, { rows: n })} />
                <NumberBox label="Columns" value={g.cols} min={1} max={kMaxSide} testId={`workspace-cols-${g.monitorId}`} onChange={(n) => setGrid(i, { cols: n })} />
                <GridPreview grid={g} placements={draft.placements} />
              </>
            )}
          </div>
        ))}
      </fieldset>
      <fieldset className="monitor-displays">
        <legend>Apps on the grid{draft.appProfiles.length > 1 ? ' (active app profile)' : ''}</legend>
        {draft.appProfiles.length > 1 && (
          <Row label="App profile">
            <select data-testid="workspace-app-profile" value={draft.activeAppProfileId ?? ''}
              onChange={(e) => {
                const p = draft.appProfiles.find((a) => a.id === e.target.value);
                const placements: DraftPlacement[] = [];
                for (const mc of p?.monitorCells ?? [])
                  for (const c of mc.cells) placements.push({ monitorId: mc.monitorId, exeName: c.exeName, row: c.row, col: c.col, rowSpan: c.rowSpan, colSpan: c.colSpan });
                change({ ...draft, activeAppProfileId: e.target.value, placements });
              }}>
              {draft.appProfiles.map((a) => <option key={a.id} value={a.id}>{a.name}</option>)}
            </select>
          </Row>
        )}
        {draft.placements.length === 0 && <p className="muted small" data-testid="workspace-no-apps">No apps placed yet. Apps are remembered with the grid; moving them into place needs the Windows version.</p>}
        <datalist id="workspace-app-names">{appNames.map((n) => <option key={n} value={n} />)}</datalist>
        {draft.placements.map((p, i) => (
          <div key={i} className="workspace-placement" data-testid={`workspace-placement-${i}`}>
            <input type="text" list="workspace-app-names" aria-label="Application" placeholder="Application" value={p.exeName} data-testid={`workspace-app-${i}`}
              onChange={(e) => setPlacement(i, { exeName: e.target.value })} />
            {used.length > 1 && (
              <select aria-label="Display" value={p.monitorId} onChange={(e) => setPlacement(i, { monitorId: e.target.value })}>
                {used.map((g) => <option key={g.monitorId} value={g.monitorId}>{g.monitorName}</option>)}
              </select>
            )}
            <NumberBox label="Row" value={p.row + 1} min={1} max={kMaxSide} testId={`workspace-row-${i}`} onChange={(n) => setPlacement(i, { row: n - 1 })} />
            <NumberBox label="Column" value={p.col + 1} min={1} max={kMaxSide} testId={`workspace-col-${i}`} onChange={(n) => setPlacement(i, { col: n - 1 })} />
            <NumberBox label="Rows high" value={p.rowSpan} min={1} max={kMaxSide} testId={`workspace-rowspan-${i}`} onChange={(n) => setPlacement(i, { rowSpan: n })} />
            <NumberBox label="Columns wide" value={p.colSpan} min={1} max={kMaxSide} testId={`workspace-colspan-${i}`} onChange={(n) => setPlacement(i, { colSpan: n })} />
            <button type="button" className="danger small" onClick={() => change({ ...draft, placements: draft.placements.filter((_, j) => j !== i) })}>Remove</button>
          </div>
        ))}
        <div className="buttons">
          <button type="button" data-testid="workspace-add-app" disabled={used.length === 0}
            onClick={() => change({ ...draft, placements: [...draft.placements, { monitorId: used[0].monitorId, exeName: appNames[0] ?? '', row: 0, col: 0, rowSpan: 1, colSpan: 1 }] })}>Place an app</button>
        </div>
      </fieldset>
      {(error ?? problem) && <p className="error" role="alert" data-testid="workspace-editor-error">{error ?? problem}</p>}
      <div className="buttons">
        <button type="submit" className="primary" data-testid="workspace-save" disabled={busy || problem !== null}>{busy ? 'Saving…' : draft.id === null ? 'Save profile' : 'Save changes'}</button>
        <button type="button" onClick={onCancel}>Cancel</button>
      </div>
    </form>
  );
}

export default function WorkspacesPage() {
  const { settings } = useSettings();
  const enabled = settings.workspaceEnabled === true;
  const { profiles, displays, windows, profilesError, displaysError, loadProfiles, loadDisplays } = useWorkspaceData(enabled);
  const [draft, setDraft] = useState<WorkspaceDraft | null>(null);
  const [notice, setNotice] = useState<{ text: string; error: boolean } | null>(null);

  if (!enabled) return <p className="muted" data-testid="workspace-off">Switch the feature on to manage workspace profiles.</p>;

  const act = async (call: CommandCall, done: string | null) => {
    try {
      await invoke(...call);
      setNotice(done ? { text: done, error: false } : null);
    } catch (e) {
      console.error(`${call[0]} failed:`, String(e));
      setNotice({ text: String(e), error: true });
    }
    await loadProfiles();
  };
  const saved = () => {
    setDraft(null);
    setNotice(null);
    void loadProfiles();
  };

  return (
    <div className="monitor-page workspace-page" data-testid="workspace-page">
      <KeyControls page={kKeyPages.WorkspacesSettings} />
      {settings.workspaceBrowserTabsEnabled === true && (
        <p className="notice small" data-testid="workspace-tabs-note">
          The browser extension talks to 127.0.0.1:{String(settings.workspaceBrowserTabsPort ?? 9247)}. It must send the header
          <code> X-Quillon-Tabs-Key</code> with the key stored in the file <code>tab_server_key</code> in the data folder; requests
          from web pages are refused.
        </p>
      )}

      <section className="panel" data-testid="workspace-displays">
        <div className="panel-head">
          <h3>This Mac's displays</h3>
          <button type="button" data-testid="workspace-refresh" onClick={() => void loadDisplays()}>Refresh</button>
        </div>
        {displaysError ? (
          <p className="error" data-testid="workspace-displays-error">{displaysError}</p>
        ) : displays === null ? (
          <p className="muted">Reading the displays…</p>
        ) : (
          <ul className="monitor-display-list">
            {displays.map((m) => (
              <li key={m.deviceName}>
                <strong>{m.displayName}</strong> <span className="muted small">{m.width} × {m.height} at {m.positionX}, {m.positionY}</span>
                {m.isPrimary && <span className="badge">Main</span>}
              </li>
            ))}
          </ul>
        )}
      </section>

      <section className="panel" data-testid="workspace-profiles">
        <div className="panel-head">
          <h3>Workspace profiles</h3>
          <button type="button" className="primary" data-testid="workspace-add" disabled={draft !== null || profiles === null || displays === null}
            onClick={() => setDraft(workspaceDraftOf(null, displays ?? []))}>New profile</button>
        </div>
        <p className="muted small">
          In power-user navigation, R shows the grid of the display in front and G builds a new one (rows, then columns);
          hold a cell's digit, or two, to place the window.
        </p>
        <p className="notice warn small" data-testid="workspace-platform-note">
          On this computer Apply and the cycle shortcut answer “Workspaces are only supported on Windows”: no app is moved into its place.
        </p>
        {notice && <p className={notice.error ? 'error' : 'notice'} role={notice.error ? 'alert' : 'status'} data-testid="workspace-notice">{notice.text}</p>}
        {profilesError ? (
          <p className="error" data-testid="workspace-load-error">{profilesError}</p>
        ) : profiles === null ? (
          <p className="muted">Loading profiles…</p>
        ) : profiles.length === 0 && !draft ? (
          <p className="empty-state" data-testid="workspace-empty">No workspace profiles yet. A profile cuts your displays into grids and remembers which app goes where.</p>
        ) : null}
        {draft && draft.id === null && <WorkspaceEditor draft={draft} windows={windows} onChange={setDraft} onCancel={() => setDraft(null)} onSaved={saved} />}
        <ul className="monitor-list">
          {(profiles ?? []).map((p) => (
            <li key={p.id} className="monitor-profile" data-testid={`workspace-profile-${p.name}`}>
              {draft?.id === p.id ? (
                <WorkspaceEditor draft={draft} windows={windows} onChange={setDraft} onCancel={() => setDraft(null)} onSaved={saved} />
              ) : (
                <div className="monitor-profile-head">
                  <strong>{p.name || '(no name)'}</strong>
                  {settings.activeWorkspaceProfileId === p.id && <span className="badge">Active</span>}
                  <span className="muted small" data-testid="workspace-summary">{workspaceSummary(p)}</span>
                  <span className="spacer" />
                  <label className="small">
                    <input type="checkbox" data-testid="workspace-radial" checked={p.showInRadial}
                      onChange={(e) => void act(['workspace_update_profile', { id: p.id, showInRadial: e.target.checked }], null)} />
                    Show in Radial Menu
                  </label>
                  <button type="button" data-testid="workspace-apply" onClick={() => void act(['workspace_apply_profile', { id: p.id }], 'Workspace applied.')}>Apply</button>
                  <button type="button" data-testid="workspace-edit" disabled={draft !== null || displays === null} onClick={() => setDraft(workspaceDraftOf(p, displays ?? []))}>Edit</button>
                  <button type="button" className="danger" data-testid="workspace-delete" onClick={() => void act(['workspace_delete_profile', { id: p.id }], null)}>Delete</button>
                </div>
              )}
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}
