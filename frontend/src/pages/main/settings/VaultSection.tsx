// Vault: the two vault switches, the protected user files panel and the
// quick-launch-app panel inside it.
import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { messageDialog, openDialog } from '../../../shared/plugins';
import { showToast } from '../toastStore';
import { updateSettings } from '../settingsStore';
import { Row, SectionTitle, SwitchRow, useSettings } from './controls';

interface UserFilesStatus {
  hidden: boolean;
  path: string;
  folderCount: number;
  totalSizeMb: number;
}

function UserFilesPanel() {
  const [status, setStatus] = useState<UserFilesStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const refresh = useCallback(() => {
    invoke<UserFilesStatus>('userfiles_get_status')
      .then((s) => {
        setStatus(s);
        setError(null);
      })
      .catch((e) => setError(String(e)));
  }, []);
  useEffect(refresh, [refresh]);

  const act = async (command: 'userfiles_open_in_explorer' | 'userfiles_unhide' | 'userfiles_hide') => {
    setBusy(true);
    try {
      await invoke(command);
    } catch (e) {
      await messageDialog(String(e), { title: 'Protected User Files', kind: 'error' }).catch(() => {});
    } finally {
      setBusy(false);
      refresh();
    }
  };

  return (
    <div className="panel" data-testid="userfiles-panel">
      <h3>Protected User Files</h3>
      {error && <p className="error">{error}</p>}
      {!status && !error && <p className="muted">Loading…</p>}
      {status && (
        <dl className="facts">
          <dt>Status</dt>
          <dd data-testid="userfiles-status">{status.hidden ? 'Hidden' : 'Visible'}</dd>
          <dt>Folder</dt>
          <dd className="path">{status.path || '—'}</dd>
          <dt>Subfolders:</dt>
          <dd>{status.folderCount}</dd>
          <dt>Total Size:</dt>
          <dd>{Number(status.totalSizeMb ?? 0).toFixed(2)} MB</dd>
        </dl>
      )}
      <div className="button-row">
        <button type="button" disabled={busy} onClick={() => void act('userfiles_open_in_explorer')}>
          Open Folder
        </button>
        <button type="button" disabled={busy || !status} onClick={() => void act(status?.hidden ? 'userfiles_unhide' : 'userfiles_hide')}>
          {status?.hidden ? 'Unhide Now' : 'Hide Now'}
        </button>
      </div>
      <p className="notice warn small" data-testid="hide-platform-note">
        On this computer {status?.hidden ? 'Unhide Now' : 'Hide Now'} answers “Setting hidden attribute is only supported on Windows”: the
        folder’s hidden mark does not change.
      </p>
      <p className="section-note">The folder hides itself when you sign out and unhides when you sign in.</p>
      <QuickLaunchPanel />
    </div>
  );
}

function QuickLaunchPanel() {
  const { settings, loaded } = useSettings();
  const [path, setPath] = useState('');
  const [autoLogin, setAutoLogin] = useState(false);
  const [username, setUsername] = useState('');
  const [saving, setSaving] = useState(false);
  useEffect(() => {
    setPath(typeof settings.quickLaunchAppPath === 'string' ? settings.quickLaunchAppPath : '');
    setAutoLogin(settings.quickLaunchAutoLogin === true);
    setUsername(typeof settings.quickLaunchUsername === 'string' ? settings.quickLaunchUsername : '');
  }, [settings.quickLaunchAppPath, settings.quickLaunchAutoLogin, settings.quickLaunchUsername]);

  const pick = async () => {
    try {
      const chosen = await openDialog({ title: 'Select App to Launch' });
      if (typeof chosen === 'string') setPath(chosen);
    } catch (e) {
      showToast(String(e), 'danger');
    }
  };
  const save = async () => {
    setSaving(true);
    const ok = await updateSettings({
      quickLaunchAppPath: path.trim() ? path.trim() : undefined,
      quickLaunchAutoLogin: autoLogin,
      quickLaunchUsername: username.trim() ? username.trim() : undefined,
    });
    setSaving(false);
    if (ok) showToast('Quick launch settings saved');
    else showToast('Quick launch settings could not be saved', 'danger');
  };

  return (
    <div className="subpanel" data-testid="quicklaunch-panel">
      <h4>Quick Launch App</h4>
      <p className="notice warn small" data-testid="quick-launch-platform-note">
        On this computer the Quick Launch App button answers “Quick launch is only supported on Windows”: it opens nothing.
      </p>
      <Row label="App Path">
        <span className="inline-field">
          <input aria-label="App Path" value={path} disabled={!loaded} placeholder="/Applications/App" onChange={(e) => setPath(e.target.value)} />
          <button type="button" disabled={!loaded} onClick={() => void pick()}>
            Browse…
          </button>
        </span>
      </Row>
      <Row label="Auto-enter credentials after launch">
        <input type="checkbox" aria-label="Auto-enter credentials after launch" checked={autoLogin} disabled={!loaded} onChange={(e) => setAutoLogin(e.target.checked)} />
      </Row>
      <Row label="Username">
        <input aria-label="Username" value={username} disabled={!loaded} onChange={(e) => setUsername(e.target.value)} />
      </Row>
      <button type="button" className="primary" disabled={!loaded || saving} onClick={() => void save()}>
        Save Quick Launch Settings
      </button>
    </div>
  );
}

export function VaultSection() {
  return (
    <section className="settings-section" data-testid="section-vault">
      <SectionTitle>Vault Settings</SectionTitle>
      <SwitchRow label="Show Vault in SmartComplete" settingKey="showVaultInIntelliSense" />
      <SwitchRow label="Keep Vault Unlocked" settingKey="vaultStayUnlocked" />
      <p className="section-note">The vault is encrypted on this device with AES-256-GCM; its master password never leaves it.</p>
      <UserFilesPanel />
    </section>
  );
}
