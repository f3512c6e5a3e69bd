// The references view's left column: search as you type, "Add PDFs to
// library", the metadata refresh, the kind filters, the ingest queue with
// its failed items, and the papers (or the empty library's invitation).
// Files dropped on the column are added like those of the dialog.
// Every text that comes from a paper is shown as text, never as markup.
import { FilePlus2, FolderPlus, RefreshCw, RotateCcw, Search, Trash2, X } from 'lucide-react';
import { useEffect, useRef, useState, type DragEvent, type ReactNode } from 'react';
import { useStore } from '../store';
import { ReferencesEmpty } from './ReferencesEmpty';
import { authorsLine, filterByKinds, kSearchReads, folderTree, inFolder, kPaperKinds, sourceLine, stageLabel, type Paper, type SearchHit } from './referencesLogic';
import {
  addPdfs,
  clearFailed,
  createFolder,
  deleteFolder,
  dismissFailed,
  dropPdfs,
  installReferencesListeners,
  loadMedia,
  loadReferences,
  refreshAllMetadata,
  referencesStore,
  retryIngest,
  selectPaper,
  setSearchQuery,
  showFolder,
  toggleKind,
} from './referencesStore';
import './references.css';

// Rows are drawn only where the list is scrolled to, so a library of
// thousands of papers opens at once.
const kRowHeight = 54;
const kOverscanRows = 8;

function VirtualRows<T>({ items, render, testId }: { items: T[]; render: (item: T) => ReactNode; testId: string }) {
  const box = useRef<HTMLDivElement>(null);
  const [top, setTop] = useState(0);
  const [height, setHeight] = useState(600);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    setHeight(el.clientHeight || 600);
    const ro = new ResizeObserver(() => setHeight(el.clientHeight || 600));
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  const first = Math.max(0, Math.floor(top / kRowHeight) - kOverscanRows);
  const last = Math.min(items.length, Math.ceil((top + height) / kRowHeight) + kOverscanRows);
  return (
    <div className="refs-rows" ref={box} data-testid={testId} onScroll={(e) => setTop(e.currentTarget.scrollTop)}>
      <div style={{ height: items.length * kRowHeight, position: 'relative' }}>
        <ul style={{ position: 'absolute', top: first * kRowHeight, left: 0, right: 0 }}>{items.slice(first, last).map(render)}</ul>
      </div>
    </div>
  );
}

// A search snippet with its matches, marked "<<word>>" by the library, set in bold.
function Snippet({ text }: { text: string }) {
  const parts = text.split(/(<<.*?>>)/g);
  return (
    <span className="refs-snippet">
      {parts.map((part, i) => (part.startsWith('<<') && part.endsWith('>>') ? <b key={i}>{part.slice(2, -2)}</b> : <span key={i}>{part}</span>))}
    </span>
  );
}

function PaperRow({ paper, snippet, selected }: { paper: Paper; snippet?: string | null; selected: boolean }) {
  const source = sourceLine(paper);
  return (
    <li style={{ height: kRowHeight }}>
      <button type="button" className={`refs-row ${selected ? 'active' : ''}`} data-testid="paper-row" data-paper-id={paper.id} onClick={() => selectPaper(paper.id)}>
        <span className="refs-row-title">{paper.title}</span>
        <span className="refs-row-meta">
          {paper.kind !== 'paper' && <span className="kind-badge">{paper.kind}</span>}
          <span className="refs-row-authors">{authorsLine(paper)}</span>
          {source && <span className="muted">{source}</span>}
        </span>
        {snippet && <Snippet text={snippet} />}
      </button>
    </li>
  );
}

function IngestPanel() {
  const { ingestQueue, failedIngests } = useStore(referencesStore);
  const queued = Object.values(ingestQueue);
  if (queued.length === 0 && failedIngests.length === 0) return null;
  return (
    <section className="refs-ingest" aria-label="Imports" data-testid="ingest-panel">
      {queued.map((q) => (
        <div key={q.fileId} className={`ingest-item stage-${q.stage}`} data-testid="ingest-item" data-stage={q.stage}>
          <span className="ingest-name">{q.fileName}</span>
          <span className="ingest-stage">{stageLabel(q.stage)}</span>
        </div>
      ))}
      {failedIngests.length > 0 && (
        <>
          <div className="ingest-failed-head">
            <span>
              {failedIngests.length} import{failedIngests.length === 1 ? '' : 's'} failed
            </span>
            <button type="button" className="link" data-testid="ingest-clear-failed" onClick={clearFailed}>
              Clear all
            </button>
          </div>
          {failedIngests.map((f) => (
            <div key={f.fileId} className="ingest-item failed" data-testid="ingest-failed">
              <span className="ingest-name">{f.fileName}</span>
              <span className="ingest-error">{f.message}</span>
              <span className="ingest-actions">
                <button type="button" disabled={f.retrying} data-testid="ingest-retry" onClick={() => void retryIngest(f.fileId)}>
                  <RotateCcw size={12} /> {f.retrying ? 'Retrying…' : 'Retry'}
                </button>
                <button type="button" className="icon" title="Dismiss" aria-label={`Dismiss ${f.fileName}`} data-testid="ingest-dismiss" onClick={() => dismissFailed(f.fileId)}>
                  <X size={13} />
                </button>
              </span>
            </div>
          ))}
        </>
      )}
    </section>
  );
}

// The folder the list shows, a new folder inside it, and its deletion.
function FolderBar() {
  const { folders, folderId } = useStore(referencesStore);
  const [naming, setNaming] = useState(false);
  const [name, setName] = useState('');
  const [confirm, setConfirm] = useState(false);
  const current = folders.find((f) => f.id === folderId) ?? null;
  const submit = async () => {
    if (name.trim().length === 0) return;
    if (await createFolder(name, folderId)) {
      setName('');
      setNaming(false);
    }
  };
  return (
    <div className="refs-folders">
      <div className="refs-folder-row">
        <select aria-label="Folder" data-testid="folder-filter" value={folderId ?? ''} onChange={(e) => showFolder(e.target.value || null)}>
          <option value="">All papers</option>
          {folderTree(folders).map(({ folder, depth }) => (
            <option key={folder.id} value={folder.id}>
              {`${'  '.repeat(depth)}${depth > 0 ? '└ ' : ''}${folder.name}`}
            </option>
          ))}
        </select>
        <button type="button" className="icon" title={current ? `New folder inside “${current.name}”` : 'New folder'} aria-label="New folder" data-testid="folder-new" onClick={() => setNaming((v) => !v)}>
          <FolderPlus size={15} />
        </button>
        {current && (
          <button type="button" className="icon" title={`Delete the folder “${current.name}”`} aria-label="Delete folder" data-testid="folder-delete" onClick={() => setConfirm(true)}>
            <Trash2 size={14} />
          </button>
        )}
      </div>
      {naming && (
        <form
          className="refs-folder-new"
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          <input autoFocus aria-label="Folder name" placeholder={current ? `New folder inside ${current.name}` : 'New folder name'} value={name} onChange={(e) => setName(e.target.value)} />
          <button type="submit" className="primary" disabled={name.trim().length === 0}>
            Create
          </button>
          <button type="button" onClick={() => setNaming(false)}>
            Cancel
          </button>
        </form>
      )}
      {confirm && current && (
        <div className="modal-backdrop" role="dialog" aria-modal="true" aria-labelledby="folder-delete-title">
          <div className="modal">
            <h2 id="folder-delete-title">Delete folder?</h2>
            <p>“{current.name}” is removed; its papers stay in the library outside any folder, and the folders inside it move to the top.</p>
            <div className="button-row end">
              <button type="button" onClick={() => setConfirm(false)}>
                Cancel
              </button>
              <button
                type="button"
                className="danger"
                onClick={() => {
                  setConfirm(false);
                  void deleteFolder(current.id);
                }}
              >
                Delete folder
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}

export function ReferencesList() {
  const { papers, folders, folderId, loaded, loading, error, selectedId, searchQuery, searchResults, searching, kinds, refreshing } = useStore(referencesStore);
  useEffect(() => {
    installReferencesListeners();
    void loadReferences();
    void loadMedia();
  }, []);

  const searchingNow = searchQuery.trim().length > 0;
  const shown = (p: Paper) => inFolder(p, folderId, folders);
  const rows = searchingNow
    ? (searchResults ?? []).filter((h) => (kinds.length === 0 || kinds.includes(h.paper.kind)) && shown(h.paper))
    : filterByKinds(papers, kinds)
        .filter(shown)
        .map((paper): SearchHit => ({ paper, rank: 0, snippet: null }));
  const empty = loaded && papers.length === 0 && !searchingNow;
  // Files held over the column (entering children counts up, leaving down).
  const [dragDepth, setDragDepth] = useState(0);
  const carriesFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes('Files');

  return (
    <div
      className="refs-list"
      data-testid="references-list"
      onDragEnter={(e) => {
        if (!carriesFiles(e)) return;
        e.preventDefault();
        setDragDepth((d) => d + 1);
      }}
      onDragOver={(e) => {
        if (!carriesFiles(e)) return;
        e.preventDefault();
        e.dataTransfer.dropEffect = 'copy';
      }}
      onDragLeave={(e) => {
        if (carriesFiles(e)) setDragDepth((d) => Math.max(0, d - 1));
      }}
      onDrop={(e) => {
        e.preventDefault();
        setDragDepth(0);
        void dropPdfs(e.dataTransfer);
      }}
    >
      {dragDepth > 0 && (
        <div className="refs-drop" data-testid="references-drop">
          <FilePlus2 size={28} aria-hidden="true" />
          <span>Drop PDFs here</span>
        </div>
      )}
      <div className="refs-head">
        <h3>
          References <span className="muted small">{loaded ? papers.length : ''}</span>
        </h3>
        <button type="button" className="primary" data-testid="add-pdfs" onClick={() => void addPdfs()}>
          <FilePlus2 size={14} /> Add PDFs to library
        </button>
      </div>
      <div className="refs-toolbar">
        <label className="refs-search">
          <Search size={14} aria-hidden="true" />
          <input
            type="search"
            placeholder="Search titles, authors, journals, abstracts…"
            aria-label="Search papers"
            data-testid="references-search"
            value={searchQuery}
            onChange={(e) => setSearchQuery(e.target.value)}
          />
        </label>
        <button
          type="button"
          className="icon"
          title="Refresh metadata (full re-scan + CrossRef for all papers)"
          aria-label="Refresh metadata (full re-scan + CrossRef for all papers)"
          data-testid="refresh-all"
          disabled={refreshing !== null || papers.length === 0}
          onClick={() => void refreshAllMetadata()}
        >
          <RefreshCw size={15} className={refreshing !== null ? 'spin' : undefined} />
        </button>
      </div>
      <div className="kind-filters" role="group" aria-label="Document types">
        {kPaperKinds.map((k) => (
          <button key={k.kind} type="button" className={kinds.includes(k.kind) ? 'marked' : ''} aria-pressed={kinds.includes(k.kind)} data-testid={`kind-${k.kind}`} onClick={() => toggleKind(k.kind)}>
            {k.label}
          </button>
        ))}
      </div>
      {loaded && papers.length > 0 && <FolderBar />}
      {refreshing !== null && <p className="notice small refs-notice">Refreshing metadata for {refreshing} paper{refreshing === 1 ? '' : 's'}…</p>}
      <IngestPanel />
      {error && <p className="error refs-notice">Could not load the library: {error}</p>}
      {!loaded && loading && <p className="empty-state">Loading the library…</p>}
      {empty && <ReferencesEmpty />}
      {!empty && loaded && (
        <>
          {searchingNow && (
            <p className="refs-count muted small" data-testid="search-count">
              {searching && searchResults === null ? 'Searching…' : `${rows.length} result${rows.length === 1 ? '' : 's'}`}
            </p>
          )}
          {rows.length === 0 && !(searchingNow && searchResults === null) ? (
            searchingNow ? (
              <div className="empty-state" data-testid="search-empty">
                <p>No papers match this search.</p>
                <p className="muted small">{kSearchReads}</p>
              </div>
            ) : (
              <p className="empty-state">{folderId ? 'No papers of the chosen types in this folder.' : 'No papers of the chosen types.'}</p>
            )
          ) : (
            <VirtualRows
              items={rows}
              testId={searchingNow ? 'search-results' : 'paper-list'}
              render={(r) => <PaperRow key={r.paper.id} paper={r.paper} snippet={r.snippet} selected={r.paper.id === selectedId} />}
            />
          )}
        </>
      )}
    </div>
  );
}
