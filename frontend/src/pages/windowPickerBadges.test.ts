import { describe, expect, it } from 'vitest';
import { placeBadges } from './windowPickerBadges';

describe('window-number badges', () => {
  it('sets two windows with the same corner side by side, and leaves distant ones alone', () => {
    expect(placeBadges([{ x: 0, y: 0 }, { x: 0, y: 0 }, { x: 5, y: 3 }, { x: 300, y: 0 }], 10, 34)).toEqual([
      { x: 10, y: 10 },
      { x: 44, y: 10 },
      { x: 83, y: 13 },
      { x: 310, y: 10 },
    ]);
  });
  it('moves a badge only when it is close in both directions', () => {
    expect(placeBadges([{ x: 0, y: 0 }, { x: 0, y: 40 }], 10, 34)).toEqual([
      { x: 10, y: 10 },
      { x: 10, y: 50 },
    ]);
  });
});
