// The vault view's state: whether the protected vault is open in the view,
// the last status, the entries of the open vault, the one being edited, and
// the last command error (shown under the form until the next action).
// Every failed command reads the status again, so the view follows a vault
// that locked itself meanwhile.
import { invoke } from '../../../shared/bridge';
import { Store } from '../store';
import { showToast } from '../toastStore';
import { enterInsecure } from './insecureStore';
import { entriesFrom, kEmptyStatus, statusFrom, type VaultEntry, type VaultStatus } from './vaultLogic';

export interface VaultState {
  // false: the insecure passwords; true: the protected vault.
  protectedOpen: boolean;
  status: VaultStatus;
  statusLoaded: boolean;
  entries: VaultEntry[];
  // The entry in the editor: an id, 'new', or null.
  selected: string | null;
  busy: string | null;
  error: string | null;
  createAnyway: boolean;
  // Moves on when something outside the view asks to show it.
  openRequest: number;
  // Set by such a request until the view has been entered for it.
  openPending: boolean;
}

export const vaultStore = new Store<VaultState>({
  protectedOpen: false,
  status: kEmptyStatus,
  statusLoaded: false,
  entries: [],
  selected: null,
  busy: null,
  error: null,
  createAnyway: false,
  openRequest: 0,
  openPending: false,
});

export async function refreshStatus(): Promise<VaultStatus> {
  try {
    const status = statusFrom(await invoke('vault_get_status'));
    const patch: Partial<VaultState> = { status, statusLoaded: true };
    if (!status.unlocked) {
      patch.entries = [];
      patch.selected = null;
    }
    vaultStore.set(patch);
    return status;
  } catch (e) {
    vaultStore.set({ error: String(e) });
    return vaultStore.get().status;
  }
}

async function loadEntries(): Promise<void> {
  vaultStore.set({ entries: entriesFrom(await invoke('vault_get_all_entries')) });
}

// Runs one command with the busy label; a failure leaves its text and reads
// the status again. Resolves true on success.
async function run(label: string, body: () => Promise<void>): Promise<boolean> {
  vaultStore.set({ busy: label, error: null });
  try {
    await body();
    return true;
  } catch (e) {
    vaultStore.set({ error: String(e) });
    await refreshStatus();
    return false;
  } finally {
    vaultStore.set({ busy: null });
  }
}

// Entering the vault view shows the insecure passwords first (unless the
// view was entered for a request to show the vault).
export function enterVaultView(): void {
  if (vaultStore.get().openPending) {
    vaultStore.set({ openPending: false });
    return;
  }
  vaultStore.set({ protectedOpen: false, error: null, selected: null });
  enterInsecure();
  void refreshStatus();
}

export async function openProtected(): Promise<void> {
  vaultStore.set({ protectedOpen: true, error: null, createAnyway: false });
  const s = await refreshStatus();
  if (s.unlocked) await run('Loading…', loadEntries);
}

export function closeProtected(): void {
  vaultStore.set({ protectedOpen: false, selected: null, error: null });
}

// The main window was asked to edit a vault entry from the popup.
export async function openFromPopup(id: string | null): Promise<void> {
  vaultStore.set({ openRequest: vaultStore.get().openRequest + 1, openPending: true });
  await openProtected();
  if (id && vaultStore.get().entries.some((e) => e.id === id)) vaultStore.set({ selected: id });
}

// Creates the vault and opens it with the password just set, so the user
// does not type it a third time.
export function createVault(password: string): Promise<boolean> {
  const force = vaultStore.get().createAnyway;
  return run('Creating vault…', async () => {
    await invoke('vault_create', { password, force });
    vaultStore.set({ createAnyway: false });
    vaultStore.set({ entries: entriesFrom(await invoke('vault_unlock', { password })) });
    await refreshStatus();
  });
}

export function unlockVault(password: string): Promise<boolean> {
  return run('Unlocking…', async () => {
    vaultStore.set({ entries: entriesFrom(await invoke('vault_unlock', { password })) });
    await refreshStatus();
  });
}

// The two-factor unlock: the master password, then a tap (the command waits
// for it).
export function unlockTwofa(password: string): Promise<boolean> {
  return run('Unlocking…', async () => {
    vaultStore.set({ entries: entriesFrom(await invoke('vault_unlock_twofa', { password })) });
    await refreshStatus();
  });
}

// After "vault-unlocked" (a tap, or the unlock prompt): the status, and the
// entries when the vault is shown.
export async function reloadAfterUnlock(): Promise<void> {
  const s = await refreshStatus();
  if (s.unlocked && vaultStore.get().protectedOpen) {
    try {
      await loadEntries();
    } catch (e) {
      vaultStore.set({ error: String(e) });
    }
  }
}

// After sync merged or replaced the vault of an unlocked session: the status
// and the entries as they are now.
export async function reloadAfterSync(): Promise<void> {
  const s = await refreshStatus();
  if (!s.unlocked) return;
  try {
    await loadEntries();
  } catch (e) {
    vaultStore.set({ error: String(e) });
  }
}

// "Vault Found in Cloud": one sync pass brings the vault down; the status
// then tells whether it arrived. Resolves true when it did.
export async function syncVaultFromCloud(): Promise<boolean> {
  let arrived = false;
  await run('Syncing…', async () => {
    await invoke('sync_now');
    const s = await refreshStatus();
    arrived = s.exists;
    if (!arrived) vaultStore.set({ error: 'The vault has not arrived yet — try again in a moment.' });
  });
  return arrived;
}

export function lockVault(): Promise<boolean> {
  return run('Locking…', async () => {
    await invoke('vault_lock');
    vaultStore.set({ entries: [], selected: null });
    await refreshStatus();
  });
}

export function resetVault(): Promise<boolean> {
  return run('Resetting…', async () => {
    await invoke('vault_reset');
    vaultStore.set({ entries: [], selected: null, createAnyway: false });
    await refreshStatus();
  });
}

export function chooseCreateAnyway(): void {
  vaultStore.set({ createAnyway: true, error: null });
}

export function select(id: string | null): void {
  vaultStore.set({ selected: id, error: null });
}

export function saveEntry(id: string | null, args: Record<string, unknown>): Promise<boolean> {
  return run('Saving…', async () => {
    const saved = id
      ? await invoke<VaultEntry>('vault_update_entry', { id, update: args })
      : await invoke<VaultEntry>('vault_create_entry', { entry: args });
    await loadEntries();
    vaultStore.set({ selected: saved.id });
    showToast(id ? 'Changes saved' : 'Password added to the vault');
  });
}

export function deleteEntry(id: string): Promise<boolean> {
  return run('Deleting…', async () => {
    await invoke('vault_delete_entry', { id });
    await loadEntries();
    vaultStore.set({ selected: null });
  });
}
