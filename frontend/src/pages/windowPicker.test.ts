import { describe, expect, it } from 'vitest';
import { parseItems, rowSubtitle } from './windowPicker';

describe('window picker items', () => {
  it('keeps well-formed rows and drops the rest', () => {
    const items = parseItems([
      { tag: 'S1', name: 'Safari', title: 'Start', minimized: false, icon: 'data:image/png;base64,AAAA' },
      { tag: 'M', name: 'Mail', title: 'Inbox', minimized: true, icon: 'javascript:alert(1)' },
      { name: 'no tag' },
      null,
    ]);
    expect(items.map((i) => [i.tag, i.minimized, i.icon])).toEqual([
      ['S1', false, 'data:image/png;base64,AAAA'],
      ['M', true, null],
    ]);
    expect(parseItems('nope')).toEqual([]);
  });
  it('shows the title on grouped rows only', () => {
    const base = { name: 'Notes', minimized: false, icon: null };
    expect(rowSubtitle({ ...base, tag: 'A', title: 'Shopping list' })).toBe('');
    expect(rowSubtitle({ ...base, tag: 'A1', title: 'Shopping list' })).toBe('Shopping list');
    expect(rowSubtitle({ ...base, tag: 'A1', title: '  ' })).toBe('');
  });
});
