import { describe, expect, it } from 'vitest';
import { autoBoxSize, holdRect, monitorsBounds, selectionOnRelease, toScreenRect } from './regionSelect';

const auto = { width: 250, height: 60 };

describe('region selector', () => {
  it('decides what a release selects', () => {
    const cases: [string, { x: number; y: number }, { x: number; y: number }, unknown][] = [
      ['a click picks the auto box centred on it', { x: 400, y: 300 }, { x: 405, y: 306 }, { kind: 'click', rect: { x: 275, y: 270, width: 250, height: 60 } }],
      ['near the corner it stays inside the edges', { x: 20, y: 10 }, { x: 20, y: 10 }, { kind: 'click', rect: { x: 0, y: 0, width: 250, height: 60 } }],
      ['5 across and 50 down selects nothing', { x: 100, y: 100 }, { x: 105, y: 150 }, { kind: 'none' }],
      ['50 across and 5 down selects nothing', { x: 100, y: 100 }, { x: 150, y: 105 }, { kind: 'none' }],
      ['a drag up and left is normalised', { x: 300, y: 200 }, { x: 100, y: 150 }, { kind: 'drag', rect: { x: 100, y: 150, width: 200, height: 50 } }],
    ];
    for (const [what, a, b, want] of cases) expect(selectionOnRelease(a, b, auto), what).toEqual(want);
  });

  it('reads the auto box from the settings', () => {
    expect(autoBoxSize({ ocrAutoBoxWidth: 300, ocrAutoBoxHeight: 90 })).toEqual({ width: 300, height: 90 });
    expect(autoBoxSize({ ocrAutoBoxWidth: 0 })).toEqual(auto);
    expect(autoBoxSize(null)).toEqual(auto);
  });

  it('converts to screen pixels with the ratio and the origin', () => {
    expect(toScreenRect({ x: 10.3, y: 20, width: 100.4, height: 50 }, 2, { x: -1920, y: -200 })).toEqual({ x: -1899, y: -160, width: 201, height: 100 });
  });

  it('refuses a thin hold rectangle', () => {
    expect(holdRect({ x: 0, y: 0 }, { x: 9, y: 100 })).toBeNull();
    expect(holdRect({ x: 0, y: 0 }, { x: 20, y: 30 })).toEqual({ x: 0, y: 0, width: 20, height: 30 });
  });

  it('spans all monitors', () => {
    expect(monitorsBounds([
      { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 } },
      { position: { x: -1280, y: -200 }, size: { width: 1280, height: 1024 } },
    ])).toEqual({ x: -1280, y: -200, width: 3200, height: 1280 });
    expect(monitorsBounds([])).toBeNull();
  });
});
