import { describe, expect, it } from 'vitest';
import { anchorPlace, badgeMatches, badgePlace, isHintDraw, typedPrefix } from './elementHints';

describe('element hints overlay model', () => {
  it('places badges just inside the control, relative to the desktop origin in CSS pixels', () => {
    const h = { index: 0, label: 'A', rect: [300, 200, 40, 20] as [number, number, number, number] };
    expect(badgePlace(h, 0, 0, 1)).toEqual({ left: 304, top: 202 });
    expect(badgePlace(h, -1920, 0, 2)).toEqual({ left: 1114, top: 102 });
    expect(badgePlace(h, 100, 100, 0)).toEqual({ left: 204, top: 102 });
    const narrow = { index: 1, label: 'S', rect: [10, 10, 8, 8] as [number, number, number, number] };
    expect(badgePlace(narrow, 0, 0, 1)).toEqual({ left: 12, top: 12 });
  });
  it('draws the anchor box from the origin, at least 2 px each way', () => {
    expect(anchorPlace({ x: 120, y: 60, w: 200, h: 1 }, 100, 0, 2)).toEqual({ left: 10, top: 30, width: 100, height: 2 });
  });
  it('compares the typed text upper-cased, as the labels are written', () => {
    expect(badgeMatches('AS', typedPrefix('a'))).toBe(true);
    expect(typedPrefix(null)).toBe('');
  });
  it('keeps badges whose label begins with the typed prefix', () => {
    expect(badgeMatches('AS', '')).toBe(true);
    expect(badgeMatches('AS', 'A')).toBe(true);
    expect(badgeMatches('SA', 'A')).toBe(false);
    expect(badgeMatches('A', 'AS')).toBe(false);
  });
  it('accepts only drawings with items and a generation', () => {
    expect(isHintDraw({ items: [], originX: 0, originY: 0, gen: 3 })).toBe(true);
    expect(isHintDraw({ items: [] })).toBe(false);
    expect(isHintDraw(null)).toBe(false);
  });
});
