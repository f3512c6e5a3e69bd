// The YubiKey unlock prompt over the main window: closed, password (a
// two-factor vault: the master password, then the tap), challenging (tap
// now) or failed (with Retry). "yubikey-unlock-prompt" opens it for the
// vault's mode; "yubikey-awaiting-tap" and "yubikey-tap-timeout" move it;
// "vault-unlocked", "yubikey-removed" and "vault-locked-yubikey-removed"
// close it. A key-only vault's challenge is started when the prompt opens on
// it and on Retry, since nothing else starts one on this system.
import { KeyRound, RotateCcw, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { listen, type UnlistenFn } from '../../../shared/event';
import { promptNext, promptOpenedFor, type PromptState } from './keyUnlockLogic';
import { statusFrom } from './vaultLogic';
import { unlockTwofa, vaultStore } from './vaultStore';

const kFollowed = ['yubikey-awaiting-tap', 'yubikey-tap-timeout', 'vault-unlocked', 'yubikey-removed', 'vault-locked-yubikey-removed'];

export function YubiKeyPrompt() {
  const [state, setState] = useState<PromptState>({ kind: 'closed' });
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const stateRef = useRef(state);
  stateRef.current = state;

  // Opens (or reopens) the prompt for the vault's current mode.
  const open = async () => {
    setError(null);
    try {
      const next = promptOpenedFor(statusFrom(await invoke('vault_get_status')));
      setState(next);
      if (next.kind === 'challenging' && !next.twofa)
        await invoke('vault_yubikey_start_unlock_challenge').catch((e) => {
          setError(String(e));
          setState({ kind: 'failed', twofa: false });
        });
    } catch (e) {
      setError(String(e));
    }
  };
  const openRef = useRef(open);
  openRef.current = open;

  useEffect(() => {
    let live = true;
    const removers: UnlistenFn[] = [];
    const add = (event: string, fn: (payload: unknown) => void) =>
      listen(event, (e) => live && fn(e.payload))
        .then((un) => (live ? removers.push(un) : un()))
        .catch((err) => console.warn(`listener for ${event} refused`, String(err)));
    void add('yubikey-unlock-prompt', () => void openRef.current());
    for (const event of kFollowed)
      void add(event, (payload) => {
        if (stateRef.current.kind === 'closed') return;
        if (event === 'yubikey-tap-timeout' && typeof payload === 'string') setError(payload);
        if (event === 'yubikey-awaiting-tap') setError(null);
        setState((s) => promptNext(s, event));
      });
    return () => {
      live = false;
      removers.forEach((un) => un());
    };
  }, []);

  useEffect(() => {
    if (state.kind === 'closed') {
      setPassword('');
      setBusy(false);
    }
  }, [state.kind]);

  if (state.kind === 'closed') return null;
  const close = () => setState({ kind: 'closed' });
  const submit = async () => {
    setBusy(true);
    setError(null);
    const ok = await unlockTwofa(password);
    setBusy(false);
    if (ok) close();
    else setError(vaultStore.get().error);
  };

  let title: string;
  let body;
  if (state.kind === 'password') {
    title = 'YubiKey Detected — Enter Password';
    body = (
      <form
        onSubmit={(e) => {
          e.preventDefault();
          if (password.length > 0 && !busy) void submit();
        }}
      >
        <p className="muted small">Two-factor unlock: enter your master password, then tap the key when it blinks.</p>
        <label className="field">
          <span>Master password</span>
          <input type="password" name="yk-prompt-password" autoComplete="current-password" autoFocus value={password} disabled={busy} onChange={(e) => setPassword(e.target.value)} />
        </label>
        {error && (
          <p className="error" role="alert" data-testid="yk-prompt-error">
            {error}
          </p>
        )}
        <div className="button-row end">
          <button type="button" onClick={close} disabled={busy}>
            Cancel
          </button>
          <button type="submit" className="primary" data-testid="yk-prompt-unlock" disabled={busy || password.length === 0}>
            {busy ? 'Unlocking…' : 'Unlock'}
          </button>
        </div>
      </form>
    );
  } else if (state.kind === 'challenging') {
    title = 'YubiKey Detected';
    body = (
      <>
        <p className="notice" data-testid="yk-prompt-tap">
          Touch the gold disc on your YubiKey to unlock the vault.
        </p>
        <div className="button-row end">
          <button type="button" onClick={close}>
            Close
          </button>
        </div>
      </>
    );
  } else {
    title = 'Tap Timed Out';
    body = (
      <>
        <p className="muted">The challenge expired before the key was tapped.</p>
        {error && (
          <p className="error small" role="alert" data-testid="yk-prompt-error">
            {error}
          </p>
        )}
        <div className="button-row end">
          <button type="button" onClick={close}>
            Close
          </button>
          <button type="button" className="primary" data-testid="yk-prompt-retry" onClick={() => void open()}>
            <RotateCcw size={14} /> Retry
          </button>
        </div>
      </>
    );
  }
  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal yk-prompt" role="dialog" aria-modal="true" aria-label={title} data-testid="yk-prompt" data-state={state.kind}>
        <header className="yk-head">
          <h2>
            <KeyRound size={18} aria-hidden="true" /> {title}
          </h2>
          <button type="button" className="icon" aria-label="Close" onClick={close}>
            <X size={16} />
          </button>
        </header>
        {body}
      </div>
    </div>
  );
}
