// The hardcore-quit dialog: while hardcore mode is on, quitting asks for the
// hardcore password. Opens with an empty field on "hardcore-quit-prompt";
// Enter or "Quit" sends the password to `focus_hardcore_quit`, which ends the
// process when it is right; an error shows under the field until the next
// keystroke.
import { useEffect, useState } from 'react';
import { invoke } from '../../shared/bridge';
import { listen } from '../../shared/event';

export function HardcoreQuitDialog() {
  const [open, setOpen] = useState(false);
  const [password, setPassword] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    let un: (() => void) | null = null;
    let gone = false;
    listen('hardcore-quit-prompt', () => {
      setPassword('');
      setError(null);
      setOpen(true);
    })
      .then((u) => (gone ? u() : (un = u)))
      .catch((e) => console.warn('hardcore-quit-prompt listener refused', String(e)));
    return () => {
      gone = true;
      un?.();
    };
  }, []);

  if (!open) return null;
  const quit = async () => {
    if (password.length === 0 || busy) return;
    setBusy(true);
    try {
      await invoke('focus_hardcore_quit', { password });
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal" role="dialog" aria-modal="true" aria-labelledby="hardcore-quit-title" data-testid="hardcore-quit-dialog">
        <h2 id="hardcore-quit-title">Hardcore Mode Active</h2>
        <p className="muted">Enter your password to quit the application.</p>
        <form onSubmit={(e) => { e.preventDefault(); void quit(); }}>
          <label className="field">
            <span>Password</span>
            <input type="password" aria-label="Password" autoFocus data-testid="hardcore-quit-password" value={password}
              onChange={(e) => { setPassword(e.target.value); setError(null); }} />
          </label>
          {error && <p className="error" role="alert" data-testid="hardcore-quit-error">{error}</p>}
          <div className="button-row end">
            <button type="button" onClick={() => setOpen(false)}>Cancel</button>
            <button type="submit" className="primary" disabled={password.length === 0 || busy} data-testid="hardcore-quit">{busy ? 'Checking…' : 'Quit'}</button>
          </div>
        </form>
      </div>
    </div>
  );
}
