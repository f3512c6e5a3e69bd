// The USB sign-in's dialogs: the account-switch prompt ("usb-login-confirm-
// switch") and the progress dialog that follows "usb-login-status", with its
// stall rule (a running phase unchanged for 180 s) and the self-clearing
// "done" and "canceled" states.
import { useEffect, useState } from 'react';
import { invoke } from '../../shared/bridge';
import { listen, type UnlistenFn } from '../../shared/event';
import { accountStore } from './accountStore';
import { kUsbCanceledClearMs, kUsbDoneClearMs, kUsbRunningPhases, kUsbStallMs, usbDialogView, type SyncProgress } from './accountRules';
import { useStore } from './store';

function SwitchPrompt() {
  const { usbSwitchPrompt: prompt } = useStore(accountStore);
  const [switching, setSwitching] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (!prompt) return null;
  const close = () => {
    setSwitching(false);
    setError(null);
    accountStore.set({ usbSwitchPrompt: null });
  };
  const stay = () => {
    invoke('usb_login_dismiss_switch').catch((e) => console.warn('usb_login_dismiss_switch failed', String(e)));
    close();
  };
  const go = async () => {
    setSwitching(true);
    try {
      await invoke('usb_login_confirm_switch');
      close();
    } catch (e) {
      setSwitching(false);
      setError(String(e));
    }
  };
  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal" role="dialog" aria-modal="true" aria-label="USB key detected" data-testid="usb-switch-prompt">
        <h2>USB key detected — switch account?</h2>
        <p>
          This key belongs to <strong>{prompt.email}</strong>, while <strong>{prompt.currentEmail}</strong> is signed in.
        </p>
        <p className="muted">
          Switching signs in as {prompt.email}. If {prompt.currentEmail} has no cloud sync, its data on this computer is removed.
        </p>
        {error && <p className="error">{error}</p>}
        <div className="button-row end">
          <button type="button" onClick={stay} disabled={switching}>
            Stay signed in
          </button>
          <button type="button" className="primary" onClick={() => void go()} disabled={switching}>
            {switching ? 'Switching...' : 'Switch account'}
          </button>
        </div>
      </div>
    </div>
  );
}

function ProgressDialog() {
  const { usbLoginStatus: status } = useStore(accountStore);
  const [now, setNow] = useState(() => Date.now());
  const [sync, setSync] = useState<SyncProgress | null>(null);
  const [canceling, setCanceling] = useState(false);

  // The stall timer restarts at every change of phase.
  useEffect(() => {
    setCanceling(false);
    if (!status || !kUsbRunningPhases.includes(status.phase)) return;
    setNow(Date.now());
    const id = setTimeout(() => setNow(Date.now()), Math.max(0, status.since + kUsbStallMs - Date.now()));
    return () => clearTimeout(id);
  }, [status]);

  // "done" and "canceled" clear themselves.
  useEffect(() => {
    if (!status || (status.phase !== 'done' && status.phase !== 'canceled')) return;
    const id = setTimeout(() => accountStore.set({ usbLoginStatus: null }), status.phase === 'done' ? kUsbDoneClearMs : kUsbCanceledClearMs);
    return () => clearTimeout(id);
  }, [status]);

  // The backup's progress while the previous account syncs.
  useEffect(() => {
    if (status?.phase !== 'syncing') return;
    let un: UnlistenFn | null = null;
    listen<SyncProgress>('sync-progress', (e) => setSync(e.payload ?? null))
      .then((u) => (un = u))
      .catch(() => {});
    return () => un?.();
  }, [status?.phase]);

  if (!status) return null;
  const view = usbDialogView(status, now - status.since, sync);
  const close = () => {
    invoke('usb_login_dismiss_switch').catch(() => {});
    accountStore.set({ usbLoginStatus: null });
  };
  const retry = () => {
    invoke('usb_login_retry_switch').catch((e) => accountStore.set({ usbLoginStatus: { ...status, phase: 'failed', message: String(e), since: Date.now() } }));
  };
  const cancelSwap = () => {
    setCanceling(true);
    invoke('usb_login_cancel_swap').catch(() => {});
  };
  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal" role="dialog" aria-modal="true" aria-label="USB login" data-testid="usb-progress" data-view={view.kind}>
        <h2>USB login</h2>
        {view.kind === 'steps' && (
          <>
            <ol className="steps">
              {view.steps.map((s) => (
                <li key={s.label} className={s.state}>
                  {s.label}
                  {s.detail && <small className="muted"> {s.detail}</small>}
                </li>
              ))}
            </ol>
            {view.canCancel && (
              <div className="button-row end">
                <button type="button" onClick={cancelSwap} disabled={canceling}>
                  {canceling ? 'Canceling after backup…' : 'Cancel switch'}
                </button>
              </div>
            )}
          </>
        )}
        {view.kind === 'progress' && (
          <p className="with-spinner">
            <span className="spinner" aria-hidden="true" /> {view.text}
          </p>
        )}
        {view.kind === 'done' && <p className="notice success">{view.text}</p>}
        {view.kind === 'canceled' && (
          <>
            <p className="notice">{view.title}</p>
            <p>{view.text}</p>
          </>
        )}
        {(view.kind === 'stalled' || view.kind === 'failed') && (
          <>
            <p className="error" data-testid="usb-progress-text">
              {view.text}
            </p>
            <div className="button-row end">
              <button type="button" onClick={close}>
                Close
              </button>
              <button type="button" className="primary" onClick={retry}>
                Retry
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}

export function UsbLoginDialogs() {
  return (
    <>
      <SwitchPrompt />
      <ProgressDialog />
    </>
  );
}
