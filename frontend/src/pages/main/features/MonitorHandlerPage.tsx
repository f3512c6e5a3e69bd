// Monitor Handler: the cycle shortcut and auto-revert switch, this Mac's
// displays, and the monitor profiles (create, edit, delete, "Show in Radial
// Menu", apply; on the designated computer also the remote Mac's displays),
// with Confirm and "Restore All Monitors", then the remote Mac over SSH. The content shows only while the feature is on.
import { useCallback, useEffect, useState } from 'react';
import { invoke, type CommandCall } from '../../../shared/bridge';
import { listen } from '../../../shared/event';
import { Row, useSettings } from '../settings/controls';
import { KeyControls } from './keyControls';
import { MonitorSshSection } from './MonitorSshSection';
import { kKeyPages } from './keyPages';
import { draftError, draftOf, profileArgs, profileSummary, remoteRowsOf, type MonitorInfo, type MonitorProfile, type ProfileDraft } from './monitorRules';
import type { RemoteMonitor, SshConfig } from './sshRules';

function useMonitorData(enabled: boolean) {
  const [profiles, setProfiles] = useState<MonitorProfile[] | null>(null);
  const [displays, setDisplays] = useState<MonitorInfo[] | null>(null);
  const [profilesError, setProfilesError] = useState<string | null>(null);
  const [displaysError, setDisplaysError] = useState<string | null>(null);

  const loadProfiles = useCallback(async () => {
    try {
      const list = await invoke<MonitorProfile[]>('monitor_get_all_profiles');
      setProfiles(Array.isArray(list) ? list : []);
      setProfilesError(null);
    } catch (e) {
      console.error('monitor_get_all_profiles failed:', String(e));
      setProfilesError(String(e));
    }
  }, []);
  const loadDisplays = useCallback(async () => {
    try {
      const list = await invoke<MonitorInfo[]>('monitor_enumerate');
      setDisplays(Array.isArray(list) ? list : []);
      setDisplaysError(null);
    } catch (e) {
      console.error('monitor_enumerate failed:', String(e));
      setDisplays([]);
      setDisplaysError(String(e));
    }
  }, []);

  useEffect(() => {
    if (!enabled) return;
    void loadProfiles();
    void loadDisplays();
  }, [enabled, loadProfiles, loadDisplays]);

  return { profiles, displays, profilesError, displaysError, loadProfiles, loadDisplays };
}

// The revert countdown the display switch sends while a change waits for Confirm.
function useRevertCountdown(enabled: boolean) {
  const [secondsLeft, setSecondsLeft] = useState<number | null>(null);
  useEffect(() => {
    if (!enabled) return;
    const offs: Array<() => void> = [];
    let gone = false;
    const on = (event: string, handle: (payload: unknown) => void) =>
      listen(event, (e) => handle(e.payload))
        .then((un) => (gone ? un() : offs.push(un)))
        .catch((e) => console.warn(`listener for ${event} refused`, String(e)));
    void on('monitor-revert-countdown', (p) => setSecondsLeft(typeof p === 'number' ? p : null));
    void on('monitor-reverted', () => setSecondsLeft(null));
    void on('monitor-confirmed', () => setSecondsLeft(null));
    return () => {
      gone = true;
      offs.forEach((un) => un());
    };
  }, [enabled]);
  return secondsLeft;
}

// The remote Mac can be part of a profile only on the designated computer
// with the saved SSH connection switched on; null while that is being asked
// or when it is not so.
function useRemoteConnection(): SshConfig | null {
  const [config, setConfig] = useState<SshConfig | null>(null);
  useEffect(() => {
    let gone = false;
    (async () => {
      if ((await invoke<boolean>('monitor_is_ssh_machine')) !== true) return;
      const c = await invoke<SshConfig>('monitor_get_ssh_config');
      if (!gone && c && c.enabled === true) setConfig(c);
    })().catch((e) => console.warn('the remote Mac connection could not be read:', String(e)));
    return () => {
      gone = true;
    };
  }, []);
  return config;
}

// The editor's "Remote Mac displays" part: loads the Mac's displays over SSH
// and keeps one checkbox per display (checked = on in this profile).
function RemoteDisplaysPart({ config, draft, onChange }: {
  config: SshConfig; draft: ProfileDraft; onChange: (d: ProfileDraft) => void;
}) {
  const [loading, setLoading] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const stored = draft.storedRemote ?? [];
  const load = async () => {
    setLoading(true);
    setLoadError(null);
    try {
      const list = await invoke<RemoteMonitor[]>('monitor_enumerate_remote', { host: config.host, port: config.port, user: config.user });
      const rows = remoteRowsOf(Array.isArray(list) ? list : [], stored);
      onChange({ ...draft, remote: rows.length > 0 ? rows : undefined });
      if (rows.length === 0) setLoadError('The remote Mac listed no displays. Check that displayplacer is installed there (“Install Tools on Mac” below).');
    } catch (e) {
      console.error('monitor_enumerate_remote failed:', String(e));
      setLoadError(`Could not read the remote Mac’s displays: ${String(e)} Check the connection under “Remote Mac over SSH” below (“Test Connection”), then load again.`);
    } finally {
      setLoading(false);
    }
  };
  const rows = draft.remote ?? null;
  return (
    <fieldset className="monitor-displays" data-testid="monitor-remote">
      <legend>Remote Mac displays</legend>
      <p className="muted small">
        {config.user}@{config.host}:{config.port}
        {draft.remote === null
          ? ' · the remote displays will be removed from this profile on save.'
          : rows === null && stored.length > 0
            ? ` · this profile keeps ${stored.filter((s) => s.enabled).length} of ${stored.length} remote display${stored.length === 1 ? '' : 's'} on.`
            : rows === null
              ? ' · load the displays to choose which stay on.'
              : ''}
      </p>
      {rows && rows.map((r, i) => (
        <label key={r.id} className="monitor-display">
          <input type="checkbox" data-testid={`monitor-remote-${r.id}`} checked={r.enabled}
            onChange={(e) => onChange({ ...draft, remote: rows.map((x, j) => (j === i ? { ...x, enabled: e.target.checked } : x)) })} />
          {r.label}
        </label>
      ))}
      {loading && <p className="muted small" role="status" data-testid="monitor-remote-progress">Reading the remote Mac’s displays…</p>}
      {loadError && <p className="error" role="alert" data-testid="monitor-remote-error">{loadError}</p>}
      <div className="buttons">
        <button type="button" data-testid="monitor-remote-load" disabled={loading} onClick={() => void load()}>
          {rows ? 'Reload remote displays' : 'Load remote displays'}
        </button>
        {draft.id !== null && (stored.length > 0 || rows !== null) && draft.remote !== null && (
          <button type="button" data-testid="monitor-remote-clear" disabled={loading} onClick={() => onChange({ ...draft, remote: null })}>Clear remote displays</button>
        )}
        {draft.remote === null && (
          <button type="button" data-testid="monitor-remote-keep" onClick={() => onChange({ ...draft, remote: undefined })}>Keep remote displays</button>
        )}
      </div>
    </fieldset>
  );
}

function ProfileEditor({ draft, onChange, onCancel, onSaved }: {
  draft: ProfileDraft; onChange: (d: ProfileDraft) => void; onCancel: () => void; onSaved: () => void;
}) {
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const remote = useRemoteConnection();
  const problem = draftError(draft);
  const save = async () => {
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      // profileArgs refuses a remote id that is not safe in the shell command.
      const args = profileArgs(draft);
      await invoke(draft.id === null ? 'monitor_create_profile' : 'monitor_update_profile', args);
      onSaved();
    } catch (e) {
      console.error('saving the monitor profile failed:', String(e));
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="monitor-editor" data-testid="monitor-editor" onSubmit={(e) => { e.preventDefault(); void save(); }}>
      <Row label="Profile name">
        <input type="text" aria-label="Profile name" data-testid="monitor-name" placeholder="Untitled Profile" value={draft.name} autoFocus
          onChange={(e) => onChange({ ...draft, name: e.target.value })} />
      </Row>
      <fieldset className="monitor-displays">
        <legend>Displays on in this profile</legend>
        {draft.displays.length === 0 && <p className="muted small">No displays to choose from.</p>}
        {draft.displays.map((r, i) => (
          <label key={`${r.deviceName}|${r.devicePath}`} className="monitor-display">
            <input type="checkbox" data-testid={`monitor-display-${r.deviceName}`} checked={r.active}
              onChange={(e) => {
                const displays = draft.displays.map((x, j) => (j === i ? { ...x, active: e.target.checked } : x));
                onChange({ ...draft, displays });
                setError(null);
              }} />
            {r.label}
          </label>
        ))}
      </fieldset>
      {remote && <RemoteDisplaysPart config={remote} draft={draft} onChange={(d) => { onChange(d); setError(null); }} />}
      {(error ?? (draft.displays.length > 0 ? problem : null)) && (
        <p className="error" role="alert" data-testid="monitor-editor-error">{error ?? problem}</p>
      )}
      <div className="buttons">
        <button type="submit" className="primary" data-testid="monitor-save" disabled={busy || problem !== null}>{busy ? 'Saving…' : draft.id === null ? 'Save profile' : 'Save changes'}</button>
        <button type="button" onClick={onCancel}>Cancel</button>
      </div>
    </form>
  );
}

export default function MonitorHandlerPage() {
  const { settings } = useSettings();
  const enabled = settings.monitorHandlerEnabled === true;
  const { profiles, displays, profilesError, displaysError, loadProfiles, loadDisplays } = useMonitorData(enabled);
  const secondsLeft = useRevertCountdown(enabled);
  const [draft, setDraft] = useState<ProfileDraft | null>(null);
  const [notice, setNotice] = useState<{ text: string; error: boolean } | null>(null);

  if (!enabled) return <p className="muted" data-testid="monitor-off">Switch the feature on to manage monitor profiles.</p>;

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

  return (
    <div className="monitor-page" data-testid="monitor-page">
      <KeyControls page={kKeyPages.MonitorHandlerSettings} />

      <section className="panel" data-testid="monitor-displays">
        <div className="panel-head">
          <h3>This Mac's displays</h3>
          <button type="button" data-testid="monitor-refresh" onClick={() => void loadDisplays()}>Refresh</button>
        </div>
        {displaysError ? (
          <p className="error" data-testid="monitor-displays-error">{displaysError}</p>
        ) : displays === null ? (
          <p className="muted">Reading the displays…</p>
        ) : (
          <ul className="monitor-display-list">
            {displays.map((m) => (
              <li key={m.deviceName} data-testid={`monitor-info-${m.deviceName}`}>
                <strong>{m.displayName}</strong> <span className="muted small">{m.width} × {m.height} at {m.positionX}, {m.positionY}</span>
                {m.isPrimary && <span className="badge">Main</span>}
              </li>
            ))}
          </ul>
        )}
      </section>

      <section className="panel" data-testid="monitor-profiles">
        <div className="panel-head">
          <h3>Monitor profiles</h3>
          <button type="button" className="primary" data-testid="monitor-add" disabled={draft !== null || profiles === null || displays === null}
            onClick={() => setDraft(draftOf(null, displays ?? []))}>New profile</button>
        </div>
        {secondsLeft !== null && (
          <p className="notice warn" data-testid="monitor-countdown">Reverting in {secondsLeft}s unless you confirm.</p>
        )}
        {notice && <p className={notice.error ? 'error' : 'notice'} role={notice.error ? 'alert' : 'status'} data-testid="monitor-notice">{notice.text}</p>}
        {profilesError ? (
          <p className="error" data-testid="monitor-load-error">{profilesError}</p>
        ) : profiles === null ? (
          <p className="muted">Loading profiles…</p>
        ) : profiles.length === 0 && !draft ? (
          <p className="empty-state" data-testid="monitor-empty">No monitor profiles yet. A profile remembers which displays are on; the shortcut cycles through them.</p>
        ) : null}
        {draft && draft.id === null && (
          <ProfileEditor draft={draft} onChange={setDraft} onCancel={() => setDraft(null)} onSaved={() => { setDraft(null); setNotice(null); void loadProfiles(); }} />
        )}
        <ul className="monitor-list">
          {(profiles ?? []).map((p) => (
            <li key={p.id} className="monitor-profile" data-testid={`monitor-profile-${p.name}`}>
              {draft?.id === p.id ? (
                <ProfileEditor draft={draft} onChange={setDraft} onCancel={() => setDraft(null)} onSaved={() => { setDraft(null); setNotice(null); void loadProfiles(); }} />
              ) : (
                <div className="monitor-profile-head">
                  <strong>{p.name || '(no name)'}</strong>
                  <span className="muted small">{profileSummary(p)}</span>
                  <span className="spacer" />
                  <label className="small">
                    <input type="checkbox" data-testid="monitor-radial" checked={p.showInRadial}
                      onChange={(e) => void act(['monitor_update_profile', { id: p.id, showInRadial: e.target.checked }], null)} />
                    Show in Radial Menu
                  </label>
                  <button type="button" data-testid="monitor-apply" onClick={() => void act(['monitor_apply_profile', { id: p.id }], 'Profile applied.')}>Apply</button>
                  <button type="button" data-testid="monitor-edit" disabled={draft !== null || displays === null} onClick={() => setDraft(draftOf(p, displays ?? []))}>Edit</button>
                  <button type="button" className="danger" data-testid="monitor-delete" onClick={() => void act(['monitor_delete_profile', { id: p.id }], null)}>Delete</button>
                </div>
              )}
            </li>
          ))}
        </ul>
        <div className="buttons">
          <button type="button" data-testid="monitor-confirm" onClick={() => void act(['monitor_confirm_apply', {}], 'Display configuration confirmed.')}>Confirm</button>
          <button type="button" data-testid="monitor-restore" onClick={() => void act(['monitor_restore_all', {}], 'All monitors restored.')}>Restore All Monitors</button>
        </div>
        <p className="muted small">Ctrl+Shift+Alt+F12 is the shortcut that restores all monitors at any time.</p>
        <p className="notice warn small" data-testid="monitor-platform-note">
          On this computer Apply, Restore All Monitors, the cycle shortcut and Ctrl+Shift+Alt+F12 answer “Monitor handling is only available
          on Windows”: the display configuration never changes.
        </p>
      </section>

      <div id="monitor-ssh-section" data-testid="monitor-ssh-section">
        <MonitorSshSection />
      </div>
    </div>
  );
}
