// Sign-in & Security: how the account signs in (its password and linked
// identities), setting or changing the password, unlinking an identity, and
// the way to the maker's account page for the e-mail address.
import { useEffect, useState, type FormEvent } from 'react';
import { invoke } from '../../../shared/bridge';
import { openUrl } from '../../../shared/plugins';
import { accountStore, changePassword, loadAccountInfo, loadSessions, setPassword, unlinkIdentity } from '../accountStore';
import { externalOnlySentence, passwordFormError, providerName, signInMethodCount } from '../accountRules';
import { useStore } from '../store';

export const kPasswordDoneCloseMs = 1600;

function PasswordDialog({ change, onClose, onDone }: { change: boolean; onClose: () => void; onDone: () => void }) {
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirm, setConfirm] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [done, setDone] = useState(false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const problem = passwordFormError(change, current, next, confirm);
    if (problem) {
      setError(problem);
      return;
    }
    setError(null);
    setSaving(true);
    try {
      if (change) await changePassword(current, next);
      else await setPassword(next);
      setDone(true);
      onDone();
      setTimeout(onClose, kPasswordDoneCloseMs);
    } catch (err) {
      setError(String(err));
    } finally {
      setSaving(false);
    }
  };

  const title = change ? 'Change Password' : 'Set a Password';
  return (
    <div className="modal-backdrop" role="presentation" onClick={onClose}>
      <div className="modal" role="dialog" aria-modal="true" aria-label={title} data-testid="password-dialog" onClick={(e) => e.stopPropagation()}>
        <h2>{title}</h2>
        <p className="muted">
          This is your <strong>account</strong> password. Your Vault password is separate and will not change.
          {change && ' After the change, all other devices will be signed out.'}
        </p>
        {done ? (
          <p className="notice success" data-testid="password-done">
            {change ? 'Password updated' : 'Password set'}
          </p>
        ) : (
          <form onSubmit={(e) => void submit(e)} noValidate className="stacked">
            {change && (
              <label className="field">
                <span>Current password</span>
                <input type="password" aria-label="Current password" value={current} disabled={saving} onChange={(e) => setCurrent(e.target.value)} />
              </label>
            )}
            <label className="field">
              <span>New password</span>
              <input type="password" aria-label="New password" value={next} disabled={saving} onChange={(e) => setNext(e.target.value)} />
            </label>
            <label className="field">
              <span>Confirm new password</span>
              <input type="password" aria-label="Confirm new password" value={confirm} disabled={saving} onChange={(e) => setConfirm(e.target.value)} />
            </label>
            {error && (
              <p className="error" role="alert" data-testid="password-error">
                {error}
              </p>
            )}
            <div className="button-row end">
              <button type="button" onClick={onClose}>
                Cancel
              </button>
              <button type="submit" className="primary" data-testid="password-save" disabled={saving}>
                {saving ? 'Saving...' : change ? 'Change password' : 'Set password'}
              </button>
            </div>
          </form>
        )}
      </div>
    </div>
  );
}

export function SignInSecurity() {
  const { accountInfo: info } = useStore(accountStore);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [unlinkError, setUnlinkError] = useState<string | null>(null);
  const [asking, setAsking] = useState<string | null>(null);
  // The dialog's kind is fixed when it opens (the card reloads under it).
  const [dialog, setDialog] = useState<'set' | 'change' | null>(null);

  const load = async () => setLoadError(await loadAccountInfo());
  useEffect(() => {
    void load();
  }, []);

  const unlink = async (provider: string) => {
    setAsking(null);
    setUnlinkError(null);
    try {
      await unlinkIdentity(provider);
      await load();
    } catch (e) {
      setUnlinkError(String(e));
    }
  };
  const manageOnWebsite = async () => {
    try {
      const app = await invoke<{ siteUrl?: string }>('get_app_info');
      if (app?.siteUrl) await openUrl(`${app.siteUrl}/en/account`);
    } catch (e) {
      console.warn('[Account] Manage on the website:', String(e));
    }
  };

  let body;
  if (!info && !loadError) {
    body = <p className="muted">Loading sign-in methods...</p>;
  } else if (!info) {
    body = (
      <div className="button-row">
        <span className="error">Could not load sign-in methods.</span>
        <button type="button" onClick={() => void load()}>
          Retry
        </button>
      </div>
    );
  } else {
    const onlyOne = signInMethodCount(info) <= 1;
    body = (
      <>
        <ul className="methods" data-testid="signin-methods">
          {info.hasPassword && (
            <li>
              <strong>Email + password</strong>
              <small className="muted">{info.email}</small>
            </li>
          )}
          {info.providers.map((p) => (
            <li key={p.provider} data-testid={`method-${p.provider}`}>
              <strong>{providerName(p.provider)}</strong>
              <span className="spacer" />
              {asking === p.provider ? (
                <span className="confirm-inline">
                  Unlink?
                  <button type="button" className="danger" onClick={() => void unlink(p.provider)}>
                    Yes
                  </button>
                  <button type="button" onClick={() => setAsking(null)}>
                    No
                  </button>
                </span>
              ) : (
                <button
                  type="button"
                  disabled={onlyOne}
                  title={onlyOne ? "Set a password first — you can't remove your only sign-in method" : undefined}
                  onClick={() => setAsking(p.provider)}
                >
                  Unlink
                </button>
              )}
            </li>
          ))}
        </ul>
        {onlyOne && info.providers.length > 0 && (
          <p className="muted small" data-testid="unlink-hint">
            Set a password first — you can't remove your only sign-in method
          </p>
        )}
        {!info.hasPassword && <p data-testid="external-only">{externalOnlySentence(info)}</p>}
        {unlinkError && (
          <p className="error" data-testid="unlink-error">
            {unlinkError}
          </p>
        )}
        <div className="button-row">
          <button type="button" data-testid="password-open" onClick={() => setDialog(info.hasPassword ? 'change' : 'set')}>
            {info.hasPassword ? 'Change password' : 'Set a password'}
          </button>
        </div>
      </>
    );
  }

  return (
    <div className="panel" data-testid="signin-security">
      <h3>Sign-in &amp; Security</h3>
      <p className="muted small">How you sign in to your account</p>
      {body}
      <div className="setting-row last">
        <div className="setting-label">
          <span>Need to change your account email?</span>
        </div>
        <button type="button" className="link" onClick={() => void manageOnWebsite()}>
          Manage on the website
        </button>
      </div>
      {dialog && (
        <PasswordDialog
          change={dialog === 'change'}
          onClose={() => setDialog(null)}
          onDone={() => {
            // A change lists the sessions again (the other devices are gone); a
            // new password is a new sign-in method.
            if (dialog === 'change') void loadSessions();
            else void load();
          }}
        />
      )}
    </div>
  );
}
