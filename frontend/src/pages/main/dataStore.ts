// The user's data the main window loads once the sign-in is confirmed: the
// snippets with their folders, the settings, the vault status, the templates
// and the hotswaps (the chains join when their commands exist). A load that
// fails settles as failed and holds nothing up.
import { invoke } from '../../shared/bridge';
import { loadSettings } from './settingsStore';
import { Store } from './store';

export interface DataState {
  snippets: unknown[];
  folders: unknown[];
  templates: unknown[];
  hotswaps: unknown[];
  vaultStatus: Record<string, unknown> | null;
  isLoading: boolean;
  error: string | null;
}

export const dataStore = new Store<DataState>({
  snippets: [],
  folders: [],
  templates: [],
  hotswaps: [],
  vaultStatus: null,
  isLoading: false,
  error: null,
});

const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

async function loadSnippets(): Promise<void> {
  const [snippets, folders] = await Promise.all([invoke('get_all_snippets'), invoke('get_snippet_folders')]);
  dataStore.set({ snippets: list(snippets), folders: list(folders) });
}

// The loads in parallel; resolves when all have settled.
export async function loadUserData(): Promise<void> {
  dataStore.set({ isLoading: true, error: null });
  const loads: Array<[string, () => Promise<void>]> = [
    ['snippets', loadSnippets],
    ['settings', loadSettings],
    ['vault status', async () => dataStore.set({ vaultStatus: (await invoke('vault_get_status')) as Record<string, unknown> })],
    ['templates', async () => dataStore.set({ templates: list(await invoke('get_all_templates')) })],
    ['hotswaps', async () => dataStore.set({ hotswaps: list(await invoke('didivovuv_hotswaps_get_all')) })],
  ];
  const results = await Promise.allSettled(loads.map(([, run]) => run()));
  results.forEach((r, i) => {
    if (r.status === 'rejected') console.info(`[Data] ${loads[i][0]} not loaded:`, String(r.reason));
  });
  if (results[0].status === 'rejected') dataStore.set({ error: String((results[0] as PromiseRejectedResult).reason) });
  dataStore.set({ isLoading: false });
}
