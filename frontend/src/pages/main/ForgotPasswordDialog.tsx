// "Forgot password?": asks the back end to mail a reset link for an address.
// The address is checked here before anything is sent.
import { useState, type FormEvent } from 'react';
import { requestPasswordReset } from './accountStore';
import { isValidEmail } from './validation';

export function ForgotPasswordDialog({ initialEmail, onClose }: { initialEmail: string; onClose: () => void }) {
  const [email, setEmail] = useState(initialEmail);
  const [error, setError] = useState<string | null>(null);
  const [sending, setSending] = useState(false);
  const [sentTo, setSentTo] = useState<string | null>(null);

  const send = async (e: FormEvent) => {
    e.preventDefault();
    const address = email.trim();
    if (!isValidEmail(address)) {
      setError('Please enter a valid email address');
      return;
    }
    setError(null);
    setSending(true);
    try {
      await requestPasswordReset(address);
      setSentTo(address);
    } catch (err) {
      setError(String(err));
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="modal-backdrop" role="presentation" onClick={onClose}>
      <div className="modal" role="dialog" aria-modal="true" aria-label="Reset Password" data-testid="reset-dialog" onClick={(e) => e.stopPropagation()}>
        <h2>Reset Password</h2>
        {sentTo ? (
          <>
            <p className="notice success">Check your email</p>
            <p data-testid="reset-sent">
              If an account exists for {sentTo}, a password reset link is on its way. Follow it to choose a new password, then sign in here.
            </p>
            <div className="button-row end">
              <button type="button" className="primary" onClick={onClose}>
                Back to sign in
              </button>
            </div>
          </>
        ) : (
          <form onSubmit={(e) => void send(e)} noValidate>
            <p className="muted">Enter your account email and we'll send you a link to reset your password.</p>
            <label className="field">
              <span>Email</span>
              <input type="email" name="reset-email" aria-label="Account email" value={email} disabled={sending} autoFocus onChange={(e) => setEmail(e.target.value)} />
            </label>
            {error && (
              <p className="error" role="alert" data-testid="reset-error">
                {error}
              </p>
            )}
            <div className="button-row end">
              <button type="button" onClick={onClose}>
                Cancel
              </button>
              <button type="submit" className="primary" data-testid="reset-send" disabled={sending || !email.trim()}>
                {sending ? 'Sending...' : 'Send reset link'}
              </button>
            </div>
          </form>
        )}
      </div>
    </div>
  );
}
