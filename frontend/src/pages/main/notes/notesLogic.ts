// The notes view's rules, pure: records as the commands give them, new
// titles, the title check, the folder tree's order, search, the headings
// index, and the open tabs kept in local storage.

export type NoteKind = 'normal' | 'references' | 'figures' | 'flashcards';

export interface NoteReference {
  id: string;
  rawText: string;
  createdAt: string;
}
export interface Figure {
  id: string;
  bodyMd: string;
  createdAt: string;
}

export interface Note {
  id: string;
  title: string;
  content: string;
  folderId?: string;
  parentNoteId?: string;
  noteKind: NoteKind;
  sortOrder: number;
  createdAt: string;
  updatedAt: string;
  locked: boolean;
  starred: boolean;
  foldedHeadings?: string[];
  images?: { id: string }[];
}

export interface NoteFolder {
  id: string;
  name: string;
  parentId?: string;
  color?: string;
  sortOrder: number;
  locked: boolean;
}

export const kTitleRequired = 'Note must have a title';
export const kTitleTaken = 'A note with this title already exists';
export const kMaxFolderDepth = 3;

function asArray(v: unknown): Record<string, unknown>[] {
  return Array.isArray(v) ? (v.filter((x) => x && typeof x === 'object') as Record<string, unknown>[]) : [];
}
const str = (v: unknown) => (typeof v === 'string' ? v : '');
const optStr = (v: unknown) => (typeof v === 'string' ? v : undefined);

export function notesFrom(v: unknown): Note[] {
  return asArray(v).map((n) => ({
    id: str(n.id),
    title: str(n.title),
    content: str(n.content),
    folderId: optStr(n.folderId),
    parentNoteId: optStr(n.parentNoteId),
    noteKind: (['normal', 'references', 'figures', 'flashcards'].includes(str(n.noteKind)) ? n.noteKind : 'normal') as NoteKind,
    sortOrder: typeof n.sortOrder === 'number' ? n.sortOrder : 0,
    createdAt: str(n.createdAt),
    updatedAt: str(n.updatedAt),
    locked: n.locked === true,
    starred: n.starred === true,
    foldedHeadings: Array.isArray(n.foldedHeadings) ? n.foldedHeadings.filter((h): h is string => typeof h === 'string') : [],
    images: asArray(n.images).map((i) => ({ id: str(i.id) })),
  }));
}

export function foldersFrom(v: unknown): NoteFolder[] {
  return asArray(v).map((f) => ({
    id: str(f.id),
    name: str(f.name),
    parentId: optStr(f.parentId),
    color: optStr(f.color),
    sortOrder: typeof f.sortOrder === 'number' ? f.sortOrder : 0,
    locked: f.locked === true,
  }));
}

// "Untitled <n+1>", n the highest number among normal notes titled
// "Untitled <n>" (any case), 0 when there is none.
export function untitledTitle(notes: Note[]): string {
  let highest = 0;
  for (const n of notes) {
    if (n.noteKind !== 'normal') continue;
    const m = /^untitled (\d+)$/i.exec(n.title);
    if (m) highest = Math.max(highest, Number(m[1]));
  }
  return `Untitled ${highest + 1}`;
}

// The page's own check before a title goes to the store (which checks again).
export function titleError(notes: Note[], title: string, exceptId: string | null): string | null {
  const key = title.trim().toLowerCase();
  if (!key) return kTitleRequired;
  const taken = notes.some((n) => n.id !== exceptId && n.noteKind === 'normal' && !n.locked && n.title.trim().toLowerCase() === key);
  return taken ? kTitleTaken : null;
}

const bySortThenName = <T extends { sortOrder: number }>(name: (x: T) => string) => (a: T, b: T) =>
  a.sortOrder !== b.sortOrder ? a.sortOrder - b.sortOrder : name(a).localeCompare(name(b));

export function childFolders(folders: NoteFolder[], parentId: string | null): NoteFolder[] {
  return folders.filter((f) => (f.parentId ?? null) === parentId).sort(bySortThenName((f) => f.name));
}

// The normal notes of a folder (null: the top level, and notes whose folder
// is not shown).
export function notesIn(notes: Note[], folders: NoteFolder[], folderId: string | null): Note[] {
  const known = new Set(folders.map((f) => f.id));
  return notes
    .filter((n) => n.noteKind === 'normal' && (folderId === null ? !n.folderId || !known.has(n.folderId) : n.folderId === folderId))
    .sort(bySortThenName((n) => n.title));
}

export function folderDepth(folders: NoteFolder[], id: string): number {
  let depth = 0;
  let cur: string | undefined = id;
  const seen = new Set<string>();
  while (cur && !seen.has(cur) && depth < 5) {
    seen.add(cur);
    depth++;
    cur = folders.find((f) => f.id === cur)?.parentId;
  }
  return depth;
}

export function searchNotes(notes: Note[], query: string): Note[] {
  const q = query.trim().toLowerCase();
  if (!q) return [];
  return notes
    .filter((n) => n.noteKind === 'normal' && (n.title.toLowerCase().includes(q) || n.content.toLowerCase().includes(q)))
    .sort((a, b) => a.title.localeCompare(b.title));
}

// The headings of levels 1 to 3, outside fenced code, with their line.
export interface Heading {
  level: number;
  text: string;
  line: number;
  key: string;
}

export function noteHeadings(content: string): Heading[] {
  const out: Heading[] = [];
  let fence: string | null = null;
  const seen = new Map<string, number>();
  content.split('\n').forEach((raw, line) => {
    const text = raw.replace(/\r$/, '');
    const f = /^\s{0,3}(```+|~~~+|:::+)/.exec(text);
    if (f && !f[1].startsWith(':')) {
      if (fence === null) fence = f[1][0];
      else if (f[1][0] === fence) fence = null;
      return;
    }
    if (fence !== null) return;
    const m = /^\s{0,3}(#{1,3})\s+(.*?)\s*#*\s*$/.exec(text);
    if (!m) return;
    const base = `${m[1].length}:${m[2]}`;
    const n = (seen.get(base) ?? 0) + 1;
    seen.set(base, n);
    out.push({ level: m[1].length, text: m[2], line, key: n === 1 ? base : `${base}#${n}` });
  });
  return out;
}

// The index rows shown: a heading under a collapsed one of a lower level is hidden.
export function visibleHeadings(headings: Heading[], collapsed: Set<string>): Heading[] {
  const out: Heading[] = [];
  let hideBelow: number | null = null;
  for (const h of headings) {
    if (hideBelow !== null && h.level > hideBelow) continue;
    hideBelow = null;
    out.push(h);
    if (collapsed.has(h.key)) hideBelow = h.level;
  }
  return out;
}

// The open tabs: "notes-open-tabs" in local storage.
export type ViewMode = 'edit' | 'preview';
export interface NotePane {
  id: 'pane-1' | 'pane-2';
  openNoteIds: string[];
  selectedNoteId: string | null;
  navStack: string[];
  viewMode?: ViewMode;
}
export interface TabState {
  panes: NotePane[];
  activePaneId: 'pane-1' | 'pane-2';
  paneRatio: number;
}

export const kTabsKey = 'notes-open-tabs';
export const kMinRatio = 0.15;
export const kMaxRatio = 0.85;

export function clampRatio(r: unknown): number {
  const n = typeof r === 'number' && Number.isFinite(r) ? r : 0.5;
  return Math.min(kMaxRatio, Math.max(kMinRatio, n));
}

export function emptyTabs(): TabState {
  return { panes: [{ id: 'pane-1', openNoteIds: [], selectedNoteId: null, navStack: [] }], activePaneId: 'pane-1', paneRatio: 0.5 };
}

export function tabsFromStorage(text: string | null): TabState {
  let v: unknown;
  try {
    v = text ? JSON.parse(text) : null;
  } catch {
    return emptyTabs();
  }
  const o = v as { version?: unknown; panes?: unknown; activePaneId?: unknown; paneRatio?: unknown } | null;
  if (!o || o.version !== 2 || !Array.isArray(o.panes)) return emptyTabs();
  const panes: NotePane[] = [];
  for (const p of o.panes as Record<string, unknown>[]) {
    if (!p || (p.id !== 'pane-1' && p.id !== 'pane-2') || panes.some((x) => x.id === p.id)) continue;
    const ids = Array.isArray(p.openNoteIds) ? p.openNoteIds.filter((i): i is string => typeof i === 'string') : [];
    const selected = typeof p.selectedNoteId === 'string' && ids.includes(p.selectedNoteId) ? p.selectedNoteId : ids[0] ?? null;
    const pane: NotePane = { id: p.id, openNoteIds: ids, selectedNoteId: selected, navStack: [] };
    if (p.viewMode === 'edit' || p.viewMode === 'preview') pane.viewMode = p.viewMode;
    panes.push(pane);
  }
  if (!panes.some((p) => p.id === 'pane-1')) panes.unshift({ id: 'pane-1', openNoteIds: [], selectedNoteId: null, navStack: [] });
  panes.sort((a, b) => a.id.localeCompare(b.id));
  const active = o.activePaneId === 'pane-2' && panes.length === 2 ? 'pane-2' : 'pane-1';
  return { panes, activePaneId: active, paneRatio: clampRatio(o.paneRatio) };
}

export function tabsToStorage(t: TabState): string {
  return JSON.stringify({
    version: 2,
    panes: t.panes.map((p) => ({ id: p.id, openNoteIds: p.openNoteIds, selectedNoteId: p.selectedNoteId, ...(p.viewMode ? { viewMode: p.viewMode } : {}) })),
    activePaneId: t.activePaneId,
    paneRatio: clampRatio(t.paneRatio),
  });
}

// Drops tabs of notes that no longer exist (and an emptied second pane).
export function tabsForNotes(t: TabState, ids: Set<string>): TabState {
  const panes = t.panes
    .map((p) => {
      const open = p.openNoteIds.filter((i) => ids.has(i));
      return { ...p, openNoteIds: open, selectedNoteId: p.selectedNoteId && open.includes(p.selectedNoteId) ? p.selectedNoteId : open[0] ?? null };
    })
    .filter((p) => p.id === 'pane-1' || p.openNoteIds.length > 0);
  return { ...t, panes, activePaneId: panes.some((p) => p.id === t.activePaneId) ? t.activePaneId : 'pane-1' };
}

// Locked notes and folders left out of the lists while the vault is locked.
export interface LockedHidden {
  notes: number;
  folders: number;
}

export function lockedHiddenFrom(v: unknown): LockedHidden {
  const count = (x: unknown) => (typeof x === 'number' && Number.isInteger(x) && x > 0 ? x : 0);
  const r = v !== null && typeof v === 'object' ? (v as Record<string, unknown>) : {};
  return { notes: count(r.notes), folders: count(r.folders) };
}

// "1 locked note — unlock the vault to see it", or null when nothing is hidden.
export function lockedHiddenText(h: LockedHidden): string | null {
  const part = (n: number, what: string) => (n === 0 ? null : `${n} locked ${what}${n === 1 ? '' : 's'}`);
  const parts = [part(h.notes, 'note'), part(h.folders, 'folder')].filter((p): p is string => p !== null);
  if (parts.length === 0) return null;
  const one = h.notes + h.folders === 1;
  return `${parts.join(' and ')} — unlock the vault to see ${one ? 'it' : 'them'}`;
}

// "Exported 3 notes to <folder>" and, when some images were missing,
// ", 2 images not available".
export function exportMessage(r: { notes?: unknown; missingImages?: unknown }, folder: string): string {
  const n = typeof r.notes === 'number' ? r.notes : 0;
  const m = typeof r.missingImages === 'number' ? r.missingImages : 0;
  const plural = (k: number, w: string) => `${k} ${w}${k === 1 ? '' : 's'}`;
  return `Exported ${plural(n, 'note')} to ${folder}${m > 0 ? `, ${plural(m, 'image')} not available` : ''}`;
}
