// The index of the selected note: its headings of levels 1 to 3, foldable,
// each a jump to its line in the editor. The folded headings of each note
// are kept in local storage ("notes-index-collapsed:<id>"); a note seen for
// the first time starts with its level-2 headings folded.
import { ChevronDown, ChevronRight } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { useStore } from '../store';
import { noteHeadings, visibleHeadings } from './notesLogic';
import { jumpToHeading, notesStore } from './notesStore';

const storageKey = (id: string) => `notes-index-collapsed:${id}`;

function loadCollapsed(id: string, level2: string[]): Set<string> {
  try {
    const text = window.localStorage.getItem(storageKey(id));
    if (text) {
      const list = JSON.parse(text);
      if (Array.isArray(list)) return new Set(list.filter((k): k is string => typeof k === 'string'));
    }
    window.localStorage.setItem(storageKey(id), JSON.stringify(level2));
  } catch {
    // No local storage: the default for this page only.
  }
  return new Set(level2);
}

export function NotesIndex() {
  const s = useStore(notesStore);
  const noteId = s.panes.find((p) => p.id === s.activePaneId)?.selectedNoteId ?? null;
  const note = s.notes.find((n) => n.id === noteId);
  const content = noteId ? s.liveContent[noteId] ?? note?.content ?? '' : '';
  const headings = useMemo(() => noteHeadings(content), [content]);
  const [collapsed, setCollapsed] = useState<Set<string>>(new Set());
  useEffect(() => {
    if (noteId) setCollapsed(loadCollapsed(noteId, noteHeadings(content).filter((h) => h.level === 2).map((h) => h.key)));
  }, [noteId]); // eslint-disable-line react-hooks/exhaustive-deps

  const save = (next: Set<string>) => {
    setCollapsed(next);
    try {
      if (noteId) window.localStorage.setItem(storageKey(noteId), JSON.stringify([...next]));
    } catch {
      // as above
    }
  };
  if (!note) return <p className="empty-state" data-testid="notes-index">Select a note to see its index.</p>;
  const hasChildren = (i: number) => headings[i + 1] !== undefined && headings[i + 1].level > headings[i].level;
  return (
    <div className="notes-index" data-testid="notes-index">
      <div className="list-head">
        <strong className="index-title">{note.title}</strong>
        <span className="spacer" />
        <button type="button" onClick={() => save(new Set())}>Expand all</button>
        <button type="button" onClick={() => save(new Set(headings.filter((_h, i) => hasChildren(i)).map((h) => h.key)))}>Collapse all</button>
      </div>
      {headings.length === 0 && <p className="empty-state">This note has no headings.</p>}
      <ul className="index-list">
        {visibleHeadings(headings, collapsed).map((h) => {
          const i = headings.indexOf(h);
          return (
            <li key={h.key} className={`index-row level-${h.level}`}>
              {hasChildren(i) ? (
                <button type="button" className="icon" aria-label={collapsed.has(h.key) ? 'Expand' : 'Collapse'} onClick={() => {
                  const next = new Set(collapsed);
                  if (next.has(h.key)) next.delete(h.key);
                  else next.add(h.key);
                  save(next);
                }}>
                  {collapsed.has(h.key) ? <ChevronRight size={13} /> : <ChevronDown size={13} />}
                </button>
              ) : (
                <span className="index-spacer" />
              )}
              <button type="button" className="index-jump" onClick={() => jumpToHeading(note.id, h.line)}>{h.text}</button>
            </li>
          );
        })}
      </ul>
    </div>
  );
}
