import { describe, expect, it } from 'vitest';
import { backupToast, filesToSend, formatSize, offeredFiles, restoredLine, restoredToast, restoreButtonText, snapshotSummary, snapshotTitle, type Snapshot } from './backups';

const snap = (files: Array<[string, number]>, kind = 'daily'): Snapshot => ({
  folder: kind === 'daily' ? '2025-12-01' : 'pre-restore-2025-12-01T10-00-00Z',
  kind,
  createdAt: '',
  files: files.map(([name, size]) => ({ name, size })),
  pinned: false,
});

describe('backups panel rules', () => {
  it('offers only the known files, in their order, with their labels', () => {
    const s = snap([['tombstones.json', 5], ['settings.json', 9], ['snippets.json', 3], ['sync_metadata.json', 1], ['references_papers.json', 2]]);
    expect(offeredFiles(s).map((f) => [f.name, f.label])).toEqual([
      ['snippets.json', 'Snippets'],
      ['references_papers.json', 'Reference Papers'],
      ['settings.json', 'Settings'],
    ]);
  });

  it('never sends a roll-back-only file in merge mode', () => {
    const ticked = ['vault.json', 'snippets.json', 'settings.json', 'notes.json', 'vault_config.json'];
    expect(filesToSend(ticked, 'merge')).toEqual(['snippets.json', 'notes.json']);
    expect(filesToSend(ticked, 'replace')).toEqual(['snippets.json', 'notes.json', 'settings.json', 'vault.json', 'vault_config.json']);
  });

  it('sizes by 1024 and counts files', () => {
    const cases: Array<[number, string]> = [
      [0, '0 B'],
      [1023, '1023 B'],
      [1024, '1.0 KB'],
      [1536, '1.5 KB'],
      [1024 * 1024, '1.0 MB'],
      [5 * 1024 * 1024 + 512 * 1024, '5.5 MB'],
    ];
    for (const [n, want] of cases) expect(formatSize(n)).toBe(want);
    expect(snapshotSummary(snap([['a.json', 1000], ['b.json', 1048]]))).toBe('2 files · 2.0 KB');
    expect(snapshotTitle(snap([], 'pre_restore'))).toBe('Pre-restore copy');
    expect(snapshotTitle(snap([]))).toBe('2025-12-01');
  });

  it('words the toasts and the result', () => {
    expect(backupToast({ skipped: true })).toBe("Today's backup already exists");
    expect(backupToast({ files: 4 })).toBe('Backup created (4 files)');
    expect(restoreButtonText(1)).toBe('Restore 1 file...');
    expect(restoreButtonText(3)).toBe('Restore 3 files...');
    expect(restoredToast(1, '2025-12-01')).toBe('Restored 1 file from 2025-12-01');
    expect(restoredToast(2, '2025-12-01')).toBe('Restored 2 files from 2025-12-01');
    expect(restoredLine({ file: 'snippets.json', addedItems: 3, reassignedIds: 1, keptLocalItems: 2 })).toBe('3 restored · 2 newer kept · 1 re-identified');
    expect(restoredLine({ file: 'snippets.json', addedItems: 0, reassignedIds: 0, keptLocalItems: 0 })).toBe('0 restored');
    expect(restoredLine({ file: 'settings.json', addedItems: 0, reassignedIds: 0, keptLocalItems: 0 })).toBe('restored');
  });
});
