import { describe, expect, it } from 'vitest';
import { chipSpans } from './modifierChips';

describe('chipSpans', () => {
  it('gives one span per chip with its class and label, in order', () => {
    expect(chipSpans([{ kind: 'modifier', label: 'Ctrl' }, { kind: 'empalt', label: 'EmpAlt' }])).toEqual([
      { className: 'modifier-key modifier', text: 'Ctrl' },
      { className: 'modifier-key empalt', text: 'EmpAlt' },
    ]);
  });
  it('clears on an empty or malformed list and leaves out unknown kinds', () => {
    expect(chipSpans([])).toEqual([]);
    expect(chipSpans(null)).toEqual([]);
    expect(chipSpans([{ kind: 'bogus', label: 'x' }, { kind: 'throttle' }, 7])).toEqual([]);
  });
});
