import { describe, expect, it } from 'vitest';
import { badgeMatches, badgePlace, isHintDraw } from './elementHints';

describe('element hints overlay model', () => {
  it('places badges relative to the desktop origin in CSS pixels', () => {
    const h = { index: 0, label: 'A', rect: [300, 200, 40, 20] as [number, number, number, number] };
    expect(badgePlace(h, 0, 0, 1)).toEqual({ left: 300, top: 200 });
    expect(badgePlace(h, -1920, 0, 2)).toEqual({ left: 1110, top: 100 });
    expect(badgePlace(h, 100, 100, 0)).toEqual({ left: 200, top: 100 });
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
