import { describe, expect, it } from 'vitest';
import { labelFontPx, pendingLit } from './mouseKeysGrid';

describe('mouse-keys grid', () => {
  it.each([
    // 1200 × 800 in 9 × 3 cells, two-letter labels: min(93.3, 146.7) → 72, snapped to 64.
    [1200 / 9, 800 / 3, 2, 1, 64],
    // Small cells: 30 × 20 → max(10, min(21, 11)) = 11 → 16 at least.
    [30, 20, 2, 1, 16],
    // At 2x: 40 CSS (80 device) stays 80 device = 40 CSS.
    [100, 100, 3.5, 2, 40],
    // At 1.5x: 50 CSS = 75 device → 64 device.
    [500, 1000 / 11, 1, 1.5, 64 / 1.5],
  ])('a %d × %d cell with labels of %d characters at %dx gets %d px', (w, h, longest, dpr, px) =>
    expect(labelFontPx(w, h, longest, dpr)).toBeCloseTo(px, 6));
  it('dims single letters and cells of other first keys', () => {
    expect(['QW', 'WQ', 'W', 'WE', ''].map((l) => pendingLit(l, 'W'))).toEqual([false, true, false, true, false]);
  });
});
