// The sync store: the back end's sync status (polled every 10 s while signed
// in by the title-bar indicator), the running pass's progress from
// "sync-progress", and the commands that run a pass or change the switch and
// the interval. After a pass that downloaded files the page's data sets load
// again.
import { invoke } from '../../shared/bridge';
import { listen } from '../../shared/event';
import { dataStore } from './dataStore';
import { loadSettings } from './settingsStore';
import { Store } from './store';
import { reloadList, reloadTemplates } from './text/textStore';
import { refreshStatus as refreshVaultStatus } from './vault/vaultStore';

export interface SyncStatus {
  isSyncing: boolean;
  lastSync: string | null;
  pendingChanges: number;
  isOnline: boolean;
  syncEnabled: boolean;
  syncIntervalSecs: number;
}

export interface SyncProgress {
  operation: string;
  fileType: string | null;
  message: string;
  current: number;
  total: number;
}

export interface SyncResult {
  success?: boolean;
  uploaded?: number;
  downloaded?: number;
  errors?: string[];
}

export interface SyncStoreState {
  status: SyncStatus;
  isSyncing: boolean;
  isUpdating: boolean;
  lastError: string | null;
  lastResult: SyncResult | null;
  progress: SyncProgress | null;
}

export const kSyncPollMs = 10_000;
export const kSyncSwitchQuietMs = 5_000;
export const kSyncProgressClearMs = 2_000;
export const kSyncIntervals: ReadonlyArray<[number, string]> = [
  [60, '1 minute'],
  [300, '5 minutes'],
  [900, '15 minutes'],
  [1800, '30 minutes'],
];

export const kInitialSyncStatus: SyncStatus = {
  isSyncing: false,
  lastSync: null,
  pendingChanges: 0,
  isOnline: false,
  syncEnabled: false,
  syncIntervalSecs: 900,
};

export const syncStore = new Store<SyncStoreState>({
  status: { ...kInitialSyncStatus },
  isSyncing: false,
  isUpdating: false,
  lastError: null,
  lastResult: null,
  progress: null,
});

let quietTimer: ReturnType<typeof setTimeout> | null = null;

export async function refreshSyncStatus(): Promise<void> {
  try {
    const status = await invoke<SyncStatus>('sync_get_status');
    // A status read while a switch settles would undo it on screen.
    if (syncStore.get().isUpdating) return;
    syncStore.set({ status: { ...kInitialSyncStatus, ...status } });
  } catch (err) {
    console.warn('[Sync] status not read:', String(err));
    if (!syncStore.get().isUpdating) syncStore.set({ status: { ...kInitialSyncStatus } });
  }
}

// Runs a pass now; the error text is kept and passed on.
export async function syncNow(): Promise<SyncResult> {
  syncStore.set({ isSyncing: true, lastError: null });
  try {
    const result = await invoke<SyncResult>('sync_now');
    const errors = result?.errors ?? [];
    syncStore.set({ lastResult: result, lastError: errors.length > 0 ? errors.join('; ') : null });
    return result;
  } catch (err) {
    syncStore.set({ lastError: String(err) });
    throw err;
  } finally {
    syncStore.set({ isSyncing: false });
    void refreshSyncStatus();
  }
}

function quietPolls(): void {
  if (quietTimer) clearTimeout(quietTimer);
  syncStore.set({ isUpdating: true });
  quietTimer = setTimeout(() => {
    quietTimer = null;
    syncStore.set({ isUpdating: false });
  }, kSyncSwitchQuietMs);
}

export async function setSyncEnabled(enabled: boolean): Promise<void> {
  quietPolls();
  const before = syncStore.get().status;
  syncStore.set({ status: { ...before, syncEnabled: enabled } });
  try {
    await invoke('sync_set_enabled', { enabled });
  } catch (err) {
    syncStore.set({ status: before, lastError: String(err) });
    throw err;
  }
}

export async function setSyncInterval(seconds: number): Promise<void> {
  const before = syncStore.get().status;
  syncStore.set({ status: { ...before, syncIntervalSecs: seconds } });
  try {
    await invoke('sync_set_interval', { seconds });
  } catch (err) {
    syncStore.set({ status: before, lastError: String(err) });
    throw err;
  }
}

// The number of files a "completed" message says were downloaded (0 when it
// names none).
export function downloadedCount(message: string): number {
  const m = /(\d+) downloaded/.exec(message);
  return m ? Number(m[1]) : 0;
}

async function reloadAfterDownload(n: number): Promise<void> {
  console.log(`[Sync] Reloading data after ${n} file(s) downloaded`);
  await Promise.allSettled([
    reloadList('snippet'),
    reloadList('genius'),
    reloadTemplates(),
    invoke('didivovuv_hotswaps_get_all').then((list) => dataStore.set({ hotswaps: Array.isArray(list) ? list : [] })),
    loadSettings(),
    refreshVaultStatus(),
  ]);
}

export function onSyncProgress(p: SyncProgress): void {
  syncStore.set({ progress: p, isSyncing: p.operation !== 'completed' && p.operation !== 'error' });
  if (p.operation !== 'completed' && p.operation !== 'error') return;
  if (p.operation === 'completed') {
    const n = downloadedCount(p.message ?? '');
    if (n > 0) void reloadAfterDownload(n);
  }
  setTimeout(() => {
    syncStore.set({ progress: null });
    void refreshSyncStatus();
  }, kSyncProgressClearMs);
}

// Listens to "sync-progress"; returns the remover.
export function listenSyncProgress(): () => void {
  let gone = false;
  let un: (() => void) | null = null;
  listen<SyncProgress>('sync-progress', (e) => e.payload && onSyncProgress(e.payload))
    .then((u) => (gone ? u() : (un = u)))
    .catch((err) => console.warn('listener for sync-progress refused', String(err)));
  return () => {
    gone = true;
    un?.();
  };
}

// The indicator's text for the current state; `now` in ms.
export function syncIndicatorText(s: SyncStoreState, now: number): string {
  if (s.isSyncing || s.status.isSyncing) {
    const p = s.progress;
    const what = p?.fileType ?? 'data';
    switch (p?.operation) {
      case 'starting':
        return 'Starting sync...';
      case 'comparing':
        return 'Comparing files...';
      case 'uploading':
        return `Uploading ${what}...`;
      case 'downloading':
        return `Downloading ${what}...`;
      default:
        return 'Syncing...';
    }
  }
  if (!s.status.isOnline) return 'Offline';
  // The last pass ended in an error and left changes behind: they are not in
  // the cloud yet, whatever the count says.
  if (s.status.pendingChanges > 0 && s.lastError) return `Not saved - ${s.status.pendingChanges} pending`;
  if (s.status.pendingChanges > 0) return `${s.status.pendingChanges} pending`;
  if (!s.status.lastSync) return 'Not synced';
  const at = Date.parse(s.status.lastSync);
  if (Number.isNaN(at)) return 'Not synced';
  const age = Math.max(0, now - at);
  const minutes = Math.floor(age / 60_000);
  if (minutes < 1) return 'Synced just now';
  if (minutes < 60) return `Synced ${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `Synced ${hours}h ago`;
  return `Synced ${Math.floor(hours / 24)}d ago`;
}
