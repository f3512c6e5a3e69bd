// The snippet and genius snippet lists: search, tag filter, the folder tree
// with drag and drop, the duplicate marks, the selection and its bulk
// actions with undo, the imports (snippets) and the auditor.
import { AlertTriangle, ChevronDown, ChevronRight, Folder as FolderIcon, MoreHorizontal, Plus, Search, Undo2 } from 'lucide-react';
import { useEffect, useMemo, useRef, useState, type DragEvent, type MouseEvent as ReactMouseEvent } from 'react';
import { invoke, type CommandCall } from '../../../shared/bridge';
import { openDialog } from '../../../shared/plugins';
import { readJson, writeJson } from '../storage';
import { useStore } from '../store';
import { showToast } from '../toastStore';
import { Auditor } from './Auditor';
import { ShareDialog } from './ShareDialog';
import { ConfirmDialog, PromptDialog } from './dialogs';
import { leaveEditor } from '../unsaved';
import { allTags, buildTree, kStashFolderId, displayName, duplicateTooltips, filterItems, firstLine, folderAndDescendants, hasTrigger, isItemSort, kItemSorts, orderAfterDrop, rowTitle, sortTree, type Folder, type ItemSort, type ListItem, type TreeNode } from './items';
import { kKinds, type ListKind } from './listKinds';
import { listStore, reloadList, runListCommand, runUndoable, select, undoLast } from './textStore';

const kImportMessageMs = 3000;
const kUndoToastMs = 2000;
const kDragType = 'application/x-quillon-items';
// Rows are drawn a page at a time: the first page at once, the next when the
// end of the list scrolls into view, so a large library opens quickly.
const kRowsPerPage = 150;
const kFolderColors = ['#3b6df6', '#1f8a4c', '#c9372c', '#a86400', '#8b3bf6', '#0f8a8a', '#6b7385'];

const isStringList = (v: unknown): v is string[] => Array.isArray(v) && v.every((e) => typeof e === 'string');

type Dialog =
  | { kind: 'addTags' | 'removeTags' }
  | { kind: 'newFolder'; parentId: string | null }
  | { kind: 'rename'; folder: Folder }
  | { kind: 'deleteFolder'; folder: Folder }
  | { kind: 'deleteItems'; ids: string[] }
  | { kind: 'auditor' }
  | { kind: 'share'; ids: string[] }
  | { kind: 'importNote'; imp: Imports }
  | null;

interface Imports {
  label: string;
  command: 'import_snippets_beeftext' | 'import_snippets_json' | 'import_snippets_csv';
  filter: { name: string; extensions: string[] };
  done: (n: number) => string;
  // What the file must hold, said before the file is chosen.
  note?: { title: string; message: string; fileTitle: string };
}
const kImports: Imports[] = [
  { label: 'Import from Beeftext file', command: 'import_snippets_beeftext', filter: { name: 'Beeftext', extensions: ['json', 'btbackup'] }, done: (n) => `Imported ${n} snippets from Beeftext` },
  { label: 'Import from .json', command: 'import_snippets_json', filter: { name: 'JSON', extensions: ['json'] }, done: (n) => `Imported ${n} snippets` },
  { label: 'Import from .csv', command: 'import_snippets_csv', filter: { name: 'CSV', extensions: ['csv'] }, done: (n) => `Imported ${n} snippets from CSV`,
    note: {
      title: 'Import from CSV',
      message:
        'The file needs two columns: the abbreviation first, then the content. The first row is a header and is always skipped; further columns are ignored.',
      fileTitle: 'Import from .csv (columns: abbreviation, content; first row skipped)',
    },
  },
];

function isTyping(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  return !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable);
}

export function ItemList({ kind }: { kind: ListKind }) {
  const k = kKinds[kind];
  const store = listStore(kind);
  const state = useStore(store);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [menuFolder, setMenuFolder] = useState<string | null>(null);
  const [status, setStatus] = useState<{ text: string; danger: boolean } | null>(null);
  const [collapsed, setCollapsed] = useState<string[]>(() => readJson(k.collapsedKey, isStringList) ?? []);
  const [dropTarget, setDropTarget] = useState<string | null>(null);
  const [sort, setSort] = useState<ItemSort>(() => readJson(k.sortKey, isItemSort) ?? 'manual');
  const [rowLimit, setRowLimit] = useState(kRowsPerPage);
  const more = useRef<HTMLLIElement>(null);

  useEffect(() => {
    void reloadList(kind);
  }, [kind]);

  const items = useMemo(() => state.items.map((raw) => k.toItem(raw as never)), [state.items, k]);
  const shown = useMemo(() => filterItems(items, state.search, state.tagFilter), [items, state.search, state.tagFilter]);
  const tags = useMemo(() => allTags(items), [items]);
  const dupes = useMemo(() => duplicateTooltips(items), [items]);
  const tree = useMemo(() => sortTree(buildTree(state.folders, shown), sort), [state.folders, shown, sort]);
  const filtering = state.search.trim() !== '' || state.tagFilter.length > 0;
  const picked = state.picked;

  // A new search or tag filter starts again from the first page.
  useEffect(() => setRowLimit(kRowsPerPage), [state.search, state.tagFilter]);
  useEffect(() => {
    const el = more.current;
    if (!el || typeof IntersectionObserver === 'undefined') return;
    const obs = new IntersectionObserver((entries) => {
      if (entries.some((e) => e.isIntersecting)) setRowLimit((n) => n + kRowsPerPage);
    });
    obs.observe(el);
    return () => obs.disconnect();
  });
  // Rows still to draw in this render; rowFor counts them down.
  let budget = rowLimit;
  let hidden = 0;
  const selectedId = state.editing?.id ?? null;

  const flash = (text: string, danger = false, ms = kImportMessageMs) => {
    setStatus({ text, danger });
    setTimeout(() => setStatus((s) => (s?.text === text ? null : s)), ms);
  };

  const undo = async () => {
    if (await undoLast(kind)) flash('Undo successful', false, kUndoToastMs);
  };

  // Command/Ctrl+Z undoes the last bulk change while a record exists.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.metaKey || e.ctrlKey) && !e.shiftKey && e.key.toLowerCase() === 'z' && !isTyping(e.target) && store.get().undo) {
        e.preventDefault();
        void undo();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }); // eslint-disable-line react-hooks/exhaustive-deps

  const toggleCollapsed = (id: string) => {
    const next = collapsed.includes(id) ? collapsed.filter((c) => c !== id) : [...collapsed, id];
    setCollapsed(next);
    writeJson(k.collapsedKey, next);
  };

  const onRowClick = (e: ReactMouseEvent, id: string) => {
    if (e.metaKey || e.ctrlKey || e.shiftKey) {
      const base = picked.length === 0 && selectedId && selectedId !== id ? [selectedId] : picked;
      store.set({ picked: base.includes(id) ? base.filter((p) => p !== id) : [...base, id] });
      return;
    }
    store.set({ picked: [] });
    if (selectedId !== id) leaveEditor(() => select(kind, { id }));
  };

  const fail = (err: string | null) => {
    if (err !== null) showToast(err, 'danger');
  };

  // Drag and drop: the rows dragged are the picked set when the row is in it.
  const onDragStart = (e: DragEvent, id: string) => {
    const ids = picked.includes(id) ? picked : [id];
    e.dataTransfer.setData(kDragType, JSON.stringify(ids));
    e.dataTransfer.setData('text/plain', ids.join(','));
    e.dataTransfer.effectAllowed = 'move';
  };
  const draggedIds = (e: DragEvent): string[] | null => {
    try {
      const v: unknown = JSON.parse(e.dataTransfer.getData(kDragType) || 'null');
      return isStringList(v) ? v : null;
    } catch {
      return null;
    }
  };
  const drop = async (e: DragEvent, folderId: string | null, beforeId: string | null) => {
    e.preventDefault();
    e.stopPropagation();
    setDropTarget(null);
    const ids = draggedIds(e);
    if (!ids || ids.length === 0) return;
    const all = store.get().items.map((raw) => k.toItem(raw as never));
    const inTarget = buildTree(store.get().folders, all);
    const current = folderId === null ? inTarget.unfiled : findNode(inTarget.roots, folderId)?.items ?? [];
    const order = orderAfterDrop(current.map((i) => i.id), ids, beforeId);
    let err = await runListCommand(kind, k.moveToFolder, { ids, folderId });
    if (err === null) err = await runListCommand(kind, k.reorder, { parentId: folderId, items: order.map((id) => ({ kind: 'snippet', id })) });
    fail(err);
  };
  const dropProps = (key: string, folderId: string | null, beforeId: string | null) => ({
    onDragOver: (e: DragEvent) => {
      if (!e.dataTransfer.types.includes(kDragType)) return;
      e.preventDefault();
      e.stopPropagation();
      setDropTarget(key);
    },
    onDragLeave: () => setDropTarget((t) => (t === key ? null : t)),
    onDrop: (e: DragEvent) => void drop(e, folderId, beforeId),
  });

  const runImport = async (imp: Imports) => {
    let path: string | string[] | null;
    try {
      path = await openDialog({ title: imp.note?.fileTitle ?? imp.label, filters: [imp.filter] });
    } catch (e) {
      flash(`Error: ${String(e)}`, true);
      return;
    }
    if (path === null || (Array.isArray(path) && path.length === 0)) return;
    try {
      const r = await invoke<{ count?: number }>(imp.command, { filePath: Array.isArray(path) ? path[0] : path });
      await reloadList(kind);
      flash(imp.done(r?.count ?? 0));
    } catch (e) {
      flash(`Error: ${String(e)}`, true);
    }
  };

  const bulk = (type: Parameters<typeof runUndoable>[1], ...call: CommandCall) =>
    runUndoable(kind, type, (call[1] as { ids?: string[] } | undefined)?.ids ?? store.get().items.map((i) => i.id), ...call).then(fail);

  // Each picked snippet joins the end of the mouse menu, in the list's order.
  const addToMouseMenu = async (ids: string[]) => {
    let added = 0;
    try {
      for (const snippetId of ids) {
        await invoke('mouse_menu_add_item', { snippetId });
        added++;
      }
      showToast(`Added ${added} snippet${added === 1 ? '' : 's'} to the Mouse Menu`);
    } catch (e) {
      showToast(`Could not add to the Mouse Menu${added ? ` after ${added}` : ''}: ${String(e)}`, 'danger');
    }
  };

  const rowFor = (i: ListItem, folderId: string | null) => {
    if (budget <= 0) {
      hidden++;
      return null;
    }
    budget--;
    const tip = dupes.get(i.id);
    return (
      <li
        key={i.id}
        className={`item-row${selectedId === i.id ? ' selected' : ''}${picked.includes(i.id) ? ' picked' : ''}${i.disabled ? ' disabled' : ''}${dropTarget === `row:${i.id}` ? ' drop-before' : ''}`}
        data-testid="item-row"
        data-id={i.id}
        draggable
        onDragStart={(e) => onDragStart(e, i.id)}
        {...dropProps(`row:${i.id}`, folderId, i.id)}
        onClick={(e) => onRowClick(e, i.id)}
      >
        <div className="item-main">
          <span className={`item-name${rowTitle(i) ? '' : ' untitled'}`}>{rowTitle(i) || firstLine(i.body, i.isRichText) || displayName(i)}</span>
          {hasTrigger(i) && <code className="item-abbr">{[i.abbreviation, ...(i.aliases ?? [])].filter((a) => a).join(', ')}</code>}
          {tip && (
            <span className="dupe-mark" title={tip} aria-label={tip} data-testid="dupe-mark">
              <AlertTriangle size={13} />
            </span>
          )}
          {i.disabled && <span className="pill">off</span>}
        </div>
        <div className="item-sub">
          {!hasTrigger(i) && <span className="muted small">No trigger — find this snippet by title in the popup</span>}
          {rowTitle(i) && firstLine(i.body, i.isRichText) && <span className="item-preview" data-testid="item-preview">{firstLine(i.body, i.isRichText)}</span>}
          {i.tags.map((t) => (
            <span key={t} className="tag">
              {t}
            </span>
          ))}
        </div>
      </li>
    );
  };

  const folderNode = (n: TreeNode, depth: number) => {
    const closed = collapsed.includes(n.folder.id) && !filtering;
    const count = countItems(n);
    if (filtering && count === 0) return null;
    // The stash is the system's folder: it keeps its name and cannot go.
    const isSystem = n.folder.id === kStashFolderId;
    return (
      <li key={n.folder.id} className="folder" data-testid="folder" data-id={n.folder.id}>
        <div
          className={`folder-head${dropTarget === `folder:${n.folder.id}` ? ' drop-into' : ''}`}
          style={{ paddingLeft: 6 + depth * 14 }}
          {...dropProps(`folder:${n.folder.id}`, n.folder.id, null)}
        >
          <button type="button" className="icon" aria-label={closed ? 'Expand folder' : 'Collapse folder'} onClick={() => toggleCollapsed(n.folder.id)}>
            {closed ? <ChevronRight size={14} /> : <ChevronDown size={14} />}
          </button>
          <FolderIcon size={14} color={n.folder.color ?? undefined} fill={n.folder.color ?? 'none'} />
          <span className="folder-name">{n.folder.name}</span>
          <span className="muted small">{count}</span>
          <button type="button" className="icon" aria-label={`Folder menu of ${n.folder.name}`} data-testid="folder-menu" onClick={() => setMenuFolder(menuFolder === n.folder.id ? null : n.folder.id)}>
            <MoreHorizontal size={14} />
          </button>
          {menuFolder === n.folder.id && (
            <div className="menu" role="menu" onMouseLeave={() => setMenuFolder(null)}>
              {!isSystem && <button type="button" role="menuitem" onClick={() => { setMenuFolder(null); setDialog({ kind: 'rename', folder: n.folder }); }}>Rename</button>}
              <button type="button" role="menuitem" onClick={() => { setMenuFolder(null); setDialog({ kind: 'newFolder', parentId: n.folder.id }); }}>New Sub-folder</button>
              <div className="menu-colors" role="group" aria-label="Color">
                <span className="small muted">Color</span>
                {kFolderColors.map((c) => (
                  <button
                    key={c}
                    type="button"
                    className="swatch"
                    style={{ background: c }}
                    aria-label={`Color ${c}`}
                    onClick={() => {
                      setMenuFolder(null);
                      void runListCommand(kind, k.updateFolder, { id: n.folder.id, folder: { color: c } }).then(fail);
                    }}
                  />
                ))}
              </div>
              {!isSystem && <button type="button" role="menuitem" className="danger-text" onClick={() => { setMenuFolder(null); setDialog({ kind: 'deleteFolder', folder: n.folder }); }}>Delete Folder</button>}
            </div>
          )}
        </div>
        {!closed && (
          <ul className="tree-children" style={{ paddingLeft: 10 }}>
            {n.children.map((c) => folderNode(c, depth + 1))}
            {n.items.map((i) => rowFor(i, n.folder.id))}
          </ul>
        )}
      </li>
    );
  };

  const oneTag = state.tagFilter.length === 1 ? state.tagFilter[0] : null;

  return (
    <div className="item-list" data-testid={`${kind}-list`}>
      <div className="list-head">
        <button type="button" className="primary" data-testid="new-item" onClick={() => leaveEditor(() => select(kind, { id: null }))}>
          <Plus size={15} /> New {kind === 'snippet' ? 'Snippet' : 'Genius Snippet'}
        </button>
        <button type="button" title="New Folder" aria-label="New Folder" data-testid="new-folder" onClick={() => setDialog({ kind: 'newFolder', parentId: null })}>
          <FolderIcon size={15} />
        </button>
        <button type="button" title={k.auditorButton} aria-label={k.auditorButton} data-testid="open-auditor" onClick={() => setDialog({ kind: 'auditor' })}>
          Auditor
        </button>
        {kind === 'snippet' && (
          <details className="import-menu">
            <summary>Import</summary>
            <div className="menu" role="menu">
              {kImports.map((imp) => (
                <button key={imp.command} type="button" role="menuitem" onClick={(e) => { (e.currentTarget.closest('details') as HTMLDetailsElement).open = false; imp.note ? setDialog({ kind: 'importNote', imp }) : void runImport(imp); }}>
                  {imp.label}
                </button>
              ))}
            </div>
          </details>
        )}
      </div>
      <div className="search-row">
        <label className="search">
          <Search size={14} aria-hidden="true" />
          <input type="text" placeholder={k.searchPlaceholder} aria-label={k.searchPlaceholder} value={state.search} onChange={(e) => store.set({ search: e.target.value })} />
        </label>
        <label className="sort-choice" title="Order of the list, within each folder">
          <span className="small muted">Sort</span>
          <select
            data-testid="item-sort"
            aria-label="Sort by"
            value={sort}
            onChange={(e) => {
              const next = isItemSort(e.target.value) ? e.target.value : 'manual';
              setSort(next);
              writeJson(k.sortKey, next);
            }}
          >
            {kItemSorts.map((o) => (
              <option key={o.sort} value={o.sort}>
                {o.label}
              </option>
            ))}
          </select>
        </label>
      </div>
      {tags.length > 0 && (
        <div className="tag-bar" aria-label="Filter by tag">
          {tags.map((t) => (
            <button
              key={t}
              type="button"
              className={`tag${state.tagFilter.includes(t) ? ' on' : ''}`}
              aria-pressed={state.tagFilter.includes(t)}
              onClick={() => store.set({ tagFilter: state.tagFilter.includes(t) ? state.tagFilter.filter((x) => x !== t) : [...state.tagFilter, t] })}
            >
              {t}
            </button>
          ))}
        </div>
      )}
      {oneTag && (
        <div className="tag-actions" data-testid="tag-actions">
          <span className="small muted">Tag “{oneTag}”:</span>
          <button type="button" onClick={() => void bulk('disableTag', k.bulkSetDisabledByTag, { tag: oneTag, disabled: true })}>Disable all</button>
          <button type="button" onClick={() => void bulk('enableTag', k.bulkSetDisabledByTag, { tag: oneTag, disabled: false })}>Enable all</button>
          <button type="button" onClick={() => void bulk('enableOnly', k.bulkEnableOnly, { tag: oneTag })}>Enable only this tag</button>
          <button type="button" onClick={() => void bulk('enableAll', k.bulkEnableAll, {})}>Enable all {kind === 'snippet' ? 'snippets' : 'genius snippets'}</button>
        </div>
      )}
      {picked.length > 0 && (
        <div className="bulk-bar" data-testid="bulk-bar">
          <strong>{picked.length} selected</strong>
          <button type="button" onClick={() => setDialog({ kind: 'addTags' })}>Add Tags...</button>
          <button type="button" onClick={() => setDialog({ kind: 'removeTags' })}>Remove Tags...</button>
          <button type="button" onClick={() => void bulk('toggle', k.bulkToggle, { ids: picked })}>Enable / Disable</button>
          {kind === 'snippet' && <button type="button" data-testid="bulk-mouse-menu" onClick={() => void addToMouseMenu(picked)}>Add to Mouse Menu</button>}
          <button type="button" data-testid="bulk-share" onClick={() => setDialog({ kind: 'share', ids: picked })}>
            Share {picked.length} selected snippet{picked.length > 1 ? 's' : ''}
          </button>
          <button type="button" className="danger" data-testid="bulk-delete" onClick={() => setDialog({ kind: 'deleteItems', ids: picked })}>Delete</button>
          <button type="button" className="link" onClick={() => store.set({ picked: [] })}>Clear</button>
        </div>
      )}
      {state.undo && (
        <div className="undo-bar" data-testid="undo-bar">
          <span>{state.undo.description}</span>
          <button type="button" data-testid="undo" onClick={() => void undo()}>
            <Undo2 size={14} /> Undo
          </button>
        </div>
      )}
      {status && (
        <p className={status.danger ? 'error' : 'notice'} data-testid="list-status" role="status">
          {status.text}
        </p>
      )}
      {state.error && (
        <p className="error" data-testid="list-error" role="alert">
          {state.error}
        </p>
      )}
      <div className="tree-scroll">
        {!state.loaded ? (
          <p className="empty-state">Loading…</p>
        ) : items.length === 0 ? (
          <p className="empty-state">{k.emptyText}</p>
        ) : shown.length === 0 ? (
          <p className="empty-state">Nothing matches the search.</p>
        ) : (
          <ul className="tree">
            {tree.roots.map((n) => folderNode(n, 0))}
            {(tree.unfiled.length > 0 || !filtering) && (
              <li className="folder unfiled" data-testid="unfiled">
                <div className={`folder-head${dropTarget === 'folder:' ? ' drop-into' : ''}`} {...dropProps('folder:', null, null)}>
                  <span className="folder-name muted">Unfiled</span>
                  <span className="muted small">{tree.unfiled.length}</span>
                </div>
                <ul className="tree-children">{tree.unfiled.map((i) => rowFor(i, null))}</ul>
              </li>
            )}
            {hidden > 0 && (
              <li ref={more} className="empty-state" data-testid="more-rows">
                Loading {hidden} more…
              </li>
            )}
          </ul>
        )}
      </div>
      {(dialog?.kind === 'addTags' || dialog?.kind === 'removeTags') && (
        <PromptDialog
          title={dialog.kind === 'addTags' ? 'Add Tags' : 'Remove Tags'}
          label="Tags (comma-separated)"
          placeholder="work, email"
          confirm={dialog.kind === 'addTags' ? 'Add' : 'Remove'}
          onCancel={() => setDialog(null)}
          onSubmit={(v) => {
            const tagList = v.split(',').map((t) => t.trim()).filter((t) => t.length > 0);
            const add = dialog.kind === 'addTags';
            setDialog(null);
            if (tagList.length > 0) void bulk(add ? 'addTags' : 'removeTags', add ? k.bulkAddTags : k.bulkRemoveTags, { ids: picked, tags: tagList });
          }}
        />
      )}
      {dialog?.kind === 'newFolder' && (
        <PromptDialog
          title={dialog.parentId ? 'New Sub-folder' : 'New Folder'}
          label="Folder name"
          confirm="Create"
          onCancel={() => setDialog(null)}
          onSubmit={(name) => {
            const parentId = dialog.parentId;
            setDialog(null);
            void runListCommand(kind, k.createFolder, { folder: { name, parentId, color: null } }).then(fail);
          }}
        />
      )}
      {dialog?.kind === 'rename' && (
        <PromptDialog
          title="Rename Folder"
          label="Folder name"
          initial={dialog.folder.name}
          confirm="Rename"
          onCancel={() => setDialog(null)}
          onSubmit={(name) => {
            const id = dialog.folder.id;
            setDialog(null);
            void runListCommand(kind, k.updateFolder, { id, folder: { name } }).then(fail);
          }}
        />
      )}
      {dialog?.kind === 'deleteFolder' && (
        <ConfirmDialog
          title="Delete Folder?"
          message={`“${dialog.folder.name}” and its sub-folders are deleted; the ${k.noun}s in them move to Unfiled.`}
          confirm="Delete Folder"
          danger
          onCancel={() => setDialog(null)}
          onConfirm={() => {
            const id = dialog.folder.id;
            const gone = folderAndDescendants(state.folders, id);
            setDialog(null);
            void runListCommand(kind, k.deleteFolder, { id }).then((err) => {
              fail(err);
              if (err === null) {
                const left = collapsed.filter((c) => !gone.has(c));
                setCollapsed(left);
                writeJson(k.collapsedKey, left);
              }
            });
          }}
        />
      )}
      {dialog?.kind === 'deleteItems' && (
        <ConfirmDialog
          title={dialog.ids.length === 1 ? `Delete this ${k.noun}?` : `Delete ${kind === 'snippet' ? 'Snippets' : 'Genius Snippets'}?`}
          message={dialog.ids.length === 1 ? undefined : `${dialog.ids.length} ${k.noun}s will be deleted. You can undo this with Command/Ctrl+Z.`}
          confirm="Delete"
          danger
          onCancel={() => setDialog(null)}
          onConfirm={() => {
            const ids = dialog.ids;
            setDialog(null);
            if (ids.includes(selectedId ?? '')) select(kind, null);
            void bulk('delete', k.bulkDelete, { ids });
          }}
        />
      )}
      {dialog?.kind === 'importNote' && dialog.imp.note && (
        <ConfirmDialog
          title={dialog.imp.note.title}
          message={dialog.imp.note.message}
          confirm="Choose File…"
          onCancel={() => setDialog(null)}
          onConfirm={() => {
            const imp = dialog.imp;
            setDialog(null);
            void runImport(imp);
          }}
        />
      )}
      {dialog?.kind === 'auditor' && <Auditor kind={kind} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'share' && (
        <ShareDialog
          snippetIds={kind === 'snippet' ? dialog.ids : []}
          geniusIds={kind === 'snippet' ? [] : dialog.ids}
          onClose={() => setDialog(null)}
        />
      )}
    </div>
  );
}

function findNode(nodes: TreeNode[], id: string): TreeNode | null {
  for (const n of nodes) {
    if (n.folder.id === id) return n;
    const inner = findNode(n.children, id);
    if (inner) return inner;
  }
  return null;
}

function countItems(n: TreeNode): number {
  return n.items.length + n.children.reduce((s, c) => s + countItems(c), 0);
}
