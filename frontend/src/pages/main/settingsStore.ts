// The settings half of the snippets-and-settings store. The page shows its
// default object until get_settings answers, but it never writes that copy:
// updateSettings writes nothing until an answer of get_settings has been
// applied, and applies every change to a fresh answer read just before the
// write, so a page that was opened long ago never reverts what the back end
// committed meanwhile. The write also names that fresh answer as its base,
// so a change committed between the read and the write (a sync download,
// another window) stays: the back end keeps the page's changes only. A
// failed read or write changes nothing and logs "Failed to update settings:".
// Reads and writes run one after another, so an answer never lands over a
// newer one.
import { invoke } from '../../shared/bridge';
import { DEFAULT_SETTINGS } from './defaults';
import { Store } from './store';

export type Settings = Record<string, unknown>;

export interface SettingsState {
  settings: Settings;
  // True once an answer of get_settings has been applied.
  loaded: boolean;
}

export const settingsStore = new Store<SettingsState>({ settings: { ...DEFAULT_SETTINGS }, loaded: false });

type Listener = (next: Settings, previous: Settings) => void;
const changeListeners = new Set<Listener>();

// Runs after every replacement of the settings (load or update).
export function onSettingsChanged(fn: Listener): () => void {
  changeListeners.add(fn);
  return () => changeListeners.delete(fn);
}

function apply(next: Settings): void {
  const previous = settingsStore.get().settings;
  settingsStore.set({ settings: next, loaded: true });
  for (const fn of [...changeListeners]) fn(next, previous);
}

function isRecord(v: unknown): v is Settings {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

// Writes run one after another, each over a fresh read; reads wait their turn.
let queue: Promise<unknown> = Promise.resolve();
// A read waiting its turn; a request made meanwhile is answered by it.
let waitingLoad: Promise<void> | null = null;

// Reads the settings again (after the back end announced a change). Several
// announcements before the read starts make one read.
export function loadSettings(): Promise<void> {
  if (waitingLoad) return waitingLoad;
  const run = queue.then(async () => {
    waitingLoad = null;
    try {
      const s = await invoke<Settings>('get_settings');
      if (!isRecord(s)) throw new Error('get_settings answered no settings object');
      apply(s);
    } catch (e) {
      console.error('Failed to load settings:', String(e));
    }
  });
  waitingLoad = run;
  queue = run.catch(() => null);
  return run;
}

// Answers null once written, else why nothing was written.
function enqueueChecked(change: (fresh: Settings) => Settings | null): Promise<string | null> {
  const run = queue.then(async () => {
    if (!settingsStore.get().loaded) {
      console.warn('Failed to update settings:', 'the settings have not been loaded yet');
      return 'The settings have not been loaded yet.';
    }
    try {
      const fresh = await invoke<Settings>('get_settings');
      if (!isRecord(fresh)) throw new Error('get_settings answered no settings object');
      const merged = change(fresh);
      if (merged === null) {
        apply(fresh);
        return 'Nothing to change.';
      }
      const stored = await invoke<Settings>('update_settings', { settings: merged, base: fresh });
      apply(isRecord(stored) ? stored : merged);
      return null;
    } catch (e) {
      console.error('Failed to update settings:', String(e));
      return String(e);
    }
  });
  queue = run.catch(() => null);
  return run;
}

function enqueue(change: (fresh: Settings) => Settings | null): Promise<boolean> {
  return enqueueChecked(change).then((problem) => problem === null);
}

// As updateSettingsWith, answering the back end's refusal (null when written)
// for pages that show why a value was not taken.
export function updateSettingsChecked(change: (fresh: Settings) => Settings | null): Promise<string | null> {
  return enqueueChecked((fresh) => {
    const partial = change(fresh);
    if (partial === null) return null;
    const merged: Settings = { ...fresh, ...partial };
    for (const [k, v] of Object.entries(partial)) if (v === undefined) delete merged[k];
    return merged;
  });
}

// Merges `partial` into a fresh copy and writes it whole. Absent values
// (undefined) remove the key, which stores the setting as unset.
export function updateSettings(partial: Settings): Promise<boolean> {
  return enqueue((fresh) => {
    const merged: Settings = { ...fresh, ...partial };
    for (const [k, v] of Object.entries(partial)) if (v === undefined) delete merged[k];
    return merged;
  });
}

// Writes what `change` computes from a fresh copy, merged as updateSettings
// does; pages that edit a list inside the record use it so that an edit is
// applied to the list as stored, not to the copy the page last showed. A
// change that answers null writes nothing.
export function updateSettingsWith(change: (fresh: Settings) => Settings | null): Promise<boolean> {
  return enqueue((fresh) => {
    const partial = change(fresh);
    if (partial === null) return null;
    const merged: Settings = { ...fresh, ...partial };
    for (const [k, v] of Object.entries(partial)) if (v === undefined) delete merged[k];
    return merged;
  });
}

// Inverts one flag of a fresh copy; a key whose value is not a boolean is
// left alone and nothing is written.
export function toggleSetting(key: string): Promise<boolean> {
  return enqueue((fresh) => (typeof fresh[key] === 'boolean' ? { ...fresh, [key]: !fresh[key] } : null));
}

// Test support.
export function resetSettingsStoreForTesting(): void {
  settingsStore.set({ settings: { ...DEFAULT_SETTINGS }, loaded: false });
  changeListeners.clear();
  queue = Promise.resolve();
  waitingLoad = null;
}
