import { describe, expect, it } from 'vitest';
import { isEmptyRect, kLegend, promptMonitorLine, speedText } from './powerUserModel';

describe('power-user layer', () => {
  it.each([
    ['Built-in', '2×3', 'Built-in · replacing 2×3'],
    ['Built-in', null, 'Built-in'],
    ['', '1×2', 'replacing 1×2'],
    [undefined, undefined, null],
  ] as const)('grid prompt monitor line for %j and %j reads %j', (name, current, line) => expect(promptMonitorLine(name, current)).toBe(line));
  it('offers no W or H in the legend', () => {
    const keys = kLegend.map((e) => e.key);
    expect(keys).not.toContain('W');
    expect(keys).not.toContain('H');
    expect(keys).toContain('Esc');
  });
  it('writes the nudge speed with its sign and multiplier', () => {
    expect(speedText(0, 1)).toBe('speed 0 (×1)');
    expect(speedText(3, 2.5)).toBe('speed +3 (×2.50)');
    expect(speedText(-2, 0.25)).toBe('speed -2 (×0.25)');
  });
  it('treats a zero rectangle as none', () => {
    expect(isEmptyRect({ w: 0, h: 0 })).toBe(true);
    expect(isEmptyRect({})).toBe(true);
    expect(isEmptyRect({ w: 10, h: 5 })).toBe(false);
  });
});
