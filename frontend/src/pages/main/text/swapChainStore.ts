// The state of the hotswap and chain views, as textStore keeps the other
// text views: per list the items, the search, the item in the editor and the
// list's error. Every method that runs a command reloads the list
// afterwards; a failure is kept as the list's error text and passed on to
// the caller. A reload that no longer finds the edited item clears the
// editor (it was deleted elsewhere).
import { invoke } from '../../../shared/bridge';
import { dataStore } from '../dataStore';
import { Store } from '../store';
import { maskSecrets, type Chain } from './chainRules';
import { hotswapPayload, readPreview, saveProblem, type Hotswap, type HotswapFields, type HotswapPayload, type PreviewAnswer, type Problem } from './hotswapRules';

// The editor's subject: an existing item, or a new one (a hotswap may start
// with a trigger, from "open-hotswap-creator").
// A new chain carries the id it will be saved under, so the editor stays the
// same one (and keeps hearing its status) once the chain is stored.
export type SwapChainEditing = { id: string } | { id: null; trigger?: string; serial?: number; newId?: string } | null;

export interface FlatListState<T> {
  items: T[];
  loaded: boolean;
  error: string | null;
  search: string;
  editing: SwapChainEditing;
}

const emptyList = <T,>(): FlatListState<T> => ({ items: [], loaded: false, error: null, search: '', editing: null });

export const hotswapList = new Store<FlatListState<Hotswap>>(emptyList());
export const chainList = new Store<FlatListState<Chain>>(emptyList());

const asList = <T,>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

function keepEditing<T extends { id: string }>(store: Store<FlatListState<T>>, items: T[]): SwapChainEditing {
  const e = store.get().editing;
  if (e && e.id !== null && !items.some((i) => i.id === e.id)) return null;
  return e;
}

export async function reloadHotswaps(): Promise<void> {
  try {
    const items = asList<Hotswap>(await invoke('didivovuv_hotswaps_get_all'));
    hotswapList.set({ items, loaded: true, error: null, editing: keepEditing(hotswapList, items) });
    dataStore.set({ hotswaps: items });
  } catch (e) {
    hotswapList.set({ loaded: true, error: String(e) });
  }
}

export async function reloadChains(): Promise<void> {
  try {
    const items = asList<Chain>(await invoke('chains_get_all'));
    chainList.set({ items, loaded: true, error: null, editing: keepEditing(chainList, items) });
  } catch (e) {
    chainList.set({ loaded: true, error: String(e) });
  }
}

// Runs a command, then reloads the list; resolves to the command's answer,
// or rejects with its error text for the caller to show.
async function run<T>(reload: () => Promise<void>, call: () => Promise<T>): Promise<T> {
  const answer = await call();
  await reload();
  return answer;
}

// What Save may send, or why not: the local checks, then for a pattern the
// back end's own check (a Save right after typing must not outrun the
// preview). A preview that fails to answer holds nothing up.
export async function checkHotswapSave(
  fields: HotswapFields,
  sample: string,
): Promise<{ problem: Problem } | { patternError: string; preview: PreviewAnswer } | { payload: HotswapPayload; preview: PreviewAnswer | null }> {
  const problem = saveProblem(fields);
  if (problem !== null) return { problem };
  const payload = hotswapPayload(fields);
  if (!payload.pattern) return { payload, preview: null };
  const preview = await invoke('didivovuv_hotswaps_preview', { hotswap: payload, sample }).then(readPreview, () => null);
  if (preview?.patternError) return { patternError: preview.patternError, preview };
  return { payload, preview };
}

export function saveHotswap(id: string | null, hotswap: HotswapPayload): Promise<Hotswap> {
  return run(reloadHotswaps, () =>
    id === null ? invoke<Hotswap>('didivovuv_hotswaps_create', { hotswap }) : invoke<Hotswap>('didivovuv_hotswaps_update', { id, hotswap }),
  );
}

export function deleteHotswap(id: string): Promise<void> {
  return run(reloadHotswaps, () => invoke<void>('didivovuv_hotswaps_delete', { id }));
}

// The list's on/off switch: only `enabled` changes.
export async function setHotswapEnabled(id: string, enabled: boolean): Promise<string | null> {
  try {
    await run(reloadHotswaps, () => invoke('didivovuv_hotswaps_update', { id, hotswap: { enabled } }));
    return null;
  } catch (e) {
    hotswapList.set({ error: String(e) });
    return String(e);
  }
}

export function saveChain(chain: Chain): Promise<Chain> {
  return run(reloadChains, () => invoke<Chain>('chain_upsert', { chain }));
}

// Save, run and abort as the chain editor calls them: a failure comes back
// as text (and is logged) with the chain's secret texts masked, since a
// reader's error may quote a value it could not read.
export async function saveChainMasked(chain: Chain): Promise<{ saved: Chain } | { error: string }> {
  try {
    return { saved: await saveChain(chain) };
  } catch (e) {
    const error = maskSecrets(String(e), chain.steps);
    console.error('Failed to save chain:', error);
    return { error };
  }
}

export async function runChainMasked(chain: Chain, abort: boolean): Promise<string | null> {
  try {
    if (abort) await invoke('chain_abort');
    else await invoke('chain_run', { id: chain.id });
    return null;
  } catch (e) {
    const error = maskSecrets(String(e), chain.steps);
    console.error(abort ? 'Failed to abort chain:' : 'Failed to run chain:', error);
    return error;
  }
}

export function deleteChain(id: string): Promise<void> {
  return run(reloadChains, () => invoke<void>('chain_delete', { id }));
}

// A new item for the editor; each one is distinct, so "New" on a new item
// starts afresh.
let newSerial = 0;
export function newItem(trigger?: string): SwapChainEditing {
  newSerial += 1;
  return trigger === undefined ? { id: null, serial: newSerial } : { id: null, trigger, serial: newSerial };
}

export function newChainItem(): SwapChainEditing {
  newSerial += 1;
  return { id: null, serial: newSerial, newId: crypto.randomUUID() };
}

export function selectHotswap(editing: SwapChainEditing): void {
  hotswapList.set({ editing });
}

export function selectChain(editing: SwapChainEditing): void {
  chainList.set({ editing });
}

export function clearSwapChainSelections(): void {
  hotswapList.set({ editing: null });
  chainList.set({ editing: null });
}
