// The proof a security-key command takes: the master password, or one tap on
// an enrolled key recorded just before (good for one command within a
// minute). Reports the chosen proof, or null while none is ready.
import { useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';

export type Auth = { kind: 'password'; password: string } | { kind: 'yubi_key_tap' };

// `canPassword` false: a vault without a master password takes only a tap;
// `canTap` false: a two-factor vault takes only the password.
export function AuthPicker({ canTap, canPassword = true, onChange }: { canTap: boolean; canPassword?: boolean; onChange: (auth: Auth | null) => void }) {
  const [mode, setMode] = useState<'password' | 'tap'>(canPassword ? 'password' : 'tap');
  const [password, setPassword] = useState('');
  const [tap, setTap] = useState<'idle' | 'waiting' | 'done'>('idle');
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (mode === 'password') onChange(password.length > 0 ? { kind: 'password', password } : null);
    else onChange(tap === 'done' ? { kind: 'yubi_key_tap' } : null);
  }, [mode, password, tap, onChange]);
  const askTap = async () => {
    setTap('waiting');
    setError(null);
    try {
      await invoke('vault_yubikey_authorize_via_tap');
      setTap('done');
    } catch (e) {
      setTap('idle');
      setError(String(e));
    }
  };
  return (
    <fieldset className="yk-auth">
      <legend>Confirm it's you</legend>
      {canPassword && (
        <label className="radio">
          <input type="radio" name="yk-auth" checked={mode === 'password'} onChange={() => setMode('password')} /> Master password
        </label>
      )}
      {canTap && (
        <label className="radio">
          <input type="radio" name="yk-auth" data-testid="yk-auth-tap" checked={mode === 'tap'} onChange={() => setMode('tap')} /> Tap an enrolled key
        </label>
      )}
      {mode === 'password' ? (
        <label className="field">
          <span>Master password</span>
          <input type="password" name="yk-master" autoComplete="current-password" value={password} onChange={(e) => setPassword(e.target.value)} />
        </label>
      ) : (
        <div className="yk-tap">
          {tap === 'done' ? (
            <p className="notice success small" data-testid="yk-tap-done">
              Tap accepted — finish within a minute.
            </p>
          ) : (
            <button type="button" disabled={tap === 'waiting'} data-testid="yk-tap" onClick={() => void askTap()}>
              {tap === 'waiting' ? 'Touch the gold disc on an enrolled key…' : 'Tap to Confirm'}
            </button>
          )}
          {error && (
            <p className="error small" role="alert">
              {error}
            </p>
          )}
        </div>
      )}
    </fieldset>
  );
}
