// The vault view's left column: the insecure passwords (InsecureList) first, then, behind
// "Open Protected Vault", the protected vault in the state its status calls
// for (found in the cloud, create, two-factor, key-only, password, or the
// unlocked list with search, "+ New Password", "Lock Now", the security-key
// dialog and the cloud backup switch). Every locked state offers "Reset vault".
import { ArrowLeft, Cloud, KeyRound, Lock, LockOpen, Plus, ShieldAlert } from 'lucide-react';
import { useEffect, useState } from 'react';
import { toggleSetting } from '../settingsStore';
import { useStore } from '../store';
import { leaveEditor } from '../unsaved';
import { useSettings } from '../settings/controls';
import { InsecurePasswords } from './InsecureList';
import { KeyOnlyLock, TwofaLock } from './KeyLockCards';
import { createFormError, filterEntries, kResetWord, lockScreenOf, resetConfirmed } from './vaultLogic';
import {
  chooseCreateAnyway,
  closeProtected,
  createVault,
  lockVault,
  openProtected,
  refreshStatus,
  resetVault,
  select,
  syncVaultFromCloud,
  unlockVault,
  vaultStore,
} from './vaultStore';
import { YubiKeyDialog } from './YubiKeyDialog';
import './vault.css';

// While the vault is open its status is read this often, so an idle lock
// shows without a click.
export const kStatusPollMs = 15_000;

function ErrorLine() {
  const { error } = useStore(vaultStore);
  return error ? (
    <p className="error" role="alert" data-testid="vault-error">
      {error}
    </p>
  ) : null;
}

function CloudFound() {
  const { busy } = useStore(vaultStore);
  const [confirming, setConfirming] = useState(false);
  return (
    <div className="lock-card" data-testid="vault-cloud">
      <Cloud size={28} aria-hidden="true" />
      <h3>Vault Found in Cloud</h3>
      <p className="muted">Your vault is in the cloud but has not arrived on this device.</p>
      <ErrorLine />
      <div className="button-row">
        <button type="button" className="primary" data-testid="vault-cloud-sync" disabled={busy !== null} onClick={() => void syncVaultFromCloud()}>
          {busy === 'Syncing…' ? 'Syncing…' : 'Sync Now'}
        </button>
        <button type="button" disabled={busy !== null} onClick={() => setConfirming(true)}>
          Create a new vault anyway
        </button>
      </div>
      {confirming && (
        <div className="notice warn confirm" data-testid="create-anyway-warning">
          <p>A new vault here replaces the vault in the cloud on every device, with every password in it.</p>
          <div className="button-row">
            <button type="button" className="danger" onClick={chooseCreateAnyway}>
              Replace It With a New Vault
            </button>
            <button type="button" onClick={() => setConfirming(false)}>
              Cancel
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

function CreateForm() {
  const { busy, createAnyway } = useStore(vaultStore);
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const submit = async () => {
    const p = createFormError(password, confirm);
    setProblem(p);
    if (p) return;
    if (await createVault(password)) {
      setPassword('');
      setConfirm('');
    }
  };
  return (
    <form
      className="lock-card"
      data-testid="vault-create"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <KeyRound size={28} aria-hidden="true" />
      <h3>Create Your Vault</h3>
      <p className="muted small">
        Choose a master password. It encrypts every password in the vault on this device and cannot be recovered if you forget it.
      </p>
      {createAnyway && <p className="notice warn small">This new vault will replace the one in the cloud.</p>}
      <label className="field">
        <span>Master password</span>
        <input type="password" name="vault-password" autoComplete="new-password" value={password} aria-invalid={problem !== null} onChange={(e) => setPassword(e.target.value)} />
      </label>
      <label className="field">
        <span>Confirm master password</span>
        <input type="password" name="vault-confirm" autoComplete="new-password" value={confirm} aria-invalid={problem === 'Passwords do not match'} onChange={(e) => setConfirm(e.target.value)} />
      </label>
      {problem && (
        <p className="field-error" data-testid="vault-create-problem">
          {problem}
        </p>
      )}
      <ErrorLine />
      <button type="submit" className="primary wide" disabled={busy !== null} data-testid="vault-create-submit">
        {busy === 'Creating vault…' ? 'Creating vault…' : 'Create Vault'}
      </button>
    </form>
  );
}

function UnlockForm() {
  const { busy } = useStore(vaultStore);
  const [password, setPassword] = useState('');
  const submit = async () => {
    if (await unlockVault(password)) setPassword('');
  };
  return (
    <form
      className="lock-card"
      data-testid="vault-unlock"
      onSubmit={(e) => {
        e.preventDefault();
        void submit();
      }}
    >
      <Lock size={28} aria-hidden="true" />
      <h3>Vault Locked</h3>
      <label className="field">
        <span>Master password</span>
        <input type="password" name="vault-password" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
      </label>
      <ErrorLine />
      <button type="submit" className="primary wide" disabled={busy !== null || password.length === 0} data-testid="vault-unlock-submit">
        {busy === 'Unlocking…' ? 'Unlocking…' : 'Unlock'}
      </button>
    </form>
  );
}

function ResetVault() {
  const { busy } = useStore(vaultStore);
  const [open, setOpen] = useState(false);
  const [typed, setTyped] = useState('');
  if (!open)
    return (
      <button type="button" className="link reset-link" data-testid="vault-reset-open" onClick={() => setOpen(true)}>
        Reset vault
      </button>
    );
  return (
    <div className="notice warn confirm" data-testid="vault-reset">
      <p>
        <ShieldAlert size={14} aria-hidden="true" /> Resetting deletes this vault and every password in it from this device. It cannot be undone.
      </p>
      <label className="field">
        <span>Type {kResetWord} to confirm</span>
        <input name="vault-reset-word" value={typed} autoComplete="off" onChange={(e) => setTyped(e.target.value)} />
      </label>
      <div className="button-row">
        <button
          type="button"
          className="danger"
          data-testid="vault-reset-submit"
          disabled={!resetConfirmed(typed) || busy !== null}
          onClick={() => void resetVault().then((ok) => ok && setOpen(false))}
        >
          Reset Vault
        </button>
        <button
          type="button"
          onClick={() => {
            setOpen(false);
            setTyped('');
          }}
        >
          Cancel
        </button>
      </div>
    </div>
  );
}

function CloudBackupSwitch() {
  const { settings, loaded } = useSettings();
  const on = settings.vaultCloudSyncEnabled === true;
  return (
    <div className="cloud-backup">
      <span>
        Cloud backup{' '}
        {on && (
          <span className="badge" data-testid="vault-synced">
            synced
          </span>
        )}
      </span>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-label="Cloud backup"
        className={`switch ${on ? 'on' : ''}`}
        disabled={!loaded}
        data-testid="switch-vaultCloudSyncEnabled"
        onClick={() => void toggleSetting('vaultCloudSyncEnabled')}
      >
        <span className="knob" />
      </button>
    </div>
  );
}

function EntryList() {
  const { entries, selected, busy, status } = useStore(vaultStore);
  const [query, setQuery] = useState('');
  const [keysOpen, setKeysOpen] = useState(false);
  const shown = filterEntries(entries, query);
  return (
    <div className="vault-unlocked" data-testid="vault-unlocked">
      <div className="vault-toolbar">
        <input type="search" aria-label="Search vault" placeholder="Search vault..." value={query} onChange={(e) => setQuery(e.target.value)} />
        <button type="button" className="primary" data-testid="vault-new" onClick={() => leaveEditor(() => select('new'))}>
          <Plus size={14} /> New Password
        </button>
      </div>
      <ul className="entry-list" data-testid="vault-entries">
        {entries.length === 0 && <li className="empty-state">No passwords yet. Add one with + New Password.</li>}
        {entries.length > 0 && shown.length === 0 && <li className="empty-state">No passwords match “{query}”.</li>}
        {shown.map((e) => (
          <li key={e.id}>
            <button type="button" className={selected === e.id ? 'active' : ''} onClick={() => selected !== e.id && leaveEditor(() => select(e.id))}>
              <span className="entry-name">{e.name}</span>
              <span className="entry-meta">
                <code>{e.abbreviation}</code>
                {e.username && <span className="muted">{e.username}</span>}
                <span className="masked" aria-label="password hidden">
                  ••••••••
                </span>
              </span>
            </button>
          </li>
        ))}
      </ul>
      <ErrorLine />
      <div className="vault-footer">
        <CloudBackupSwitch />
        <span className="head-actions">
          <button type="button" data-testid="vault-yubikeys" onClick={() => setKeysOpen(true)}>
            <KeyRound size={14} /> {status.yubikey_wrap_count > 0 ? 'Manage YubiKeys' : 'Set up YubiKey'}
          </button>
          <button type="button" data-testid="vault-lock" disabled={busy !== null} onClick={() => leaveEditor(() => void lockVault())}>
            <Lock size={14} /> Lock Now
          </button>
        </span>
      </div>
      {keysOpen && <YubiKeyDialog onClose={() => setKeysOpen(false)} />}
    </div>
  );
}

function ProtectedVault() {
  const { status, statusLoaded, createAnyway } = useStore(vaultStore);
  const screen = lockScreenOf(status, createAnyway);
  useEffect(() => {
    if (screen !== 'unlocked') return;
    const t = setInterval(() => void refreshStatus(), kStatusPollMs);
    return () => clearInterval(t);
  }, [screen]);
  let body;
  if (!statusLoaded) body = <p className="muted lock-card">Loading…</p>;
  else if (screen === 'cloud') body = <CloudFound />;
  else if (screen === 'create') body = <CreateForm />;
  else if (screen === 'twofa') body = <TwofaLock />;
  else if (screen === 'keyonly') body = <KeyOnlyLock />;
  else if (screen === 'password') body = <UnlockForm />;
  else body = <EntryList />;
  const locked = statusLoaded && status.exists && screen !== 'unlocked';
  return (
    <div className="vault-list" data-testid="vault-protected">
      <header className="vault-head">
        <button type="button" className="link" data-testid="vault-back" onClick={() => leaveEditor(closeProtected)}>
          <ArrowLeft size={14} /> Insecure Passwords
        </button>
        <span className="vault-title">
          {screen === 'unlocked' ? <LockOpen size={14} aria-hidden="true" /> : <Lock size={14} aria-hidden="true" />} Protected Vault
        </span>
      </header>
      {body}
      {locked && <ResetVault />}
    </div>
  );
}

export function VaultList() {
  const { protectedOpen } = useStore(vaultStore);
  return protectedOpen ? <ProtectedVault /> : <InsecurePasswords onOpenProtected={() => leaveEditor(() => void openProtected())} />;
}
