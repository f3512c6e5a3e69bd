// The login screen shown while nobody is signed in: e-mail (with the
// remembered e-mails as completions) and password, the proxy offer on
// connection errors, the offline notice, sign-in with Google and the
// password-reset request.
import { Minus, ShieldCheck, Usb, X } from 'lucide-react';
import { useCallback, useMemo, useRef, useState, type FormEvent, type KeyboardEvent } from 'react';
import { getCurrentWindow } from '../../shared/window';
import { accountStore, checkAuth, login } from './accountStore';
import { ForgotPasswordDialog } from './ForgotPasswordDialog';
import { OAuthSignIn } from './OAuthSignIn';
import { ProxyDialog } from './ProxyDialog';
import { emailHistory, emailSuggestions, rememberEmail } from './storage';
import { useStore } from './store';
import { isConnectionError, isValidEmail } from './validation';

export const kRecheckAfterLoginMs = 800;

export function LoginScreen() {
  const account = useStore(accountStore);
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(account.error);
  const [busy, setBusy] = useState(false);
  const [success, setSuccess] = useState(false);
  const [proxyOffer, setProxyOffer] = useState(false);
  const [proxyOpen, setProxyOpen] = useState(false);
  const [listOpen, setListOpen] = useState(false);
  const [resetOpen, setResetOpen] = useState(false);
  // The backend refused a new device: the box that offers to sign in here anyway.
  const [deviceLimit, setDeviceLimit] = useState(false);
  const showOAuthError = useCallback((message: string | null) => {
    setError(message);
    setProxyOffer(message !== null && isConnectionError(message));
  }, []);
  const [highlight, setHighlight] = useState(-1);
  const passwordRef = useRef<HTMLInputElement>(null);
  const history = useMemo(() => emailHistory(), []);
  const suggestions = listOpen ? emailSuggestions(history, email) : [];

  const pick = (value: string) => {
    setEmail(value);
    setListOpen(false);
    setHighlight(-1);
    passwordRef.current?.focus();
  };

  const onEmailKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (!suggestions.length) return;
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setHighlight((h) => (h + 1) % suggestions.length);
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setHighlight((h) => (h <= 0 ? suggestions.length - 1 : h - 1));
    } else if (e.key === 'Tab' && !e.shiftKey) {
      e.preventDefault();
      pick(suggestions[highlight >= 0 ? highlight : 0]);
    } else if (e.key === 'Enter' && highlight >= 0) {
      e.preventDefault();
      pick(suggestions[highlight]);
    } else if (e.key === 'Escape') {
      setListOpen(false);
    }
  };

  const submit = async (e?: FormEvent, force = false) => {
    e?.preventDefault();
    setProxyOffer(false);
    setDeviceLimit(false);
    if (!email.trim() || !password) {
      setError('Please enter your email and password');
      return;
    }
    if (!isValidEmail(email.trim())) {
      setError('Please enter a valid email address');
      return;
    }
    setError(null);
    setBusy(true);
    try {
      const result = await login(email.trim(), password, force);
      if (!result.success) {
        if (result.errorCode === 'DEVICE_LIMIT') {
          setDeviceLimit(true);
          return;
        }
        setError(result.message || 'Login failed');
        setProxyOffer(isConnectionError(result.message || ''));
        return;
      }
      rememberEmail(email.trim());
      setSuccess(true);
      setTimeout(() => void checkAuth(), kRecheckAfterLoginMs);
    } catch (err) {
      const text = String(err);
      setError(text);
      setProxyOffer(isConnectionError(text));
    } finally {
      setBusy(false);
    }
  };

  const win = getCurrentWindow();
  return (
    <div className="login-screen" data-testid="login-screen">
      <header className="titlebar">
        <img src="/icon.png" alt="" width={18} height={18} />
        <span className="title">Zorva Quillon</span>
        <span className="spacer" />
        <button type="button" className="icon" title="Minimize" aria-label="Minimize" onClick={() => win.minimize().catch(() => {})}>
          <Minus size={16} />
        </button>
        <button type="button" className="icon" title="Close to tray" aria-label="Close to tray" onClick={() => win.hide().catch(() => {})}>
          <X size={16} />
        </button>
      </header>
      <main className="login-body">
        <div className="login-card">
          <img src="/icon.png" alt="" width={56} height={56} />
          <h1>Sign in</h1>
          {success ? (
            <div className="login-success" data-testid="login-success">
              <p className="success-text">Login Successful!</p>
              <p className="muted">Loading your data</p>
            </div>
          ) : (
            <form onSubmit={(e) => void submit(e)} noValidate>
              {account.offlineMode && (
                <p className="notice warn">You are currently offline. Please connect to the internet to log in.</p>
              )}
              <label className="field">
                <span>Email</span>
                <div className="combo">
                  <input
                    type="email"
                    name="email"
                    autoComplete="off"
                    aria-label="Email"
                    aria-autocomplete="list"
                    aria-expanded={suggestions.length > 0}
                    value={email}
                    disabled={busy}
                    onChange={(e) => {
                      setEmail(e.target.value);
                      setListOpen(true);
                      setHighlight(-1);
                    }}
                    onFocus={() => setListOpen(true)}
                    onBlur={() => setTimeout(() => setListOpen(false), 150)}
                    onKeyDown={onEmailKey}
                  />
                  {suggestions.length > 0 && (
                    <ul className="completions" role="listbox" data-testid="email-completions">
                      {suggestions.map((s, i) => (
                        <li
                          key={s}
                          role="option"
                          aria-selected={i === highlight}
                          className={i === highlight ? 'active' : ''}
                          onMouseDown={(e) => {
                            e.preventDefault();
                            pick(s);
                          }}
                        >
                          {s}
                        </li>
                      ))}
                    </ul>
                  )}
                </div>
              </label>
              <label className="field">
                <span>Password</span>
                <input ref={passwordRef} type="password" name="password" aria-label="Password" value={password} disabled={busy} onChange={(e) => setPassword(e.target.value)} />
              </label>
              {error && (
                <p className="error" role="alert" data-testid="login-error">
                  {error}
                </p>
              )}
              {deviceLimit && (
                <div className="notice warn device-limit" role="alert" data-testid="device-limit">
                  <strong>Device Limit Reached</strong>
                  <p>Maximum 4 devices allowed</p>
                  <button type="button" className="primary wide" disabled={busy} data-testid="force-login" onClick={() => void submit(undefined, true)}>
                    Sign in here (log out all other devices)
                  </button>
                </div>
              )}
              {proxyOffer && (
                <p className="notice">
                  Would you like to try using a proxy?{' '}
                  <button type="button" className="link" onClick={() => setProxyOpen(true)}>
                    Set up a proxy
                  </button>
                </p>
              )}
              <button type="submit" className="primary wide" disabled={busy} data-testid="login-submit">
                {busy ? 'Signing in...' : 'Sign in'}
              </button>
              <button type="button" className="link forgot" data-testid="forgot-password" onClick={() => setResetOpen(true)}>
                Forgot password?
              </button>
            </form>
          )}
          {!success && <OAuthSignIn disabled={busy} onError={showOAuthError} />}
          <p className="hint-line">
            <Usb size={14} aria-hidden="true" /> Have a USB login key? Just plug it in.
          </p>
          <p className="badge-line">
            <ShieldCheck size={14} aria-hidden="true" /> Your account is protected by Z-Crypt
          </p>
        </div>
      </main>
      {proxyOpen && <ProxyDialog enableOnOpen onClose={() => setProxyOpen(false)} onSaved={() => void submit()} />}
      {resetOpen && <ForgotPasswordDialog initialEmail={email.trim()} onClose={() => setResetOpen(false)} />}
    </div>
  );
}
