// Tether: the feature's five settings, then what tether knows right now:
// this device (its label and key number, whether it is announced, the
// relay), the account's other devices running tether with their pairing
// and network state and the answers each one takes, and the saved answers.
// It reads tether_status, follows "tether-status", refreshes with
// tether_refresh and answers with tether_pair_decide; the receive folder
// panel shows tether_receive_folder and opens it.
import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { listen } from '../../../shared/event';
import { useSettings } from '../settings/controls';
import { KeyControls } from './keyControls';
import { kKeyPages } from './keyPages';
import {
  answersFor, deviceRows, kPairingText, kRelayText, lanText, pairingHint, systemName,
  type Answer, type TetherStatus,
} from './tetherView';

const osText = (os: string) => (os ? systemName(os) : 'unknown system');

function useTetherStatus(on: boolean) {
  const [status, setStatus] = useState<TetherStatus | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const load = useCallback(async () => {
    try {
      setStatus(await invoke<TetherStatus>('tether_status'));
      setLoadError(null);
    } catch (e) {
      console.error('tether_status failed:', String(e));
      setLoadError(String(e));
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load, on]);
  useEffect(() => {
    let gone = false;
    let off: (() => void) | null = null;
    listen<TetherStatus>('tether-status', (e) => setStatus(e.payload))
      .then((un) => (gone ? un() : (off = un)))
      .catch((e) => console.warn('listener for tether-status refused', String(e)));
    return () => {
      gone = true;
      off?.();
    };
  }, []);
  return { status, setStatus, loadError };
}

// Where received files go (tether_receive_folder, asked again when the
// Receive Folder setting changes) and the control that opens it.
function ReceiveFolder({ setting }: { setting: unknown }) {
  const [folder, setFolder] = useState<string | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [openError, setOpenError] = useState<string | null>(null);
  const [opening, setOpening] = useState(false);
  useEffect(() => {
    let gone = false;
    invoke<string>('tether_receive_folder')
      .then((f) => {
        if (gone) return;
        setFolder(f);
        setLoadError(null);
      })
      .catch((e) => !gone && setLoadError(String(e)));
    return () => {
      gone = true;
    };
  }, [setting]);
  const open = async () => {
    setOpening(true);
    setOpenError(null);
    try {
      await invoke('tether_open_receive_folder');
    } catch (e) {
      console.error('tether_open_receive_folder failed:', String(e));
      setOpenError(`The folder could not be opened: ${String(e)}`);
    } finally {
      setOpening(false);
    }
  };
  return (
    <section className="panel" data-testid="tether-receive">
      <div className="panel-head">
        <h3>Received files</h3>
        <span className="spacer" />
        <button type="button" data-testid="tether-open-folder" disabled={folder === null || opening} onClick={() => void open()}>
          {opening ? 'Opening…' : 'Open Folder'}
        </button>
      </div>
      {loadError ? (
        <p className="error" data-testid="tether-receive-error">The receive folder is not known: {loadError}</p>
      ) : folder === null ? (
        <p className="muted">Loading…</p>
      ) : (
        <>
          <p>
            <code className="tether-folder" data-testid="tether-receive-folder">{folder}</code>
          </p>
          <p className="muted small">
            Files pushed from your other devices on this network land here; a folder arrives as one ZIP archive.
            Set another folder with Receive Folder above, and the largest file taken with Size Limit.
          </p>
        </>
      )}
      {openError && <p className="error" data-testid="tether-open-error">{openError}</p>}
    </section>
  );
}

export default function TetherPage() {
  const { settings } = useSettings();
  const on = settings.tetherEnabled === true;
  const { status, setStatus, loadError } = useTetherStatus(on);
  const [refreshing, setRefreshing] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);
  const [answering, setAnswering] = useState<string | null>(null);

  const refresh = async () => {
    setRefreshing(true);
    setActionError(null);
    try {
      setStatus(await invoke<TetherStatus>('tether_refresh'));
    } catch (e) {
      console.error('tether_refresh failed:', String(e));
      setActionError(`Refresh failed: ${String(e)}`);
    } finally {
      setRefreshing(false);
    }
  };

  const decide = async (deviceFingerprint: string, answer: Answer) => {
    setAnswering(deviceFingerprint);
    setActionError(null);
    try {
      setStatus(await invoke<TetherStatus>('tether_pair_decide', { deviceFingerprint, answer }));
    } catch (e) {
      console.error('tether_pair_decide failed:', String(e));
      setActionError(`The answer was not saved: ${String(e)}`);
    } finally {
      setAnswering(null);
    }
  };

  const rows = status ? deviceRows(status) : [];
  return (
    <div className="tether-page" data-testid="tether-page">
      <KeyControls page={kKeyPages.TetherSettings} />

      <section className="panel" data-testid="tether-device">
        <div className="panel-head">
          <h3>This device</h3>
          <span className="spacer" />
          <button type="button" data-testid="tether-refresh" disabled={refreshing || !status?.enabled} onClick={() => void refresh()}>
            {refreshing ? 'Refreshing…' : 'Refresh'}
          </button>
        </div>
        {loadError ? (
          <p className="error" data-testid="tether-load-error">{loadError}</p>
        ) : !status ? (
          <p className="muted">Loading…</p>
        ) : (
          <>
            <p>
              <strong data-testid="tether-label">{status.deviceLabel}</strong>{' '}
              <span className={`badge tether-state ${status.announced ? 'on' : ''}`} data-testid="tether-state">
                {!status.enabled ? 'Off' : status.announced ? 'Announced to your devices' : 'Not announced yet'}
              </span>{' '}
              <span className={`badge relay ${status.relay}`} data-testid="tether-relay">{kRelayText[status.relay]}</span>
            </p>
            <p className="muted small" data-testid="tether-own-key">
              Key number: {status.ownKeyNumber ?? 'not available until the account’s encryption key arrives'}
            </p>
            {!status.enabled && (
              <p className="muted small" data-testid="tether-off">
                {on ? 'Tether starts once your sign-in is verified.' : 'Tether is off. Switch it on above to link this Mac with your other devices.'}
              </p>
            )}
            {status.lastError && (
              <p className="error" data-testid="tether-last-error">
                The device list could not be reached: {status.lastError}. Tether tries again within a minute; Refresh tries now.
              </p>
            )}
          </>
        )}
        {actionError && <p className="error" data-testid="tether-action-error">{actionError}</p>}
      </section>

      <ReceiveFolder setting={settings.tetherFileFolder} />

      {status?.enabled && (
        <section className="panel" data-testid="tether-peers">
          <div className="panel-head"><h3>Your other devices</h3></div>
          {rows.length === 0 ? (
            <p className="empty-state" data-testid="tether-peers-empty">
              No other device of your account runs Tether right now. Switch Tether on there, signed in to this account.
            </p>
          ) : (
            <ul className="tether-list">
              {rows.map(({ peer, lan, state, pinnedKeyNumber }) => {
                const hint = pairingHint(state);
                return (
                  <li key={peer.device_fingerprint} className="tether-peer" data-testid="tether-peer" data-fingerprint={peer.device_fingerprint}>
                    <div className="tether-peer-head">
                      <strong>{peer.label || 'a device'}</strong>
                      <span className="muted small">{osText(peer.os)}</span>
                      <span className={`badge pairing ${state}`} data-testid="tether-pairing">{kPairingText[state]}</span>
                      <span className="spacer" />
                      {answersFor(state).map(([answer, text]) => (
                        <button key={answer} type="button" data-testid={`tether-answer-${answer}`}
                          className={answer === 'never' ? 'danger' : answer === 'yes' ? 'primary' : undefined}
                          disabled={answering !== null} onClick={() => void decide(peer.device_fingerprint, answer)}>
                          {text}
                        </button>
                      ))}
                    </div>
                    <p className="muted small" data-testid="tether-lan">{lanText(lan)}</p>
                    {pinnedKeyNumber && <p className="muted small" data-testid="tether-pinned">Paired key number: {pinnedKeyNumber}</p>}
                    {hint && <p className="small tether-hint">{hint}</p>}
                  </li>
                );
              })}
            </ul>
          )}
        </section>
      )}

      {status && status.saved.length > 0 && (
        <section className="panel" data-testid="tether-saved">
          <div className="panel-head"><h3>Saved answers</h3></div>
          <ul className="tether-list">
            {status.saved.map((s) => (
              <li key={s.deviceFingerprint} className="tether-peer" data-testid="tether-saved-pair">
                <div className="tether-peer-head">
                  <strong>{s.label || 'a device'}</strong>
                  <span className="muted small">{osText(s.os)}</span>
                  <span className={`badge pairing ${s.decision === 'yes' ? 'paired' : 'never'}`}>{s.decision === 'yes' ? 'Paired' : 'Never'}</span>
                  <span className="spacer" />
                  <button type="button" data-testid="tether-saved-forget" disabled={answering !== null}
                    onClick={() => void decide(s.deviceFingerprint, 'forget')}>Forget</button>
                </div>
                <p className="muted small">{s.keyNumber ? `Key number: ${s.keyNumber}` : 'No device key pinned yet'}</p>
              </li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
