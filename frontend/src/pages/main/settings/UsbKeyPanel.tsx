// The USB login key panel: the account's enrolled sticks (each can be
// revoked) and the enrolment of a removable drive that holds no credential
// yet.
import { useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { showToast } from '../toastStore';

interface UsbKey {
  id: string;
  label: string | null;
  created_at: string;
  last_used_at: string | null;
}
interface Drive {
  letter: string;
  volumeLabel: string;
  strongBinding: boolean;
  hasCredential: boolean;
}

export const kDefaultKeyLabel = 'My USB Key';

function when(text: string | null): string {
  if (!text) return 'never';
  const d = new Date(text);
  return Number.isNaN(d.getTime()) ? text : d.toLocaleString();
}

export function UsbKeyPanel() {
  const [keys, setKeys] = useState<UsbKey[] | null>(null);
  const [keysError, setKeysError] = useState<string | null>(null);
  const [enrolling, setEnrolling] = useState(false);
  const [drives, setDrives] = useState<Drive[] | null>(null);
  const [picked, setPicked] = useState<string | null>(null);
  const [label, setLabel] = useState(kDefaultKeyLabel);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const loadKeys = async () => {
    try {
      setKeys(await invoke<UsbKey[]>('usb_login_list_keys'));
      setKeysError(null);
    } catch (e) {
      setKeysError(String(e));
    }
  };
  const loadDrives = async () => {
    setDrives(null);
    try {
      setDrives(await invoke<Drive[]>('usb_login_list_drives'));
    } catch (e) {
      setError(String(e));
      setDrives([]);
    }
  };
  useEffect(() => {
    void loadKeys();
  }, []);

  const toggle = () => {
    setError(null);
    if (enrolling) {
      setEnrolling(false);
      return;
    }
    setEnrolling(true);
    setPicked(null);
    setLabel(kDefaultKeyLabel);
    void loadDrives();
  };
  const enroll = async () => {
    if (!picked) return;
    setBusy(true);
    setError(null);
    try {
      await invoke('usb_login_enroll', { driveLetter: picked, label: label.trim() || kDefaultKeyLabel });
      showToast('USB key enrolled', 'highlight');
      setEnrolling(false);
      await loadKeys();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };
  const revoke = async (id: string) => {
    try {
      await invoke('usb_login_revoke', { keyId: id });
      await loadKeys();
    } catch (e) {
      setKeysError(String(e));
    }
  };

  return (
    <div className="panel" data-testid="usb-panel">
      <div className="panel-head">
        <h3>USB Login Key</h3>
        <button type="button" data-testid="usb-enroll-toggle" onClick={toggle}>
          {enrolling ? 'Cancel' : 'Enroll a stick'}
        </button>
      </div>
      <p className="muted small">Plug in an enrolled stick to sign in to this account without typing a password.</p>
      {enrolling && (
        <div className="subpanel" data-testid="usb-enroll">
          <div className="panel-head">
            <h4>Pick a removable drive</h4>
            <button type="button" onClick={() => void loadDrives()}>
              Refresh
            </button>
          </div>
          {drives === null ? (
            <p className="muted">Looking for drives…</p>
          ) : drives.length === 0 ? (
            <p className="empty-state" data-testid="usb-no-drives">
              No USB drives detected — plug one in and hit Refresh
            </p>
          ) : (
            <ul className="drive-list">
              {drives.map((d) => (
                <li key={d.letter}>
                  <label className={d.hasCredential ? 'disabled' : ''}>
                    <input type="radio" name="usb-drive" value={d.letter} disabled={d.hasCredential} checked={picked === d.letter} onChange={() => setPicked(d.letter)} />
                    {d.letter}: {d.volumeLabel || 'Removable drive'}
                    {d.hasCredential && <small className="muted"> (already a login key)</small>}
                    {!d.hasCredential && !d.strongBinding && <small className="muted"> (bound to its volume only)</small>}
                  </label>
                </li>
              ))}
            </ul>
          )}
          {drives !== null && drives.length > 0 && (
            <>
              <label className="field">
                <span>Label</span>
                <input aria-label="Key label" value={label} onChange={(e) => setLabel(e.target.value)} />
              </label>
              <div className="button-row">
                <button type="button" className="primary" disabled={!picked || busy} onClick={() => void enroll()}>
                  {busy ? 'Enrolling…' : 'Enroll'}
                </button>
              </div>
            </>
          )}
        </div>
      )}
      {error && (
        <p className="error" data-testid="usb-error">
          {error}
        </p>
      )}
      {keysError && <p className="error">{keysError}</p>}
      {keys !== null && keys.length === 0 && !keysError && (
        <p className="muted" data-testid="usb-no-keys">
          No USB keys enrolled yet.
        </p>
      )}
      {keys !== null && keys.length > 0 && (
        <ul className="sessions" data-testid="usb-keys">
          {keys.map((k) => (
            <li key={k.id}>
              <strong>{k.label || 'USB key'}</strong>
              <small>
                Added {when(k.created_at)} · last used {when(k.last_used_at)}
              </small>
              <button type="button" className="danger" onClick={() => void revoke(k.id)}>
                Revoke
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
