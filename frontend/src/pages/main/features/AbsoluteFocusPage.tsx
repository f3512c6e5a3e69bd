// Absolute Focus: the focus profiles (blocked apps and websites), the active
// profile, the toggle shortcut and the focus server's port, and hardcore mode,
// which locks the profiles until it is unlocked with its password. The
// content shows only while the feature is on.
import { useCallback, useEffect, useState } from 'react';
import { invoke, type CommandCall } from '../../../shared/bridge';
import { listen } from '../../../shared/event';
import { useFieldDraft } from '../fieldDraft';
import { Row, useSettings } from '../settings/controls';
import { loadSettings } from '../settingsStore';
import { KeyControls } from './keyControls';
import { draftOf, hardcorePasswordError, joinList, profileArgs, type FocusProfile, type FocusStatus, type ProfileDraft } from './focusRules';

function useFocusData(enabled: boolean) {
  const [profiles, setProfiles] = useState<FocusProfile[] | null>(null);
  const [status, setStatus] = useState<FocusStatus>([false, null]);
  const [error, setError] = useState<string | null>(null);

  const loadProfiles = useCallback(async () => {
    try {
      const list = await invoke<FocusProfile[]>('focus_get_all_profiles');
      setProfiles(Array.isArray(list) ? list : []);
      setError(null);
    } catch (e) {
      console.error('focus_get_all_profiles failed:', String(e));
      setError(String(e));
    }
  }, []);
  const loadStatus = useCallback(async () => {
    try {
      const s = await invoke<FocusStatus>('focus_get_status');
      if (Array.isArray(s)) setStatus([s[0] === true, typeof s[1] === 'string' ? s[1] : null]);
    } catch (e) {
      console.error('focus_get_status failed:', String(e));
    }
  }, []);

  useEffect(() => {
    if (!enabled) return;
    void loadProfiles();
    void loadStatus();
    const offs: Array<() => void> = [];
    let gone = false;
    for (const event of ['focus-status-changed', 'focus-app-blocked']) {
      listen(event, () => void loadStatus())
        .then((un) => (gone ? un() : offs.push(un)))
        .catch((e) => console.warn(`listener for ${event} refused`, String(e)));
    }
    return () => {
      gone = true;
      offs.forEach((un) => un());
    };
  }, [enabled, loadProfiles, loadStatus]);

  return { profiles, status, error, loadProfiles, loadStatus };
}

// A password form in the page: one field to unlock, two to enable.
function HardcoreForm({ mode, onDone, onCancel }: { mode: 'enable' | 'unlock'; onDone: () => void; onCancel: () => void }) {
  const [password, setPassword] = useState('');
  const [again, setAgain] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    const problem = mode === 'enable' ? hardcorePasswordError(password, again) : password.length === 0 ? 'Enter the hardcore password' : null;
    if (problem) {
      setError(problem);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await invoke(mode === 'enable' ? 'focus_enable_hardcore' : 'focus_disable_hardcore', { password });
      await loadSettings();
      onDone();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="focus-hardcore-form" data-testid={`hardcore-${mode}-form`} onSubmit={(e) => { e.preventDefault(); void submit(); }}>
      <Row label={mode === 'enable' ? 'Hardcore password' : 'Password'}>
        <input type="password" aria-label={mode === 'enable' ? 'Hardcore password' : 'Password'} data-testid="hardcore-password" value={password} autoFocus
          onChange={(e) => { setPassword(e.target.value); setError(null); }} />
      </Row>
      {mode === 'enable' && (
        <Row label="Repeat password">
          <input type="password" aria-label="Repeat password" data-testid="hardcore-password-again" value={again}
            onChange={(e) => { setAgain(e.target.value); setError(null); }} />
        </Row>
      )}
      {error && <p className="error" role="alert" data-testid="hardcore-error">{error}</p>}
      <div className="buttons">
        <button type="submit" className="primary" disabled={busy}>{busy ? 'Checking…' : mode === 'enable' ? 'Enable hardcore mode' : 'Unlock'}</button>
        <button type="button" onClick={onCancel}>Cancel</button>
      </div>
    </form>
  );
}

function ProfileEditor({ draft, onChange, onSaved, onCancel }: { draft: ProfileDraft; onChange: (d: ProfileDraft) => void; onSaved: () => void; onCancel: () => void }) {
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const save = async () => {
    const r = profileArgs(draft);
    if ('error' in r) {
      setError(r.error);
      return;
    }
    setBusy(true);
    try {
      await invoke(draft.id === null ? 'focus_create_profile' : 'focus_update_profile', r.args);
      setError(null);
      onSaved();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="focus-editor" data-testid="focus-editor">
      <Row label="Name">
        <input type="text" aria-label="Profile name" data-testid="focus-name" value={draft.name} autoFocus
          onChange={(e) => { onChange({ ...draft, name: e.target.value }); setError(null); }} />
      </Row>
      <Row label="Blocked apps" hint="Comma or line separated, e.g. slack, discord. On this computer an active profile closes no application: only the block screen and the websites list act.">
        <textarea aria-label="Blocked apps" data-testid="focus-apps" rows={2} value={draft.apps} onChange={(e) => onChange({ ...draft, apps: e.target.value })} />
      </Row>
      <Row label="Blocked websites" hint="Domains, e.g. youtube.com, reddit.com">
        <textarea aria-label="Blocked websites" data-testid="focus-websites" rows={2} value={draft.websites} onChange={(e) => onChange({ ...draft, websites: e.target.value })} />
      </Row>
      {error && <p className="error" role="alert" data-testid="focus-error">{error}</p>}
      <div className="buttons">
        <button type="button" className="primary" disabled={busy} data-testid="focus-save" onClick={() => void save()}>
          {busy ? 'Saving…' : draft.id === null ? 'Create profile' : 'Save profile'}
        </button>
        <button type="button" onClick={onCancel}>Cancel</button>
      </div>
    </div>
  );
}

// The block-screen switch and default message of one profile (hardcore only).
function BlockScreenControls({ profile, locked, onSaved }: { profile: FocusProfile; locked: boolean; onSaved: () => void }) {
  const draft = useFieldDraft(profile.blockScreenMessage, profile.id);
  const message = draft.text;
  const [error, setError] = useState<string | null>(null);
  const save = async (blockScreen: boolean, text: string) => {
    try {
      await invoke('focus_set_block_screen', { id: profile.id, blockScreen, message: text });
      setError(null);
      onSaved();
    } catch (e) {
      setError(String(e));
    }
  };
  return (
    <div className="focus-block">
      <Row label="Block screen" hint={locked ? undefined : '(needs hardcore password)'}>
        <button type="button" role="switch" aria-checked={profile.blockScreen} aria-label={`Block screen for ${profile.name}`}
          className={`switch ${profile.blockScreen ? 'on' : ''}`} disabled={!locked} data-testid="focus-block-switch"
          onClick={() => void save(!profile.blockScreen, message)}>
          <span className="knob" />
        </button>
      </Row>
      {locked && (
        <Row label="Default message">
          <input type="text" aria-label={`Block-screen message for ${profile.name}`} data-testid="focus-block-message" value={message}
            placeholder="Block-screen text" onFocus={draft.focus} onChange={(e) => draft.edit(e.target.value)}
            onBlur={() => draft.commit((t) => {
              if (t !== profile.blockScreenMessage) void save(profile.blockScreen, t);
              return t;
            })} />
        </Row>
      )}
      {error && <p className="error small">{error}</p>}
    </div>
  );
}

export default function AbsoluteFocusPage() {
  const { settings, loaded } = useSettings();
  const enabled = settings.absoluteFocusEnabled === true;
  const hardcore = settings.absoluteFocusHardcoreEnabled === true;
  const { profiles, status, error, loadProfiles, loadStatus } = useFocusData(enabled);
  const [draft, setDraft] = useState<ProfileDraft | null>(null);
  const [form, setForm] = useState<'enable' | 'unlock' | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);

  if (!enabled) return <p className="muted" data-testid="focus-off">Switch the feature on to manage focus profiles.</p>;

  const act = async (...call: CommandCall) => {
    try {
      await invoke(...call);
      setActionError(null);
    } catch (e) {
      console.error(`${call[0]} failed:`, String(e));
      setActionError(String(e));
    }
    await Promise.all([loadProfiles(), loadStatus()]);
  };
  const [enforcing, activeId] = status;
  const active = profiles?.find((p) => p.id === activeId) ?? null;

  return (
    <div className="focus-page" data-testid="focus-page">
      {!hardcore && (
        <KeyControls page={{
          controls: [
            { kind: 'shortcut', key: 'absoluteFocusShortcut', label: 'Toggle Shortcut' },
            { kind: 'range', key: 'absoluteFocusPort', label: 'API Port', min: 1024, max: 65535 },
          ],
        }} />
      )}
      {hardcore && (
        <>
          <Row label="Toggle Shortcut"><input type="text" aria-label="Toggle Shortcut" disabled value={typeof settings.absoluteFocusShortcut === 'string' ? settings.absoluteFocusShortcut : ''} data-testid="control-absoluteFocusShortcut" /></Row>
          <Row label="API Port"><input type="number" aria-label="API Port" disabled value={typeof settings.absoluteFocusPort === 'number' ? settings.absoluteFocusPort : 9249} data-testid="control-absoluteFocusPort" /></Row>
        </>
      )}

      <section className="panel focus-status" data-testid="focus-status">
        <div className="panel-head">
          <h3>Status</h3>
          {!hardcore && enforcing && <button type="button" data-testid="focus-deactivate" onClick={() => void act('focus_deactivate')}>Deactivate</button>}
        </div>
        <p data-testid="focus-status-text">
          {enforcing ? <>Focusing: <strong>{active?.name ?? activeId}</strong></> : 'No profile is active.'}
        </p>
        {actionError && <p className="error" role="alert" data-testid="focus-action-error">{actionError}</p>}
      </section>

      <section className="panel">
        <div className="panel-head">
          <h3>Hardcore mode</h3>
          {hardcore ? (
            <button type="button" data-testid="hardcore-unlock" disabled={form !== null} onClick={() => setForm('unlock')}>Unlock</button>
          ) : (
            <button type="button" data-testid="hardcore-enable" disabled={form !== null || !loaded} onClick={() => setForm('enable')}>Enable hardcore mode</button>
          )}
        </div>
        {hardcore ? (
          <p className="notice warn" data-testid="hardcore-locked">Hardcore Mode — Settings locked</p>
        ) : (
          <p className="muted small">With a hardcore password, profiles cannot be changed or stopped without it.</p>
        )}
        {form && <HardcoreForm mode={form} onDone={() => setForm(null)} onCancel={() => setForm(null)} />}
      </section>

      <section className="panel">
        <div className="panel-head">
          <h3>Focus profiles</h3>
          {!hardcore && (
            <button type="button" data-testid="focus-add" disabled={draft !== null || profiles === null} onClick={() => setDraft(draftOf(null))}>New profile</button>
          )}
        </div>
        {error ? (
          <p className="error" data-testid="focus-load-error">{error}</p>
        ) : profiles === null ? (
          <p className="muted">Loading profiles…</p>
        ) : profiles.length === 0 && !draft ? (
          <p className="empty-state" data-testid="focus-empty">No focus profiles yet. A profile lists the apps and websites to block while you focus.</p>
        ) : null}
        {draft && draft.id === null && (
          <ProfileEditor draft={draft} onChange={setDraft} onCancel={() => setDraft(null)} onSaved={() => { setDraft(null); void loadProfiles(); }} />
        )}
        <ul className="focus-list">
          {(profiles ?? []).map((p) => (
            <li key={p.id} className={`focus-profile ${p.id === activeId && enforcing ? 'active' : ''}`} data-testid={`focus-profile-${p.name}`}>
              {draft?.id === p.id ? (
                <ProfileEditor draft={draft} onChange={setDraft} onCancel={() => setDraft(null)} onSaved={() => { setDraft(null); void loadProfiles(); }} />
              ) : (
                <>
                  <div className="focus-profile-head">
                    <strong>{p.name || '(no name)'}</strong>
                    {p.id === activeId && enforcing && <span className="badge">Active</span>}
                    {p.blockScreen && <span className="badge">Block screen</span>}
                    <span className="spacer" />
                    {!hardcore && (
                      <>
                        {!(p.id === activeId && enforcing) && <button type="button" className="primary" data-testid="focus-activate" onClick={() => void act('focus_activate_profile', { id: p.id })}>Activate</button>}
                        <button type="button" data-testid="focus-edit" disabled={draft !== null} onClick={() => setDraft(draftOf(p))}>Edit</button>
                        <button type="button" className="danger" data-testid="focus-delete" onClick={() => void act('focus_delete_profile', { id: p.id })}>Delete</button>
                      </>
                    )}
                  </div>
                  <p className="small"><span className="muted">Apps:</span> {p.blockedApps.length ? joinList(p.blockedApps) : <span className="muted">none</span>}</p>
                  <p className="small"><span className="muted">Websites:</span> {p.blockedWebsites.length ? joinList(p.blockedWebsites) : <span className="muted">none</span>}</p>
                  <BlockScreenControls profile={p} locked={hardcore} onSaved={() => void loadProfiles()} />
                </>
              )}
            </li>
          ))}
        </ul>
      </section>
      <p className="muted small">A browser extension reads the active profile's websites from http://127.0.0.1:{typeof settings.absoluteFocusPort === 'number' ? settings.absoluteFocusPort : 9249}/blocklist.</p>
    </div>
  );
}
