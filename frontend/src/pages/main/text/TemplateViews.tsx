// The template list. The editor (TemplateEditor) is loaded lazily.
import { Plus } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useStore } from '../store';
import { leaveEditor } from '../unsaved';
import { reloadTemplates, templateList } from './textStore';

export function TemplateList() {
  const { items, loaded, error, editing } = useStore(templateList);
  const [search, setSearch] = useState('');
  useEffect(() => {
    void reloadTemplates();
  }, []);
  const q = search.trim().toLowerCase();
  const shown = items.filter((t) => q === '' || t.name.toLowerCase().includes(q) || t.abbreviation.toLowerCase().includes(q) || t.tags.some((g) => g.toLowerCase().includes(q)));
  return (
    <div className="item-list" data-testid="template-list">
      <div className="list-head">
        <button
          type="button"
          className="primary"
          data-testid="new-template"
          onClick={() => leaveEditor(() => templateList.set({ editing: { id: null }, captureRequest: templateList.get().captureRequest + 1 }))}
        >
          <Plus size={15} /> New Template
        </button>
      </div>
      <label className="search">
        <input type="text" placeholder="Search templates..." aria-label="Search templates..." value={search} onChange={(e) => setSearch(e.target.value)} />
      </label>
      {error && <p className="error" role="alert" data-testid="list-error">{error}</p>}
      <div className="tree-scroll">
        {!loaded ? (
          <p className="empty-state">Loading…</p>
        ) : items.length === 0 ? (
          <p className="empty-state">No templates yet. Copy something, then create one!</p>
        ) : (
          <ul className="tree">
            {shown.map((t) => (
              <li key={t.id} className={`item-row${editing?.id === t.id ? ' selected' : ''}`} data-testid="template-row" onClick={() => editing?.id !== t.id && leaveEditor(() => templateList.set({ editing: { id: t.id } }))}>
                <div className="item-main">
                  <span className="item-name">{t.name || t.abbreviation || '(untitled)'}</span>
                </div>
                <div className="item-sub">
                  {t.abbreviation && <code>{t.abbreviation}</code>}
                  <span className="muted small">{(t.clipboardData?.plainText ?? '').slice(0, 60)}</span>
                </div>
              </li>
            ))}
          </ul>
        )}
      </div>
    </div>
  );
}
