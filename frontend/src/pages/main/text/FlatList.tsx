// The list of the text views without folders (templates, hotswaps,
// chains): a "New" button, a search field, the list's error, then the rows,
// or "Loading…", the empty text or the no-match text. Rows are drawn by the
// caller; a click selects one for the editor.
import { Plus, Search } from 'lucide-react';
import type { ReactNode } from 'react';

export interface FlatRow {
  id: string;
  selected: boolean;
  disabled?: boolean;
  main: ReactNode;
  sub?: ReactNode;
  // Controls at the row's end (a click on them does not select the row).
  end?: ReactNode;
}

export interface FlatListProps {
  testId: string;
  rowTestId: string;
  newTestId: string;
  newLabel: string;
  onNew: () => void;
  searchPlaceholder: string;
  search: string;
  onSearch: (v: string) => void;
  error: string | null;
  loaded: boolean;
  loadingText: string;
  // Whether there is anything at all (else the empty text shows).
  any: boolean;
  emptyText: string;
  noMatchText: string;
  rows: FlatRow[];
  onSelect: (id: string) => void;
}

export function FlatList(p: FlatListProps) {
  return (
    <div className="item-list" data-testid={p.testId}>
      <div className="list-head">
        <button type="button" className="primary" data-testid={p.newTestId} onClick={p.onNew}>
          <Plus size={15} /> {p.newLabel}
        </button>
      </div>
      <label className="search">
        <Search size={14} aria-hidden="true" />
        <input type="text" placeholder={p.searchPlaceholder} aria-label={p.searchPlaceholder} value={p.search} onChange={(e) => p.onSearch(e.target.value)} />
      </label>
      {p.error && (
        <p className="error" role="alert" data-testid="list-error">
          {p.error}
        </p>
      )}
      <div className="tree-scroll">
        {!p.loaded ? (
          <p className="empty-state">{p.loadingText}</p>
        ) : !p.any ? (
          <p className="empty-state">{p.emptyText}</p>
        ) : p.rows.length === 0 ? (
          <p className="empty-state">{p.noMatchText}</p>
        ) : (
          <ul className="tree">
            {p.rows.map((r) => (
              <li
                key={r.id}
                className={`item-row flat-row${r.selected ? ' selected' : ''}${r.disabled ? ' disabled' : ''}`}
                data-testid={p.rowTestId}
                data-id={r.id}
                onClick={() => !r.selected && p.onSelect(r.id)}
              >
                <div className="flat-body">
                  <div className="item-main">{r.main}</div>
                  {r.sub && <div className="item-sub">{r.sub}</div>}
                </div>
                {r.end && (
                  <div className="flat-end" onClick={(e) => e.stopPropagation()}>
                    {r.end}
                  </div>
                )}
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
