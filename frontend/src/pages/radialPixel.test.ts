import { describe, expect, it } from 'vitest';
import { hyphenLines } from './radialPixel';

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
