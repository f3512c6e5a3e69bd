import { describe, expect, it } from 'vitest';
import { annularPath, labelMaxWidth, menuItems, ringGeometry, sectorAt } from './mouseMenuRing';

describe('mouse menu ring', () => {
  it('lights the sectors clockwise from straight up, nothing inside the inner radius', () => {
    const cases: Array<[number, number, number, number]> = [
      [0, -100, 4, 0], [100, 0, 4, 1], [0, 100, 4, 2], [-100, 0, 4, 3],
      [39, 0, 4, -1], [40, 0, 4, 1], [100, 100, 3, 1], [-100, 30, 3, 2], [50, 50, 0, -1],
    ];
    for (const [dx, dy, n, want] of cases) expect(sectorAt(dx, dy, n, ringGeometry(400).inner), `${dx},${dy} of ${n}`).toBe(want);
  });

  it('sizes the ring from the size given, or 600 with radii 250 and 60', () => {
    expect(ringGeometry(400)).toEqual({ size: 400, outer: 168, inner: 40 });
    expect(ringGeometry(561)).toEqual({ size: 561, outer: 235, inner: 56 });
    for (const none of [0, undefined, -5, 'x']) expect(ringGeometry(none)).toEqual({ size: 600, outer: 250, inner: 60 });
  });

  it('keeps only well-formed entries and their text as text', () => {
    const items = menuItems([{ id: 1, name: '<b>"x"</b>', abbreviation: ';x', snippetId: 's' }, null, 'junk']);
    expect(items).toEqual([{ id: '1', name: '<b>"x"</b>', abbreviation: ';x', snippetId: 's' }]);
    expect(menuItems({ not: 'a list' })).toEqual([]);
  });

  it('gives labels the chord of their segment, at least 20', () => {
    expect(labelMaxWidth(100, 4)).toBeCloseTo(0.85 * 200 * Math.SQRT1_2, 5);
    expect(labelMaxWidth(100, 1)).toBe(20);
    expect(annularPath(200, 200, 40, 168, 0.1, 1)).toMatch(/^M .* Z$/);
  });
});
