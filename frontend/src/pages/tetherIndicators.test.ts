import { describe, expect, it } from 'vitest';
import { inboxCountText, transferColour, transferLit } from './tetherIndicators';

describe('tether indicators', () => {
  it('shows the inbox count from 2, capped at 99', () => {
    expect([0, 1, 2, 99, 150].map(inboxCountText)).toEqual([null, null, '2', '99', '99']);
  });
  it('lights a segment per full ten percent', () => {
    expect([-5, 0, 9, 10, 55, 100, 140].map(transferLit)).toEqual([0, 0, 0, 1, 5, 10, 10]);
  });
  it('colours by direction while running, by outcome after', () => {
    expect(transferColour({ dir: 'send', pct: 0, state: 'running' })).toBe('#5b8cff');
    expect(transferColour({ dir: 'receive', pct: 0, state: 'running' })).toBe('#f59e0b');
    expect(transferColour({ dir: 'send', pct: 100, state: 'done' })).toBe('#4ade80');
    expect(transferColour({ dir: 'receive', pct: 0, state: 'failed' })).toBe('#ef4444');
  });
});
