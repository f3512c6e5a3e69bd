// The empty library's invitation, in place of the list.
import { Library } from 'lucide-react';
import { kSearchReads } from './referencesLogic';
import { addPdfs } from './referencesStore';

export function ReferencesEmpty() {
  return (
    <div className="refs-empty" data-testid="references-empty">
      <Library size={36} aria-hidden="true" />
      <h3>Build your reference library</h3>
      <p className="muted">
        Add PDF files of papers, books or slides. Each is copied into your library, its title and abstract are read from the file, and its details
        are completed from CrossRef so you can cite it.
      </p>
      <p className="muted small" data-testid="search-reads">{kSearchReads}</p>
      <button type="button" className="primary" data-testid="add-first-pdfs" onClick={() => void addPdfs()}>
        + Add your first PDFs
      </button>
    </div>
  );
}
