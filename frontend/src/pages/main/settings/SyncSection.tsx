// Cloud Sync: the switch, and while sync is on the interval, the state, "Sync
// Now" with the running pass's progress, the last sync, the pending changes
// and the last error; the pending share requests (polled when shown and every
// 5 minutes) and the Network Proxy dialog.
import { Globe, RefreshCw } from 'lucide-react';
import { useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { useStore } from '../store';
import { kSyncIntervals, refreshSyncStatus, setSyncEnabled, setSyncInterval, syncNow, syncStore, type SyncProgress } from '../syncStore';
import { kSettingsPollMs, PendingSharesDialog, usePendingShares } from '../PendingShares';
import { ProxyDialog } from '../ProxyDialog';
import { Row, SectionTitle } from './controls';

const kOperationTitles: Record<string, string> = {
  starting: 'Starting sync...',
  uploading: 'Uploading',
  downloading: 'Downloading',
  comparing: 'Comparing',
  completed: 'Sync complete',
  error: 'Sync error',
};

function ProgressPanel({ progress }: { progress: SyncProgress | null }) {
  const title = (progress && kOperationTitles[progress.operation]) ?? 'Syncing...';
  const pct = progress && progress.total > 0 ? Math.min(100, Math.round((progress.current / progress.total) * 100)) : null;
  return (
    <div className="sync-progress" data-testid="sync-progress" role="status">
      <strong>{title}</strong>
      {pct !== null && <span className="muted"> {pct}%</span>}
      {pct !== null && (
        <div className="bar">
          <span style={{ width: `${pct}%` }} />
        </div>
      )}
      {progress?.message && <div className="muted">{progress.message}</div>}
    </div>
  );
}

function CloudSync() {
  const s = useStore(syncStore);
  const [busy, setBusy] = useState(false);
  const [actionError, setActionError] = useState<string | null>(null);
  useEffect(() => {
    void refreshSyncStatus();
  }, []);
  const enabled = s.status.syncEnabled;
  const running = s.isSyncing || s.status.isSyncing;
  const toggle = () => {
    setActionError(null);
    setSyncEnabled(!enabled).catch((e) => setActionError(`Could not change sync: ${String(e)}`));
  };
  const run = () => {
    setActionError(null);
    setBusy(true);
    syncNow()
      .catch(() => {})
      .finally(() => setBusy(false));
  };
  const pending = s.status.pendingChanges;
  const error = actionError ?? s.lastError;
  return (
    <>
      <Row label="Enable Cloud Sync" hint="Keeps your snippets, settings and other data the same on every device you sign in to." testId="row-sync-enabled">
        <button type="button" role="switch" aria-checked={enabled} aria-label="Enable Cloud Sync" className={`switch ${enabled ? 'on' : ''}`} data-testid="switch-sync-enabled" onClick={toggle}>
          <span className="knob" />
        </button>
      </Row>
      {!enabled && (
        <p className="muted" data-testid="sync-off-note">
          Sync is off: changes stay on this device until you turn it on.
        </p>
      )}
      {enabled && (
        <>
          <Row label="Sync Interval" testId="row-sync-interval">
            <select
              aria-label="Sync Interval"
              data-testid="select-sync-interval"
              value={String(s.status.syncIntervalSecs)}
              onChange={(e) => setSyncInterval(Number(e.target.value)).catch((err) => setActionError(`Could not change the interval: ${String(err)}`))}
            >
              {!kSyncIntervals.some(([v]) => v === s.status.syncIntervalSecs) && <option value={String(s.status.syncIntervalSecs)}>{s.status.syncIntervalSecs} seconds</option>}
              {kSyncIntervals.map(([v, label]) => (
                <option key={v} value={String(v)}>
                  {label}
                </option>
              ))}
            </select>
          </Row>
          <Row label="Status" testId="row-sync-state">
            <span data-testid="sync-state" className={running || s.status.isOnline ? 'sync-state' : 'sync-state offline'}>
              {running ? 'Syncing...' : s.status.isOnline ? 'Connected' : 'Offline'}
            </span>
            <button type="button" data-testid="sync-now" disabled={running || busy} onClick={run}>
              <RefreshCw size={14} aria-hidden="true" className={running ? 'spin' : undefined} /> Sync Now
            </button>
          </Row>
          {(running || s.progress) && <ProgressPanel progress={s.progress} />}
          <p className="muted" data-testid="sync-last">
            {s.status.lastSync ? `Last synced: ${new Date(s.status.lastSync).toLocaleString()}` : 'Not synced yet on this device.'}
          </p>
          {pending > 0 && (
            <p className="muted" data-testid="sync-pending">
              {pending} pending change{pending > 1 ? 's' : ''}
            </p>
          )}
          {error && (
            <p className="sync-error" data-testid="sync-error" role="alert">
              {error}
            </p>
          )}
        </>
      )}
    </>
  );
}

export function SyncSection() {
  const [open, setOpen] = useState(false);
  const [proxyOn, setProxyOn] = useState(false);
  const [sharesOpen, setSharesOpen] = useState(false);
  const pending = usePendingShares(kSettingsPollMs);
  const count = pending.shares?.length ?? 0;
  const refresh = () => {
    invoke<{ enabled?: boolean }>('get_proxy_config')
      .then((c) => setProxyOn(c?.enabled === true))
      .catch(() => setProxyOn(false));
  };
  useEffect(refresh, []);
  return (
    <section className="settings-section" data-testid="section-sync">
      <SectionTitle>Cloud Sync</SectionTitle>
      <CloudSync />
      {count > 0 && (
        <div className="row" data-testid="pending-share-row">
          <span>Pending Share Requests</span>
          <button type="button" data-testid="open-pending-shares" onClick={() => setSharesOpen(true)}>
            You have {count} pending share request{count > 1 ? 's' : ''}
          </button>
        </div>
      )}
      {sharesOpen && (
        <PendingSharesDialog
          onClose={() => {
            setSharesOpen(false);
            pending.refresh();
          }}
          onChanged={pending.refresh}
        />
      )}
      <button type="button" className={`proxy-button${proxyOn ? ' marked' : ''}`} data-testid="open-proxy" onClick={() => setOpen(true)}>
        <Globe size={15} aria-hidden="true" /> Network Proxy{proxyOn ? ' (on)' : ''}
      </button>
      {open && (
        <ProxyDialog
          onClose={() => {
            setOpen(false);
            refresh();
          }}
        />
      )}
    </section>
  );
}
