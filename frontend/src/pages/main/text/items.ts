// The shapes of the text-expansion items as the views read and send them,
// and the rules the lists share: display names, search, tag filter,
// duplicate marks and the tree of folders.

export interface Snippet {
  id: string;
  name: string;
  abbreviation: string;
  aliases?: string[];
  title?: string | null;
  content: string;
  isRichText?: boolean;
  tags: string[];
  folderId?: string | null;
  disabled?: boolean;
  useCount?: number;
  createdAt?: string;
  sortOrder?: number;
}

export interface GeniusSnippet {
  id: string;
  abbreviation: string;
  title?: string | null;
  template: string;
  tags: string[];
  folderId?: string | null;
  disabled?: boolean;
  useCount?: number;
  createdAt?: string;
  sortOrder?: number;
}

export interface Folder {
  id: string;
  name: string;
  parentId?: string | null;
  color?: string | null;
  sortOrder?: number;
}

export interface Template {
  id: string;
  name: string;
  abbreviation: string;
  tags: string[];
  clipboardData: ClipboardCapture;
  useCount?: number;
}

export interface ClipboardCapture {
  plainText?: string | null;
  html?: string | null;
  rtf?: string | null;
  image?: string | null;
}

// The system folder that holds stashed snippets.
export const kStashFolderId = '__system_stashed__';

// The fields the list rules read, common to snippets and genius snippets.
export interface ListItem {
  id: string;
  name?: string;
  title?: string | null;
  abbreviation: string;
  aliases?: string[];
  tags: string[];
  folderId?: string | null;
  disabled?: boolean;
  useCount?: number;
  createdAt?: string;
  sortOrder?: number;
  // The text searched and compared for duplicates: content or template.
  body: string;
  isRichText?: boolean;
}

export function snippetItem(s: Snippet): ListItem {
  return { ...s, body: s.content };
}

export function geniusItem(g: GeniusSnippet): ListItem {
  return { ...g, body: g.template };
}

// Name, else title, else abbreviation, else "(untitled)".
export function displayName(i: { name?: string; title?: string | null; abbreviation?: string }): string {
  for (const v of [i.name, i.title ?? undefined, i.abbreviation]) if (v && v.length > 0) return v;
  return '(untitled)';
}

// The row's title: the title, else a name that is not just the
// abbreviation again; empty when the item has neither.
export function rowTitle(i: { name?: string; title?: string | null; abbreviation: string }): string {
  const title = (i.title ?? '').trim();
  if (title) return title;
  const name = (i.name ?? '').trim();
  return name && name !== i.abbreviation.trim() ? name : '';
}

// The first line of text of a content or template (markup of a rich-text
// snippet left out), for the row's preview.
export function firstLine(body: string, rich = false): string {
  let text = rich ? body.replace(/<(br|\/p|\/div|\/li|\/h[1-6])\b[^>]*>/gi, '\n').replace(/<[^>]*>/g, '') : body;
  if (rich) text = text.replace(/&nbsp;/g, ' ').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&amp;/g, '&');
  const line = text.split('\n').map((l) => l.trim()).find((l) => l.length > 0) ?? '';
  return line.length > 120 ? `${line.slice(0, 119)}…` : line;
}

// The orders a list can show its items in, within each folder.
export type ItemSort = 'manual' | 'name' | 'abbreviation' | 'used' | 'created';
export const kItemSorts: { sort: ItemSort; label: string }[] = [
  { sort: 'manual', label: 'My order' },
  { sort: 'name', label: 'Name' },
  { sort: 'abbreviation', label: 'Abbreviation' },
  { sort: 'used', label: 'Most used' },
  { sort: 'created', label: 'Newest' },
];
export const isItemSort = (v: unknown): v is ItemSort => kItemSorts.some((s) => s.sort === v);

export function sortItems<T extends ListItem>(items: readonly T[], sort: ItemSort): T[] {
  const name = (i: ListItem) => (rowTitle(i) || i.abbreviation).toLocaleLowerCase();
  const cmp: Record<ItemSort, ((a: T, b: T) => number) | null> = {
    manual: null,
    name: (a, b) => name(a).localeCompare(name(b)) || a.abbreviation.localeCompare(b.abbreviation),
    abbreviation: (a, b) => a.abbreviation.localeCompare(b.abbreviation) || name(a).localeCompare(name(b)),
    used: (a, b) => (b.useCount ?? 0) - (a.useCount ?? 0) || name(a).localeCompare(name(b)),
    created: (a, b) => (b.createdAt ?? '').localeCompare(a.createdAt ?? '') || name(a).localeCompare(name(b)),
  };
  const by = cmp[sort];
  return by ? [...items].sort(by) : [...items];
}

// The same tree with each folder's items (and the unfiled ones) in that order.
export function sortTree(tree: { roots: TreeNode[]; unfiled: ListItem[] }, sort: ItemSort): { roots: TreeNode[]; unfiled: ListItem[] } {
  if (sort === 'manual') return tree;
  const node = (n: TreeNode): TreeNode => ({ ...n, items: sortItems(n.items, sort), children: n.children.map(node) });
  return { roots: tree.roots.map(node), unfiled: sortItems(tree.unfiled, sort) };
}

export function hasTrigger(i: ListItem): boolean {
  return i.abbreviation.length > 0 || (i.aliases ?? []).some((a) => a.length > 0);
}

// Keeps the items whose name, abbreviation, content or a tag contains the
// search text (without case), and that carry any of the chosen tags.
export function filterItems<T extends ListItem>(items: readonly T[], search: string, tags: readonly string[]): T[] {
  const q = search.trim().toLowerCase();
  return items.filter((i) => {
    if (tags.length > 0 && !i.tags.some((t) => tags.includes(t))) return false;
    if (q === '') return true;
    return (
      (i.name ?? '').toLowerCase().includes(q) ||
      (i.title ?? '').toLowerCase().includes(q) ||
      i.abbreviation.toLowerCase().includes(q) ||
      i.body.toLowerCase().includes(q) ||
      i.tags.some((t) => t.toLowerCase().includes(q))
    );
  });
}

export function allTags(items: readonly ListItem[]): string[] {
  return [...new Set(items.flatMap((i) => i.tags))].sort((a, b) => a.localeCompare(b));
}

// The tooltip of each item that shares its abbreviation or trimmed content
// with another; items without a duplicate are absent.
export function duplicateTooltips(items: readonly ListItem[]): Map<string, string> {
  const byAbbr = new Map<string, ListItem[]>();
  const byBody = new Map<string, ListItem[]>();
  const add = (m: Map<string, ListItem[]>, k: string, i: ListItem) => {
    const l = m.get(k);
    if (l) l.push(i);
    else m.set(k, [i]);
  };
  for (const i of items) {
    if (i.abbreviation.length > 0) add(byAbbr, i.abbreviation, i);
    const body = i.body.trim();
    if (body.length > 0) add(byBody, body, i);
  }
  const out = new Map<string, string>();
  for (const i of items) {
    const parts: string[] = [];
    const sameAbbr = i.abbreviation.length > 0 ? byAbbr.get(i.abbreviation)!.filter((o) => o !== i) : [];
    const sameBody = i.body.trim().length > 0 ? byBody.get(i.body.trim())!.filter((o) => o !== i) : [];
    if (sameAbbr.length > 0) parts.push(['Same abbreviation as:', ...sameAbbr.map((o) => `• ${displayName(o)}`)].join('\n'));
    if (sameBody.length > 0) parts.push(['Same content as:', ...sameBody.map((o) => `• ${displayName(o)}`)].join('\n'));
    if (parts.length > 0) out.set(i.id, parts.join('\n'));
  }
  return out;
}

const bySortOrder = (a: { sortOrder?: number }, b: { sortOrder?: number }) => (a.sortOrder ?? 0) - (b.sortOrder ?? 0);

export interface TreeNode {
  folder: Folder;
  children: TreeNode[];
  items: ListItem[];
}

// The folders nested by parentId (a folder whose parent is missing sits at
// the top), each with its items in stored order, and the unfiled items.
export function buildTree(folders: readonly Folder[], items: readonly ListItem[]): { roots: TreeNode[]; unfiled: ListItem[] } {
  const ids = new Set(folders.map((f) => f.id));
  const nodes = new Map<string, TreeNode>();
  for (const f of [...folders].sort(bySortOrder)) nodes.set(f.id, { folder: f, children: [], items: [] });
  const roots: TreeNode[] = [];
  for (const n of nodes.values()) {
    const parent = n.folder.parentId && n.folder.parentId !== n.folder.id ? nodes.get(n.folder.parentId) : undefined;
    if (parent) parent.children.push(n);
    else roots.push(n);
  }
  const unfiled: ListItem[] = [];
  for (const i of [...items].sort(bySortOrder)) {
    const n = i.folderId && ids.has(i.folderId) ? nodes.get(i.folderId) : undefined;
    if (n) n.items.push(i);
    else unfiled.push(i);
  }
  return { roots, unfiled };
}

// The ids of a folder and every folder below it.
export function folderAndDescendants(folders: readonly Folder[], id: string): Set<string> {
  const out = new Set([id]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const f of folders) if (f.parentId && out.has(f.parentId) && !out.has(f.id)) {
      out.add(f.id);
      grew = true;
    }
  }
  return out;
}

// The new order of a folder's items after `moved` are dropped before
// `beforeId` (or at the end when null).
export function orderAfterDrop(current: readonly string[], moved: readonly string[], beforeId: string | null): string[] {
  const rest = current.filter((id) => !moved.includes(id));
  const at = beforeId === null ? -1 : rest.indexOf(beforeId);
  return at < 0 ? [...rest, ...moved] : [...rest.slice(0, at), ...moved, ...rest.slice(at)];
}
