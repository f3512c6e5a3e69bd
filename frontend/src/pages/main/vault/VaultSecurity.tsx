// The security part of the key dialog: two-factor unlock on and off, retiring
// the challenge-response (HMAC) keys in favour of the PIV keys, rotating the
// notes' encryption key, checking and recovering locked notes left under an
// earlier vault key, and whether a plugged-in key offers to unlock. Each
// change of the vault key ends in its report: what was re-wrapped, which
// keys went stale, what happened to the locked notes.
import { ShieldCheck } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { loadNotes } from '../notes/notesStore';
import { toggleSetting } from '../settingsStore';
import { useSettings } from '../settings/controls';
import { useStore } from '../store';
import { AuthPicker, type Auth } from './AuthPicker';
import {
  healthFrom,
  healthText,
  recoverText,
  rekeyReportFrom,
  rotateReportFrom,
  rotateText,
  twofaReportFrom,
  twofaReportLines,
  type LockedHealth,
  type TwofaReport,
} from './keyUnlockLogic';
import { kMinMasterPasswordLength } from './vaultLogic';
import { refreshStatus, vaultStore } from './vaultStore';
import type { WrapInfo } from './yubikeyLogic';

export type SecurityView =
  | { kind: 'twofa' }
  | { kind: 'retire' }
  | { kind: 'recover' }
  | { kind: 'report'; title: string; report: TwofaReport; rotates: boolean };

function Problem({ text }: { text: string | null }) {
  return text ? (
    <p className="error" role="alert" data-testid="yk-error">
      {text}
    </p>
  ) : null;
}

// Rotates the notes' encryption key; the result or the error as a line.
function useRotate(): { busy: boolean; result: string | null; error: string | null; rotate: () => Promise<void> } {
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const rotate = useCallback(async () => {
    setBusy(true);
    setError(null);
    setResult(null);
    try {
      setResult(rotateText(rotateReportFrom(await invoke('vault_rotate_content_key'))));
      void loadNotes();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  }, []);
  return { busy, result, error, rotate };
}

function SwitchButton({ on, label, testId, disabled, onClick }: { on: boolean; label: string; testId: string; disabled?: boolean; onClick: () => void }) {
  return (
    <button type="button" role="switch" aria-checked={on} aria-label={label} className={`switch ${on ? 'on' : ''}`} data-testid={testId} disabled={disabled} onClick={onClick}>
      <span className="knob" />
    </button>
  );
}

export function SecuritySection({ wraps, onOpen }: { wraps: WrapInfo[]; onOpen: (v: SecurityView) => void }) {
  const { status } = useStore(vaultStore);
  const { settings, loaded } = useSettings();
  const rotation = useRotate();
  const hasPiv = wraps.some((w) => w.kind === 'piv');
  const hasHmac = wraps.some((w) => w.kind === 'hmac');
  const autoPrompt = settings.vaultYubikeyAutoPrompt !== false;
  return (
    <section className="yk-security" data-testid="yk-security">
      <h3>
        <ShieldCheck size={15} aria-hidden="true" /> Vault security
      </h3>
      <div className="yk-row">
        <span>
          Two-factor unlock
          <small className="muted">{status.twofa_enabled ? 'The master password and a tap are both needed.' : 'Require the master password and a tap together.'}</small>
        </span>
        <SwitchButton on={status.twofa_enabled} label="Two-factor unlock" testId="yk-twofa-switch" disabled={wraps.length === 0} onClick={() => onOpen({ kind: 'twofa' })} />
      </div>
      {hasHmac && (
        <div className="yk-row">
          <span>
            Retire HMAC keys
            <small className="muted">{hasPiv ? 'Only the PIV keys will open the vault.' : 'Enroll a PIV key first.'}</small>
          </span>
          <button type="button" data-testid="yk-retire-open" disabled={!hasPiv} onClick={() => onOpen({ kind: 'retire' })}>
            Retire HMAC keys
          </button>
        </div>
      )}
      <div className="yk-row">
        <span>
          Notes encryption key
          <small className="muted">Re-encrypts every locked note and folder under a new key.</small>
        </span>
        <button type="button" data-testid="yk-rotate" disabled={rotation.busy} onClick={() => void rotation.rotate()}>
          {rotation.busy ? 'Rotating…' : 'Rotate notes encryption key'}
        </button>
      </div>
      {rotation.result && (
        <p className="notice success small" data-testid="yk-rotate-result">
          {rotation.result}
        </p>
      )}
      <Problem text={rotation.error} />
      <div className="yk-row">
        <span>
          Locked notes
          <small className="muted">Find locked notes that no longer open and recover them.</small>
        </span>
        <button type="button" data-testid="yk-recover-open" onClick={() => onOpen({ kind: 'recover' })}>
          Check &amp; recover
        </button>
      </div>
      <div className="yk-row">
        <span>
          Auto-prompt to unlock on insertion
          <small className="muted">Offer to unlock the vault when an enrolled key is plugged in.</small>
        </span>
        <SwitchButton on={autoPrompt} label="Auto-prompt to unlock on insertion" testId="switch-vaultYubikeyAutoPrompt" disabled={!loaded} onClick={() => void toggleSetting('vaultYubikeyAutoPrompt')} />
      </div>
    </section>
  );
}

export function TwofaPanel({ onDone, onCancel }: { onDone: (v: SecurityView) => void; onCancel: () => void }) {
  const { status } = useStore(vaultStore);
  const turningOn = !status.twofa_enabled;
  const keyOnly = !status.has_password;
  const [password, setPassword] = useState('');
  const [confirm, setConfirm] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [touch, setTouch] = useState(false);
  const problem =
    keyOnly && turningOn && password.length > 0
      ? new TextEncoder().encode(password).length < kMinMasterPasswordLength
        ? 'Password must be at least 4 characters'
        : confirm !== password
          ? 'Passwords do not match'
          : null
      : null;
  const submit = async () => {
    setBusy(true);
    setError(null);
    setTouch(true);
    try {
      const report = twofaReportFrom(await invoke(turningOn ? 'vault_twofa_enable' : 'vault_twofa_disable', { password }));
      await refreshStatus();
      onDone({ kind: 'report', title: turningOn ? 'Two-factor unlock is on' : 'Two-factor unlock is off', report, rotates: turningOn });
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
      setTouch(false);
    }
  };
  return (
    <form
      className="yk-step"
      data-testid="yk-twofa"
      onSubmit={(e) => {
        e.preventDefault();
        if (password.length > 0 && !problem && !busy) void submit();
      }}
    >
      <h3>{turningOn ? 'Turn On Two-Factor Unlock' : 'Turn Off Two-Factor Unlock'}</h3>
      {turningOn ? (
        <>
          <p className="muted small">
            The vault gets a new key that only your enrolled keys hold, each mixed with the master password: from then on it opens with the master password and a tap, and
            neither alone.
          </p>
          <p className="notice warn small" data-testid="yk-twofa-warning">
            A forgotten master password then locks the vault for good — no key opens it without the password.
          </p>
          {keyOnly && <p className="muted small">This vault has no master password: the one you choose here becomes it.</p>}
        </>
      ) : (
        <p className="muted small">The vault gets a key derived from the master password again, which then opens it alone; your keys keep opening it with a tap.</p>
      )}
      <label className="field">
        <span>{keyOnly && turningOn ? 'New master password' : 'Master password'}</span>
        <input type="password" name="yk-twofa-password" autoComplete={keyOnly && turningOn ? 'new-password' : 'current-password'} value={password} disabled={busy} onChange={(e) => setPassword(e.target.value)} />
      </label>
      {keyOnly && turningOn && (
        <label className="field">
          <span>Confirm master password</span>
          <input type="password" name="yk-twofa-confirm" autoComplete="new-password" value={confirm} disabled={busy} onChange={(e) => setConfirm(e.target.value)} />
        </label>
      )}
      {problem && <p className="field-error">{problem}</p>}
      <Problem text={error} />
      {busy && (
        <p className="muted small" data-testid="yk-progress">
          {touch && turningOn ? 'Re-wrapping your keys — if the YubiKey blinks, touch the gold disc…' : 'Re-keying the vault…'}
        </p>
      )}
      <div className="button-row end">
        <button type="button" onClick={onCancel} disabled={busy}>
          Cancel
        </button>
        <button type="submit" className={turningOn ? 'primary' : 'danger'} data-testid="yk-twofa-submit" disabled={busy || password.length === 0 || problem !== null}>
          {busy ? 'Working…' : turningOn ? 'Turn On' : 'Turn Off'}
        </button>
      </div>
    </form>
  );
}

export function RetirePanel({ onDone, onCancel }: { onDone: (v: SecurityView) => void; onCancel: () => void }) {
  const { status } = useStore(vaultStore);
  const [auth, setAuth] = useState<Auth | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const onAuth = useCallback((a: Auth | null) => setAuth(a), []);
  const retire = async () => {
    if (!auth) return;
    setBusy(true);
    setError(null);
    try {
      const report = twofaReportFrom(await invoke('vault_retire_hmac_wraps', { auth }));
      await refreshStatus();
      onDone({ kind: 'report', title: 'HMAC keys retired', report, rotates: true });
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="yk-step" data-testid="yk-retire">
      <h3>Retire HMAC Keys</h3>
      <p className="muted small">
        The vault moves to a new key that only your PIV keys are re-wrapped for. Challenge-response keys stop unlocking it and are listed as stale until you remove them.
      </p>
      <AuthPicker canTap={!status.twofa_enabled} canPassword={status.has_password} onChange={onAuth} />
      <Problem text={error} />
      {busy && <p className="muted small">Re-keying the vault…</p>}
      <div className="button-row end">
        <button type="button" onClick={onCancel} disabled={busy}>
          Cancel
        </button>
        <button type="button" className="danger" data-testid="yk-retire-submit" disabled={busy || !auth} onClick={() => void retire()}>
          {busy ? 'Retiring…' : 'Retire HMAC Keys'}
        </button>
      </div>
    </div>
  );
}

export function ReportPanel({ title, report, rotates, onDone }: { title: string; report: TwofaReport; rotates: boolean; onDone: () => void }) {
  const { lines, warnings, rotateAdvised } = twofaReportLines(report, rotates);
  const rotation = useRotate();
  return (
    <div className="yk-step" data-testid="yk-report">
      <h3>{title}</h3>
      <ul className="yk-report">
        {lines.map((l) => (
          <li key={l}>{l}</li>
        ))}
      </ul>
      {warnings.map((w) => (
        <p key={w} className="notice warn small">
          {w}
        </p>
      ))}
      {rotateAdvised && !rotation.result && (
        <div className="notice warn small confirm" data-testid="yk-rotate-advice">
          <p>The notes encryption key could not be rotated. Run “Rotate notes encryption key” now.</p>
          <button type="button" disabled={rotation.busy} onClick={() => void rotation.rotate()}>
            {rotation.busy ? 'Rotating…' : 'Rotate notes encryption key'}
          </button>
        </div>
      )}
      {rotation.result && <p className="notice success small">{rotation.result}</p>}
      <Problem text={rotation.error} />
      <div className="button-row end">
        <button type="button" className="primary" data-testid="yk-report-done" onClick={onDone}>
          Done
        </button>
      </div>
    </div>
  );
}

export function RecoverPanel({ onDone }: { onDone: () => void }) {
  const [health, setHealth] = useState<LockedHealth | null>(null);
  const [checkError, setCheckError] = useState<string | null>(null);
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const check = useCallback(async () => {
    setCheckError(null);
    try {
      setHealth(healthFrom(await invoke('notes_locked_health')));
    } catch (e) {
      setCheckError(String(e));
    }
  }, []);
  useEffect(() => void check(), [check]);
  const recover = async () => {
    setBusy(true);
    setError(null);
    setResult(null);
    try {
      setResult(recoverText(rekeyReportFrom(await invoke('vault_recover_locked_notes', { password: password.length > 0 ? password : null }))));
      void loadNotes();
      await check();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };
  const failing = health ? health.failingNotes + health.failingFolders : 0;
  const clean = health !== null && failing === 0 && !checkError;
  return (
    <div className="yk-step" data-testid="yk-recover">
      <h3>Check &amp; Recover Locked Notes</h3>
      {health === null && !checkError && <p className="muted small">Checking locked notes…</p>}
      {health && (
        <p className={`notice small ${failing > 0 ? 'warn' : 'success'}`} data-testid="yk-health">
          {healthText(health)}
        </p>
      )}
      <Problem text={checkError} />
      {!clean && (
        <>
          <p className="muted small">
            Recovery finds the earlier vault key through a stale challenge-response key (one tap), then re-encrypts what no longer opens. Do not re-enrol a stale key before
            recovering: its old entry is the way back to the earlier key.
          </p>
          <label className="field">
            <span>Master password (only if that key needed it)</span>
            <input type="password" name="yk-recover-password" autoComplete="current-password" value={password} disabled={busy} onChange={(e) => setPassword(e.target.value)} />
          </label>
        </>
      )}
      {busy && <p className="muted small">Recovering — touch the gold disc on the stale key when it blinks…</p>}
      {result && (
        <p className="notice success small" data-testid="yk-recover-result">
          {result}
        </p>
      )}
      <Problem text={error} />
      <div className="button-row end">
        <button type="button" onClick={onDone} disabled={busy}>
          {clean ? 'Done' : 'Close'}
        </button>
        {!clean && (
          <button type="button" className="primary" data-testid="yk-recover-submit" disabled={busy} onClick={() => void recover()}>
            {busy ? 'Recovering…' : 'Recover'}
          </button>
        )}
      </div>
    </div>
  );
}
