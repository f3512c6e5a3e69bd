import { describe, expect, it } from 'vitest';
import { fitRadialLabel, parseRadialItems, radialHit, sectorOf, segmentAngles, splitRadius } from './radialGeometry';

// 10 px per character at size 10, proportional to the size.
const measure = (text: string, size: number) => text.length * size;

describe('fitRadialLabel', () => {
  it('keeps a short label on one line at the base size', () => {
    expect(fitRadialLabel('Stash', 100, 10, 5, measure)).toEqual({ size: 10, lines: [{ text: 'Stash', y: 0 }] });
  });
  it('splits at the space nearest the middle when both halves fit', () => {
    const f = fitRadialLabel('Newline on Enter', 100, 10, 5, measure);
    expect(f.size).toBe(10);
    expect(f.lines.map((l) => l.text)).toEqual(['Newline', 'on Enter']);
    expect(f.lines.map((l) => l.y)).toEqual([-6, 6]);
  });
  it('shrinks, and never splits one long word: it cuts it at the minimum size', () => {
    expect(fitRadialLabel('Expansion', 60, 10, 5, measure)).toEqual({ size: 6, lines: [{ text: 'Expansion', y: 0 }] });
    const cut = fitRadialLabel('Supercalifragilistic', 50, 10, 5, measure);
    expect(cut.size).toBe(5);
    expect(cut.lines).toHaveLength(1);
    expect(cut.lines[0].text).toBe('Supercali…');
    expect(measure(cut.lines[0].text, 5)).toBeLessThanOrEqual(50);
  });
  it('prefers two shrunk lines when they are larger than one', () => {
    const f = fitRadialLabel('Alpha Omega', 40, 10, 3, measure);
    expect(f.lines.map((l) => l.text)).toEqual(['Alpha', 'Omega']);
    expect(f.size).toBe(8);
  });
});

describe('radial hit test', () => {
  const none = () => false;
  it('puts segment 0 straight up and goes clockwise', () => {
    expect(sectorOf(0, -100, 4)).toBe(0);
    expect(sectorOf(100, 0, 4)).toBe(1);
    expect(sectorOf(0, 100, 4)).toBe(2);
    expect(sectorOf(-100, 0, 4)).toBe(3);
    expect(segmentAngles(0, 4)[0]).toBeCloseTo(-Math.PI / 2 + 0.02);
  });
  it('answers the centre button, the dead zone and nothing without items', () => {
    expect(radialHit(0, 0, 480, 4, true, none)).toEqual({ kind: 'center' });
    expect(radialHit(0, 0, 480, 4, false, none)).toEqual({ kind: 'none' });
    expect(radialHit(0, -0.08 * 480, 480, 4, true, none)).toEqual({ kind: 'none' });
    expect(radialHit(0, -200, 480, 0, false, none)).toEqual({ kind: 'none' });
  });
  it('has no zone inside the gap of a split item', () => {
    const b = splitRadius() * 480;
    const split = () => true;
    expect(radialHit(0, -(b - 5), 480, 4, false, split)).toEqual({ kind: 'segment', index: 0, zone: 'inner' });
    expect(radialHit(0, -(b + 2), 480, 4, false, split)).toEqual({ kind: 'none' });
    expect(radialHit(0, -(b + 10), 480, 4, false, split)).toEqual({ kind: 'segment', index: 0, zone: 'outer' });
  });
});

describe('radial items', () => {
  it('reads the back end items and defaults what is missing', () => {
    const items = parseRadialItems([
      { id: 'qs:stash', name: 'Stash', source: 'quick_setting', state: 'action', isActive: false, hasSubmenu: false, summary: 'From selection' },
      { name: 'Split', split: { innerLabel: 'A', outerLabel: 'B', disabled: true } },
      null,
      'nope',
    ]);
    expect(items).toHaveLength(2);
    expect(items[0].split).toBeNull();
    expect(items[1]).toMatchObject({ source: '', summary: '', split: { innerLabel: 'A', outerLabel: 'B', disabled: true } });
    expect(parseRadialItems({})).toEqual([]);
  });
});
