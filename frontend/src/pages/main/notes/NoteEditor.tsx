// One open note: its title (trimmed, required and unique), the star, the
// compile button, the Markdown text saved 500 ms after the last change
// ("Saved <time>"), images pasted into it (Ctrl+V), shown inline and
// removed, the preview with foldable headings, the slash commands "/ref",
// "/refl", "/fig" and "/img", and the panels of its references, library
// references, figures and flashcards (with their export to Anki).
import { Eye, FileDown, Lock, Pencil, Star } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { citationRuns, citationStyleOf } from '../references/referencesLogic';
import { loadReferences, referencesStore } from '../references/referencesStore';
import { useFieldDraft } from '../fieldDraft';
import { settingsStore } from '../settingsStore';
import { useStore } from '../store';
import { showToast } from '../toastStore';
import { numberTokens, scanTokens } from './compiledDocument';
import { renderNoteMarkdown } from './markdown';
import { compileWithDialog, dismissNotice, exportFlashcards, exportsStore } from './noteCompile';
import { blobToBase64, imageDataUrl, libraryCitations, pastedImage, saveImage } from './noteImages';
import { noteHeadings, type Note, type ViewMode } from './notesLogic';
import {
  addFigure,
  addReference,
  deleteFigure,
  deleteReference,
  editContent,
  noteById,
  notePendingTitle,
  openNote,
  notesStore,
  removeImage,
  saveTitle,
  setFlashcards,
  setFoldedHeadings,
  setViewMode,
  toggleStar,
  updateFigure,
  updateReference,
} from './notesStore';

type SlashKind = 'ref' | 'refl' | 'fig' | 'img';
type Slash = { kind: SlashKind; at: number };

const kSlashPattern = /(^|\s)\/(refl|ref|fig|img)$/;
const kCompileTitle = 'Compile note to .md + .pdf (+ .docx if Pandoc installed)';

// Fills every image placeholder under `root` from the image store; one that
// cannot be read says so in its place.
function showImages(root: HTMLElement): void {
  for (const img of Array.from(root.querySelectorAll<HTMLImageElement>('img[data-image-id]'))) {
    const id = img.dataset.imageId ?? '';
    if (img.getAttribute('src')) continue;
    imageDataUrl(id).then(
      (url) => {
        img.src = url;
      },
      (e) => {
        const missing = document.createElement('span');
        missing.className = 'image-missing';
        missing.textContent = `[Image missing: ${id}]`;
        missing.title = String(e);
        img.replaceWith(missing);
      },
    );
  }
}

// The images the text names, in order, shown under the editor; each can be
// removed from the note (asked twice: the image's files go with it).
function ImageStrip({ noteId, content }: { noteId: string; content: string }) {
  const ids = useMemo(() => numberTokens(scanTokens(content)).images, [content]);
  const ref = useRef<HTMLDivElement>(null);
  const [asking, setAsking] = useState<string | null>(null);
  useEffect(() => {
    if (ref.current) showImages(ref.current);
  }, [ids.join(',')]); // eslint-disable-line react-hooks/exhaustive-deps
  if (ids.length === 0) return null;
  return (
    <div className="image-strip" data-testid="note-images" ref={ref} aria-label="Images in this note">
      {ids.map((id) => (
        <div key={id} className="image-item" data-testid="note-image">
          <img data-image-id={id} alt="Pasted image" title={id} />
          {asking === id ? (
            <span className="image-remove-ask">
              <button type="button" className="danger" data-testid="image-remove-confirm" onClick={() => { setAsking(null); void removeImage(noteId, id); }}>
                Remove image
              </button>
              <button type="button" onClick={() => setAsking(null)}>Keep</button>
            </span>
          ) : (
            <button type="button" className="icon image-remove" title="Remove this image from the note" aria-label="Remove image" data-testid="image-remove"
              onClick={() => setAsking(id)}>
              ✕
            </button>
          )}
        </div>
      ))}
    </div>
  );
}

function CitationText({ text }: { text: string }) {
  return <>{citationRuns(text).map((r, i) => (r.italic ? <em key={i}>{r.text}</em> : r.text))}</>;
}

// The library papers the text cites, with their citations in the chosen style.
function LibraryReferences({ content }: { content: string }) {
  const { settings } = useStore(settingsStore);
  const style = citationStyleOf(settings.referencesCitationStyle);
  const papers = useStore(referencesStore).papers;
  const ids = useMemo(() => numberTokens(scanTokens(content)).libIds, [content]);
  const [cited, setCited] = useState<Map<string, string>>(new Map());
  useEffect(() => {
    let live = true;
    if (ids.length > 0) void libraryCitations(ids, style).then((m) => live && setCited(m));
    return () => {
      live = false;
    };
  }, [ids.join(','), style]); // eslint-disable-line react-hooks/exhaustive-deps
  if (ids.length === 0) return null;
  return (
    <details open>
      <summary>Library references ({ids.length})</summary>
      <ol className="sub-list" data-testid="library-references">
        {ids.map((id) => {
          const paper = papers.find((p) => p.id === id);
          const citation = cited.get(id);
          return <li key={id}>{citation ? <CitationText text={citation} /> : paper?.title || <span className="muted">A paper no longer in the library</span>}</li>;
        })}
      </ol>
    </details>
  );
}

// "/refl": a library paper picked by its title or citation.
function LibraryPicker({ onPick, onCancel }: { onPick: (paperId: string) => void; onCancel: () => void }) {
  const refs = useStore(referencesStore);
  const { settings } = useStore(settingsStore);
  const style = citationStyleOf(settings.referencesCitationStyle);
  const [query, setQuery] = useState('');
  const [cited, setCited] = useState<Map<string, string>>(new Map());
  useEffect(() => {
    if (!refs.loaded && !refs.loading) void loadReferences();
  }, [refs.loaded, refs.loading]);
  const q = query.trim().toLowerCase();
  const shown = refs.papers
    .filter((p) => !q || p.title.toLowerCase().includes(q) || (cited.get(p.id) ?? '').toLowerCase().includes(q))
    .slice(0, 8);
  const shownIds = shown.map((p) => p.id).join(',');
  useEffect(() => {
    let live = true;
    if (shownIds) void libraryCitations(shownIds.split(','), style).then((m) => live && setCited((old) => new Map([...old, ...m])));
    return () => {
      live = false;
    };
  }, [shownIds, style]);
  return (
    <div className="slash-form library-picker" data-testid="library-picker">
      <span>Library reference</span>
      <input autoFocus placeholder="Search the library…" value={query} onChange={(e) => setQuery(e.target.value)} data-testid="slash-input"
        onKeyDown={(e) => {
          if (e.key === 'Escape') onCancel();
          if (e.key === 'Enter' && shown[0]) onPick(shown[0].id);
        }} />
      <button type="button" onClick={onCancel}>Cancel</button>
      <ul className="library-results">
        {refs.loading && !refs.loaded && <li className="muted">Loading the library…</li>}
        {refs.loaded && refs.papers.length === 0 && <li className="muted">The library is empty: add papers under References first.</li>}
        {refs.loaded && refs.papers.length > 0 && shown.length === 0 && <li className="muted">No paper matches “{query.trim()}”.</li>}
        {refs.error && <li className="error">{refs.error}</li>}
        {shown.map((p) => (
          <li key={p.id}>
            <button type="button" onClick={() => onPick(p.id)}>{cited.get(p.id) ? <CitationText text={cited.get(p.id) as string} /> : p.title || 'Untitled paper'}</button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function TitleField({ note }: { note: Note }) {
  const draft = useFieldDraft(note.title, note.id);
  const value = draft.text;
  const [error, setError] = useState<string | null>(null);
  const save = async (title: string) => {
    const refused = await saveTitle(note.id, title);
    if (refused) {
      setError(refused);
      draft.settle(note.title);
    } else setError(null);
  };
  return (
    <div className="note-title">
      <input
        aria-label="Title"
        data-testid="note-title"
        value={value}
        onFocus={draft.focus}
        onChange={(e) => { draft.edit(e.target.value); setError(null); notePendingTitle(note.id, e.target.value); }}
        onBlur={() => draft.commit((t) => {
          void save(t);
          return t;
        })}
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
    // A note's title in the text is a link to that note, for the keyboard too.
    for (const link of Array.from(root.querySelectorAll<HTMLElement>('a.md-note-link[data-note-id]'))) {
      const target = noteById(link.dataset.noteId ?? null);
      link.tabIndex = 0;
      link.setAttribute('role', 'link');
      link.title = `Open the note “${target?.title || link.textContent || ''}”`;
    }
    showImages(root);
  }, [html, folded]);
  const followLink = (target: HTMLElement): boolean => {
    const id = target.closest<HTMLElement>('a.md-note-link[data-note-id]')?.dataset.noteId;
    if (!id || !noteById(id)) return false;
    openNote(id);
    return true;
  };
  return (
    <div
      ref={ref}
      className="note-preview markdown"
      data-testid="note-preview"
      onKeyDown={(e) => {
        if (e.key === 'Enter' && followLink(e.target as HTMLElement)) e.preventDefault();
      }}
      onClick={(e) => {
        if (followLink(e.target as HTMLElement)) return;
        const key = (e.target as HTMLElement).closest<HTMLElement>('[data-fold-key]')?.dataset.foldKey;
        if (!key) return;
        void setFoldedHeadings(note.id, folded.includes(key) ? folded.filter((k) => k !== key) : [...folded, key]);
      }}
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
}

function SubNotePanels({ note, content }: { note: Note; content: string }) {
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
      <LibraryReferences content={content} />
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
        <div className="button-row">
          <button type="button" disabled={cards === null || cards === sub.flashcards} onClick={() => void setFlashcards(note.id, cardsText).then((ok) => ok && setCards(null))}>
            Save flashcards
          </button>
          <button type="button" data-testid="anki-export" disabled={!cardsText.trim()} title="Write the flashcards as a file Anki imports"
            onClick={() => void (cards !== null && cards !== sub.flashcards ? setFlashcards(note.id, cardsText).then(() => setCards(null)) : Promise.resolve()).then(() => exportFlashcards(note.id, note.title))}>
            Export to Anki…
          </button>
        </div>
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
  const [savingImage, setSavingImage] = useState(false);
  const exports = useStore(exportsStore);
  const compiling = exports.compiling[note.id] === true;
  const exportNotice = exports.notices[note.id];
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
    const m = kSlashPattern.exec(before);
    if (!m) return;
    e.preventDefault();
    const start = el.selectionStart - m[2].length - 1;
    editContent(note.id, el.value.slice(0, start) + el.value.slice(el.selectionStart));
    setSlash({ kind: m[2] as SlashKind, at: start });
    setSlashText('');
  };
  const insertAt = (at: number, token: string) => {
    const cur = notesStore.get().liveContent[note.id] ?? noteById(note.id)?.content ?? note.content;
    const where = Math.min(at, cur.length);
    editContent(note.id, cur.slice(0, where) + token + cur.slice(where));
  };
  const onPaste = (e: React.ClipboardEvent<HTMLTextAreaElement>) => {
    const file = pastedImage(e.clipboardData);
    if (!file) return;
    e.preventDefault();
    const at = slash?.kind === 'img' ? slash.at : e.currentTarget.selectionStart;
    setSlash(null);
    setSavingImage(true);
    void blobToBase64(file)
      .then((b64) => saveImage(note.id, b64))
      .then((asset) => insertAt(at, `[[img:${asset.id}]]`))
      .catch((err) => showToast(`Could not paste the image: ${String(err)}`, 'danger'))
      .finally(() => setSavingImage(false));
  };
  const insertToken = async () => {
    if (!slash || slash.kind === 'img' || slash.kind === 'refl' || !slashText.trim()) return;
    const made = slash.kind === 'ref' ? await addReference(note.id, slashText.trim()) : await addFigure(note.id, slashText);
    if (made) insertAt(slash.at, `[[${slash.kind}:${made.id}]]`);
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
        <button type="button" className="compile-button" data-testid="note-compile" title={compiling ? 'Compiling...' : kCompileTitle}
          disabled={compiling || note.noteKind !== 'normal'} onClick={() => void compileWithDialog(note.id, note.title)}>
          <FileDown size={15} /> {compiling ? 'Compiling…' : 'Compile'}
        </button>
        <div className="mode-switch" role="group" aria-label="View">
          <button type="button" className={viewMode === 'edit' ? 'active' : ''} title="Edit" onClick={() => setViewMode(paneId, 'edit')}><Pencil size={14} /></button>
          <button type="button" className={viewMode === 'preview' ? 'active' : ''} title="Preview" data-testid="note-preview-mode" onClick={() => setViewMode(paneId, 'preview')}><Eye size={14} /></button>
        </div>
      </div>
      <div className="note-status muted small" data-testid="note-status">
        {savingImage ? 'Saving the image…' : s.liveContent[note.id] !== undefined ? 'Editing…' : savedAt ? `Saved ${new Date(savedAt).toLocaleTimeString()}` : ' '}
      </div>
      {compiling && <div className="export-notice" data-testid="compile-progress" role="status">Compiling: printing the PDF and writing the files…</div>}
      {exportNotice && !compiling && (
        <div className={`export-notice${exportNotice.danger ? ' danger' : ''}`} data-testid="export-notice" role={exportNotice.danger ? 'alert' : 'status'}>
          <span>{exportNotice.text}</span>
          <button type="button" className="icon" title="Dismiss" aria-label="Dismiss" onClick={() => dismissNotice(note.id)}>✕</button>
        </div>
      )}
      {slash?.kind === 'img' && (
        <div className="slash-form" data-testid="image-hint">
          <span>Press Ctrl+V to paste an image from clipboard.</span>
          <button type="button" onClick={() => { setSlash(null); area.current?.focus(); }}>Cancel</button>
        </div>
      )}
      {slash?.kind === 'refl' && (
        <LibraryPicker onCancel={() => setSlash(null)} onPick={(paperId) => { insertAt(slash.at, `[[lib:${paperId}]]`); setSlash(null); }} />
      )}
      {slash && (slash.kind === 'ref' || slash.kind === 'fig') && (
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
            placeholder="Write in Markdown. Type /ref, /refl, /fig or /img and Enter to insert a reference, a library reference, a figure or an image; paste an image with Ctrl+V."
            onChange={(e) => editContent(note.id, e.target.value)}
            onKeyDown={onKeyDown}
            onPaste={onPaste}
          />
          {slashHint && !slash && <div className="slash-hint small muted">/ref — a reference · /refl — a library reference · /fig — a figure · /img — an image (then Enter)</div>}
          <ImageStrip noteId={note.id} content={content} />
        </>
      )}
      <SubNotePanels note={note} content={content} />
    </div>
  );
}
