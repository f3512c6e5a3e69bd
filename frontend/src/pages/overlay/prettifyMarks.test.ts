import { describe, expect, it } from 'vitest';
import { fieldChip, fieldCountTag, overlaps, place, placeAll, removeAfter } from './prettifyMarks';

const screen = { screenX: 0, screenY: 0, dpr: 2 };
const second = { originX: 1920, originY: 0, monitorX: 1920, monitorY: 0, monitorW: 1920, monitorH: 1080 };

describe('prettify marks', () => {
  it('draws a rectangle on the monitor holding its centre, in CSS pixels, grown by the margin', () => {
    expect(place({ x: 2020, y: 100, w: 200, h: 40 }, second, 3, screen)).toEqual({ left: 47, top: 47, width: 106, height: 26, id: undefined });
    // The centre lies on the first monitor: this copy draws nothing.
    expect(place({ x: 1800, y: 100, w: 200, h: 40 }, second, 3, screen)).toBeNull();
    expect(placeAll([{ x: 1, y: 1, w: 'a', h: 2 }, null, { x: 2000, y: 0, w: 2, h: 2, id: 7 }], second, 0, screen)).toEqual([
      { left: 40, top: 0, width: 1, height: 1, id: '7' },
    ]);
  });
  it('removes each kind after its time plus the grace', () => {
    expect(removeAfter('flags', undefined)).toBe(31000);
    expect(removeAfter('flags', 2000)).toBe(3000);
    expect(removeAfter('flash', 'x')).toBe(550);
    expect(removeAfter('grammar', -1)).toBe(16000);
    expect(removeAfter('debug', 0)).toBe(1000);
  });
  it('tells overlapping boxes apart from touching ones', () => {
    const a = { left: 0, top: 0, width: 10, height: 10 };
    expect(overlaps(a, { left: 9, top: 9, width: 5, height: 5 })).toBe(true);
    expect(overlaps(a, { left: 10, top: 0, width: 5, height: 5 })).toBe(false);
  });
  it('labels the detected fields', () => {
    expect(fieldChip(0, { kind: 'edit', clipped: true, lines: 3, label: 'Findings', read: { status: 'exact', chars: 42 } })).toBe(
      '#0 edit (clipped) \u00b7 3L \u00b7 Findings exact \u2713 42c',
    );
    expect(fieldChip(2, { kind: 'doc', read: { status: 'empty' } })).toBe('#2 doc \u00b7 0L empty \u2205');
    expect(fieldChip(1, { kind: 'doc', read: { status: 'error' } })).toBe('#1 doc \u00b7 0L \u2717 failed');
    expect(fieldCountTag(undefined, 1)).toBe('? \u00b7 1 field');
    expect(fieldCountTag('uia', 3)).toBe('uia \u00b7 3 fields');
  });
});
