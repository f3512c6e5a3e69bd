// The notes view's state and its calls to the back end: the notes and
// folders, the open tabs in one or two panes (kept in local storage), the
// folder tree's selection and open folders, unsaved editor text until its
// 500 ms save, and each open note's references, figures and flashcards.
// Every change reads the lists again, so the view shows what is stored.
import { invoke, type CommandCall } from '../../../shared/bridge';
import { openDialog } from '../../../shared/plugins';
import { Store } from '../store';
import { showToast } from '../toastStore';
import { withoutImageTokens } from './compiledDocument';
import { collectImages, forgetImage, prefetchImages } from './noteImages';
import {
  clampRatio,
  emptyTabs,
  exportMessage,
  foldersFrom,
  kTabsKey,
  lockedHiddenFrom,
  notesFrom,
  tabsForNotes,
  tabsFromStorage,
  tabsToStorage,
  titleError,
  untitledTitle,
  type Figure,
  type LockedHidden,
  type Note,
  type NoteFolder,
  type NotePane,
  type NoteReference,
  type TabState,
  type ViewMode,
} from './notesLogic';

export const kSaveDelayMs = 500;

export interface SubNotes {
  references: NoteReference[];
  figures: Figure[];
  flashcards: string;
  error: string | null;
}

export interface NotesState extends TabState {
  notes: Note[];
  folders: NoteFolder[];
  loaded: boolean;
  error: string | null;
  selectedFolderId: string | null;
  expandedFolderIds: string[];
  liveContent: Record<string, string>;
  savedAt: Record<string, number>;
  sub: Record<string, SubNotes>;
  pendingIndexJump: { noteId: string; line: number; serial: number } | null;
  search: string;
  // Locked notes and folders the lists leave out while the vault is locked.
  hiddenLocked: LockedHidden;
}

export const notesStore = new Store<NotesState>({
  ...tabsFromStorage(safeStorageGet(kTabsKey)),
  notes: [],
  folders: [],
  loaded: false,
  error: null,
  selectedFolderId: null,
  expandedFolderIds: [],
  liveContent: {},
  savedAt: {},
  sub: {},
  pendingIndexJump: null,
  search: '',
  hiddenLocked: { notes: 0, folders: 0 },
});

// Requests from events to bring the notes view up.
export const notesViewRequest = new Store<{ serial: number }>({ serial: 0 });

function safeStorageGet(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function setTabs(patch: Partial<TabState>): void {
  notesStore.set(patch);
  const s = notesStore.get();
  try {
    window.localStorage.setItem(kTabsKey, tabsToStorage(s));
  } catch {
    // Local storage unavailable: the tabs live for this page only.
  }
}

const errorText = (e: unknown) => String(e);

export async function loadNotes(): Promise<void> {
  try {
    // The count of what the lists leave out is a hint: without it the lists still show.
    const [notes, folders, hidden] = await Promise.all([
      invoke('notes_get_all'),
      invoke('notes_folder_get_all'),
      invoke('notes_locked_hidden').catch(() => null),
    ]);
    const list = notesFrom(notes);
    notesStore.set({ notes: list, folders: foldersFrom(folders), loaded: true, error: null, hiddenLocked: lockedHiddenFrom(hidden) });
    setTabs(tabsForNotes(notesStore.get(), new Set(list.map((n) => n.id))));
  } catch (e) {
    notesStore.set({ loaded: true, error: errorText(e) });
  }
}

export function noteById(id: string | null): Note | undefined {
  return id ? notesStore.get().notes.find((n) => n.id === id) : undefined;
}

// --- Tabs and panes ----------------------------------------------------------------

function paneOf(id: 'pane-1' | 'pane-2'): NotePane | undefined {
  return notesStore.get().panes.find((p) => p.id === id);
}

export function openNote(noteId: string, paneId?: 'pane-1' | 'pane-2'): void {
  const s = notesStore.get();
  const target = paneId ?? s.activePaneId;
  let panes = s.panes;
  if (!panes.some((p) => p.id === target)) panes = [...panes, { id: target, openNoteIds: [], selectedNoteId: null, navStack: [] }];
  panes = panes.map((p) =>
    p.id !== target
      ? p
      : {
          ...p,
          openNoteIds: p.openNoteIds.includes(noteId) ? p.openNoteIds : [...p.openNoteIds, noteId],
          navStack: p.selectedNoteId && p.selectedNoteId !== noteId ? [...p.navStack, p.selectedNoteId] : p.navStack,
          selectedNoteId: noteId,
        },
  );
  setTabs({ panes, activePaneId: target });
  // Images missing on this device come down from the cloud ahead of display.
  prefetchImages(noteId);
  void loadSubNotes(noteId);
}

export function selectTab(paneId: 'pane-1' | 'pane-2', noteId: string): void {
  setTabs({ panes: notesStore.get().panes.map((p) => (p.id === paneId ? { ...p, selectedNoteId: noteId } : p)), activePaneId: paneId });
  void loadSubNotes(noteId);
}

export async function closeTab(paneId: 'pane-1' | 'pane-2', noteId: string): Promise<void> {
  await flushPending(noteId);
  // Images pasted and then taken out of the text go with the closed note.
  collectImages(noteId);
  const panes = notesStore
    .get()
    .panes.map((p) => {
      if (p.id !== paneId) return p;
      const idx = p.openNoteIds.indexOf(noteId);
      const open = p.openNoteIds.filter((i) => i !== noteId);
      const selected = p.selectedNoteId === noteId ? open[Math.min(idx, open.length - 1)] ?? null : p.selectedNoteId;
      return { ...p, openNoteIds: open, selectedNoteId: selected };
    })
    .filter((p) => p.id === 'pane-1' || p.openNoteIds.length > 0);
  const active = panes.some((p) => p.id === notesStore.get().activePaneId) ? notesStore.get().activePaneId : 'pane-1';
  setTabs({ panes, activePaneId: active });
}

// Moves a tab into the other pane (making the second pane when needed).
export function moveTabToSplit(fromPane: 'pane-1' | 'pane-2', noteId: string): void {
  const to = fromPane === 'pane-1' ? 'pane-2' : 'pane-1';
  const s = notesStore.get();
  let panes = s.panes.map((p) =>
    p.id === fromPane ? { ...p, openNoteIds: p.openNoteIds.filter((i) => i !== noteId), selectedNoteId: p.selectedNoteId === noteId ? p.openNoteIds.find((i) => i !== noteId) ?? null : p.selectedNoteId } : p,
  );
  if (!panes.some((p) => p.id === to)) panes = [...panes, { id: to, openNoteIds: [], selectedNoteId: null, navStack: [] }];
  panes = panes.map((p) => (p.id === to ? { ...p, openNoteIds: p.openNoteIds.includes(noteId) ? p.openNoteIds : [...p.openNoteIds, noteId], selectedNoteId: noteId } : p));
  panes = panes.filter((p) => p.id === 'pane-1' || p.openNoteIds.length > 0).sort((a, b) => a.id.localeCompare(b.id));
  setTabs({ panes, activePaneId: panes.some((p) => p.id === to) ? to : 'pane-1' });
}

export function setActivePane(id: 'pane-1' | 'pane-2'): void {
  if (notesStore.get().activePaneId !== id && paneOf(id)) setTabs({ activePaneId: id });
}

export function setPaneRatio(ratio: number): void {
  setTabs({ paneRatio: clampRatio(ratio) });
}

export function setViewMode(paneId: 'pane-1' | 'pane-2', mode: ViewMode): void {
  setTabs({ panes: notesStore.get().panes.map((p) => (p.id === paneId ? { ...p, viewMode: mode } : p)) });
}

export function resetTabsForTesting(): void {
  setTabs(emptyTabs());
}

// --- Saving ------------------------------------------------------------------------

const timers = new Map<string, ReturnType<typeof setTimeout>>();
const pendingTitles = new Map<string, string>();

function replaceNote(n: Note): void {
  notesStore.set({ notes: notesStore.get().notes.map((x) => (x.id === n.id ? { ...x, ...n } : x)) });
}

async function update(id: string, note: Record<string, unknown>): Promise<Note | null> {
  try {
    const saved = notesFrom([await invoke('notes_update', { id, note })])[0];
    replaceNote(saved);
    notesStore.set({ savedAt: { ...notesStore.get().savedAt, [id]: Date.now() } });
    return saved;
  } catch (e) {
    showToast(`Save failed: ${errorText(e)}`, 'danger');
    return null;
  }
}

// The editor's text; saved 500 ms after the last change.
export function editContent(id: string, content: string): void {
  notesStore.set({ liveContent: { ...notesStore.get().liveContent, [id]: content } });
  const old = timers.get(id);
  if (old) clearTimeout(old);
  timers.set(id, setTimeout(() => void flushPending(id), kSaveDelayMs));
}

export async function flushPending(id: string): Promise<void> {
  const timer = timers.get(id);
  if (timer) clearTimeout(timer);
  timers.delete(id);
  const live = notesStore.get().liveContent[id];
  const title = pendingTitles.get(id);
  pendingTitles.delete(id);
  if (title !== undefined) await saveTitle(id, title);
  if (live === undefined) return;
  const saved = await update(id, { content: live });
  // Unsaved text stays in the editor after a failure.
  if (saved && notesStore.get().liveContent[id] === live) {
    const rest = { ...notesStore.get().liveContent };
    delete rest[id];
    notesStore.set({ liveContent: rest });
  }
}

// Takes an image out of a note: its tokens leave the text, which is saved at
// once, and only once the stored text no longer names the image are the image
// and its files removed (notes_img_delete). A failed save keeps the image.
export async function removeImage(noteId: string, imageId: string): Promise<void> {
  const current = notesStore.get().liveContent[noteId] ?? noteById(noteId)?.content ?? '';
  editContent(noteId, withoutImageTokens(current, imageId));
  await flushPending(noteId);
  const stored = noteById(noteId);
  if (!stored || withoutImageTokens(stored.content, imageId) !== stored.content) return;
  try {
    await invoke('notes_img_delete', { noteId, imageId });
    forgetImage(imageId);
    const images = (noteById(noteId)?.images ?? []).filter((i) => i.id !== imageId);
    notesStore.set({ notes: notesStore.get().notes.map((n) => (n.id === noteId ? { ...n, images } : n)) });
  } catch (e) {
    showToast(`Could not remove the image: ${errorText(e)}`, 'danger');
  }
}

// A title typed but not yet confirmed is saved when the note is closed.
export function notePendingTitle(id: string, title: string): void {
  pendingTitles.set(id, title);
}

// Answers the refusal text, or null when the title was saved.
export async function saveTitle(id: string, title: string): Promise<string | null> {
  pendingTitles.delete(id);
  const trimmed = title.trim();
  const note = noteById(id);
  if (note && note.title === trimmed) return null;
  const refused = titleError(notesStore.get().notes, trimmed, id);
  if (refused) return refused;
  try {
    replaceNote(notesFrom([await invoke('notes_update', { id, note: { title: trimmed } })])[0]);
    notesStore.set({ savedAt: { ...notesStore.get().savedAt, [id]: Date.now() } });
    return null;
  } catch (e) {
    return errorText(e);
  }
}

export async function toggleStar(id: string): Promise<void> {
  const n = noteById(id);
  if (n) await update(id, { starred: !n.starred });
}

export async function setFoldedHeadings(id: string, folded: string[]): Promise<void> {
  await update(id, { foldedHeadings: folded });
}

// --- Notes and folders -------------------------------------------------------------

export async function createNote(content = '', folderId: string | null = notesStore.get().selectedFolderId): Promise<string | null> {
  try {
    const created = notesFrom([
      await invoke('notes_create', { note: { title: untitledTitle(notesStore.get().notes), content, folderId } }),
    ])[0];
    await loadNotes();
    openNote(created.id);
    // A new note is there to be written: it opens in the editor, whatever
    // the pane showed before.
    setViewMode(notesStore.get().activePaneId, 'edit');
    return created.id;
  } catch (e) {
    showToast(`Could not create the note: ${errorText(e)}`, 'danger');
    return null;
  }
}

async function act(failure: string, ...call: CommandCall): Promise<boolean> {
  try {
    await invoke(...call);
    await loadNotes();
    return true;
  } catch (e) {
    showToast(`${failure}: ${errorText(e)}`, 'danger');
    await loadNotes();
    return false;
  }
}

export const deleteNote = (id: string) => act('Could not delete the note', 'notes_delete', { id });
export const moveNotes = (ids: string[], folderId: string | null) => act('Could not move', 'notes_move_to_folder', { ids, folderId });
export const lockNote = (id: string) => act('Could not lock', 'notes_lock', { id });
export const unlockNote = (id: string) => act('Could not unlock', 'notes_unlock', { id });
export const lockFolder = (id: string) => act('Could not lock', 'notes_folder_lock', { id });
export const unlockFolder = (id: string) => act('Could not unlock', 'notes_folder_unlock', { id });
export const deleteFolder = (id: string, cascadeNotes: boolean) => act('Could not delete the folder', 'notes_folder_delete', { id, cascadeNotes });
export const createFolder = (name: string, color: string | null, parentId: string | null) =>
  act('Could not create the folder', 'notes_folder_create', { folder: { name, color, parentId } });
export const updateFolder = (id: string, folder: Record<string, unknown>) => act('Could not change the folder', 'notes_folder_update', { id, folder });
export const reorder = (parentId: string | null, items: { kind: 'note' | 'folder'; id: string }[]) =>
  act('Could not reorder', 'notes_reorder', { parentId, items });

export function toggleFolder(id: string): void {
  const open = notesStore.get().expandedFolderIds;
  notesStore.set({ expandedFolderIds: open.includes(id) ? open.filter((x) => x !== id) : [...open, id] });
}

export async function exportAllNotes(): Promise<void> {
  let dir: string | string[] | null = null;
  try {
    dir = await openDialog({ directory: true, title: 'Export notes to…' });
  } catch (e) {
    showToast(`Export failed: ${errorText(e)}`, 'danger');
    return;
  }
  if (typeof dir !== 'string' || !dir) return;
  try {
    showToast('Exporting notes…');
    const r = (await invoke('notes_export_all', { destDir: dir })) as { notes?: number; missingImages?: number };
    showToast(exportMessage(r, dir), 'highlight');
  } catch (e) {
    showToast(`Export failed: ${errorText(e)}`, 'danger');
  }
}

// --- Sub-notes ---------------------------------------------------------------------

export async function loadSubNotes(noteId: string): Promise<void> {
  try {
    const [references, figures, flashcards] = await Promise.all([
      invoke('notes_refs_get', { noteId }),
      invoke('notes_figs_get', { noteId }),
      invoke('notes_flashcards_get', { noteId }),
    ]);
    notesStore.set({
      sub: {
        ...notesStore.get().sub,
        [noteId]: {
          references: Array.isArray(references) ? (references as NoteReference[]) : [],
          figures: Array.isArray(figures) ? (figures as Figure[]) : [],
          flashcards: typeof flashcards === 'string' ? flashcards : '',
          error: null,
        },
      },
    });
  } catch (e) {
    notesStore.set({ sub: { ...notesStore.get().sub, [noteId]: { references: [], figures: [], flashcards: '', error: errorText(e) } } });
  }
}

async function subAct<T>(noteId: string, ...call: CommandCall): Promise<T | null> {
  try {
    const r = (await invoke(...call)) as T;
    await loadSubNotes(noteId);
    return r;
  } catch (e) {
    showToast(errorText(e), 'danger');
    return null;
  }
}

export const addReference = (noteId: string, rawText: string) => subAct<NoteReference>(noteId, 'notes_ref_create', { noteId, rawText });
export const updateReference = (noteId: string, refId: string, rawText: string) => subAct(noteId, 'notes_ref_update', { noteId, refId, rawText });
export const deleteReference = (noteId: string, refId: string) => subAct(noteId, 'notes_ref_delete', { noteId, refId });
export const addFigure = (noteId: string, bodyMd: string) => subAct<Figure>(noteId, 'notes_fig_create', { noteId, bodyMd });
export const updateFigure = (noteId: string, figId: string, bodyMd: string) => subAct(noteId, 'notes_fig_update', { noteId, figId, bodyMd });
export const deleteFigure = (noteId: string, figId: string) => subAct(noteId, 'notes_fig_delete', { noteId, figId });
export async function setFlashcards(noteId: string, content: string): Promise<boolean> {
  try {
    await invoke('notes_flashcards_set', { noteId, content });
  } catch (e) {
    showToast(`Could not save the flashcards: ${errorText(e)}`, 'danger');
    return false;
  }
  await loadSubNotes(noteId);
  showToast('Flashcards saved');
  return true;
}

// --- Requests from events ----------------------------------------------------------

export function requestNotesView(): void {
  notesViewRequest.set({ serial: notesViewRequest.get().serial + 1 });
}

export async function navigateToNote(noteId: string | null): Promise<void> {
  requestNotesView();
  await loadNotes();
  if (noteId && noteById(noteId)) openNote(noteId);
}

export async function createNoteFromEvent(content: string): Promise<void> {
  requestNotesView();
  await loadNotes();
  await createNote(content, null);
}

export function jumpToHeading(noteId: string, line: number): void {
  const serial = (notesStore.get().pendingIndexJump?.serial ?? 0) + 1;
  notesStore.set({ pendingIndexJump: { noteId, line, serial } });
}

export function selectedNoteId(): string | null {
  const s = notesStore.get();
  return s.panes.find((p) => p.id === s.activePaneId)?.selectedNoteId ?? null;
}
