import { describe, expect, it } from 'vitest';
import { chirpIndex, isEmptyRect, kLegend, promptMonitorLine, speedMultiplierText } from './powerUserModel';

describe('power-user layer', () => {
  it.each([
    ['Built-in', '2×3', 'Built-in · replacing 2×3'],
    ['Built-in', null, 'Built-in'],
    ['', '1×2', 'replacing 1×2'],
    [undefined, undefined, null],
  ] as const)('grid prompt monitor line for %j and %j reads %j', (name, current, line) => expect(promptMonitorLine(name, current)).toBe(line));
  it('lists the keys in their order, without W and H', () => {
    expect(kLegend.map((e) => `${e.key} ${e.label}`).join(' · ')).toBe(
      'v picker · e hints · s scroll · k mouse · g grid · q apps · a chains · c close · l minimize · f maximize · ' +
        'm madness · r reposition · d drag · Tab cycle · 1-9 focus · i exit',
    );
  });
  it.each([
    ['K', 3],
    ['r', 11],
    ['1-9', 14],
    ['w', -1],
    ['', -1],
    [undefined, -1],
  ] as const)('a chirp of %j shakes legend entry %i', (key, index) => expect(chirpIndex(key)).toBe(index));
  it.each([
    [1, '×1.0'],
    [2.5, '×2.5'],
    [1.4641, '×1.5'],
    [0.25, '×0.25'],
    [0.6830134, '×0.68'],
  ])('writes the nudge multiplier %d as %j', (m, text) => expect(speedMultiplierText(m)).toBe(text));
  it('treats a zero rectangle as none', () => {
    expect(isEmptyRect({ w: 0, h: 0 })).toBe(true);
    expect(isEmptyRect({})).toBe(true);
    expect(isEmptyRect({ w: 10, h: 5 })).toBe(false);
  });
});
