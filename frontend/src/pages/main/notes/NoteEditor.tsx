// One open note: its title (trimmed, required and unique), the star, the
// Markdown text saved 500 ms after the last change ("Saved <time>"), the
// preview with foldable headings, the slash commands "/ref" and "/fig", and
// the panels of its references, figures and flashcards.
import { Eye, Lock, Pencil, Star } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useStore } from '../store';
import { renderNoteMarkdown } from './markdown';
import { noteHeadings, type Note, type ViewMode } from './notesLogic';
import {
  addFigure,
  addReference,
  deleteFigure,
  deleteReference,
  editContent,
  notePendingTitle,
  notesStore,
  saveTitle,
  setFlashcards,
  setFoldedHeadings,
  setViewMode,
  toggleStar,
  updateFigure,
  updateReference,
} from './notesStore';

type Slash = { kind: 'ref' | 'fig'; at: number };

function TitleField({ note }: { note: Note }) {
  const [value, setValue] = useState(note.title);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => setValue(note.title), [note.id, note.title]);
  const commit = async () => {
    const refused = await saveTitle(note.id, value);
    if (refused) {
      setError(refused);
      setValue(note.title);
    } else setError(null);
  };
  return (
    <div className="note-title">
      <input
        aria-label="Title"
        data-testid="note-title"
        value={value}
        onChange={(e) => { setValue(e.target.value); setError(null); notePendingTitle(note.id, e.target.value); }}
        onBlur={() => void commit()}
        onKeyDown={(e) => { if (e.key === 'Enter') (e.target as HTMLInputElement).blur(); }}
      />
      {error && <span className="field-error" data-testid="note-title-error">{error}</span>}
    </div>
  );
}

function Preview({ note, content, titles }: { note: Note; content: string; titles: { id: string; title: string }[] }) {
  const html = useMemo(() => renderNoteMarkdown(content, titles), [content, titles]);
  const ref = useRef<HTMLDivElement>(null);
  const folded = note.foldedHeadings ?? [];
  useEffect(() => {
    const root = ref.current;
    if (!root) return;
    const keys = new Map<string, number>();
    let hideLevel: number | null = null;
    for (const el of Array.from(root.children) as HTMLElement[]) {
      const m = /^H([1-3])$/.exec(el.tagName);
      if (m) {
        const level = Number(m[1]);
        if (hideLevel !== null && level <= hideLevel) hideLevel = null;
        if (hideLevel !== null) { el.hidden = true; continue; }
        el.hidden = false;
        const base = `${level}:${el.textContent ?? ''}`;
        const n = (keys.get(base) ?? 0) + 1;
        keys.set(base, n);
        const key = n === 1 ? base : `${base}#${n}`;
        el.dataset.foldKey = key;
        el.classList.add('foldable');
        el.classList.toggle('folded', folded.includes(key));
        if (folded.includes(key)) hideLevel = level;
        continue;
      }
      el.hidden = hideLevel !== null;
    }
  }, [html, folded]);
  return (
    <div
      ref={ref}
      className="note-preview markdown"
      data-testid="note-preview"
      onClick={(e) => {
        const key = (e.target as HTMLElement).closest<HTMLElement>('[data-fold-key]')?.dataset.foldKey;
        if (!key) return;
        void setFoldedHeadings(note.id, folded.includes(key) ? folded.filter((k) => k !== key) : [...folded, key]);
      }}
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
}

function SubNotePanels({ note }: { note: Note }) {
  const sub = useStore(notesStore).sub[note.id];
  const [newRef, setNewRef] = useState('');
  const [newFig, setNewFig] = useState('');
  const [cards, setCards] = useState<string | null>(null);
  useEffect(() => setCards(null), [note.id]);
  if (!sub) return null;
  const cardsText = cards ?? sub.flashcards;
  return (
    <div className="subnotes">
      {sub.error && <p className="error">{sub.error}</p>}
      <details open={sub.references.length > 0}>
        <summary>References ({sub.references.length})</summary>
        <ol className="sub-list">
          {sub.references.map((r) => (
            <li key={r.id}>
              <input defaultValue={r.rawText} aria-label="Reference" onBlur={(e) => { if (e.target.value !== r.rawText) void updateReference(note.id, r.id, e.target.value); }} />
              <button type="button" className="icon danger-text" title="Delete reference" onClick={() => void deleteReference(note.id, r.id)}>✕</button>
            </li>
          ))}
        </ol>
        <form className="sub-add" onSubmit={(e) => { e.preventDefault(); if (newRef.trim()) void addReference(note.id, newRef.trim()).then(() => setNewRef('')); }}>
          <input placeholder="Add a reference…" value={newRef} onChange={(e) => setNewRef(e.target.value)} />
          <button type="submit" disabled={!newRef.trim()}>Add</button>
        </form>
      </details>
      <details open={sub.figures.length > 0}>
        <summary>Figures ({sub.figures.length})</summary>
        {sub.figures.map((f, i) => (
          <div key={f.id} className="figure-item">
            <span className="muted small">Figure {i + 1}</span>
            <textarea defaultValue={f.bodyMd} aria-label={`Figure ${i + 1}`} onBlur={(e) => { if (e.target.value !== f.bodyMd) void updateFigure(note.id, f.id, e.target.value); }} />
            <button type="button" className="icon danger-text" title="Delete figure" onClick={() => void deleteFigure(note.id, f.id)}>✕</button>
          </div>
        ))}
        <form className="sub-add" onSubmit={(e) => { e.preventDefault(); if (newFig.trim()) void addFigure(note.id, newFig).then(() => setNewFig('')); }}>
          <textarea placeholder="A new figure in Markdown…" value={newFig} onChange={(e) => setNewFig(e.target.value)} />
          <button type="submit" disabled={!newFig.trim()}>Add figure</button>
        </form>
      </details>
      <details open={sub.flashcards.trim().length > 0}>
        <summary>Flashcards</summary>
        <textarea className="flashcards" placeholder={'- A question\n  - its answer'} value={cardsText} onChange={(e) => setCards(e.target.value)} />
        <button type="button" disabled={cards === null || cards === sub.flashcards} onClick={() => void setFlashcards(note.id, cardsText).then(() => setCards(null))}>
          Save flashcards
        </button>
      </details>
    </div>
  );
}

export function NoteEditor({ note, paneId, viewMode }: { note: Note; paneId: 'pane-1' | 'pane-2'; viewMode: ViewMode }) {
  const s = useStore(notesStore);
  const content = s.liveContent[note.id] ?? note.content;
  const savedAt = s.savedAt[note.id];
  const area = useRef<HTMLTextAreaElement>(null);
  const [slash, setSlash] = useState<Slash | null>(null);
  const [slashText, setSlashText] = useState('');
  const titles = useMemo(() => s.notes.filter((n) => n.noteKind === 'normal' && n.id !== note.id).map((n) => ({ id: n.id, title: n.title })), [s.notes, note.id]);

  // A jump from the index: the heading's line in the editor, or its element in the preview.
  const jump = s.pendingIndexJump;
  useEffect(() => {
    if (!jump || jump.noteId !== note.id) return;
    if (viewMode === 'edit' && area.current) {
      const lines = content.split('\n');
      const at = lines.slice(0, jump.line).reduce((sum, l) => sum + l.length + 1, 0);
      area.current.focus();
      area.current.setSelectionRange(at, at);
      const lineHeight = parseFloat(getComputedStyle(area.current).lineHeight) || 20;
      area.current.scrollTop = Math.max(0, jump.line * lineHeight - 40);
    } else {
      const h = noteHeadings(content).find((x) => x.line === jump.line);
      const el = h ? document.querySelector<HTMLElement>(`[data-testid=note-preview] [data-fold-key="${CSS.escape(h.key)}"]`) : null;
      el?.scrollIntoView({ block: 'start' });
    }
  }, [jump?.serial]); // eslint-disable-line react-hooks/exhaustive-deps

  const onKeyDown = (e: React.KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    const el = e.currentTarget;
    const before = el.value.slice(0, el.selectionStart);
    const m = /(^|\s)\/(ref|fig)$/.exec(before);
    if (!m) return;
    e.preventDefault();
    const start = el.selectionStart - m[2].length - 1;
    editContent(note.id, el.value.slice(0, start) + el.value.slice(el.selectionStart));
    setSlash({ kind: m[2] as 'ref' | 'fig', at: start });
    setSlashText('');
  };
  const insertToken = async () => {
    if (!slash || !slashText.trim()) return;
    const made = slash.kind === 'ref' ? await addReference(note.id, slashText.trim()) : await addFigure(note.id, slashText);
    if (made) {
      const cur = notesStore.get().liveContent[note.id] ?? note.content;
      const token = `[[${slash.kind}:${made.id}]]`;
      editContent(note.id, cur.slice(0, slash.at) + token + cur.slice(slash.at));
    }
    setSlash(null);
  };

  const slashHint = /(^|\s)\/[a-z]*$/.test(content.slice(0, area.current?.selectionStart ?? 0));
  return (
    <div className="note-editor" data-testid="note-editor">
      <div className="note-head">
        <TitleField note={note} />
        {note.locked && <span className="lock-badge" title="Locked: sealed under the vault"><Lock size={12} /> Locked</span>}
        <button type="button" className={`icon star${note.starred ? ' on' : ''}`} title={note.starred ? 'Unstar' : 'Star'} aria-label="Star" aria-pressed={note.starred} data-testid="note-star" onClick={() => void toggleStar(note.id)}>
          <Star size={17} />
        </button>
        <div className="mode-switch" role="group" aria-label="View">
          <button type="button" className={viewMode === 'edit' ? 'active' : ''} title="Edit" onClick={() => setViewMode(paneId, 'edit')}><Pencil size={14} /></button>
          <button type="button" className={viewMode === 'preview' ? 'active' : ''} title="Preview" data-testid="note-preview-mode" onClick={() => setViewMode(paneId, 'preview')}><Eye size={14} /></button>
        </div>
      </div>
      <div className="note-status muted small" data-testid="note-status">
        {s.liveContent[note.id] !== undefined ? 'Editing…' : savedAt ? `Saved ${new Date(savedAt).toLocaleTimeString()}` : ' '}
      </div>
      {slash && (
        <form className="slash-form" onSubmit={(e) => { e.preventDefault(); void insertToken(); }}>
          <span>{slash.kind === 'ref' ? 'New reference' : 'New figure (Markdown)'}</span>
          <input autoFocus value={slashText} onChange={(e) => setSlashText(e.target.value)} data-testid="slash-input"
            onKeyDown={(e) => { if (e.key === 'Escape') setSlash(null); }} />
          <button type="submit" className="primary" disabled={!slashText.trim()}>Insert</button>
          <button type="button" onClick={() => setSlash(null)}>Cancel</button>
        </form>
      )}
      {viewMode === 'preview' ? (
        <Preview note={note} content={content} titles={titles} />
      ) : (
        <>
          <textarea
            ref={area}
            className="note-text"
            data-testid="note-text"
            aria-label="Note text"
            spellCheck
            value={content}
            placeholder="Write in Markdown. Type /ref or /fig and Enter to insert a reference or a figure."
            onChange={(e) => editContent(note.id, e.target.value)}
            onKeyDown={onKeyDown}
          />
          {slashHint && !slash && <div className="slash-hint small muted">/ref — a reference · /fig — a figure (then Enter)</div>}
        </>
      )}
      <SubNotePanels note={note} />
    </div>
  );
}
