import { describe, expect, it } from 'vitest';
import { BIOS, VGA, blockTop, fits, glyphRows, glyphScale, hyphenLines, layoutLabel, lineCentres, slantOf, type LabelZone } from './radialPixelLabels';

describe('pixel radial labels', () => {
  it.each([
    ['WORKSPACE', 1, ['WORKSPACE']],
    ['WORKSPACE', 2, ['WORK-', 'SPACE']],
    ['WORKSPACE', 3, ['WOR-', 'KSP-', 'ACE']],
    ['NEW NOTE', 2, ['NEW', 'NOTE']],
    ['DEEP WORK..', 2, ['DEEP', 'WORK..']],
    ['AB', 3, ['AB']],
    ['ABC DEFGHIJ', 2, ['ABC D-', 'EFGHIJ']],
  ])('%j in %i lines is %j', (text, count, lines) => expect(hyphenLines(text, count)).toEqual(lines));
});

describe('pixel radial glyphs', () => {
  it('reads a glyph cell from the block\'s top row, thresholding alpha at 128', () => {
    // A drawing 8 wide: nothing above row 3; the block fills rows 3.. fully.
    const block = (x: number, y: number) => (y >= 3 && x < 8 ? 255 : 0);
    expect(blockTop(block, 16, 48)).toBe(3);
    // A glyph whose drawing has a column at 128 (on), one at 127 (off), and
    // a dot above the cell that must not count.
    const glyph = (x: number, y: number) => (y === 1 ? 255 : y >= 3 && y < 3 + 16 ? (x === 0 ? 128 : x === 7 ? 127 : x === 3 ? 255 : 0) : 0);
    const rows = glyphRows(glyph, 3, VGA);
    expect(rows).toHaveLength(16);
    expect(rows.every((r) => r === 0b10010000)).toBe(true);
    expect(glyphRows(glyph, 3, BIOS)).toHaveLength(8);
  });

  it('uses whole device pixels per glyph pixel', () => {
    expect([1, 1.25, 1.5, 2, 2.6, 3].map(glyphScale)).toEqual([1, 1, 2, 2, 3, 3]);
  });
});

describe('pixel radial label layout', () => {
  // A wheel of 560 device pixels with eight items: outer radius 235, inner 56.
  const zone = (i: number, n = 8, r0 = 64, r1 = 231): LabelZone => {
    const step = (2 * Math.PI) / n;
    return { cx: 280, cy: 280, r0, r1, lo: i * step + 0.025, hi: (i + 1) * step - 0.025, whole: n === 1 };
  };

  it('takes the first layout that fits: the face at twice the unit, then the unit, then the small face', () => {
    const short = layoutLabel('DESK', zone(0), 1, 3);
    expect([short.face.family, short.scale, short.lines]).toEqual(['IBM VGA', 2, ['DESK']]);
    const longer = layoutLabel('MORNING ROUTINE', zone(0), 1, 3);
    expect(longer.face.family).toBe('IBM VGA');
    expect(fits(zone(0), longer)).toBe(true);
    const tight = zone(0, 16, 64, 110);
    const small = layoutLabel('MORNING ROUTINE WITH A LONG NAME', tight, 1, 3);
    expect(small.face.family).toBe('IBM BIOS');
    expect(small.scale).toBe(1);
    expect(fits(tight, small) || small.lines.join('').includes('..')).toBe(true);
    // At two device pixels per pixel every size doubles.
    const sharp = layoutLabel('DESK', zone(0, 8, 128, 462), 2, 3);
    expect([sharp.face.family, sharp.scale]).toEqual(['IBM VGA', 4]);
  });

  it('stacks lines slanted along a diagonal segment and straight along an upright one', () => {
    const diagonal = zone(0, 4); // its middle line points to the upper right
    const upright: LabelZone = { ...zone(0), lo: -0.3, hi: 0.3 };
    expect(slantOf(diagonal, VGA, 1)).toBeCloseTo(-16);
    expect(slantOf(upright, VGA, 1)).toBeCloseTo(0);
    expect(slantOf(zone(0, 2), VGA, 1)).toBe(0); // horizontal: straight
    const two = layoutLabel('NEWLINE ON ENTER', diagonal, 1, 3);
    expect(two.lines.length).toBeGreaterThan(1);
    const centres = lineCentres(two);
    expect(centres[1][0]).toBeLessThan(centres[0][0]); // each line further left, toward the centre
    expect(centres[1][1] - centres[0][1]).toBe(two.face.rows * two.scale);
  });

  it('cuts what never fits with ".." and keeps at least the first two characters', () => {
    const crumb = zone(0, 64, 64, 80);
    const l = layoutLabel('SUPERCALIFRAGILISTIC', crumb, 1, 2);
    expect(l.face.family).toBe('IBM BIOS');
    expect(l.lines.join('')).toMatch(/\.\.$/);
    expect(l.lines.join('').startsWith('SU')).toBe(true);
  });
});
