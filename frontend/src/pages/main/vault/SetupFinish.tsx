// The last steps of setting up YubiKey unlock, after the first key is
// enrolled: a backup key (or skipping it, with the warning that losing the
// only key then loses the vault), then removing the master password, which
// makes the vault open with a tap only ("YubiKey Unlock Active"). Keeping
// the password is offered too. The password goes only when a PIV key can
// open the vault without it.
import { CheckCircle2, KeyRound } from 'lucide-react';
import { useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { refreshStatus } from './vaultStore';
import { openersText } from './yubikeyLogic';
import type { WrapInfo } from './yubikeyLogic';

export type SetupStep = 'backup' | 'skip-warning' | 'password' | 'done';

export function SetupFinish({
  step,
  wraps,
  onStep,
  onAddBackup,
  onClose,
}: {
  step: SetupStep;
  wraps: WrapInfo[];
  onStep: (s: SetupStep) => void;
  onAddBackup: () => void;
  onClose: () => void;
}) {
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const opener = wraps.find((w) => w.kind === 'piv' && !w.stale && !w.requiresPassword);

  if (step === 'backup')
    return (
      <div className="yk-step" data-testid="yk-setup-backup">
        <h3>
          <KeyRound size={16} aria-hidden="true" /> {wraps.length > 1 ? 'Backup Key Added' : 'Add a Backup Key'}
        </h3>
        <p className="muted small">
          {wraps.length === 1 ? 'Your key is enrolled.' : `${wraps.length} keys are enrolled.`} A second key opens the vault if the first is lost or broken.
        </p>
        <div className="button-row end">
          <button type="button" data-testid="yk-setup-skip" onClick={() => onStep(wraps.length > 1 ? 'password' : 'skip-warning')}>
            {wraps.length > 1 ? 'Continue' : 'Skip backup (not recommended)'}
          </button>
          <button type="button" className={wraps.length > 1 ? '' : 'primary'} data-testid="yk-setup-add-backup" onClick={onAddBackup}>
            {wraps.length > 1 ? 'Add Another Key' : 'Add a Backup Key'}
          </button>
        </div>
      </div>
    );

  if (step === 'skip-warning')
    return (
      <div className="yk-step" data-testid="yk-setup-skip-warning">
        <h3>Continue Without a Backup?</h3>
        <p className="notice warn small">With a single key, losing it loses the vault and every password in it for good once the master password is removed.</p>
        <div className="button-row end">
          <button type="button" onClick={() => onStep('backup')}>
            Back
          </button>
          <button type="button" className="danger" data-testid="yk-setup-skip-confirm" onClick={() => onStep('password')}>
            Continue Without Backup
          </button>
        </div>
      </div>
    );

  if (step === 'done')
    return (
      <div className="yk-step" data-testid="yk-setup-done">
        <h3>
          <CheckCircle2 size={16} aria-hidden="true" /> YubiKey Unlock Active
        </h3>
        <p className="muted small">The vault now opens with a tap on an enrolled YubiKey. There is no master password any more.</p>
        <div className="button-row end">
          <button type="button" className="primary" onClick={onClose}>
            Done
          </button>
        </div>
      </div>
    );

  const remove = async () => {
    if (!opener) return;
    setBusy(true);
    setError(null);
    try {
      await invoke('vault_yubikey_migrate_from_password', { label: opener.label, auth: { kind: 'password', password }, piv: true });
      setPassword('');
      await refreshStatus();
      onStep('done');
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <form
      className="yk-step"
      data-testid="yk-setup-password"
      onSubmit={(e) => {
        e.preventDefault();
        if (opener && password.length > 0 && !busy) void remove();
      }}
    >
      <h3>Remove the Master Password</h3>
      {opener ? (
        <p className="muted small">
          {openersText(wraps)} The vault itself is not re-encrypted; the master password simply stops working.
        </p>
      ) : (
        <p className="notice warn small">Only a PIV key can replace the master password. Enrol one as a smart card (PIV) first, or keep the password.</p>
      )}
      <label className="field">
        <span>Master password</span>
        <input type="password" name="yk-setup-master" autoComplete="current-password" value={password} disabled={busy || !opener} onChange={(e) => setPassword(e.target.value)} />
      </label>
      {error && (
        <p className="error" role="alert" data-testid="yk-error">
          {error}
        </p>
      )}
      <div className="button-row end">
        <button type="button" data-testid="yk-setup-keep" onClick={onClose} disabled={busy}>
          Keep the Master Password
        </button>
        <button type="submit" className="danger" data-testid="yk-setup-remove" disabled={busy || !opener || password.length === 0}>
          {busy ? 'Removing…' : 'Remove Password'}
        </button>
      </div>
    </form>
  );
}
