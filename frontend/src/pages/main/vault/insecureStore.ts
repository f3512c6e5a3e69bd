// The insecure password list's state: the entries, the one in the editor,
// the ticked ones for the bulk actions, the zcrypt state, and the last
// error. Every change reads the list again, so the view shows what is stored.
import { invoke } from '../../../shared/bridge';
import { openDialog } from '../../../shared/plugins';
import { Store } from '../store';
import { showToast } from '../toastStore';
import { exportToast, insecureEntriesFrom, kNoZcrypt, zcryptFrom, type InsecureEntry, type ZcryptStatus } from './insecureLogic';

export const kRetryRereadMs = 4000;

export interface InsecureState {
  entries: InsecureEntry[];
  loaded: boolean;
  // The entry in the editor: an id, 'new', or null.
  selected: string | null;
  ticked: string[];
  zcrypt: ZcryptStatus;
  busy: string | null;
  error: string | null;
  // The export's question, while it is asked: the chosen folder.
  exportDir: string | null;
}

export const insecureStore = new Store<InsecureState>({
  entries: [],
  loaded: false,
  selected: null,
  ticked: [],
  zcrypt: kNoZcrypt,
  busy: null,
  error: null,
  exportDir: null,
});

export async function loadInsecure(): Promise<void> {
  try {
    const entries = insecureEntriesFrom(await invoke('get_all_unprotected_passwords'));
    const ids = new Set(entries.map((e) => e.id));
    const { selected, ticked } = insecureStore.get();
    insecureStore.set({
      entries,
      loaded: true,
      ticked: ticked.filter((id) => ids.has(id)),
      selected: selected && selected !== 'new' && !ids.has(selected) ? null : selected,
    });
  } catch (e) {
    insecureStore.set({ loaded: true, error: String(e) });
  }
}

export async function refreshZcrypt(): Promise<void> {
  try {
    insecureStore.set({ zcrypt: zcryptFrom(await invoke('zcrypt_status')) });
  } catch {
    // The status is informational; the list stays usable.
  }
}

export async function retryZcrypt(): Promise<void> {
  try {
    await invoke('zcrypt_retry');
  } catch (e) {
    insecureStore.set({ error: String(e) });
  }
  setTimeout(() => {
    void refreshZcrypt();
    void loadInsecure();
  }, kRetryRereadMs);
}

async function run(label: string, body: () => Promise<void>): Promise<boolean> {
  insecureStore.set({ busy: label, error: null });
  try {
    await body();
    return true;
  } catch (e) {
    insecureStore.set({ error: String(e) });
    return false;
  } finally {
    insecureStore.set({ busy: null });
    await loadInsecure();
  }
}

export function selectInsecure(id: string | null): void {
  insecureStore.set({ selected: id, error: null });
}

export function toggleTicked(id: string): void {
  const { ticked } = insecureStore.get();
  insecureStore.set({ ticked: ticked.includes(id) ? ticked.filter((x) => x !== id) : [...ticked, id] });
}

export function setTicked(ids: string[]): void {
  insecureStore.set({ ticked: ids });
}

export function saveInsecure(id: string | null, data: Record<string, unknown>): Promise<boolean> {
  return run('Saving…', async () => {
    const saved = id
      ? await invoke<InsecureEntry>('update_unprotected_password', { id, data })
      : await invoke<InsecureEntry>('create_unprotected_password', { data });
    insecureStore.set({ selected: saved.id });
    showToast(id ? 'Changes saved' : 'Password added');
  });
}

export function deleteInsecure(id: string): Promise<boolean> {
  return run('Deleting…', async () => {
    await invoke('delete_unprotected_password', { id });
    insecureStore.set({ selected: null });
    showToast('Password deleted');
  });
}

// The bulk actions on the ticked entries; each toasts how many changed.
export function bulkDelete(): Promise<boolean> {
  const ids = insecureStore.get().ticked;
  return run('Deleting…', async () => {
    const n = await invoke<number>('bulk_delete_unprotected_passwords', { ids });
    insecureStore.set({ ticked: [] });
    showToast(`Deleted ${n} ${n === 1 ? 'password' : 'passwords'}`);
  });
}

export function bulkTags(add: boolean, tags: string[]): Promise<boolean> {
  const ids = insecureStore.get().ticked;
  return run('Updating tags…', async () => {
    const n = await invoke<number>(add ? 'bulk_add_tags_unprotected_passwords' : 'bulk_remove_tags_unprotected_passwords', { ids, tags });
    showToast(`${add ? 'Tagged' : 'Untagged'} ${n} ${n === 1 ? 'password' : 'passwords'}`);
  });
}

export function bulkToggleDisabled(): Promise<boolean> {
  const ids = insecureStore.get().ticked;
  return run('Updating…', async () => {
    const n = await invoke<number>('bulk_toggle_disabled_unprotected_passwords', { ids });
    showToast(`Enabled or disabled ${n} ${n === 1 ? 'password' : 'passwords'}`);
  });
}

// Export: the folder first, then the CSV question (answered by exportTo).
export async function startExport(): Promise<void> {
  let dir: string | string[] | null = null;
  try {
    dir = await openDialog({ directory: true, title: 'Export insecure passwords to…' });
  } catch (e) {
    showToast(`Export failed: ${String(e)}`, 'danger');
    return;
  }
  if (typeof dir === 'string' && dir) insecureStore.set({ exportDir: dir });
}

export function cancelExport(): void {
  insecureStore.set({ exportDir: null });
}

export async function exportTo(csv: boolean): Promise<void> {
  const destDir = insecureStore.get().exportDir;
  insecureStore.set({ exportDir: null });
  if (!destDir) return;
  insecureStore.set({ busy: 'Exporting…' });
  try {
    const r = await invoke<{ entries: number }>('unprotected_passwords_export', { destDir, csv });
    showToast(exportToast(r.entries), 'danger');
  } catch (e) {
    showToast(`Export failed: ${String(e)}`, 'danger');
  } finally {
    insecureStore.set({ busy: null });
  }
}

// Entering the vault view: the list and the zcrypt state again.
export function enterInsecure(): void {
  insecureStore.set({ selected: null, ticked: [], error: null, exportDir: null });
  void loadInsecure();
  void refreshZcrypt();
}
