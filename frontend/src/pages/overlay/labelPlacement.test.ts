import { describe, expect, it } from 'vitest';
import { placeLabels } from './labelPlacement';

describe('placeLabels', () => {
  it('keeps labels that do not touch full size where they are', () => {
    const out = placeLabels([{ left: 10, top: 10, text: 'a' }, { left: 200, top: 10, text: 'sd' }], 1000, 800);
    expect(out.map((l) => [l.index, l.left, l.top, l.compact])).toEqual([[0, 10, 10, false], [1, 200, 10, false]]);
  });
  it('makes two labels at one spot compact and moves the later one down until it is free', () => {
    const out = placeLabels([{ left: 10, top: 10, text: 'a' }, { left: 10, top: 10, text: 's' }], 1000, 800);
    expect(out.map((l) => [l.left, l.top, l.compact])).toEqual([[10, 10, true], [10, 26, true]]);
  });
  it('keeps labels inside the window', () => {
    const [l] = placeLabels([{ left: 995, top: 795, text: 'ab' }], 1000, 800);
    expect([l.left, l.top]).toEqual([1000 - 24, 800 - 20]);
  });
});
