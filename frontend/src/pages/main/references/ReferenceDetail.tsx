// The right pane for one paper: its thumbnail and details, "Open PDF", the
// citation copy in the chosen style, the metadata editor (with the DOI
// refill), the CrossRef re-query and PDF re-scan, and deletion with a
// confirmation. Texts from the paper are shown as text; only the editor's
// abstract preview renders Markdown (sanitised, see abstractMarkdown.ts).
import { ChevronDown, Copy, ExternalLink, FileText, Pencil, Plus, Trash2, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { settingsStore } from '../settingsStore';
import { useStore } from '../store';
import { abstractPreviewHtml } from './abstractMarkdown';
import {
  authorsLine,
  citationStyleOf,
  folderTree,
  formFromPaper,
  kCitationStyles,
  kPaperKinds,
  kPdfNotHereText,
  paperFormError,
  pdfiumMissingNote,
  sourceLine,
  type Paper,
  type PaperForm,
  type PaperKind,
} from './referencesLogic';
import { copyCitation, deletePaper, openPdf, referencesStore, reprobePdfium, requeryCrossref, requestThumbnail, rescanPdf, saveDoiAndRefill, savePaper, selectPaper } from './referencesStore';

function Thumbnail({ paper }: { paper: Paper }) {
  const { thumbnails } = useStore(referencesStore);
  useEffect(() => {
    requestThumbnail(paper.id);
  }, [paper.id]);
  const url = thumbnails[paper.id];
  return (
    <div className="refs-thumb" data-testid="paper-thumbnail">
      {url ? <img src={url} alt={`First page of ${paper.title}`} /> : <FileText size={42} aria-label={url === null ? 'No preview' : 'Loading preview'} />}
    </div>
  );
}

function Field({ label, children, wide }: { label: string; children: React.ReactNode; wide?: boolean }) {
  return (
    <label className={`field ${wide ? 'wide' : ''}`}>
      <span>{label}</span>
      {children}
    </label>
  );
}

function Editor({ paper, onClose }: { paper: Paper; onClose: () => void }) {
  const { busy, folders } = useStore(referencesStore);
  const [form, setForm] = useState<PaperForm>(formFromPaper(paper));
  const [problem, setProblem] = useState<string | null>(null);
  const [preview, setPreview] = useState(false);
  const set = <K extends keyof PaperForm>(k: K, v: PaperForm[K]) => {
    setForm((f) => ({ ...f, [k]: v }));
    setProblem(null);
  };
  const setAuthor = (i: number, part: 'given' | 'family', v: string) => set('authors', form.authors.map((a, j) => (j === i ? { ...a, [part]: v } : a)));
  const save = async () => {
    const p = paperFormError(form);
    setProblem(p);
    if (p) return;
    if (await savePaper(paper.id, form)) onClose();
  };
  const refill = async () => {
    if (form.doi.trim().length === 0) {
      setProblem('Enter a DOI first');
      return;
    }
    if (await saveDoiAndRefill(paper.id, form.doi)) onClose();
  };
  return (
    <form
      className="refs-editor"
      data-testid="paper-editor"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <h3>Edit metadata</h3>
      <div className="refs-grid">
        <Field label="Title" wide>
          <input name="title" value={form.title} aria-invalid={problem === 'Title is required'} onChange={(e) => set('title', e.target.value)} />
        </Field>
        <Field label="Document type — auto-classified at ingest, override here if wrong" wide>
          <select name="kind" value={form.kind} onChange={(e) => set('kind', e.target.value as PaperKind)}>
            {kPaperKinds.map((k) => (
              <option key={k.kind} value={k.kind}>
                {k.label}
              </option>
            ))}
          </select>
        </Field>
        <fieldset className="refs-authors wide">
          <legend>Authors</legend>
          {form.authors.map((a, i) => (
            <div key={i} className="refs-author">
              <input aria-label={`Author ${i + 1} given names`} placeholder="Given names" value={a.given} onChange={(e) => setAuthor(i, 'given', e.target.value)} />
              <input aria-label={`Author ${i + 1} family name`} placeholder="Family name" value={a.family} onChange={(e) => setAuthor(i, 'family', e.target.value)} />
              <button type="button" className="icon" aria-label={`Remove author ${i + 1}`} onClick={() => set('authors', form.authors.filter((_, j) => j !== i))}>
                <X size={14} />
              </button>
            </div>
          ))}
          <button type="button" className="link" onClick={() => set('authors', [...form.authors, { given: '', family: '' }])}>
            <Plus size={12} /> Add author
          </button>
        </fieldset>
        <Field label="Journal">
          <input name="journal" value={form.journal} onChange={(e) => set('journal', e.target.value)} />
        </Field>
        <Field label="Year">
          <input name="year" inputMode="numeric" value={form.year} aria-invalid={problem?.startsWith('Year') ?? false} onChange={(e) => set('year', e.target.value)} />
        </Field>
        <Field label="Volume">
          <input name="volume" value={form.volume} onChange={(e) => set('volume', e.target.value)} />
        </Field>
        <Field label="Issue">
          <input name="issue" value={form.issue} onChange={(e) => set('issue', e.target.value)} />
        </Field>
        <Field label="Pages">
          <input name="pages" value={form.pages} onChange={(e) => set('pages', e.target.value)} />
        </Field>
        <Field label="Tags (comma-separated)">
          <input name="tags" value={form.tags} onChange={(e) => set('tags', e.target.value)} />
        </Field>
        <Field label="Folder">
          <select name="folder" value={form.folderId} onChange={(e) => set('folderId', e.target.value)}>
            <option value="">No folder</option>
            {folderTree(folders).map(({ folder, depth }) => (
              <option key={folder.id} value={folder.id}>
                {`${'  '.repeat(depth)}${folder.name}`}
              </option>
            ))}
          </select>
        </Field>
        <div className="field wide">
          <span>DOI</span>
          <div className="refs-doi">
            <input name="doi" aria-label="DOI" placeholder="10.1234/example" value={form.doi} onChange={(e) => set('doi', e.target.value)} />
            <button type="button" disabled={busy !== null} data-testid="doi-refill" onClick={() => void refill()}>
              Save this DOI and refill all fields from CrossRef
            </button>
          </div>
        </div>
        <div className="field wide">
          <span className="refs-abstract-head">
            Abstract (Markdown)
            <button type="button" className="link" onClick={() => setPreview((v) => !v)}>
              {preview ? 'Edit' : 'Preview'}
            </button>
          </span>
          {preview ? (
            <div className="refs-abstract-preview" data-testid="abstract-preview" dangerouslySetInnerHTML={{ __html: abstractPreviewHtml(form.abstract) }} />
          ) : (
            <textarea name="abstract" rows={6} value={form.abstract} onChange={(e) => set('abstract', e.target.value)} />
          )}
        </div>
      </div>
      {problem && <p className="error">{problem}</p>}
      <div className="button-row end">
        <button type="button" onClick={onClose}>
          Cancel
        </button>
        <button type="submit" className="primary" disabled={busy !== null} data-testid="paper-save">
          {busy === 'save' ? 'Saving…' : 'Save'}
        </button>
      </div>
    </form>
  );
}

function RefreshMenu({ paper }: { paper: Paper }) {
  const { busy } = useStore(referencesStore);
  const [open, setOpen] = useState(false);
  const pdfiumNote = pdfiumMissingNote((import.meta as { env?: Record<string, string | undefined> }).env?.VITE_PDFIUM_STAND_IN);
  const pick = (run: () => Promise<void>) => {
    setOpen(false);
    void run();
  };
  return (
    <div className="refs-menu">
      <button type="button" disabled={busy !== null} aria-expanded={open} data-testid="refresh-menu" onClick={() => setOpen((v) => !v)}>
        {busy === 'crossref' || busy === 'rescan' ? 'Refreshing…' : 'Refresh metadata'} <ChevronDown size={13} />
      </button>
      {open && (
        <div className="refs-menu-list" role="menu">
          <button type="button" role="menuitem" disabled={!paper.doi} title={paper.doi ? undefined : 'This paper has no DOI yet'} onClick={() => pick(() => requeryCrossref(paper.id))}>
            Re-query CrossRef (uses stored DOI)
          </button>
          <button type="button" role="menuitem" disabled={!paper.filePath} title={paper.filePath ? undefined : 'This paper has no PDF file'} onClick={() => pick(() => rescanPdf(paper.id))}>
            Re-scan PDF (re-extract DOI + body)
          </button>
          <button type="button" role="menuitem" onClick={() => pick(reprobePdfium)}>
            Look for PDFium again (thumbnails, document details)
          </button>
          {pdfiumNote && (
            <p className="refs-menu-note" data-testid="pdfium-missing-note">
              {pdfiumNote}
            </p>
          )}
        </div>
      )}
    </div>
  );
}

export function ReferenceDetail({ paper }: { paper: Paper }) {
  const { settings } = useStore(settingsStore);
  const { busy, folders } = useStore(referencesStore);
  const folder = paper.folderId ? folders.find((f) => f.id === paper.folderId) : undefined;
  const [editing, setEditing] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  // The paper whose PDF "Open PDF" found missing on this device.
  const [pdfMissing, setPdfMissing] = useState<string | null>(null);
  useEffect(() => {
    setEditing(false);
    setConfirmDelete(false);
  }, [paper.id]);
  const style = citationStyleOf(settings.referencesCitationStyle);
  const styleLabel = kCitationStyles.find((s) => s.style === style)?.label ?? style;
  const source = sourceLine(paper);

  return (
    <article className="refs-detail" data-testid="paper-detail">
      <header className="refs-detail-head">
        <Thumbnail paper={paper} />
        <div className="refs-detail-text">
          <div className="refs-title-row">
            <h2 data-testid="paper-title">{paper.title}</h2>
            <button type="button" className="icon" title="Close" aria-label="Close the paper" data-testid="close-paper" onClick={() => selectPaper(null)}>
              <X size={16} />
            </button>
          </div>
          <p className="refs-authors-line">{authorsLine(paper)}</p>
          {source && <p className="muted" data-testid="paper-source">{source}</p>}
          <p className="refs-facts small">
            <span className="kind-badge">{kPaperKinds.find((k) => k.kind === paper.kind)?.label}</span>
            {paper.volume && <span>Vol. {paper.volume}</span>}
            {paper.issue && <span>No. {paper.issue}</span>}
            {paper.pages && <span>pp. {paper.pages}</span>}
            {paper.doi && <span>DOI {paper.doi}</span>}
            {folder && <span data-testid="paper-folder">Folder: {folder.name}</span>}
          </p>
          {paper.tags.length > 0 && (
            <p className="refs-tags">
              {paper.tags.map((t) => (
                <span key={t} className="tag">
                  {t}
                </span>
              ))}
            </p>
          )}
        </div>
      </header>

      <div className="button-row refs-actions">
        <button
          type="button"
          disabled={!paper.filePath}
          title={paper.filePath ? undefined : 'This paper has no PDF file'}
          data-testid="open-pdf"
          onClick={() => void openPdf(paper.id).then((r) => setPdfMissing(r === 'missing' ? paper.id : null))}
        >
          <ExternalLink size={14} /> Open PDF
        </button>
        <button type="button" data-testid="copy-citation" onClick={() => void copyCitation(paper.id, style)}>
          <Copy size={14} /> Copy citation ({styleLabel})
        </button>
        <button type="button" data-testid="edit-metadata" onClick={() => setEditing(true)} disabled={editing}>
          <Pencil size={14} /> Edit metadata
        </button>
        <RefreshMenu paper={paper} />
        {confirmDelete ? (
          <span className="refs-confirm">
            <button type="button" className="danger" disabled={busy !== null} data-testid="confirm-delete" onClick={() => void deletePaper(paper.id)}>
              Confirm delete
            </button>
            <button type="button" onClick={() => setConfirmDelete(false)}>
              Cancel
            </button>
          </span>
        ) : (
          <button type="button" className="refs-delete" data-testid="delete-paper" onClick={() => setConfirmDelete(true)}>
            <Trash2 size={14} /> Delete
          </button>
        )}
      </div>
      {pdfMissing === paper.id && (
        <p className="notice small" role="status" data-testid="pdf-missing">
          {kPdfNotHereText}
        </p>
      )}
      {confirmDelete && <p className="muted small">The paper and its stored PDF leave the library on every device.</p>}

      {editing ? (
        <Editor key={`${paper.id}-${paper.updatedAt}`} paper={paper} onClose={() => setEditing(false)} />
      ) : (
        <section className="refs-abstract">
          <h3>Abstract</h3>
          {paper.abstract ? <p className="refs-abstract-text" data-testid="paper-abstract">{paper.abstract}</p> : <p className="muted">No abstract stored.</p>}
        </section>
      )}
    </article>
  );
}
