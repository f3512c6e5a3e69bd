// The lock screens of vaults that open with a security key: two-factor (the
// master password, then a tap) and key-only (a tap alone). Their listeners
// exist only while the card is shown. The key-only card asks the back end to
// start a challenge until a key is found, then follows the vault events:
// "yubikey-awaiting-tap" (tap now), "yubikey-tap-timeout" (with Retry),
// "yubikey-detected" (start again) and "yubikey-removed" (wait for a key).
import { KeyRound, RotateCcw, Usb } from 'lucide-react';
import { useEffect, useReducer, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { listen, type UnlistenFn } from '../../../shared/event';
import { useStore } from '../store';
import { keyCardNext, kKeyPollMs, kNoKeyDetected, type KeyCardInput, type KeyCardState } from './keyUnlockLogic';
import { refreshStatus, unlockTwofa, vaultStore } from './vaultStore';
import { kDetectPollMs, keysFrom } from './yubikeyLogic';

// Listens to the vault events while mounted.
function useVaultEvents(entries: Array<[string, (payload: unknown) => void]>): void {
  useEffect(() => {
    let live = true;
    const removers: UnlistenFn[] = [];
    for (const [event, fn] of entries)
      listen(event, (e) => live && fn(e.payload))
        .then((un) => (live ? removers.push(un) : un()))
        .catch((err) => console.warn(`listener for ${event} refused`, String(err)));
    return () => {
      live = false;
      removers.forEach((un) => un());
    };
    // The handlers only dispatch into state the component owns.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}

function ErrorText({ text }: { text: string | null }) {
  return text ? (
    <p className="error" role="alert" data-testid="vault-error">
      {text}
    </p>
  ) : null;
}

export function TwofaLock() {
  const { busy, error, status } = useStore(vaultStore);
  const [password, setPassword] = useState('');
  const [keyIn, setKeyIn] = useState<boolean | null>(null);
  const [awaiting, setAwaiting] = useState(false);
  useEffect(() => {
    let live = true;
    const look = () =>
      invoke('vault_yubikey_detect_all')
        .then((v) => live && setKeyIn(keysFrom(v).length > 0))
        .catch(() => live && setKeyIn(false));
    void look();
    const t = setInterval(() => void look(), kDetectPollMs);
    return () => {
      live = false;
      clearInterval(t);
    };
  }, []);
  useVaultEvents([
    ['yubikey-awaiting-tap', () => setAwaiting(true)],
    ['yubikey-tap-timeout', () => setAwaiting(false)],
  ]);
  const tapping = busy !== null && (awaiting || status.yubikey_awaiting_tap);
  const submit = async () => {
    setAwaiting(false);
    if (await unlockTwofa(password)) setPassword('');
    setAwaiting(false);
  };
  return (
    <form
      className="lock-card"
      data-testid="vault-twofa"
      onSubmit={(e) => {
        e.preventDefault();
        if (keyIn && password.length > 0) void submit();
      }}
    >
      <KeyRound size={28} aria-hidden="true" />
      <h3>{tapping ? 'Tap Your YubiKey' : 'Two-Factor Unlock'}</h3>
      {tapping ? (
        <p className="notice" data-testid="vault-twofa-tap">
          Password accepted — touch the gold disc to finish unlocking
        </p>
      ) : (
        <p className="muted small">This vault opens with your master password and a tap on an enrolled YubiKey, together.</p>
      )}
      <label className="field">
        <span>Master password</span>
        <input
          type="password"
          name="vault-password"
          autoComplete="current-password"
          value={password}
          disabled={busy !== null}
          onChange={(e) => setPassword(e.target.value)}
        />
      </label>
      <ErrorText text={error} />
      <button type="submit" className="primary wide" data-testid="vault-twofa-submit" disabled={!keyIn || busy !== null || password.length === 0}>
        {!keyIn ? 'Insert YubiKey to unlock' : busy === 'Unlocking…' ? 'Unlocking…' : 'Unlock'}
      </button>
    </form>
  );
}

export function KeyOnlyLock() {
  const { status } = useStore(vaultStore);
  const [state, dispatch] = useReducer((s: KeyCardState, input: KeyCardInput) => keyCardNext(s, input), { kind: 'waiting' });
  const [error, setError] = useState<string | null>(null);
  useVaultEvents([
    ['yubikey-awaiting-tap', () => dispatch({ kind: 'awaiting-tap' })],
    ['yubikey-tap-timeout', (p) => dispatch({ kind: 'tap-timeout', message: typeof p === 'string' ? p : null })],
    ['yubikey-detected', () => dispatch({ kind: 'detected' })],
    ['yubikey-removed', () => dispatch({ kind: 'removed' })],
  ]);
  // While waiting, ask for a challenge now and then: the answer says whether
  // a key is in (the back end waits for the tap on its own).
  useEffect(() => {
    if (state.kind !== 'waiting') return;
    let live = true;
    const ask = () =>
      invoke('vault_yubikey_start_unlock_challenge')
        .then(() => {
          if (!live) return;
          setError(null);
          dispatch({ kind: 'started' });
          void refreshStatus();
        })
        .catch((e) => {
          if (!live) return;
          const text = String(e);
          setError(text === kNoKeyDetected ? null : text);
        });
    void ask();
    const t = setInterval(() => void ask(), kKeyPollMs);
    return () => {
      live = false;
      clearInterval(t);
    };
  }, [state.kind]);
  // A challenge started elsewhere may already wait for its tap.
  const shown: KeyCardState = state.kind === 'preparing' && status.yubikey_awaiting_tap ? { kind: 'tap' } : state;
  return (
    <div className="lock-card" data-testid="vault-keyonly" data-state={shown.kind}>
      {shown.kind === 'waiting' ? <Usb size={28} aria-hidden="true" /> : <KeyRound size={28} aria-hidden="true" />}
      {shown.kind === 'waiting' && (
        <>
          <h3>Insert Your YubiKey</h3>
          <p className="muted">This vault has no master password: it opens with an enrolled YubiKey. Plug it in and the unlock starts by itself.</p>
        </>
      )}
      {shown.kind === 'preparing' && (
        <>
          <h3>YubiKey Detected</h3>
          <p className="muted">Preparing challenge…</p>
        </>
      )}
      {shown.kind === 'tap' && (
        <>
          <h3>Tap Your YubiKey</h3>
          <p className="notice">Touch the gold disc on your YubiKey to unlock the vault.</p>
        </>
      )}
      {shown.kind === 'timeout' && (
        <>
          <h3>Tap Timed Out</h3>
          <p className="muted">The challenge expired before the key was tapped.</p>
          {shown.message && (
            <p className="error small" role="alert" data-testid="vault-keyonly-reason">
              {shown.message}
            </p>
          )}
          <button type="button" className="primary wide" data-testid="vault-keyonly-retry" onClick={() => dispatch({ kind: 'retry' })}>
            <RotateCcw size={14} /> Retry
          </button>
        </>
      )}
      <ErrorText text={error} />
    </div>
  );
}
