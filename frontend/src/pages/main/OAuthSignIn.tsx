// Sign-in with an identity provider from the login screen: "Google" starts
// the flow in the system browser and shows the waiting panel until the back
// end reports the outcome ("oauth-authenticated", then "oauth-complete");
// "Microsoft" is not offered yet.
import { useEffect, useState } from 'react';
import { invoke } from '../../shared/bridge';
import { listen, type UnlistenFn } from '../../shared/event';
import { checkAuth } from './accountStore';

type Phase = 'idle' | 'starting' | 'waiting' | 'authenticated';

export function OAuthSignIn({ disabled, onError }: { disabled: boolean; onError: (message: string | null) => void }) {
  const [phase, setPhase] = useState<Phase>('idle');

  useEffect(() => {
    const removers: UnlistenFn[] = [];
    let gone = false;
    const add = (p: Promise<UnlistenFn>) =>
      p.then((un) => (gone ? un() : removers.push(un))).catch((e) => console.warn('OAuth listener refused', String(e)));
    add(listen('oauth-authenticated', () => setPhase('authenticated')));
    add(
      listen<{ success?: boolean; message?: string }>('oauth-complete', (e) => {
        if (e.payload?.success) {
          void checkAuth();
          return;
        }
        setPhase('idle');
        const message = e.payload?.message ?? '';
        if (message !== 'cancelled') onError(message || 'Sign-in failed');
      }),
    );
    return () => {
      gone = true;
      removers.forEach((un) => un());
    };
  }, [onError]);

  const start = async () => {
    onError(null);
    setPhase('starting');
    try {
      await invoke('auth_oauth_start', { provider: 'google' });
      setPhase((p) => (p === 'starting' ? 'waiting' : p));
    } catch (e) {
      setPhase('idle');
      onError(String(e));
    }
  };
  const cancel = () => invoke('auth_oauth_cancel').catch((e) => console.warn('auth_oauth_cancel failed', String(e)));

  if (phase === 'waiting' || phase === 'starting' || phase === 'authenticated') {
    return (
      <div className="oauth-waiting" data-testid="oauth-waiting" role="status">
        {phase === 'authenticated' ? (
          <>
            <p className="success-text">Login Successful!</p>
            <p className="muted">Loading your data</p>
          </>
        ) : (
          <>
            <span className="spinner" aria-hidden="true" />
            <p>Complete authentication in your browser</p>
            <p className="muted small">A browser window opened for Google. Come back here when you are done.</p>
            <button type="button" data-testid="oauth-cancel" onClick={() => void cancel()}>
              Cancel
            </button>
          </>
        )}
      </div>
    );
  }
  return (
    <div className="oauth-buttons">
      <div className="divider">
        <span>or</span>
      </div>
      <button type="button" className="wide provider" data-testid="oauth-google" disabled={disabled} onClick={() => void start()}>
        <span className="provider-mark google" aria-hidden="true">G</span> Google
      </button>
      <button type="button" className="wide provider" disabled title="Coming soon" data-testid="oauth-microsoft">
        <span className="provider-mark microsoft" aria-hidden="true" /> Microsoft <small className="muted">Coming soon</small>
      </button>
    </div>
  );
}
