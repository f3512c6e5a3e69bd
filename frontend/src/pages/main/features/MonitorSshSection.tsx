// The Monitor Handler's remote Mac: on the designated computer, the SSH
// connection (host, port, user), the one-time key setup, the display tool's
// installation on the Mac and the list of the Mac's displays. Elsewhere it
// only says that the remote Mac is reached from the designated computer.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { Row } from '../settings/controls';
import { formErrors, formOf, hasErrors, loadedForm, targetOf, type RemoteMonitor, type SshConfig, type SshForm } from './sshRules';
import './monitorSsh.css';

type Action = 'test' | 'keys' | 'tools' | 'list';
type Outcome = { kind: 'ok' | 'error'; text: string };

const kBusyText: Record<Action, string> = {
  test: 'Testing the connection…',
  keys: 'Setting up the key: log in to the Mac once in the terminal window that opens…',
  tools: 'Installing displayplacer: follow the terminal window on this computer…',
  list: 'Reading the Mac’s displays…',
};

function DisplayTable({ displays }: { displays: RemoteMonitor[] }) {
  if (displays.length === 0) return <p className="muted" data-testid="ssh-displays-empty">No displays were found on the Mac.</p>;
  return (
    <table className="ssh-displays" data-testid="ssh-displays">
      <thead>
        <tr><th>Display</th><th>Resolution</th><th>Origin</th><th>State</th><th>Screen id</th></tr>
      </thead>
      <tbody>
        {displays.map((d) => (
          <tr key={d.id}>
            <td>{d.displayName || '(unnamed)'}</td>
            <td>{d.resolution || '—'}</td>
            <td>{d.origin || '—'}</td>
            <td>{d.enabled ? 'On' : 'Off'}</td>
            <td className="ssh-id" title={d.serialId ? `Serial ${d.serialId}` : undefined}>{d.id}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function RemoteMacPanel() {
  const [form, setForm] = useState<SshForm>(formOf(null));
  const [loadError, setLoadError] = useState<string | null>(null);
  const [touched, setTouched] = useState(false);
  const [keyReady, setKeyReady] = useState<boolean | null>(null);
  const [busy, setBusy] = useState<Action | 'save' | null>(null);
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [displays, setDisplays] = useState<RemoteMonitor[] | null>(null);
  const edited = useRef(new Set<keyof SshForm>());

  const checkKey = useCallback(async () => {
    try {
      setKeyReady((await invoke<boolean>('monitor_ssh_check_key')) === true);
    } catch (e) {
      console.error('monitor_ssh_check_key failed:', String(e));
    }
  }, []);

  useEffect(() => {
    invoke<SshConfig>('monitor_get_ssh_config')
      .then((c) => setForm((f) => loadedForm(c, f, edited.current)))
      .catch((e) => setLoadError(String(e)));
    void checkKey();
  }, [checkKey]);

  const errors = formErrors(form);
  const shown = touched ? errors : { host: null, port: null, user: null };
  const edit = (change: Partial<SshForm>) => {
    for (const k of Object.keys(change) as Array<keyof SshForm>) edited.current.add(k);
    setForm((f) => ({ ...f, ...change }));
    setOutcome(null);
  };

  const save = async () => {
    setTouched(true);
    if (hasErrors(errors)) return;
    const t = targetOf(form)!;
    setBusy('save');
    try {
      await invoke('monitor_update_ssh_config', { enabled: form.enabled, host: t.host, port: t.port, user: t.user });
      setOutcome({ kind: 'ok', text: 'Connection saved.' });
      setLoadError(null);
    } catch (e) {
      setOutcome({ kind: 'error', text: `Could not save the connection: ${String(e)}` });
    } finally {
      setBusy(null);
    }
  };

  const run = async (action: Action) => {
    setTouched(true);
    const target = targetOf(form);
    if (!target) return;
    setBusy(action);
    setOutcome(null);
    if (action === 'list') setDisplays(null);
    try {
      if (action === 'list') {
        const list = await invoke<RemoteMonitor[]>('monitor_enumerate_remote', target);
        setDisplays(Array.isArray(list) ? list : []);
        setOutcome({ kind: 'ok', text: `Found ${Array.isArray(list) ? list.length : 0} display(s) on the Mac.` });
      } else {
        const command = ({ test: 'monitor_test_ssh', keys: 'monitor_ssh_setup_keys', tools: 'monitor_install_remote_tools' } as const)[action];
        const text = await invoke<string>(command, target);
        setOutcome({ kind: 'ok', text: String(text) });
      }
    } catch (e) {
      setOutcome({ kind: 'error', text: String(e) });
    } finally {
      setBusy(null);
      if (action === 'keys') void checkKey();
    }
  };

  const disabled = busy !== null;
  return (
    <div className="ssh-panel" data-testid="ssh-panel">
      {loadError && <p className="error" role="alert" data-testid="ssh-load-error">Could not load the saved connection: {loadError}</p>}
      <Row label="Use the remote Mac" hint="Keeps the connection below with your monitor profiles.">
        <input type="checkbox" aria-label="Use the remote Mac" data-testid="ssh-enabled" checked={form.enabled} onChange={(e) => edit({ enabled: e.target.checked })} />
      </Row>
      <Row label="Host" hint="The Mac’s name or address, e.g. studio-mac.local">
        <input type="text" aria-label="Host" data-testid="ssh-host" value={form.host} placeholder="studio-mac.local" onChange={(e) => edit({ host: e.target.value })} />
        {shown.host && <small className="field-error" role="alert" data-testid="ssh-host-error">{shown.host}</small>}
      </Row>
      <Row label="Port">
        <input type="number" min={1} max={65535} aria-label="Port" data-testid="ssh-port" value={form.port} onChange={(e) => edit({ port: e.target.value })} />
        {shown.port && <small className="field-error" role="alert" data-testid="ssh-port-error">{shown.port}</small>}
      </Row>
      <Row label="User" hint="Your account name on the Mac">
        <input type="text" aria-label="User" data-testid="ssh-user" value={form.user} placeholder="dana" onChange={(e) => edit({ user: e.target.value })} />
        {shown.user && <small className="field-error" role="alert" data-testid="ssh-user-error">{shown.user}</small>}
      </Row>
      <div className="buttons">
        <button type="button" className="primary" data-testid="ssh-save" disabled={disabled} onClick={() => void save()}>{busy === 'save' ? 'Saving…' : 'Save Connection'}</button>
      </div>

      <p className="ssh-key-state" data-testid="ssh-key-state">
        SSH key on this computer: {keyReady === null ? 'checking…' : keyReady ? <strong>ready</strong> : <strong>not set up yet</strong>}
        {keyReady === false && <span className="muted"> — use “Set Up Key” once; you type the Mac’s password in a terminal window.</span>}
      </p>
      <div className="buttons">
        <button type="button" data-testid="ssh-test" disabled={disabled} onClick={() => void run('test')}>Test Connection</button>
        <button type="button" data-testid="ssh-setup-keys" disabled={disabled} onClick={() => void run('keys')}>Set Up Key</button>
        <button type="button" data-testid="ssh-install-tools" disabled={disabled} onClick={() => void run('tools')}>Install Tools on Mac</button>
        <button type="button" data-testid="ssh-list" disabled={disabled} onClick={() => void run('list')}>List Mac Displays</button>
      </div>
      {busy && busy !== 'save' && <p className="ssh-progress" role="status" data-testid="ssh-progress"><span className="ssh-spinner" aria-hidden="true" />{kBusyText[busy]}</p>}
      {outcome && (
        <p className={outcome.kind === 'ok' ? 'ssh-ok' : 'error'} role={outcome.kind === 'ok' ? 'status' : 'alert'} data-testid={outcome.kind === 'ok' ? 'ssh-ok' : 'ssh-error'}>
          {outcome.text}
        </p>
      )}
      {displays && <DisplayTable displays={displays} />}
    </div>
  );
}

// The SSH part of the Monitor Handler page.
export function MonitorSshSection() {
  const [designated, setDesignated] = useState<boolean | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    invoke<boolean>('monitor_is_ssh_machine')
      .then((v) => setDesignated(v === true))
      .catch((e) => setError(String(e)));
  }, []);
  return (
    <section className="ssh-section" data-testid="ssh-section">
      <h3>Remote Mac over SSH</h3>
      {error ? (
        <p className="error" role="alert">Could not check this computer: {error}</p>
      ) : designated === null ? (
        <p className="muted">Checking this computer…</p>
      ) : designated ? (
        <>
          <p className="muted small">Reads the display arrangement of another Mac over SSH with displayplacer.</p>
          <RemoteMacPanel />
        </>
      ) : (
        <p className="muted" data-testid="ssh-not-available">The remote Mac can only be reached from the designated computer; this computer is not it.</p>
      )}
    </section>
  );
}

// The section in its container, where no Monitor Handler page holds it.
export default function MonitorSshContainer() {
  return (
    <div id="monitor-ssh-section" data-testid="monitor-ssh-section">
      <MonitorSshSection />
    </div>
  );
}
