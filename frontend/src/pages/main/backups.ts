// The backups panel's rules: which snapshot files it offers and how it names
// them, which ones only a roll-back may restore, the sizes and counts it
// shows, and the lines of a restore's result.

export interface SnapshotFile {
  name: string;
  size: number;
}
export interface Snapshot {
  folder: string;
  kind: string;
  createdAt: string;
  files: SnapshotFile[];
  pinned: boolean;
}
export type RestoreMode = 'merge' | 'replace';
export interface RestoredFile {
  file: string;
  addedItems: number;
  reassignedIds: number;
  keptLocalItems: number;
}
export interface RestoreReport {
  mode: string;
  snapshot: string;
  preRestoreFolder: string | null;
  files: RestoredFile[];
  warnings: string[];
  syncTriggered: boolean;
}

// The files a restore can bring back, in the order they are offered.
export const kBackupFileLabels: ReadonlyArray<readonly [string, string]> = [
  ['snippets.json', 'Snippets'],
  ['genius_snippets.json', 'Genius Snippets'],
  ['templates.json', 'Templates'],
  ['unprotected_passwords.json', 'Unprotected Passwords'],
  ['holy_snippets.json', 'Holy Snippets'],
  ['workspace_profiles.json', 'Workspace Profiles'],
  ['quicklaunch_apps.json', 'QuickLaunch Apps'],
  ['monitor_profiles.json', 'Monitor Profiles'],
  ['focus_profiles.json', 'Focus Profiles'],
  ['mouse_menu.json', 'Mouse Menu'],
  ['notes.json', 'Notes'],
  ['empowered_alt_profiles.json', 'Empowered Alt Profiles'],
  ['keyboard_layers.json', 'Keyboard Layers'],
  ['chords.json', 'Chords'],
  ['didivovuv_hotswaps.json', 'Didivovuv Hotswaps'],
  ['chains.json', 'Chains'],
  ['references_papers.json', 'Reference Papers'],
  ['references_folders.json', 'Reference Folders'],
  ['settings.json', 'Settings'],
  ['vault.json', 'Vault'],
  ['vault_config.json', 'Vault Config'],
];

// Restored whole, so only "Roll back contents" may take them.
export const kRollBackOnly: ReadonlySet<string> = new Set(['settings.json', 'vault.json', 'vault_config.json']);

export const kModes: ReadonlyArray<{ mode: RestoreMode; title: string; detail: string }> = [
  { mode: 'merge', title: 'Recover deleted items', detail: 'Re-adds the items that are missing today. Nothing else is touched.' },
  {
    mode: 'replace',
    title: 'Roll back contents',
    detail: 'Reverts items to the snapshot and overwrites later edits; items made since are kept. A pre-restore copy is taken first.',
  },
];

// The snapshot's files that the panel offers, with their labels.
export function offeredFiles(s: Snapshot): Array<SnapshotFile & { label: string }> {
  const byName = new Map(s.files.map((f) => [f.name, f]));
  const out: Array<SnapshotFile & { label: string }> = [];
  for (const [name, label] of kBackupFileLabels) {
    const f = byName.get(name);
    if (f) out.push({ ...f, label });
  }
  return out;
}

// The files a restore sends: merge mode never sends a roll-back-only file.
export function filesToSend(ticked: Iterable<string>, mode: RestoreMode): string[] {
  const order = kBackupFileLabels.map(([name]) => name);
  const set = new Set(ticked);
  return order.filter((name) => set.has(name) && (mode === 'replace' || !kRollBackOnly.has(name)));
}

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

export function snapshotTitle(s: Snapshot): string {
  return s.kind === 'pre_restore' ? 'Pre-restore copy' : s.folder;
}

export function snapshotSummary(s: Snapshot): string {
  const total = s.files.reduce((n, f) => n + (Number.isFinite(f.size) ? f.size : 0), 0);
  return `${s.files.length} files · ${formatSize(total)}`;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export const restoreButtonText = (n: number) => `Restore ${plural(n, 'file')}...`;
export const restoredToast = (n: number, snapshot: string) => `Restored ${plural(n, 'file')} from ${snapshot}`;
export const backupToast = (answer: { skipped?: unknown; files?: unknown } | null) =>
  answer?.skipped === true ? "Today's backup already exists" : `Backup created (${typeof answer?.files === 'number' ? answer.files : 0} files)`;

// One result line per restored file.
export function restoredLine(f: RestoredFile): string {
  if (kRollBackOnly.has(f.file)) return 'restored';
  const parts = [`${f.addedItems} restored`];
  if (f.keptLocalItems > 0) parts.push(`${f.keptLocalItems} newer kept`);
  if (f.reassignedIds > 0) parts.push(`${f.reassignedIds} re-identified`);
  return parts.join(' · ');
}

export const restoreHeadline = (r: RestoreReport) => `Restore complete${r.syncTriggered ? ' — synced to cloud' : ''}`;

export function fileLabel(name: string): string {
  return kBackupFileLabels.find(([n]) => n === name)?.[1] ?? name;
}
