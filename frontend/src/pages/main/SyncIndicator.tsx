// The title bar's sync indicator: while signed in it reads the sync status
// every 10 s and follows the running pass; with sync switched on it shows the
// state, and a click runs a pass unless one runs.
import { Cloud, CloudOff, RefreshCw } from 'lucide-react';
import { useEffect, useState } from 'react';
import { showToast } from './toastStore';
import { useStore } from './store';
import { kSyncPollMs, listenSyncProgress, refreshSyncStatus, syncIndicatorText, syncNow, syncStore } from './syncStore';

// Polls the status and listens to the progress while `active`.
export function useSyncStatus(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    void refreshSyncStatus();
    const timer = setInterval(() => void refreshSyncStatus(), kSyncPollMs);
    const off = listenSyncProgress();
    return () => {
      clearInterval(timer);
      off();
    };
  }, [active]);
}

export function SyncIndicator({ signedIn }: { signedIn: boolean }) {
  const s = useStore(syncStore);
  const [now, setNow] = useState(() => Date.now());
  useSyncStatus(signedIn);
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), 30_000);
    return () => clearInterval(t);
  }, []);
  useEffect(() => setNow(Date.now()), [s.status.lastSync]);
  if (!signedIn || !s.status.syncEnabled) return null;
  const running = s.isSyncing || s.status.isSyncing;
  const text = syncIndicatorText(s, now);
  const Icon = running ? RefreshCw : s.status.isOnline ? Cloud : CloudOff;
  const run = () => {
    if (running) return;
    syncNow().catch((err) => showToast(`Sync failed: ${String(err)}`, 'danger'));
  };
  return (
    <button
      type="button"
      className={`sync-indicator${s.status.isOnline ? '' : ' offline'}${running ? ' running' : ''}`}
      title={running ? 'Sync in progress' : 'Sync now'}
      data-testid="sync-indicator"
      onClick={run}
    >
      <Icon size={14} aria-hidden="true" className={running ? 'spin' : undefined} /> {text}
    </button>
  );
}
