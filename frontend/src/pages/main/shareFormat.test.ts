import { describe, expect, it } from 'vitest';
import { countBadge, oneLine, summaryParts } from './shareFormat';

describe('pending shares', () => {
  it('shows the count, and "9+" above nine', () => {
    expect([1, 9, 10, 250].map(countBadge)).toEqual(['1', '9', '9+', '9+']);
  });

  it('names the kinds a share holds, leaving out the empty ones', () => {
    const s = (snippetCount: number, geniusCount: number, templateCount: number) =>
      summaryParts({ snippetCount, geniusCount, templateCount, totalCount: snippetCount + geniusCount + templateCount });
    expect(s(2, 1, 0)).toBe('2 snippets, 1 genius snippet');
    expect(s(0, 0, 3)).toBe('3 templates');
    expect(s(0, 0, 0)).toBe('empty');
  });

  it('shows received text on one line of at most 60 characters', () => {
    expect(oneLine('  Dear\n\tSir,   thanks ')).toBe('Dear Sir, thanks');
    const long = 'x'.repeat(59) + 'yz';
    expect(oneLine(long)).toBe('x'.repeat(59) + 'y…');
    expect(oneLine('x'.repeat(60))).toBe('x'.repeat(60));
  });
});
