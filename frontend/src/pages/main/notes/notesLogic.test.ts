import { describe, expect, it } from 'vitest';
import {
  clampRatio,
  exportMessage,
  lockedHiddenFrom,
  lockedHiddenText,
  noteHeadings,
  notesFrom,
  tabsForNotes,
  tabsFromStorage,
  tabsToStorage,
  titleError,
  untitledTitle,
  visibleHeadings,
  type Note,
} from './notesLogic';

const note = (id: string, title: string, extra: Partial<Note> = {}): Note => ({
  id, title, content: '', noteKind: 'normal', sortOrder: 0, createdAt: '', updatedAt: '', locked: false, starred: false, ...extra,
});

describe('new titles', () => {
  it.each([
    [[], 'Untitled 1'],
    [[note('a', 'Untitled 1'), note('b', 'untitled 7')], 'Untitled 8'],
    [[note('a', 'Untitled 3', { noteKind: 'references' })], 'Untitled 1'],
    [[note('a', 'Untitled 2x'), note('b', 'My Untitled 9')], 'Untitled 1'],
  ])('%#: %j', (notes, want) => expect(untitledTitle(notes as Note[])).toBe(want));
});

describe('title check', () => {
  const notes = [note('a', 'Plan'), note('b', 'Secret', { locked: true }), note('c', 'References', { noteKind: 'references' })];
  it.each([
    ['  ', 'a', 'Note must have a title'],
    [' plan ', 'b', 'A note with this title already exists'],
    ['PLAN', 'a', null],
    ['secret', 'a', null],
    ['references', 'a', null],
  ])('%j for %s', (title, except, want) => expect(titleError(notes, title, except)).toBe(want));
});

describe('headings index', () => {
  const text = '# Top\n```\n# not a heading\n```\n## Part\n### Detail\n#### too deep\n## Part\ntext';
  it('reads levels 1 to 3 outside code with unique keys', () => {
    expect(noteHeadings(text).map((h) => [h.level, h.text, h.line, h.key])).toEqual([
      [1, 'Top', 0, '1:Top'],
      [2, 'Part', 4, '2:Part'],
      [3, 'Detail', 5, '3:Detail'],
      [2, 'Part', 7, '2:Part#2'],
    ]);
  });
  it('hides what a collapsed heading holds', () => {
    const shown = visibleHeadings(noteHeadings(text), new Set(['2:Part']));
    expect(shown.map((h) => h.key)).toEqual(['1:Top', '2:Part', '2:Part#2']);
  });
});

describe('open tabs in local storage', () => {
  it.each([
    [null, 1, 0.5],
    ['not json', 1, 0.5],
    ['{"version":1,"panes":[]}', 1, 0.5],
    ['{"version":2,"panes":[{"id":"pane-2","openNoteIds":["x"]}],"paneRatio":0.99}', 2, 0.85],
    ['{"version":2,"panes":[{"id":"pane-1","openNoteIds":["x"],"viewMode":"preview"}],"paneRatio":0.01}', 1, 0.15],
  ])('%j', (text, panes, ratio) => {
    const t = tabsFromStorage(text);
    expect(t.panes.length).toBe(panes);
    expect(t.paneRatio).toBe(ratio);
    expect(tabsFromStorage(tabsToStorage(t))).toEqual(t);
  });
  it('forgets tabs of deleted notes and an emptied second pane', () => {
    const t = tabsFromStorage('{"version":2,"panes":[{"id":"pane-1","openNoteIds":["a","b"],"selectedNoteId":"b"},{"id":"pane-2","openNoteIds":["c"]}],"activePaneId":"pane-2"}');
    const kept = tabsForNotes(t, new Set(['a']));
    expect(kept.panes).toEqual([{ id: 'pane-1', openNoteIds: ['a'], selectedNoteId: 'a', navStack: [] }]);
    expect(kept.activePaneId).toBe('pane-1');
  });
  it('keeps the ratio within its bounds', () => {
    expect([clampRatio(-1), clampRatio(0.4), clampRatio(2), clampRatio('x')]).toEqual([0.15, 0.4, 0.85, 0.5]);
  });
});

it('reads records defensively and words the export result', () => {
  const [n] = notesFrom([{ id: 'a', title: 'T', noteKind: 'bogus', locked: 1 }, null]);
  expect(n.noteKind).toBe('normal');
  expect(n.locked).toBe(false);
  expect(exportMessage({ notes: 3, missingImages: 0 }, '/home/ann/Notes')).toBe('Exported 3 notes to /home/ann/Notes');
  expect(exportMessage({ notes: 1, missingImages: 1 }, '/tmp/x')).toBe('Exported 1 note to /tmp/x, 1 image not available');
});

describe('locked notes the lists leave out', () => {
  it.each([
    [{ notes: 1, folders: 0 }, '1 locked note — unlock the vault to see it'],
    [{ notes: 3, folders: 0 }, '3 locked notes — unlock the vault to see them'],
    [{ notes: 0, folders: 1 }, '1 locked folder — unlock the vault to see it'],
    [{ notes: 2, folders: 1 }, '2 locked notes and 1 locked folder — unlock the vault to see them'],
    [{ notes: 0, folders: 0 }, null],
  ])('%j reads %j', (h, want) => expect(lockedHiddenText(h)).toBe(want));

  it('reads a count it cannot trust as none', () => {
    expect(lockedHiddenFrom(null)).toEqual({ notes: 0, folders: 0 });
    expect(lockedHiddenFrom({ notes: '2', folders: -1 })).toEqual({ notes: 0, folders: 0 });
    expect(lockedHiddenFrom({ notes: 2, folders: 1 })).toEqual({ notes: 2, folders: 1 });
  });
});
