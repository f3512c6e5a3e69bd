import { describe, expect, it } from 'vitest';
import { labelPosition, menuItems, sectorAt, sectorPath } from './mouseMenuRing';

describe('mouse menu ring', () => {
  it('lights the sectors clockwise from straight up, as the back end picks them', () => {
    const cases: Array<[number, number, number, number]> = [
      [0, -100, 4, 0], [100, 0, 4, 1], [0, 100, 4, 2], [-100, 0, 4, 3],
      [19, 0, 4, -1], [21, 0, 4, 1], [100, 100, 3, 1], [-100, 30, 3, 2], [5, 5, 0, -1],
    ];
    for (const [dx, dy, n, want] of cases) expect(sectorAt(dx, dy, n, 400), `${dx},${dy} of ${n}`).toBe(want);
  });

  it('keeps only well-formed entries and their text as text', () => {
    const items = menuItems([{ id: 1, name: '<b>"x"</b>', abbreviation: ';x', snippetId: 's' }, null, 'junk']);
    expect(items).toEqual([{ id: '1', name: '<b>"x"</b>', abbreviation: ';x', snippetId: 's' }]);
    expect(menuItems({ not: 'a list' })).toEqual([]);
  });

  it('puts each label in the middle of its sector', () => {
    const first = labelPosition(0, 4, 100);
    expect(first.x).toBeCloseTo(70.71, 1);
    expect(first.y).toBeCloseTo(-70.71, 1);
    expect(sectorPath(0, 4, 200, 200, 20, 190)).toMatch(/^M .* Z$/);
    expect(sectorPath(0, 1, 200, 200, 20, 190)).toMatch(/^M .* Z$/);
  });
});
