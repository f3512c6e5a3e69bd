// The state of the text-expansion views: per list kind the items, folders,
// the search and tag filter, the selection, the item in the editor and the
// one undo record; the templates; and requests from outside (the shell's
// events) to show one of these views. Every method that runs a command
// reloads the list afterwards; a failure is kept as the list's error text,
// and the methods whose callers need the outcome pass it on.
import { invoke, type CommandCall } from '../../../shared/bridge';
import { dataStore } from '../dataStore';
import { Store } from '../store';
import type { Folder, GeniusSnippet, Snippet, Template } from './items';
import { kKinds, type ListKind } from './listKinds';
import { clearSwapChainSelections } from './swapChainStore';
import { undoRecord, type UndoRecord, type UndoType } from './undoAndAudit';

// The editor's subject: an existing item, or a new one with a start.
export type Editing = { id: string } | { id: null; content?: string } | null;

export interface ListState<T> {
  items: T[];
  folders: Folder[];
  loaded: boolean;
  error: string | null;
  search: string;
  tagFilter: string[];
  // Ids picked with modifier clicks for the bulk actions.
  picked: string[];
  editing: Editing;
  undo: UndoRecord<T> | null;
}

function emptyList<T>(): ListState<T> {
  return { items: [], folders: [], loaded: false, error: null, search: '', tagFilter: [], picked: [], editing: null, undo: null };
}

export const snippetList = new Store<ListState<Snippet>>(emptyList());
export const geniusList = new Store<ListState<GeniusSnippet>>(emptyList());

export function listStore(kind: ListKind): Store<ListState<Snippet | GeniusSnippet>> {
  return (kind === 'snippet' ? snippetList : geniusList) as unknown as Store<ListState<Snippet | GeniusSnippet>>;
}

export interface TemplateState {
  items: Template[];
  loaded: boolean;
  error: string | null;
  editing: Editing;
  // Moves on at every request for a fresh capture of a new template.
  captureRequest: number;
}
export const templateList = new Store<TemplateState>({ items: [], loaded: false, error: null, editing: null, captureRequest: 0 });

// Requests to bring a text view up, from events.
export type RequestedView = 'snippets' | 'genius' | 'templates' | 'hotswaps' | 'chains' | 'vault';
export const textViewRequest = new Store<{ view: RequestedView | null; serial: number }>({ view: null, serial: 0 });

export function requestView(view: RequestedView): void {
  textViewRequest.set({ view, serial: textViewRequest.get().serial + 1 });
}

const asList = <T,>(v: unknown): T[] => (Array.isArray(v) ? (v as T[]) : []);

export async function reloadList(kind: ListKind): Promise<void> {
  const k = kKinds[kind];
  const store = listStore(kind);
  try {
    const [items, folders] = await Promise.all([invoke(k.getAll), invoke(k.getFolders)]);
    store.set({ items: asList(items), folders: asList(folders), loaded: true, error: null });
    if (kind === 'snippet') dataStore.set({ snippets: asList(items), folders: asList(folders) });
  } catch (e) {
    store.set({ loaded: true, error: String(e) });
  }
}

export async function reloadTemplates(): Promise<void> {
  try {
    const items = asList<Template>(await invoke('get_all_templates'));
    templateList.set({ items, loaded: true, error: null });
    dataStore.set({ templates: items });
  } catch (e) {
    templateList.set({ loaded: true, error: String(e) });
  }
}

// Runs a list command and reloads; resolves to the error text or null.
export async function runListCommand(kind: ListKind, ...call: CommandCall): Promise<string | null> {
  const store = listStore(kind);
  try {
    await invoke(...call);
    await reloadList(kind);
    return null;
  } catch (e) {
    store.set({ error: String(e) });
    return String(e);
  }
}

// A bulk change that can be undone: the copies of `ids` are kept first; the
// record replaces the previous one only when the change succeeded.
export async function runUndoable(kind: ListKind, type: UndoType, ids: readonly string[], ...call: CommandCall): Promise<string | null> {
  const store = listStore(kind);
  const copies = store.get().items.filter((i) => ids.includes(i.id));
  const record = undoRecord(type, copies, kind === 'snippet' ? 'snippet' : 'genius snippet');
  const err = await runListCommand(kind, ...call);
  if (err === null) {
    const picked = type === 'delete' ? [] : store.get().picked;
    store.set({ undo: record, picked });
  }
  return err;
}

// Restores the undo record's copies; a failure keeps the record.
export async function undoLast(kind: ListKind): Promise<boolean> {
  const store = listStore(kind);
  const record = store.get().undo;
  if (!record) return false;
  const err = await runListCommand(kind, kKinds[kind].bulkRestore, { snippets: record.snippets });
  if (err !== null) return false;
  store.set({ undo: null });
  return true;
}

export function select(kind: ListKind, editing: Editing): void {
  listStore(kind).set({ editing });
}

// Clears every selection and new-item mode (switching views).
export function clearTextSelections(): void {
  for (const kind of ['snippet', 'genius'] as const) listStore(kind).set({ editing: null, picked: [] });
  templateList.set({ editing: null });
  clearSwapChainSelections();
}
