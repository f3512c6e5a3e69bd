import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls: string[] = [];
vi.mock('../../shared/bridge', () => ({
  invoke: vi.fn(async (name: string) => {
    calls.push(name);
    if (name === 'sync_get_status') return { isSyncing: false, lastSync: null, pendingChanges: 0, isOnline: true, syncEnabled: true, syncIntervalSecs: 900 };
    return [];
  }),
}));

import { downloadedCount, kInitialSyncStatus, onSyncProgress, syncIndicatorText, syncStore, type SyncStoreState } from './syncStore';

const state = (status: Partial<SyncStoreState['status']>, extra: Partial<SyncStoreState> = {}): SyncStoreState => ({
  status: { ...kInitialSyncStatus, isOnline: true, syncEnabled: true, ...status },
  isSyncing: false,
  isUpdating: false,
  lastError: null,
  lastResult: null,
  progress: null,
  ...extra,
});

describe('sync indicator', () => {
  const now = Date.parse('2026-12-17T12:00:00Z');
  const ago = (ms: number) => new Date(now - ms).toISOString();
  it('shows the state in its order: running, offline, pending, age', () => {
    const cases: Array<[SyncStoreState, string]> = [
      [state({ isOnline: false, pendingChanges: 3 }), 'Offline'],
      [state({ pendingChanges: 3, lastSync: ago(0) }), '3 pending'],
      [state({ pendingChanges: 2 }, { lastError: '2 kinds could not be saved to the cloud; they will be tried again' }), 'Not saved - 2 pending'],
      [state({ pendingChanges: 0, lastSync: ago(0) }, { lastError: 'Sync is disabled' }), 'Synced just now'],
      [state({ lastSync: null }), 'Not synced'],
      [state({ lastSync: ago(59_000) }), 'Synced just now'],
      [state({ lastSync: ago(60_000) }), 'Synced 1m ago'],
      [state({ lastSync: ago(3_599_000) }), 'Synced 59m ago'],
      [state({ lastSync: ago(3_600_000) }), 'Synced 1h ago'],
      [state({ lastSync: ago(49 * 3_600_000) }), 'Synced 2d ago'],
      [state({ isSyncing: true, isOnline: false }), 'Syncing...'],
      [state({}, { isSyncing: true, progress: { operation: 'uploading', fileType: 'Snippets', message: '', current: 1, total: 23 } }), 'Uploading Snippets...'],
      [state({}, { isSyncing: true, progress: { operation: 'downloading', fileType: null, message: '', current: 1, total: 23 } }), 'Downloading data...'],
      [state({}, { isSyncing: true, progress: { operation: 'starting', fileType: null, message: '', current: 0, total: 0 } }), 'Starting sync...'],
      [state({}, { isSyncing: true, progress: { operation: 'comparing', fileType: 'Notes', message: '', current: 2, total: 23 } }), 'Comparing files...'],
    ];
    for (const [s, text] of cases) expect(syncIndicatorText(s, now)).toBe(text);
  });
  it('reads the downloaded count of a completed message', () => {
    expect(downloadedCount('Sync complete: 2 uploaded, 3 downloaded')).toBe(3);
    expect(downloadedCount('Sync complete: 2 uploaded, 0 downloaded')).toBe(0);
    expect(downloadedCount('Offline - changes queued')).toBe(0);
  });
});

describe('sync progress', () => {
  beforeEach(() => {
    calls.length = 0;
    vi.useFakeTimers();
  });
  const completed = (message: string) => ({ operation: 'completed', fileType: null, message, current: 23, total: 23 });
  it('reloads every data set once after files came down, nothing otherwise', async () => {
    onSyncProgress(completed('Sync complete: 1 uploaded, 0 downloaded'));
    await vi.runAllTimersAsync();
    expect(calls.filter((c) => c !== 'sync_get_status')).toEqual([]);
    calls.length = 0;
    onSyncProgress(completed('Sync complete: 0 uploaded, 3 downloaded'));
    await vi.runAllTimersAsync();
    const loads = calls.filter((c) => c !== 'sync_get_status').sort();
    for (const name of ['get_all_snippets', 'get_all_genius_snippets', 'get_all_templates', 'get_settings', 'didivovuv_hotswaps_get_all', 'vault_get_status'])
      expect(loads.filter((c) => c === name), name).toHaveLength(1);
    expect(syncStore.get().progress).toBeNull();
    expect(syncStore.get().isSyncing).toBe(false);
  });
});
