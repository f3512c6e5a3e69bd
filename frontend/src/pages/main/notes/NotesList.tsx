// The notes list: search, new note, new folder, export, and the folder tree
// with its notes. Notes drag onto a folder to move and onto another note of
// the same folder to take its place; each row's menu renames, colours,
// moves, locks, unlocks and deletes.
import { ChevronDown, ChevronRight, Download, FilePlus, FolderPlus, Lock, MoreHorizontal, Search, Star } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useStore } from '../store';
import { childFolders, folderDepth, kMaxFolderDepth, lockedHiddenText, notesIn, searchNotes, type Note, type NoteFolder } from './notesLogic';
import { requestView } from '../text/textStore';
import {
  createFolder,
  createNote,
  deleteFolder,
  deleteNote,
  exportAllNotes,
  loadNotes,
  lockFolder,
  lockNote,
  moveNotes,
  notesStore,
  openNote,
  reorder,
  toggleFolder,
  unlockFolder,
  unlockNote,
  updateFolder,
} from './notesStore';

const kColors = ['#3b6df6', '#1f8a4c', '#a86400', '#c9372c', '#8e44ad', '#6b7385'];

type Dialog =
  | { kind: 'folder'; parentId: string | null; folder?: NoteFolder }
  | { kind: 'move'; noteId: string }
  | { kind: 'delete-folder'; folder: NoteFolder }
  | { kind: 'delete-note'; note: Note };

function FolderDialog({ dialog, onClose }: { dialog: Extract<Dialog, { kind: 'folder' }>; onClose: () => void }) {
  const [name, setName] = useState(dialog.folder?.name ?? '');
  const [color, setColor] = useState<string | null>(dialog.folder?.color ?? null);
  const [error, setError] = useState<string | null>(null);
  const submit = async () => {
    if (!name.trim()) {
      setError('A folder needs a name');
      return;
    }
    const ok = dialog.folder
      ? await updateFolder(dialog.folder.id, { name: name.trim(), color })
      : await createFolder(name.trim(), color, dialog.parentId);
    if (ok) onClose();
  };
  return (
    <div className="modal-backdrop" role="dialog" aria-label={dialog.folder ? 'Rename folder' : 'New folder'}>
      <form className="modal" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
        <h3>{dialog.folder ? 'Rename folder' : 'New folder'}</h3>
        <label className="field">
          <span>Name</span>
          <input autoFocus data-testid="folder-name" value={name} onChange={(e) => { setName(e.target.value); setError(null); }} />
        </label>
        <div className="menu-colors" aria-label="Colour">
          <button type="button" className={`swatch none${color === null ? ' on' : ''}`} title="No colour" onClick={() => setColor(null)} />
          {kColors.map((c) => (
            <button key={c} type="button" className={`swatch${color === c ? ' on' : ''}`} title={c} style={{ background: c }} onClick={() => setColor(c)} />
          ))}
        </div>
        {error && <span className="field-error">{error}</span>}
        <div className="modal-actions">
          <button type="button" onClick={onClose}>Cancel</button>
          <button type="submit" className="primary" data-testid="folder-save">{dialog.folder ? 'Save' : 'Create'}</button>
        </div>
      </form>
    </div>
  );
}

function MoveDialog({ noteId, folders, onClose }: { noteId: string; folders: NoteFolder[]; onClose: () => void }) {
  const rows: { id: string | null; label: string; depth: number }[] = [{ id: null, label: 'Top level', depth: 0 }];
  const walk = (parent: string | null, depth: number) => {
    for (const f of childFolders(folders, parent)) {
      rows.push({ id: f.id, label: f.name, depth });
      walk(f.id, depth + 1);
    }
  };
  walk(null, 1);
  return (
    <div className="modal-backdrop" role="dialog" aria-label="Move to">
      <div className="modal">
        <h3>Move to…</h3>
        <div className="move-list">
          {rows.map((r) => (
            <button key={r.id ?? 'top'} type="button" style={{ paddingLeft: 10 + r.depth * 14 }} onClick={() => void moveNotes([noteId], r.id).then(onClose)}>
              {r.label}
            </button>
          ))}
        </div>
        <div className="modal-actions">
          <button type="button" onClick={onClose}>Cancel</button>
        </div>
      </div>
    </div>
  );
}

function ConfirmFolderDelete({ folder, onClose }: { folder: NoteFolder; onClose: () => void }) {
  const [cascade, setCascade] = useState(false);
  return (
    <div className="modal-backdrop" role="dialog" aria-label="Delete folder">
      <div className="modal">
        <h3>Delete “{folder.name}”?</h3>
        <label className="check"><input type="radio" checked={!cascade} onChange={() => setCascade(false)} /> Move its notes to the top level</label>
        <label className="check"><input type="radio" checked={cascade} onChange={() => setCascade(true)} /> Delete its notes with it</label>
        {cascade && <p className="error">Cascading delete — cannot be undone.</p>}
        <div className="modal-actions">
          <button type="button" onClick={onClose}>Cancel</button>
          <button type="button" className="danger" data-testid="folder-delete-confirm" onClick={() => void deleteFolder(folder.id, cascade).then(onClose)}>Delete</button>
        </div>
      </div>
    </div>
  );
}

function RowMenu({ items }: { items: { label: string; run: () => void; danger?: boolean }[] }) {
  const [open, setOpen] = useState(false);
  return (
    <span className="row-menu" onClick={(e) => e.stopPropagation()}>
      <button type="button" className="icon" title="More" aria-label="More" onClick={() => setOpen(!open)}>
        <MoreHorizontal size={15} />
      </button>
      {open && (
        <div className="menu" onMouseLeave={() => setOpen(false)}>
          {items.map((i) => (
            <button key={i.label} type="button" className={i.danger ? 'danger-text' : ''} onClick={() => { setOpen(false); i.run(); }}>
              {i.label}
            </button>
          ))}
        </div>
      )}
    </span>
  );
}

export function NotesList() {
  const s = useStore(notesStore);
  const [dialog, setDialog] = useState<Dialog | null>(null);
  const [dragId, setDragId] = useState<string | null>(null);
  useEffect(() => {
    if (!s.loaded) void loadNotes();
  }, [s.loaded]);
  const active = s.panes.find((p) => p.id === s.activePaneId)?.selectedNoteId ?? null;

  const noteRow = (n: Note, siblings: Note[]) => (
    <li
      key={n.id}
      className={`item-row note-row${n.id === active ? ' selected' : ''}`}
      data-testid="note-row"
      draggable
      onDragStart={(e) => { setDragId(n.id); e.dataTransfer.setData('text/x-note-id', n.id); }}
      onDragEnd={() => setDragId(null)}
      onDragOver={(e) => { if (dragId && dragId !== n.id) e.preventDefault(); }}
      onDrop={(e) => {
        e.preventDefault();
        const moved = e.dataTransfer.getData('text/x-note-id');
        if (!moved || moved === n.id || !siblings.some((x) => x.id === moved)) return;
        const order = siblings.map((x) => x.id).filter((id) => id !== moved);
        order.splice(order.indexOf(n.id), 0, moved);
        void reorder(n.folderId ?? null, order.map((id) => ({ kind: 'note' as const, id })));
      }}
      onClick={() => openNote(n.id)}
    >
      <div className="item-main">
        {n.starred && <Star size={13} className="star on" aria-label="Starred" />}
        <span className="item-name">{n.title}</span>
        {n.locked && <span className="lock-badge"><Lock size={11} /> Locked</span>}
        <span className="spacer" />
        <RowMenu
          items={[
            { label: 'Move to…', run: () => setDialog({ kind: 'move', noteId: n.id }) },
            n.locked ? { label: 'Unlock', run: () => void unlockNote(n.id) } : { label: 'Lock', run: () => void lockNote(n.id) },
            { label: 'Delete', danger: true, run: () => setDialog({ kind: 'delete-note', note: n }) },
          ]}
        />
      </div>
    </li>
  );

  const folderNode = (f: NoteFolder): JSX.Element => {
    const open = s.expandedFolderIds.includes(f.id);
    const notes = notesIn(s.notes, s.folders, f.id);
    return (
      <li key={f.id}>
        <div
          className={`folder-head${s.selectedFolderId === f.id ? ' selected' : ''}`}
          data-testid="folder-row"
          onClick={() => { toggleFolder(f.id); notesStore.set({ selectedFolderId: f.id }); }}
          onDragOver={(e) => { if (dragId) e.preventDefault(); }}
          onDrop={(e) => {
            e.preventDefault();
            const moved = e.dataTransfer.getData('text/x-note-id');
            if (moved) void moveNotes([moved], f.id);
          }}
        >
          {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
          <span className="folder-dot" style={{ background: f.color ?? 'transparent' }} />
          <span className="folder-name">{f.name}</span>
          {f.locked && <span className="lock-badge"><Lock size={11} /> Locked</span>}
          <RowMenu
            items={[
              { label: 'New note here', run: () => void createNote('', f.id) },
              ...(folderDepth(s.folders, f.id) < kMaxFolderDepth ? [{ label: 'New folder inside', run: () => setDialog({ kind: 'folder', parentId: f.id }) }] : []),
              { label: 'Rename and colour…', run: () => setDialog({ kind: 'folder', parentId: f.parentId ?? null, folder: f }) },
              f.locked ? { label: 'Unlock folder', run: () => void unlockFolder(f.id) } : { label: 'Lock folder', run: () => void lockFolder(f.id) },
              { label: 'Delete folder…', danger: true, run: () => setDialog({ kind: 'delete-folder', folder: f }) },
            ]}
          />
        </div>
        {open && (
          <ul className="tree-children">
            {childFolders(s.folders, f.id).map(folderNode)}
            {notes.map((n) => noteRow(n, notes))}
            {notes.length === 0 && childFolders(s.folders, f.id).length === 0 && <li className="muted small empty-folder">Empty folder</li>}
          </ul>
        )}
      </li>
    );
  };

  const topNotes = notesIn(s.notes, s.folders, null);
  const found = searchNotes(s.notes, s.search);
  return (
    <div className="item-list notes-list" data-testid="notes-list">
      <div className="list-head">
        <button type="button" className="primary" data-testid="new-note" onClick={() => void createNote()}>
          <FilePlus size={15} /> New note
        </button>
        <button type="button" data-testid="new-folder" onClick={() => setDialog({ kind: 'folder', parentId: null })}>
          <FolderPlus size={15} /> New folder
        </button>
        <span className="spacer" />
        <button type="button" className="icon" title="Export notes (Markdown, one file per note)" aria-label="Export notes" onClick={() => void exportAllNotes()}>
          <Download size={16} />
        </button>
      </div>
      <label className="search">
        <Search size={14} />
        <input placeholder="Search notes..." value={s.search} onChange={(e) => notesStore.set({ search: e.target.value })} data-testid="notes-search" />
      </label>
      {s.error && <p className="error">{s.error}</p>}
      <div className="tree-scroll">
        {s.search.trim() ? (
          <ul className="tree">
            {found.map((n) => noteRow(n, []))}
            {found.length === 0 && <li className="empty-state">No note matches “{s.search.trim()}”.</li>}
          </ul>
        ) : (
          <ul className="tree">
            {childFolders(s.folders, null).map(folderNode)}
            {topNotes.map((n) => noteRow(n, topNotes))}
            {s.loaded && s.notes.length === 0 && s.folders.length === 0 && lockedHiddenText(s.hiddenLocked) === null && (
              <li className="empty-state">No notes yet. “New note” starts one.</li>
            )}
          </ul>
        )}
        {lockedHiddenText(s.hiddenLocked) !== null && (
          <p className="locked-hidden muted small" data-testid="locked-hidden">
            <Lock size={12} aria-hidden="true" /> {lockedHiddenText(s.hiddenLocked)}.{' '}
            <button type="button" className="link" data-testid="open-vault" onClick={() => requestView('vault')}>
              Open the vault
            </button>
          </p>
        )}
      </div>
      {dialog?.kind === 'folder' && <FolderDialog dialog={dialog} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'move' && <MoveDialog noteId={dialog.noteId} folders={s.folders} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'delete-folder' && <ConfirmFolderDelete folder={dialog.folder} onClose={() => setDialog(null)} />}
      {dialog?.kind === 'delete-note' && (
        <div className="modal-backdrop" role="dialog" aria-label="Delete note">
          <div className="modal">
            <h3>Delete “{dialog.note.title}”?</h3>
            <p className="muted">Its references, figures, flashcards and images go with it.</p>
            <div className="modal-actions">
              <button type="button" onClick={() => setDialog(null)}>Cancel</button>
              <button type="button" className="danger" onClick={() => void deleteNote(dialog.note.id).then(() => setDialog(null))}>Delete</button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
