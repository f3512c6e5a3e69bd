// About & Account: version, logs, language, start at login, the account and
// its sessions, the time saved, updates, storage and the legal texts.
import DOMPurify from 'dompurify';
import MarkdownIt from 'markdown-it';
import { useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { accountStore, clearOtherSessions, loadSessions, logout } from '../accountStore';
import { useT } from '../i18n';
import { updateSettings } from '../settingsStore';
import { useStore } from '../store';
import { formatTimeSaved, refreshTimeSaved, timeSavedStore } from '../timeFormat';
import { findUpdate, installUpdate, kInstallAnswer, type FoundUpdate } from '../updates';
import { Row, SectionTitle, SwitchRow, useSettings } from './controls';
import { SignInSecurity } from './SignInSecurity';
import { UsbKeyPanel } from './UsbKeyPanel';

function AppInfo() {
  const [info, setInfo] = useState<{ version: string; architecture: string } | null>(null);
  useEffect(() => {
    invoke<{ version: string; architecture: string }>('get_app_info').then(setInfo).catch(() => setInfo(null));
  }, []);
  return (
    <div className="about-head">
      <img src="/icon.png" alt="" width={48} height={48} />
      <div>
        <h3>Zorva Quillon</h3>
        <p className="muted" data-testid="about-version">
          {info ? `Version ${info.version} (${info.architecture})` : 'Version …'}
        </p>
      </div>
    </div>
  );
}

// The last session's summary is Markdown: it is shown rendered. Raw HTML in
// it stays text, and the sanitizer removes what a link could run.
const kDigestMarkdown = new MarkdownIt({ html: false, linkify: false, breaks: false });
export function digestHtml(markdown: string): string {
  return DOMPurify.sanitize(kDigestMarkdown.render(markdown));
}

function DiagnosticLogs() {
  const [digest, setDigest] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const toggle = () => {
    if (digest !== null || error !== null) {
      setDigest(null);
      setError(null);
      return;
    }
    invoke<string>('logs_read_last_digest')
      .then((d) => setDigest(typeof d === 'string' ? d : JSON.stringify(d, null, 2)))
      .catch((e) => setError(String(e)));
  };
  const shown = digest !== null || error !== null;
  return (
    <div className="panel">
      <h3>Diagnostic Logs</h3>
      <div className="button-row">
        <button type="button" onClick={() => invoke('logs_open_folder').catch((e) => setError(String(e)))}>
          Open folder
        </button>
        <button type="button" data-testid="last-session" onClick={toggle}>
          {shown ? 'Hide summary' : 'Last session'}
        </button>
      </div>
      {error && <p className="error">{error}</p>}
      {digest !== null && <div className="digest markdown" data-testid="digest" dangerouslySetInnerHTML={{ __html: digestHtml(digest) }} />}
    </div>
  );
}

function LanguageRow() {
  const t = useT();
  const { settings, loaded } = useSettings();
  const value = typeof settings.uiLanguage === 'string' ? settings.uiLanguage : 'auto';
  return (
    <Row label={t('settings:language.label')} hint={t('settings:language.description')} testId="row-uiLanguage">
      <select aria-label={t('settings:language.label')} data-testid="select-uiLanguage" disabled={!loaded} value={value} onChange={(e) => void updateSettings({ uiLanguage: e.target.value })}>
        <option value="auto">{t('settings:language.auto')}</option>
        <option value="en">English</option>
        <option value="es-CL">Español (Chile)</option>
      </select>
    </Row>
  );
}

function Account() {
  const account = useStore(accountStore);
  const [confirming, setConfirming] = useState(false);
  const [managing, setManaging] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const manage = async () => {
    if (managing) {
      setManaging(false);
      return;
    }
    setManaging(true);
    setError(await loadSessions());
  };
  return (
    <div className="panel">
      <h3>Signed in as</h3>
      <p data-testid="about-email">{account.email ?? 'Unknown'}</p>
      {confirming ? (
        <div className="button-row">
          <span>Are you sure?</span>
          <button type="button" className="danger" onClick={() => void logout()}>
            Yes, Logout
          </button>
          <button type="button" onClick={() => setConfirming(false)}>
            Cancel
          </button>
        </div>
      ) : (
        <button type="button" onClick={() => setConfirming(true)}>
          Logout
        </button>
      )}
      <h3>Active Sessions</h3>
      <button type="button" data-testid="manage-sessions" onClick={() => void manage()}>
        {managing ? 'Hide' : 'Manage'}
      </button>
      {!managing ? null : account.sessionsLoading ? (
        <p className="muted" data-testid="sessions-loading">Loading sessions...</p>
      ) : (
        <>
          {error && <p className="error">{error}</p>}
          {!error && account.sessions.length === 0 && (
            <p className="muted" data-testid="sessions-empty">No active sessions found</p>
          )}
          <ul className="sessions" data-testid="sessions">
            {account.sessions.map((s) => (
              <li key={s.id} className={s.is_current ? 'current' : undefined}>
                <strong>{s.device_name || 'Unknown Device'}</strong>
                {s.is_current && <span className="badge"> (This device)</span>}
                <small>
                  Last active: {s.last_verified ? new Date(s.last_verified).toLocaleString() : '—'}
                </small>
              </li>
            ))}
          </ul>
          {account.sessions.length > 1 && (
            <button type="button" onClick={() => void clearOtherSessions().then(setError)}>
              Log out all other devices
            </button>
          )}
        </>
      )}
    </div>
  );
}

type CheckState =
  | { kind: 'idle' }
  | { kind: 'checking' }
  | { kind: 'available'; found: FoundUpdate }
  | { kind: 'downloading'; percent: number }
  | { kind: 'latest' }
  | { kind: 'error'; message: string };

function Updates() {
  const [state, setState] = useState<CheckState>({ kind: 'idle' });
  const check = async () => {
    setState({ kind: 'checking' });
    try {
      const found = await findUpdate('Update check failed, trying with proxy:');
      setState(found.version ? { kind: 'available', found } : { kind: 'latest' });
    } catch (e) {
      setState({ kind: 'error', message: String(e) || 'Failed to check for updates (even with proxy)' });
    }
  };
  const install = async (found: FoundUpdate) => {
    setState({ kind: 'downloading', percent: 0 });
    const ok = await installUpdate(found, (percent) => setState({ kind: 'downloading', percent }));
    if (!ok) setState({ kind: 'available', found });
  };
  return (
    <div className="panel" data-testid="updates-panel">
      <h3>Updates</h3>
      <SwitchRow label="Auto-check for updates" settingKey="autoCheckUpdates" />
      <div className="update-state" data-testid="update-state">
        {state.kind === 'idle' && (
          <button type="button" onClick={() => void check()}>
            Check for Updates
          </button>
        )}
        {state.kind === 'checking' && <span className="muted">Checking for updates...</span>}
        {state.kind === 'available' && (
          <>
            <span>New version available: v{state.found.version}</span>
            <button type="button" className="primary" onClick={() => void install(state.found)}>
              Download &amp; Install
            </button>
            <span className="muted small" data-testid="update-platform-note">On this computer installing answers “{kInstallAnswer}”.</span>
          </>
        )}
        {state.kind === 'downloading' && <span>Downloading update... {state.percent}%</span>}
        {state.kind === 'latest' && (
          <>
            <span>You're on the latest version!</span>
            <button type="button" onClick={() => void check()}>
              Check again
            </button>
          </>
        )}
        {state.kind === 'error' && (
          <>
            <span className="error">{state.message}</span>
            <button type="button" onClick={() => void check()}>
              Try again
            </button>
          </>
        )}
      </div>
    </div>
  );
}

function Legal() {
  const [notices, setNotices] = useState<string | null>(null);
  const view = () =>
    invoke<string>('get_third_party_notices')
      .then((t) => setNotices(typeof t === 'string' && t ? t : 'Unable to load the notices file.'))
      .catch(() => setNotices('Unable to load the notices file.'));
  return (
    <div className="panel legal">
      <p>© Zorva. All rights reserved.</p>
      <p>Zorva Quillon includes software from outside projects, each under its own license.</p>
      <div className="button-row">
        <button type="button" data-testid="view-notices" onClick={() => void view()}>
          View third-party notices
        </button>
        <button type="button" onClick={() => invoke('open_third_party_notices').catch((e) => setNotices(String(e)))}>
          Open as file
        </button>
      </div>
      <p className="muted">
        This software is provided “as is”, without warranty of any kind. Expansions type into other applications on your
        behalf; check what they type where it matters.
      </p>
      {notices !== null && (
        <div className="modal-backdrop" role="presentation" onClick={() => setNotices(null)}>
          <div className="modal wide" role="dialog" aria-modal="true" aria-label="Third-party notices" onClick={(e) => e.stopPropagation()}>
            <h2>Third-party notices</h2>
            <pre className="notices" data-testid="notices">{notices}</pre>
            <div className="button-row end">
              <button type="button" onClick={() => setNotices(null)}>
                Close
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}

export function AboutSection() {
  const [folderError, setFolderError] = useState<string | null>(null);
  const openDataFolder = async () => {
    setFolderError(null);
    try {
      const path = await invoke<string>('get_storage_directory');
      await invoke('open_data_folder', { path });
    } catch (e) {
      console.info('[About] Open Data Folder:', String(e));
      setFolderError(`Could not open the data folder: ${String(e)}`);
    }
  };
  // The back end's whole total, the figure the title bar shows, asked for
  // afresh when the section opens. Until it answers nothing is shown.
  const saved = useStore(timeSavedStore).seconds;
  useEffect(() => {
    void refreshTimeSaved();
  }, []);
  return (
    <section className="settings-section" data-testid="section-about">
      <SectionTitle>About &amp; Account</SectionTitle>
      <AppInfo />
      <DiagnosticLogs />
      <LanguageRow />
      <SwitchRow label="Run at Startup" settingKey="autoStart" />
      <Account />
      <SignInSecurity />
      <UsbKeyPanel />
      <div className="panel">
        <h3>Total Time Saved</h3>
        <p className="big-number" data-testid="about-time-saved" aria-busy={saved === null}>{saved === null ? '\u00a0' : formatTimeSaved(saved)}</p>
        <small className="muted">Estimated from snippet expansions</small>
      </div>
      <Updates />
      <div className="panel">
        <h3>Storage</h3>
        <button type="button" onClick={() => void openDataFolder()}>
          Open Data Folder
        </button>
        {folderError && (
          <p className="error" data-testid="about-folder-error">
            {folderError}
          </p>
        )}
      </div>
      <Legal />
    </section>
  );
}
