import { describe, expect, it } from 'vitest';
import { buildFrame, frameSvg, kFrames, kGrid, sampleCell, shadeFor, tintColours } from './aiIndicatorFrames';

describe('AI indicator frames', () => {
  it('shades by the mean position along the arrow', () => {
    const cases: [number, number][] = [
      [0.2, 1],
      [0.45, 1],
      [0.46, 2],
      [0.78, 2],
      [0.79, 3],
    ];
    for (const [t, shade] of cases) expect(shadeFor(t)).toBe(shade);
  });

  it('draws three arrows in every frame, with all three shades', () => {
    for (let k = 0; k < kFrames; k++) {
      const f = buildFrame(k);
      const lit = f.shade.flat().filter((s) => s !== 0).length;
      // A readable figure: neither a speck nor a filled square.
      expect(lit).toBeGreaterThan(15);
      expect(lit).toBeLessThan(kGrid * kGrid / 2);
      expect(new Set(f.shade.flat().filter((s) => s !== 0))).toEqual(new Set([1, 2, 3]));
    }
  });

  it('lights a cell when at least 40 % of its 25 samples fall on an arrow', () => {
    const f = buildFrame(2);
    let partial = 0;
    for (let y = 0; y < kGrid; y++)
      for (let x = 0; x < kGrid; x++) {
        const { hits, meanT } = sampleCell(2, x, y);
        if (hits > 0 && hits < 25) partial++;
        expect(f.shade[y][x] !== 0).toBe(hits >= 10);
        if (hits >= 10) expect(f.shade[y][x]).toBe(shadeFor(meanT));
      }
    // Edge cells exist on both sides of the threshold.
    expect(partial).toBeGreaterThan(0);
  });

  it('turns from frame to frame and comes back after a third of a turn', () => {
    const key = (k: number) => JSON.stringify(buildFrame(k).shade);
    expect(key(0)).not.toEqual(key(1));
    // Six frames of 20° make 120°, the figure's own symmetry.
    expect(key(6)).toEqual(key(0));
  });

  it('casts a shadow one cell down and right of each lit cell, under no lit cell', () => {
    const f = buildFrame(0);
    for (let y = 0; y < kGrid; y++)
      for (let x = 0; x < kGrid; x++) {
        const below = f.shade[y + 1]?.[x + 1] ?? 0;
        if (f.shade[y][x] !== 0 && below === 0) expect(f.shadow[y + 1][x + 1]).toBe(true);
        if (f.shade[y][x] !== 0) expect(f.shadow[y][x]).toBe(false);
      }
  });

  it('picks the tint colours', () => {
    expect(tintColours('ocr')).toEqual(['#5500aa', '#8855ff', '#ccaaff']);
    expect(tintColours('grammarify')).toEqual(['#006600', '#22bb44', '#99ffaa']);
    expect(tintColours('prettify')).toEqual(['#0000aa', '#5555ff', '#aaaaff']);
    expect(tintColours(undefined)).toEqual(['#0000aa', '#5555ff', '#aaaaff']);
    expect(tintColours('default')).toEqual(['#0000aa', '#5555ff', '#aaaaff']);
  });

  it('draws the SVG at 13 × 13 units and scale 1.5', () => {
    const svg = frameSvg(buildFrame(0), tintColours('ocr'));
    expect(svg).toContain('width="19.5" height="19.5" viewBox="0 0 13 13"');
    expect(svg).toContain('fill="#ccaaff"');
  });
});
