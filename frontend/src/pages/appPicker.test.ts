import { describe, expect, it } from 'vitest';
import { coveredPrefix, normaliseQuery, parseAppRows } from './appPicker';

describe('app picker rows', () => {
  it('keeps rows with an id and a name, and only PNG data icons', () => {
    const rows = parseAppRows([
      { id: 'a', name: 'Mail', icon: 'data:image/png;base64,AAAA' },
      { id: 'b', name: 'Maps', icon: 'https://example.com/x.png' },
      { id: 'c' },
      7,
    ]);
    expect(rows).toEqual([
      { id: 'a', name: 'Mail', icon: 'data:image/png;base64,AAAA' },
      { id: 'b', name: 'Maps', icon: null },
    ]);
    expect(parseAppRows(null)).toEqual([]);
  });
});

describe('the covered prefix', () => {
  it('normalises as the back end folds', () => {
    expect(normaliseQuery('Écran 2!')).toBe('ecran2');
    expect(normaliseQuery('日本')).toBe('');
  });
  it.each([
    ['Écran', 'é', 1],
    ['Écran', 'E', 1],
    ['Visual Studio', 'visuals', 8], // the space is skipped over
    ['Note', 'notebook', 4],         // never reached: the whole name
    ['Note', '', 0],
    ['Crème', 'crem', 4],
  ])('%s with %s covers %i', (name, query, n) => {
    expect(coveredPrefix(name, query)).toBe(n);
  });
});
