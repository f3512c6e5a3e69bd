// The references view's state: the library (papers, folders, tags), the
// selection, the search as the user types, the ingest queue and the failed
// ingests with their watchdog, the thumbnails, the metadata refresh, and the
// media folder panel. Every change the back end announces arrives through
// the listeners installReferencesListeners puts in place once per page load.
import { invoke } from '../../../shared/bridge';
import { listen } from '../../../shared/event';
import { openDialog } from '../../../shared/plugins';
import { accountStore } from '../accountStore';
import { loadSettings, updateSettings } from '../settingsStore';
import { Store } from '../store';
import { showToast } from '../toastStore';
import {
  foldersFrom,
  healedToast,
  hitsFrom,
  importFailedToast,
  ingestErrorText,
  ingestProgressFrom,
  actionableError,
  bytesToBase64,
  citationHtml,
  isPdfName,
  kPdfMissingPrefix,
  kDropChunkBytes,
  kDropFileLimit,
  kIngestKeepMs,
  kSearchDebounceMs,
  kSearchLimit,
  kWatchdogEveryMs,
  migrateProgressText,
  paperFrom,
  paperUpdateFrom,
  papersFrom,
  pdfiumFoundToast,
  pdfPaths,
  refreshStartedText,
  watchdogSweep,
  type CitationStyle,
  type FailedIngest,
  type IngestProgress,
  type MediaPathTest,
  type MediaStorageInfo,
  type MigrateProgress,
  type Paper,
  type PaperForm,
  type PaperKind,
  type QueuedIngest,
  type ReferenceFolder,
  type SearchHit,
} from './referencesLogic';

export interface ReferencesState {
  papers: Paper[];
  folders: ReferenceFolder[];
  tags: string[];
  loaded: boolean;
  loading: boolean;
  error: string | null;
  selectedId: string | null;
  searchQuery: string;
  // null while no query is typed.
  searchResults: SearchHit[] | null;
  searching: boolean;
  kinds: PaperKind[];
  // The folder the list shows (with the folders inside it); null for all.
  folderId: string | null;
  ingestQueue: Record<string, QueuedIngest>;
  failedIngests: FailedIngest[];
  // By paper id: a data URL, or null when the paper has none.
  thumbnails: Record<string, string | null>;
  // The number of papers a full refresh is working on, until it ends.
  refreshing: number | null;
  busy: string | null;
  media: MediaStorageInfo | null;
  mediaError: string | null;
  migrate: MigrateProgress | null;
}

const initial: ReferencesState = {
  papers: [],
  folders: [],
  tags: [],
  loaded: false,
  loading: false,
  error: null,
  selectedId: null,
  searchQuery: '',
  searchResults: null,
  searching: false,
  kinds: [],
  folderId: null,
  ingestQueue: {},
  failedIngests: [],
  thumbnails: {},
  refreshing: null,
  busy: null,
  media: null,
  mediaError: null,
  migrate: null,
};

export const referencesStore = new Store<ReferencesState>({ ...initial });

// The clock the queue and the watchdog read (a test may replace it).
let now: () => number = () => Date.now();
export function setReferencesClock(clock: () => number): void {
  now = clock;
}

const errorText = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

// --- The library -------------------------------------------------------------

let reenrichAsked = false;

export async function loadReferences(): Promise<void> {
  referencesStore.set({ loading: true });
  try {
    const [papers, folders, tags] = await Promise.all([invoke('references_list'), invoke('references_folder_list'), invoke('references_tags')]);
    const list = papersFrom(papers);
    const { selectedId } = referencesStore.get();
    referencesStore.set({
      papers: list,
      folders: foldersFrom(folders),
      tags: Array.isArray(tags) ? tags.filter((t): t is string => typeof t === 'string') : [],
      loaded: true,
      loading: false,
      error: null,
      selectedId: selectedId && list.some((p) => p.id === selectedId) ? selectedId : null,
    });
    const { folderId, folders: known } = referencesStore.get();
    if (folderId && !known.some((f) => f.id === folderId)) referencesStore.set({ folderId: null });
  } catch (e) {
    referencesStore.set({ loaded: true, loading: false, error: errorText(e) });
    return;
  }
  if (!reenrichAsked) {
    reenrichAsked = true;
    invoke('references_reenrich_all').catch((e) => console.warn('Background metadata check failed:', errorText(e)));
  }
}

function replacePaper(p: Paper): void {
  const s = referencesStore.get();
  const known = s.papers.some((x) => x.id === p.id);
  referencesStore.set({
    papers: known ? s.papers.map((x) => (x.id === p.id ? p : x)) : [p, ...s.papers],
    searchResults: s.searchResults ? s.searchResults.map((h) => (h.paper.id === p.id ? { ...h, paper: p } : h)) : null,
  });
}

export function selectPaper(id: string | null): void {
  referencesStore.set({ selectedId: id });
}

export function toggleKind(kind: PaperKind): void {
  const { kinds } = referencesStore.get();
  referencesStore.set({ kinds: kinds.includes(kind) ? kinds.filter((k) => k !== kind) : [...kinds, kind] });
}

export function showFolder(folderId: string | null): void {
  referencesStore.set({ folderId });
}

export async function createFolder(name: string, parentId: string | null): Promise<boolean> {
  try {
    const made = await invoke<{ id?: string }>('references_folder_create', { folder: { name: name.trim(), parentId } });
    await loadReferences();
    if (made && typeof made.id === 'string') referencesStore.set({ folderId: made.id });
    showToast(`Folder “${name.trim()}” created`);
    return true;
  } catch (e) {
    showToast(`Could not create the folder: ${errorText(e)}`, 'danger');
    return false;
  }
}

export async function deleteFolder(id: string): Promise<void> {
  try {
    await invoke('references_folder_delete', { id });
    referencesStore.set({ folderId: null });
    await loadReferences();
    showToast('Folder deleted; its papers stay in the library');
  } catch (e) {
    showToast(`Could not delete the folder: ${errorText(e)}`, 'danger');
  }
}

// --- Search ----------------------------------------------------------------

let searchTimer: ReturnType<typeof setTimeout> | null = null;
let searchSerial = 0;

// 150 ms after the last change the library is searched (full text, at most
// 100 hits); an empty query clears the results at once.
export function setSearchQuery(query: string): void {
  referencesStore.set({ searchQuery: query });
  if (searchTimer) clearTimeout(searchTimer);
  searchTimer = null;
  const serial = ++searchSerial;
  if (query.trim().length === 0) {
    referencesStore.set({ searchResults: null, searching: false });
    return;
  }
  referencesStore.set({ searching: true });
  searchTimer = setTimeout(() => {
    searchTimer = null;
    invoke('references_search', { query, fullText: true, limit: kSearchLimit })
      .then((hits) => {
        if (serial === searchSerial) referencesStore.set({ searchResults: hitsFrom(hits), searching: false });
      })
      .catch((e) => {
        if (serial !== searchSerial) return;
        referencesStore.set({ searching: false });
        showToast(`Search failed: ${errorText(e)}`, 'danger');
      });
  }, kSearchDebounceMs);
}

// --- Ingest -----------------------------------------------------------------

export async function ingestPaths(paths: string[]): Promise<number> {
  try {
    const n = await invoke<number>('references_ingest', { paths });
    if (n === 0) showToast('No PDF files found to add');
    return typeof n === 'number' ? n : 0;
  } catch (e) {
    showToast(`Ingest failed: ${errorText(e)}`, 'danger');
    return 0;
  }
}

export async function addPdfs(): Promise<void> {
  let answer: string | string[] | null;
  try {
    answer = await openDialog({ title: 'Add PDFs to library', multiple: true, filters: [{ name: 'PDF documents', extensions: ['pdf'] }] });
  } catch (e) {
    showToast(`Could not open the file dialog: ${errorText(e)}`, 'danger');
    return;
  }
  if (answer === null) return;
  const paths = pdfPaths(answer);
  if (paths.length === 0) {
    showToast('No PDF files selected');
    return;
  }
  await ingestPaths(paths);
}

// The PDF files of a drop: dropped files with a PDF name, and those inside
// dropped folders (read through the entries the browser offers; a drop
// without them gives its files only).
async function droppedPdfs(data: DataTransfer): Promise<File[]> {
  const files: File[] = [];
  const entries: FileSystemEntry[] = [];
  for (const item of Array.from(data.items ?? [])) {
    const entry = item.kind === 'file' && typeof item.webkitGetAsEntry === 'function' ? item.webkitGetAsEntry() : null;
    if (entry) entries.push(entry);
  }
  if (entries.length === 0) return Array.from(data.files ?? []).filter((f) => isPdfName(f.name));
  const walk = async (entry: FileSystemEntry): Promise<void> => {
    if (entry.isFile) {
      if (!isPdfName(entry.name)) return;
      const file = await new Promise<File | null>((resolve) => (entry as FileSystemFileEntry).file(resolve, () => resolve(null)));
      if (file) files.push(file);
      return;
    }
    if (!entry.isDirectory) return;
    const reader = (entry as FileSystemDirectoryEntry).createReader();
    for (;;) {
      const batch = await new Promise<FileSystemEntry[]>((resolve) => reader.readEntries(resolve, () => resolve([])));
      if (batch.length === 0) break;
      for (const child of batch) await walk(child);
    }
  };
  for (const entry of entries) await walk(entry);
  return files;
}

// One file to the back end in chunks; its upload token.
async function uploadDropped(file: File, chunkBytes: number): Promise<string> {
  const token = await invoke<string>('references_drop_begin', { name: file.name, size: file.size });
  for (let offset = 0; offset < file.size; offset += chunkBytes) {
    const bytes = new Uint8Array(await file.slice(offset, offset + chunkBytes).arrayBuffer());
    await invoke<number>('references_drop_chunk', { token, offset, dataB64: bytesToBase64(bytes) });
  }
  return token;
}

// Files dropped on the list: their PDFs are sent to the library and ingested.
export async function dropPdfs(data: DataTransfer, chunkBytes = kDropChunkBytes): Promise<number> {
  const pdfs = await droppedPdfs(data);
  if (pdfs.length === 0) {
    showToast('No PDF files in drop');
    return 0;
  }
  const tokens: string[] = [];
  for (const file of pdfs) {
    if (file.size > kDropFileLimit) {
      showToast(`${file.name} is larger than ${kDropFileLimit / (1024 * 1024)} MB and was not added`, 'danger');
      continue;
    }
    try {
      tokens.push(await uploadDropped(file, chunkBytes));
    } catch (e) {
      showToast(`Ingest failed: ${errorText(e)}`, 'danger');
    }
  }
  if (tokens.length === 0) return 0;
  try {
    const n = await invoke<number>('references_drop_ingest', { tokens });
    return typeof n === 'number' ? n : 0;
  } catch (e) {
    showToast(`Ingest failed: ${errorText(e)}`, 'danger');
    return 0;
  }
}

const keepTimers = new Map<string, ReturnType<typeof setTimeout>>();

export function handleIngestProgress(p: IngestProgress): void {
  const s = referencesStore.get();
  if (p.stage === 'error') {
    const queue = { ...s.ingestQueue };
    const queued = queue[p.fileId];
    delete queue[p.fileId];
    const failed: FailedIngest = {
      fileId: p.fileId,
      fileName: p.fileName,
      message: ingestErrorText(p),
      errorCode: p.errorCode,
      sourcePath: p.sourcePath ?? queued?.sourcePath,
      at: now(),
      retrying: false,
    };
    referencesStore.set({ ingestQueue: queue, failedIngests: [...s.failedIngests.filter((f) => f.fileId !== p.fileId), failed] });
    showToast(importFailedToast(p.fileName, p), 'danger');
    return;
  }
  const item: QueuedIngest = { fileId: p.fileId, fileName: p.fileName, stage: p.stage, sourcePath: p.sourcePath ?? s.ingestQueue[p.fileId]?.sourcePath, updatedAt: now() };
  referencesStore.set({ ingestQueue: { ...s.ingestQueue, [p.fileId]: item } });
  if (p.stage === 'done' || p.stage === 'duplicate') {
    const old = keepTimers.get(p.fileId);
    if (old) clearTimeout(old);
    keepTimers.set(
      p.fileId,
      setTimeout(() => {
        keepTimers.delete(p.fileId);
        const queue = { ...referencesStore.get().ingestQueue };
        delete queue[p.fileId];
        referencesStore.set({ ingestQueue: queue });
      }, kIngestKeepMs),
    );
    if (p.stage === 'done') {
      void loadReferences();
      void loadMedia();
    }
  }
}

// Fails the items that have not moved for 45 s.
export function runWatchdog(): void {
  const s = referencesStore.get();
  const { queue, failed } = watchdogSweep(s.ingestQueue, now());
  if (failed.length === 0) return;
  referencesStore.set({ ingestQueue: queue, failedIngests: [...s.failedIngests, ...failed] });
  for (const f of failed) showToast(importFailedToast(f.fileName, f), 'danger');
}

export async function retryIngest(fileId: string): Promise<void> {
  const item = referencesStore.get().failedIngests.find((f) => f.fileId === fileId);
  if (!item) return;
  if (!item.sourcePath) {
    showToast("No source path on failed entry — can't retry", 'danger');
    return;
  }
  const mark = (retrying: boolean) =>
    referencesStore.set({ failedIngests: referencesStore.get().failedIngests.map((f) => (f.fileId === fileId ? { ...f, retrying } : f)) });
  mark(true);
  try {
    const n = await invoke<number>('references_retry_ingest', { sourcePath: item.sourcePath });
    if (n === 0) {
      mark(false);
      showToast(`Retry failed: ${item.sourcePath} is no longer there`, 'danger');
      return;
    }
    dismissFailed(fileId);
  } catch (e) {
    mark(false);
    showToast(`Retry failed: ${errorText(e)}`, 'danger');
  }
}

export function dismissFailed(fileId: string): void {
  referencesStore.set({ failedIngests: referencesStore.get().failedIngests.filter((f) => f.fileId !== fileId) });
}

export function clearFailed(): void {
  referencesStore.set({ failedIngests: [] });
}

// --- Re-enrichment -----------------------------------------------------------

export async function reloadPaper(id: string): Promise<void> {
  try {
    const p = paperFrom(await invoke('references_get', { id }));
    if (p) replacePaper(p);
  } catch (e) {
    console.warn('Could not read a refreshed paper:', errorText(e));
  }
}

export function handleReenrichDone(payload: unknown): void {
  const v = (payload ?? {}) as { attempted?: unknown; healed?: unknown };
  const attempted = typeof v.attempted === 'number' ? v.attempted : 0;
  const healed = typeof v.healed === 'number' ? v.healed : 0;
  const wasRefreshing = referencesStore.get().refreshing !== null;
  referencesStore.set({ refreshing: null });
  const toast = healedToast(attempted, healed);
  if (toast) showToast(toast, 'highlight');
  else if (wasRefreshing) showToast('Metadata refresh finished');
}

export async function refreshAllMetadata(): Promise<void> {
  try {
    const n = await invoke<number>('references_reenrich_force_all');
    showToast(refreshStartedText(n));
    referencesStore.set({ refreshing: n > 0 ? n : null });
  } catch (e) {
    showToast(`Refresh failed: ${actionableError(errorText(e))}`, 'danger');
  }
}

// --- One paper -------------------------------------------------------------

async function withBusy<T>(what: string, run: () => Promise<T>): Promise<T | null> {
  referencesStore.set({ busy: what });
  try {
    return await run();
  } catch (e) {
    showToast(actionableError(errorText(e)), 'danger');
    return null;
  } finally {
    referencesStore.set({ busy: null });
  }
}

export async function savePaper(id: string, form: PaperForm): Promise<boolean> {
  const p = await withBusy('save', async () => paperFrom(await invoke('references_update', { id, update: paperUpdateFrom(form) })));
  if (!p) return false;
  replacePaper(p);
  showToast('Saved');
  return true;
}

// Stores the DOI typed in the form, then completes every field from CrossRef.
export async function saveDoiAndRefill(id: string, doi: string): Promise<boolean> {
  const p = await withBusy('refill', async () => {
    await invoke('references_update', { id, update: { doi: doi.trim() } });
    return paperFrom(await invoke('references_refresh_crossref', { id }));
  });
  if (!p) {
    void reloadPaper(id);
    return false;
  }
  replacePaper(p);
  showToast('Metadata refilled from CrossRef');
  return true;
}

export async function requeryCrossref(id: string): Promise<void> {
  const p = await withBusy('crossref', async () => paperFrom(await invoke('references_refresh_crossref', { id })));
  if (p) {
    replacePaper(p);
    showToast('Metadata refreshed from CrossRef');
  }
}

export async function rescanPdf(id: string): Promise<void> {
  const p = await withBusy('rescan', async () => paperFrom(await invoke('references_rescan', { id })));
  if (p) {
    replacePaper(p);
    showToast('PDF re-scanned');
  }
}

export async function deletePaper(id: string): Promise<void> {
  const done = await withBusy('delete', async () => {
    await invoke('references_delete', { id });
    return true;
  });
  if (!done) return;
  const s = referencesStore.get();
  referencesStore.set({
    papers: s.papers.filter((p) => p.id !== id),
    searchResults: s.searchResults ? s.searchResults.filter((h) => h.paper.id !== id) : null,
    selectedId: s.selectedId === id ? null : s.selectedId,
  });
  showToast('Paper deleted');
  void loadMedia();
}

// Searches for the PDF renderer again (after it was installed), then draws
// the thumbnails afresh.
export async function reprobePdfium(): Promise<void> {
  try {
    const found = await invoke<string>('references_reprobe_pdfium');
    referencesStore.set({ thumbnails: {} });
    showToast(pdfiumFoundToast(found));
  } catch (e) {
    showToast(`PDFium not found: ${errorText(e)}`, 'danger');
  }
}

// Opens the paper's PDF. A PDF that is not on this device (a paper added on
// another one) is answered 'missing' for the page to say so; other failures
// are toasted.
export async function openPdf(id: string): Promise<'opened' | 'missing' | 'failed'> {
  try {
    await invoke('references_open_pdf', { id });
    return 'opened';
  } catch (e) {
    const text = errorText(e);
    if (text.startsWith(kPdfMissingPrefix)) return 'missing';
    showToast(text, 'danger');
    return 'failed';
  }
}

// The text as plain text and, where given, as HTML: an editor that takes
// rich text pastes the HTML (a citation's italics), any other the plain text.
export async function writeClipboard(text: string, html?: string): Promise<void> {
  try {
    if (html !== undefined && typeof ClipboardItem !== 'undefined') {
      await navigator.clipboard.write([
        new ClipboardItem({ 'text/plain': new Blob([text], { type: 'text/plain' }), 'text/html': new Blob([html], { type: 'text/html' }) }),
      ]);
    } else {
      await navigator.clipboard.writeText(text);
    }
    return;
  } catch {
    // A page without clipboard access copies through the copy command instead.
  }
  const fill = (e: ClipboardEvent) => {
    if (!e.clipboardData) return;
    e.clipboardData.setData('text/plain', text);
    if (html !== undefined) e.clipboardData.setData('text/html', html);
    e.preventDefault();
  };
  document.addEventListener('copy', fill);
  let ok = false;
  try {
    ok = document.execCommand('copy');
  } finally {
    document.removeEventListener('copy', fill);
  }
  if (!ok) throw new Error('the clipboard refused the text');
}

export async function copyCitation(id: string, style: CitationStyle): Promise<void> {
  try {
    const citation = await invoke<string>('references_citation', { id, style });
    await writeClipboard(citation, citationHtml(citation));
    showToast('Citation copied');
  } catch (e) {
    showToast(`Copy failed: ${errorText(e)}`, 'danger');
  }
}

const thumbnailsInFlight = new Set<string>();

// Asks for a paper's thumbnail once; later calls read the cache.
export function requestThumbnail(id: string): void {
  if (id in referencesStore.get().thumbnails || thumbnailsInFlight.has(id)) return;
  thumbnailsInFlight.add(id);
  invoke<string | null>('references_thumbnail', { id })
    .then((url) => referencesStore.set({ thumbnails: { ...referencesStore.get().thumbnails, [id]: typeof url === 'string' ? url : null } }))
    .catch(() => referencesStore.set({ thumbnails: { ...referencesStore.get().thumbnails, [id]: null } }))
    .finally(() => thumbnailsInFlight.delete(id));
}

export function setCitationStyle(style: CitationStyle): Promise<boolean> {
  return updateSettings({ referencesCitationStyle: style });
}

// --- Media folder -------------------------------------------------------------

export async function loadMedia(): Promise<void> {
  try {
    referencesStore.set({ media: await invoke<MediaStorageInfo>('media_get_storage_info'), mediaError: null });
  } catch (e) {
    referencesStore.set({ mediaError: errorText(e) });
  }
}

export function testMediaFolder(path: string): Promise<MediaPathTest> {
  return invoke<MediaPathTest>('media_test_storage_path', { path });
}

// Points the settings at a folder without moving anything (nothing to move).
export async function useMediaFolder(path: string): Promise<boolean> {
  const ok = await updateSettings({ mediaStoragePath: path, referencesStoragePath: undefined });
  await loadMedia();
  if (ok) showToast('Media folder changed');
  else showToast('Could not change the media folder', 'danger');
  return ok;
}

export async function migrateMedia(targetPath: string): Promise<void> {
  referencesStore.set({ migrate: { stage: 'start', current: 0, total: 0 } });
  try {
    await invoke('media_migrate_storage', { targetPath, deleteOriginals: true });
  } catch (e) {
    referencesStore.set({ migrate: { stage: 'error', message: errorText(e) } });
  }
}

export function handleMigrateProgress(payload: unknown): void {
  if (typeof payload !== 'object' || payload === null) return;
  const p = payload as MigrateProgress;
  referencesStore.set({ migrate: p });
  if (p.stage === 'done' || p.stage === 'error') {
    showToast(migrateProgressText(p), p.stage === 'error' || (p.errors?.length ?? 0) > 0 ? 'danger' : 'highlight');
    void loadMedia();
    void loadSettings();
    if (p.stage === 'done') void loadReferences();
  }
}

export function dismissMigrate(): void {
  referencesStore.set({ migrate: null });
}

export async function resetMediaFolder(): Promise<void> {
  try {
    await invoke('media_clear_storage_path');
    showToast('Media folder reset to the default');
  } catch (e) {
    showToast(`Reset failed: ${errorText(e)}`, 'danger');
  }
  await loadSettings();
  await loadMedia();
}

// --- Listeners -----------------------------------------------------------

let installed = false;

// Forgets everything of the library when another account signs in (or the
// page signs out), so nothing of one account shows to the next.
function forgetOnAccountChange(): void {
  const signedIn = () => {
    const a = accountStore.get();
    return a.isAuthenticated ? a.email : null;
  };
  let email = signedIn();
  accountStore.subscribe(() => {
    const next = signedIn();
    if (next === email) return;
    email = next;
    for (const t of keepTimers.values()) clearTimeout(t);
    keepTimers.clear();
    if (searchTimer) clearTimeout(searchTimer);
    searchTimer = null;
    searchSerial++;
    referencesStore.set({ ...initial });
  });
}

// Once per page load: the four events, the ingest watchdog and the reset at
// a change of account.
export function installReferencesListeners(): void {
  if (installed) return;
  installed = true;
  forgetOnAccountChange();
  const warn = (e: unknown) => console.warn('References listener failed:', errorText(e));
  listen('references-ingest-progress', (e) => {
    const p = ingestProgressFrom(e.payload);
    if (p) handleIngestProgress(p);
  }).catch(warn);
  listen<string>('references-reenriched', (e) => {
    if (typeof e.payload === 'string') void reloadPaper(e.payload);
  }).catch(warn);
  listen('references-reenrich-done', (e) => handleReenrichDone(e.payload)).catch(warn);
  listen('media-migrate-progress', (e) => handleMigrateProgress(e.payload)).catch(warn);
  setInterval(runWatchdog, kWatchdogEveryMs);
}

// Tests: the state and timers as at page load.
export function resetReferencesForTesting(): void {
  referencesStore.set({ ...initial });
  reenrichAsked = false;
  if (searchTimer) clearTimeout(searchTimer);
  searchTimer = null;
  for (const t of keepTimers.values()) clearTimeout(t);
  keepTimers.clear();
  thumbnailsInFlight.clear();
}
