// Mouse Menu: the shortcut and trigger mode, then the menu's entries in the
// order they sit around the ring (clockwise from the top): each can move up
// or down or be removed, and "Add" puts a snippet at the end. It reads
// mouse_menu_get_config and get_snippets_for_picker and changes the menu with
// mouse_menu_add_item, mouse_menu_remove_item and mouse_menu_reorder.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { KeyControls } from './keyControls';
import { kKeyPages } from './keyPages';
import { rowTitle } from '../text/items';

interface MenuItem {
  id: string;
  snippetId: string;
  label: string | null;
}
export interface PickerSnippet {
  id: string;
  name: string;
  abbreviation: string;
}

// The chooser's entries by name, each its name and abbreviation once: a
// name that only repeats the abbreviation is not shown twice.
export function chooserEntries(snippets: PickerSnippet[]): { id: string; text: string }[] {
  return snippets
    .map((s) => {
      const name = rowTitle(s);
      const text = name && s.abbreviation ? `${name} — ${s.abbreviation}` : name || s.abbreviation || '(untitled)';
      return { id: s.id, text, key: (name || s.abbreviation).toLocaleLowerCase() };
    })
    .sort((a, b) => a.key.localeCompare(b.key))
    .map(({ id, text }) => ({ id, text }));
}

export default function MouseMenuPage() {
  const [items, setItems] = useState<MenuItem[] | null>(null);
  const [snippets, setSnippets] = useState<PickerSnippet[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [choice, setChoice] = useState('');
  const [busy, setBusy] = useState(false);

  const load = useCallback(async () => {
    try {
      const [config, list] = await Promise.all([
        invoke<{ items: MenuItem[] }>('mouse_menu_get_config'),
        invoke<PickerSnippet[]>('get_snippets_for_picker'),
      ]);
      setItems(Array.isArray(config?.items) ? config.items : []);
      setSnippets(Array.isArray(list) ? list : []);
      setError(null);
    } catch (e) {
      console.error('mouse menu load failed:', String(e));
      setError(String(e));
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  const byId = useMemo(() => new Map(snippets.map((s) => [s.id, s])), [snippets]);
  const change = async (run: () => Promise<unknown>, what: string) => {
    setBusy(true);
    try {
      await run();
      await load();
    } catch (e) {
      console.error(`${what} failed:`, String(e));
      setError(`${what} failed: ${String(e)}`);
    } finally {
      setBusy(false);
    }
  };
  const move = (i: number, by: number) => {
    if (!items) return;
    const ids = items.map((x) => x.id);
    const [id] = ids.splice(i, 1);
    ids.splice(i + by, 0, id);
    void change(() => invoke('mouse_menu_reorder', { itemIds: ids }), 'Reordering');
  };

  return (
    <div className="mouse-menu-page" data-testid="mouse-menu-page">
      <KeyControls page={kKeyPages.MouseMenuSettings} />
      <section className="panel">
        <div className="panel-head">
          <h3>Menu entries</h3>
          <span className="spacer" />
          <select aria-label="Snippet to add" data-testid="mouse-menu-choice" value={choice} onChange={(e) => setChoice(e.target.value)}>
            <option value="">Choose a snippet…</option>
            {chooserEntries(snippets).map((s) => (
              <option key={s.id} value={s.id}>
                {s.text}
              </option>
            ))}
          </select>
          <button
            type="button"
            data-testid="mouse-menu-add"
            disabled={busy || !choice}
            onClick={() => void change(() => invoke('mouse_menu_add_item', { snippetId: choice, label: null }), 'Adding').then(() => setChoice(''))}
          >
            Add
          </button>
        </div>
        {error && <p className="error" data-testid="mouse-menu-error">{error}</p>}
        {items === null ? (
          !error && <p className="muted">Loading the menu…</p>
        ) : items.length === 0 ? (
          <p className="empty-state" data-testid="mouse-menu-empty">
            The menu is empty. Add snippets here, or pick rows in the snippet list and choose “Add to Mouse Menu”.
          </p>
        ) : (
          <ol className="mouse-menu-items" data-testid="mouse-menu-items">
            {items.map((item, i) => {
              const s = byId.get(item.snippetId);
              const name = item.label?.trim() ? item.label : s ? s.name || s.abbreviation || '(untitled)' : null;
              return (
                <li key={item.id} className="mouse-menu-item" data-testid="mouse-menu-item">
                  <span className="position muted small">{i + 1}</span>
                  {name !== null ? (
                    <span className="name">{name}</span>
                  ) : (
                    <span className="name muted" title="Its snippet was deleted or disabled; the menu leaves it out">Missing snippet</span>
                  )}
                  {s?.abbreviation && <code className="small">{s.abbreviation}</code>}
                  <span className="spacer" />
                  <button type="button" aria-label="Move up" disabled={busy || i === 0} onClick={() => move(i, -1)}>↑</button>
                  <button type="button" aria-label="Move down" disabled={busy || i === items.length - 1} onClick={() => move(i, 1)}>↓</button>
                  <button type="button" className="danger" disabled={busy} onClick={() => void change(() => invoke('mouse_menu_remove_item', { id: item.id }), 'Removing')}>
                    Remove
                  </button>
                </li>
              );
            })}
          </ol>
        )}
        <p className="muted small">Entries sit around the ring clockwise from the top, in this order.</p>
      </section>
    </div>
  );
}
