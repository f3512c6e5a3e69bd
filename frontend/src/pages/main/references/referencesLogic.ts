// The references view's rules, apart from the page: the records the library
// answers, the ingest queue and its watchdog, the texts of toasts and
// progress, and the edit form's update record. Pure functions.

export type PaperKind = 'paper' | 'book' | 'thesis' | 'report' | 'slides';
export const kPaperKinds: { kind: PaperKind; label: string }[] = [
  { kind: 'paper', label: 'Paper' },
  { kind: 'book', label: 'Book' },
  { kind: 'thesis', label: 'Thesis' },
  { kind: 'report', label: 'Report' },
  { kind: 'slides', label: 'Slides' },
];

export type CitationStyle = 'vancouver' | 'apa' | 'ama' | 'bibtex';
export const kCitationStyles: { style: CitationStyle; label: string }[] = [
  { style: 'vancouver', label: 'Vancouver (numbered)' },
  { style: 'apa', label: 'APA' },
  { style: 'ama', label: 'AMA' },
  { style: 'bibtex', label: 'BibTeX' },
];
export const kDefaultCitationStyle: CitationStyle = 'vancouver';

export function citationStyleOf(value: unknown): CitationStyle {
  return kCitationStyles.some((s) => s.style === value) ? (value as CitationStyle) : kDefaultCitationStyle;
}

// A formatted citation marks titles of journals and books in Markdown
// italics ("*Nature*"). For display it is cut into plain and italic runs, so
// a page shows the emphasis as type and never the asterisks, and no markup
// from a paper's texts is ever read as HTML.
export interface CitationRun {
  text: string;
  italic: boolean;
}

export function citationRuns(citation: string): CitationRun[] {
  const runs: CitationRun[] = [];
  const re = /\*([^\s*](?:[^*\n]*[^\s*])?)\*/g; // Markdown's rule: no space inside the stars
  let at = 0;
  for (let m = re.exec(citation); m; m = re.exec(citation)) {
    if (m.index > at) runs.push({ text: citation.slice(at, m.index), italic: false });
    runs.push({ text: m[1], italic: true });
    at = m.index + m[0].length;
  }
  if (at < citation.length) runs.push({ text: citation.slice(at), italic: false });
  return runs;
}

// The citation as HTML: its italic runs in <i>, every character of the
// paper's texts escaped.
export function citationHtml(citation: string): string {
  const escape = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  return citationRuns(citation)
    .map((r) => (r.italic ? `<i>${escape(r.text)}</i>` : escape(r.text)))
    .join('');
}

export interface Author {
  given: string;
  family: string;
  orcid?: string | null;
}

export interface Paper {
  id: string;
  sha256?: string;
  filePath?: string;
  title: string;
  authors: Author[];
  journal?: string;
  year?: number;
  volume?: string;
  issue?: string;
  pages?: string;
  doi?: string;
  abstract?: string;
  tags: string[];
  folderId?: string;
  ocrStatus: string;
  crossrefStatus: string;
  kind: PaperKind;
  addedAt: number;
  updatedAt: number;
}

export interface ReferenceFolder {
  id: string;
  name: string;
  parentId?: string;
  color?: string;
  sortOrder: number;
}

export interface SearchHit {
  paper: Paper;
  rank: number;
  snippet?: string | null;
}

const isRecord = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const text = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);

// A paper as the library answers it; anything else is left out of the lists.
export function paperFrom(v: unknown): Paper | null {
  if (!isRecord(v) || typeof v.id !== 'string' || typeof v.title !== 'string') return null;
  const kind = kPaperKinds.some((k) => k.kind === v.kind) ? (v.kind as PaperKind) : 'paper';
  const authors = Array.isArray(v.authors)
    ? v.authors.filter(isRecord).map((a) => ({ given: text(a.given) ?? '', family: text(a.family) ?? '', orcid: text(a.orcid) ?? null }))
    : [];
  return {
    id: v.id,
    sha256: text(v.sha256),
    filePath: text(v.filePath),
    title: v.title,
    authors,
    journal: text(v.journal),
    year: typeof v.year === 'number' ? v.year : undefined,
    volume: text(v.volume),
    issue: text(v.issue),
    pages: text(v.pages),
    doi: text(v.doi),
    abstract: text(v.abstract),
    tags: Array.isArray(v.tags) ? v.tags.filter((t): t is string => typeof t === 'string') : [],
    folderId: text(v.folderId),
    ocrStatus: text(v.ocrStatus) ?? 'not_needed',
    crossrefStatus: text(v.crossrefStatus) ?? 'not_attempted',
    kind,
    addedAt: typeof v.addedAt === 'number' ? v.addedAt : 0,
    updatedAt: typeof v.updatedAt === 'number' ? v.updatedAt : 0,
  };
}

export function papersFrom(v: unknown): Paper[] {
  return Array.isArray(v) ? v.map(paperFrom).filter((p): p is Paper => p !== null) : [];
}

export function foldersFrom(v: unknown): ReferenceFolder[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter(isRecord)
    .filter((f) => typeof f.id === 'string' && typeof f.name === 'string')
    .map((f) => ({ id: f.id as string, name: f.name as string, parentId: text(f.parentId), color: text(f.color), sortOrder: typeof f.sortOrder === 'number' ? f.sortOrder : 0 }));
}

export function hitsFrom(v: unknown): SearchHit[] {
  if (!Array.isArray(v)) return [];
  const out: SearchHit[] = [];
  for (const h of v) {
    if (!isRecord(h)) continue;
    const paper = paperFrom(h.paper);
    if (paper) out.push({ paper, rank: typeof h.rank === 'number' ? h.rank : 0, snippet: text(h.snippet) ?? null });
  }
  return out;
}

// What a search of the library reads: the text of a paper is read once, for
// its title, abstract and DOI, and is not kept.
export const kSearchReads = 'A search reads the title, authors, journal and abstract of each paper; the rest of its text is not kept.';

// "Lee, A. Smith" style: given then family names, the first three, then "et al.".
// Authors come from Crossref only: a paper without them says why.
export function authorsLine(paper: Pick<Paper, 'authors' | 'crossrefStatus'>): string {
  const names = paper.authors.map((a) => [a.given, a.family].filter((s) => s.trim().length > 0).join(' ')).filter((n) => n.length > 0);
  if (names.length === 0) {
    if (paper.crossrefStatus === 'failed') return 'Authors come from Crossref when it can be reached';
    if (paper.crossrefStatus === 'not_attempted') return 'Authors come from Crossref (not looked up yet)';
    return 'Crossref lists no authors';
  }
  return names.length > 3 ? `${names.slice(0, 3).join(', ')} et al.` : names.join(', ');
}

// The journal and year under a title: "Cell · 2019".
export function sourceLine(p: Paper): string {
  return [p.journal, p.year !== undefined ? String(p.year) : undefined].filter((s) => s && s.length > 0).join(' · ');
}

export function filterByKinds(papers: Paper[], kinds: PaperKind[]): Paper[] {
  return kinds.length === 0 ? papers : papers.filter((p) => kinds.includes(p.kind));
}

// The papers of a folder and of the folders inside it; every paper for none.
export function inFolder(paper: Paper, folderId: string | null, folders: ReferenceFolder[]): boolean {
  if (folderId === null) return true;
  for (let id = paper.folderId, depth = 0; id !== undefined && depth <= folders.length; depth++) {
    if (id === folderId) return true;
    id = folders.find((f) => f.id === id)?.parentId;
  }
  return false;
}

// The folders in tree order (each followed by the folders inside it, by
// sort order then name), with their depth. A folder whose parent is missing
// counts as top-level; a cycle is cut.
export function folderTree(folders: ReferenceFolder[]): { folder: ReferenceFolder; depth: number }[] {
  const ids = new Set(folders.map((f) => f.id));
  const byParent = new Map<string | undefined, ReferenceFolder[]>();
  for (const f of folders) {
    const parent = f.parentId && ids.has(f.parentId) ? f.parentId : undefined;
    byParent.set(parent, [...(byParent.get(parent) ?? []), f]);
  }
  const out: { folder: ReferenceFolder; depth: number }[] = [];
  const seen = new Set<string>();
  const walk = (parent: string | undefined, depth: number) => {
    const children = [...(byParent.get(parent) ?? [])].sort((a, b) => a.sortOrder - b.sortOrder || a.name.localeCompare(b.name));
    for (const f of children) {
      if (seen.has(f.id)) continue;
      seen.add(f.id);
      out.push({ folder: f, depth });
      walk(f.id, depth + 1);
    }
  };
  walk(undefined, 0);
  // Folders of a cycle have no way up: each becomes top-level.
  for (const f of folders) {
    if (seen.has(f.id)) continue;
    seen.add(f.id);
    out.push({ folder: f, depth: 0 });
    walk(f.id, 1);
  }
  return out;
}

// --- Ingest ---------------------------------------------------------------

export interface IngestProgress {
  fileId: string;
  fileName: string;
  stage: string;
  sourcePath?: string;
  message?: string;
  errorCode?: string;
  paperId?: string;
}

export interface QueuedIngest {
  fileId: string;
  fileName: string;
  stage: string;
  sourcePath?: string;
  updatedAt: number;
}

export interface FailedIngest {
  fileId: string;
  fileName: string;
  message: string;
  errorCode?: string;
  sourcePath?: string;
  at: number;
  retrying: boolean;
}

export const kIngestKeepMs = 4000;
export const kWatchdogEveryMs = 5000;
export const kWatchdogLimitMs = 45000;
export const kSearchDebounceMs = 150;
export const kSearchLimit = 100;

export function ingestProgressFrom(v: unknown): IngestProgress | null {
  if (!isRecord(v) || typeof v.fileId !== 'string' || typeof v.stage !== 'string') return null;
  return {
    fileId: v.fileId,
    fileName: text(v.fileName) ?? '',
    stage: v.stage,
    sourcePath: text(v.sourcePath),
    message: text(v.message),
    errorCode: text(v.errorCode),
    paperId: text(v.paperId),
  };
}

// What a failed ingest shows: the message, else the error code, else "Unknown error".
export function ingestErrorText(p: { message?: string | null; errorCode?: string | null }): string {
  if (p.message && p.message.length > 0) return p.message;
  if (p.errorCode && p.errorCode.length > 0) return p.errorCode;
  return 'Unknown error';
}

export function importFailedToast(fileName: string, p: { message?: string | null; errorCode?: string | null }): string {
  return `Import failed: ${fileName} — ${ingestErrorText(p)}`;
}

const kSettledStages = ['done', 'duplicate', 'error'];

export function watchdogMessage(stage: string): string {
  return `No progress for ${kWatchdogLimitMs / 1000}s — ingest may have hung (last stage: ${stage})`;
}

// One pass of the watchdog: every queued item not done, duplicate or failed
// whose last update is at least 45 s old becomes a failed item.
export function watchdogSweep(queue: Record<string, QueuedIngest>, now: number): { queue: Record<string, QueuedIngest>; failed: FailedIngest[] } {
  const kept: Record<string, QueuedIngest> = {};
  const failed: FailedIngest[] = [];
  for (const [id, item] of Object.entries(queue)) {
    if (!kSettledStages.includes(item.stage) && now - item.updatedAt >= kWatchdogLimitMs) {
      failed.push({ fileId: id, fileName: item.fileName, message: watchdogMessage(item.stage), errorCode: 'watchdog_timeout', sourcePath: item.sourcePath, at: now, retrying: false });
    } else {
      kept[id] = item;
    }
  }
  return { queue: kept, failed };
}

export const kStageLabels: Record<string, string> = {
  queued: 'Queued',
  hashing: 'Reading',
  copying: 'Copying',
  extracting: 'Extracting text',
  crossref: 'Looking up CrossRef',
  done: 'Added',
  duplicate: 'Already in library',
};

export function stageLabel(stage: string): string {
  return kStageLabels[stage] ?? stage;
}

// The PDF files among dialog answers (the dialog filters, but a typed name may not).
export function pdfPaths(answer: string | string[] | null): string[] {
  if (answer === null) return [];
  const list = Array.isArray(answer) ? answer : [answer];
  return list.filter((p) => typeof p === 'string' && /\.pdf$/i.test(p));
}

// The start of references_open_pdf's error for a file that is not here.
export const kPdfMissingPrefix = 'PDF file missing: ';
export const kPdfNotHereText = "This paper's PDF is not on this device: it stays on the device where the paper was added.";

// --- Dropped files ------------------------------------------------------------

// The largest file a drop takes (the back end refuses larger ones too), and
// the bytes sent per call.
export const kDropFileLimit = 256 * 1024 * 1024;
export const kDropChunkBytes = 4 * 1024 * 1024;

export function isPdfName(name: string): boolean {
  return /\.pdf$/i.test(name);
}

// Standard Base64 of a chunk's bytes.
export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) binary += String.fromCharCode(...bytes.subarray(i, i + step));
  return btoa(binary);
}

// --- Re-enrichment -----------------------------------------------------------

export function healedToast(attempted: number, healed: number): string | null {
  return attempted > 0 && healed > 0 ? `Completed the details of ${healed} of ${attempted} paper${attempted === 1 ? '' : 's'} from CrossRef` : null;
}

// A failure to reach CrossRef says what to do, not what the transport said;
// any other error text stands as it is.
const kCrossrefSendPrefixes = ['CrossRef request: ', 'CrossRef title search: '];
export function actionableError(text: string): string {
  return kCrossrefSendPrefixes.some((p) => text.startsWith(p))
    ? 'CrossRef could not be reached. Check the connection (or the proxy in Settings) and try again.'
    : text;
}

// What "Look for PDFium again" found, for the toast: the answer names the
// library's path, which tells a person nothing they can act on.
export function pdfiumFoundToast(answer: unknown): string {
  return typeof answer === 'string' && answer.startsWith('pdfium found at ')
    ? 'PDFium found: thumbnails and PDF text use it from now on'
    : typeof answer === 'string' && answer.length > 0
      ? answer
      : 'PDFium found';
}

export function refreshStartedText(count: number): string {
  if (count === 0) return 'All metadata already up to date';
  return `Refreshing metadata for ${count} paper${count === 1 ? '' : 's'}…`;
}

// --- Edit form ---------------------------------------------------------------

export interface PaperForm {
  title: string;
  kind: PaperKind;
  authors: { given: string; family: string }[];
  journal: string;
  year: string;
  volume: string;
  issue: string;
  pages: string;
  doi: string;
  abstract: string;
  tags: string;
  folderId: string;
}

export function formFromPaper(p: Paper): PaperForm {
  return {
    title: p.title,
    kind: p.kind,
    authors: p.authors.map((a) => ({ given: a.given, family: a.family })),
    journal: p.journal ?? '',
    year: p.year !== undefined ? String(p.year) : '',
    volume: p.volume ?? '',
    issue: p.issue ?? '',
    pages: p.pages ?? '',
    doi: p.doi ?? '',
    abstract: p.abstract ?? '',
    tags: p.tags.join(', '),
    folderId: p.folderId ?? '',
  };
}

export function parseTags(text: string): string[] {
  const out: string[] = [];
  for (const t of text.split(',').map((s) => s.trim())) if (t.length > 0 && !out.includes(t)) out.push(t);
  return out;
}

// The problem that keeps the form from being saved, or null.
export function paperFormError(f: PaperForm): string | null {
  if (f.title.trim().length === 0) return 'Title is required';
  const y = f.year.trim();
  if (y.length > 0 && !(/^\d{1,4}$/.test(y))) return 'Year must be a number of up to four digits';
  return null;
}

// The update record for references_update: every field the form holds, an
// emptied optional field as null (which clears it).
export function paperUpdateFrom(f: PaperForm): Record<string, unknown> {
  const optional = (s: string) => (s.trim().length > 0 ? s.trim() : null);
  return {
    title: f.title.trim(),
    kind: f.kind,
    authors: f.authors
      .map((a) => ({ given: a.given.trim(), family: a.family.trim() }))
      .filter((a) => a.given.length > 0 || a.family.length > 0)
      .map((a) => ({ ...a, orcid: null })),
    journal: optional(f.journal),
    year: f.year.trim().length > 0 ? Number(f.year.trim()) : null,
    volume: optional(f.volume),
    issue: optional(f.issue),
    pages: optional(f.pages),
    doi: optional(f.doi),
    abstract: f.abstract.trim().length > 0 ? f.abstract : null,
    tags: parseTags(f.tags),
    folderId: f.folderId.length > 0 ? f.folderId : null,
  };
}

// --- Media storage ---------------------------------------------------------

export interface MediaSubdirInfo {
  path: string;
  count: number;
  sizeBytes: number;
  reachable: boolean;
}

export interface MediaStorageInfo {
  rootPath: string;
  isCustom: boolean;
  defaultRoot: string;
  references: MediaSubdirInfo;
  notesImages: MediaSubdirInfo;
  writable: boolean;
  legacyLayout: boolean;
}

export interface MediaPathTest {
  writable: boolean;
  error?: string;
  existingReferences: number;
  existingNotesImages: number;
  existingSizeBytes: number;
}

export interface MigrateProgress {
  stage: 'start' | 'copying' | 'file_error' | 'done' | 'error';
  current?: number;
  total?: number;
  fileName?: string;
  category?: string;
  message?: string;
  movedPdf?: number;
  movedNotes?: number;
  skipped?: number;
  errors?: string[];
  targetRoot?: string;
}

export function formatBytes(n: number): string {
  if (n < 1024) return `${n} B`;
  const units = ['KB', 'MB', 'GB', 'TB'];
  let v = n / 1024;
  let i = 0;
  while (v >= 1024 && i < units.length - 1) {
    v /= 1024;
    i++;
  }
  return `${v < 10 ? v.toFixed(1) : Math.round(v)} ${units[i]}`;
}

// The folder a test found: what moving into it would bring along.
export function existingFilesText(t: MediaPathTest): string | null {
  const files = t.existingReferences + t.existingNotesImages;
  if (files === 0) return null;
  return `This folder already holds ${t.existingReferences} paper file(s) and ${t.existingNotesImages} note image(s) (${formatBytes(t.existingSizeBytes)}).`;
}

export function migrateProgressText(p: MigrateProgress): string {
  switch (p.stage) {
    case 'start':
      return `Moving ${p.total ?? 0} file(s)…`;
    case 'copying':
    case 'file_error':
      return `Moving ${p.current ?? 0} of ${p.total ?? 0}: ${p.fileName ?? ''}`;
    case 'done': {
      const moved = `Moved ${p.movedPdf ?? 0} paper file(s) and ${p.movedNotes ?? 0} note image(s)`;
      const skipped = p.skipped ? `; ${p.skipped} had no file to move` : '';
      const errors = p.errors && p.errors.length > 0 ? `, ${p.errors.length} error(s)` : '';
      return `${moved}${skipped}${errors}.`;
    }
    case 'error':
      return `Moving failed: ${p.message ?? 'Unknown error'}`;
  }
}

// What "Look for PDFium again" answers in a build made without the PDFium
// stand-in beside the program (the build passes VITE_PDFIUM_STAND_IN=OFF):
// said beside the control before it is pressed. Null when the stand-in is there.
export const kPdfiumNotFoundText = 'pdfium.dll still not found at any candidate path — check the dev console for the probe log';
export function pdfiumMissingNote(standIn: string | undefined): string | null {
  if (standIn !== 'OFF') return null;
  return `This build has no PDFium beside the program: looking again answers “${kPdfiumNotFoundText}” until the library is placed there.`;
}
