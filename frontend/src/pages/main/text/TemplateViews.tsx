// The template list. The editor (TemplateEditor) is loaded lazily.
import { useEffect, useState } from 'react';
import { useStore } from '../store';
import { leaveEditor } from '../unsaved';
import { FlatList } from './FlatList';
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
    <FlatList
      testId="template-list"
      rowTestId="template-row"
      newTestId="new-template"
      newLabel="New Template"
      onNew={() => leaveEditor(() => templateList.set({ editing: { id: null }, captureRequest: templateList.get().captureRequest + 1 }))}
      searchPlaceholder="Search templates..."
      search={search}
      onSearch={setSearch}
      error={error}
      loaded={loaded}
      loadingText="Loading…"
      any={items.length > 0}
      emptyText="No templates yet. Copy something, then create one!"
      noMatchText="Nothing matches the search."
      rows={shown.map((t) => ({
        id: t.id,
        selected: editing?.id === t.id,
        main: <span className="item-name">{t.name || t.abbreviation || '(untitled)'}</span>,
        sub: (
          <>
            {t.abbreviation && <code>{t.abbreviation}</code>}
            <span className="muted small">{(t.clipboardData?.plainText ?? '').slice(0, 60)}</span>
          </>
        ),
      }))}
      onSelect={(id) => leaveEditor(() => templateList.set({ editing: { id } }))}
    />
  );
}
