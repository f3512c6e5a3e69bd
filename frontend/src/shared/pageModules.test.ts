import { describe, expect, it } from 'vitest';
import { pixelGlyph } from './pixelGlyph';
import { onThisMonitor, toCss } from './overlayMonitor';
import { ibmUnit } from './ibmFont';
import { isMac } from './platform';
import { launch, launchSparks, popOpacity, popScale, sparkAlive, sparkOpacity, step, stepSpark } from '../pages/actionFeedbackPops';

describe('pixelGlyph', () => {
  it('sets pixels from the high bit, with shadows first and a grown view box', () => {
    const svg = pixelGlyph([0b101], 3, 2, '#fff', '#000');
    expect(svg).toContain('width="8" height="4" viewBox="0 0 4 2"');
    const rects = [...svg.matchAll(/<rect x="(\d+)" y="(\d+)"[^>]*fill="([^"]+)"/g)].map((m) => `${m[1]},${m[2]},${m[3]}`);
    expect(rects).toEqual(['1,1,#000', '0,0,#fff', '3,1,#000', '2,0,#fff']);
  });
  it('has no shadow pixels and an exact view box without a shadow colour', () => {
    const svg = pixelGlyph([1, 2], 2, 1, 'red');
    expect(svg).toContain('viewBox="0 0 2 2"');
    expect(svg.match(/<rect/g)?.length).toBe(2);
    expect(svg).toContain('shape-rendering="crispEdges"');
  });
});

describe('overlayMonitor', () => {
  it('converts with the payload origin, else the window position', () => {
    expect(toCss(300, 200, { originX: 100, originY: 0 }, { screenX: 5, screenY: 5, dpr: 2 })).toEqual({ x: 100, y: 100 });
    expect(toCss(300, 200, {}, { screenX: 100, screenY: 50, dpr: 1 })).toEqual({ x: 200, y: 150 });
  });
  it('draws an item only on its monitor; everything without monitor fields', () => {
    const m = { monitorX: 1920, monitorY: 0, monitorW: 1920, monitorH: 1080 };
    expect(onThisMonitor(1919, 10, m)).toBe(false);
    expect(onThisMonitor(1920, 10, m)).toBe(true);
    expect(onThisMonitor(3840, 10, m)).toBe(false);
    expect(onThisMonitor(-5, -5, {})).toBe(true);
  });
});

describe('ibmFont and platform', () => {
  it('keeps a whole number of device pixels per unit', () => {
    expect(ibmUnit(1)).toBe(16);
    expect(ibmUnit(2)).toBe(16);
    expect(ibmUnit(1.5) * 1.5).toBe(32);
    expect(ibmUnit(0.5)).toBe(32);
  });
  it('detects macOS case-insensitively', () => {
    expect(isMac('Mozilla/5.0 (Macintosh; Intel MAC OS X)')).toBe(true);
    expect(isMac('Mozilla/5.0 (X11; Linux x86_64)')).toBe(false);
  });
});

describe('action-feedback pops', () => {
  const seq = (values: number[]) => {
    let i = 0;
    return () => values[i++ % values.length];
  };
  it('a fail pop falls to its floor, rests opaque, then fades out', () => {
    const p = launch({ label: 'x', style: 'fail', variant: 'pop', scale: 1, x: 100, y: 100 }, seq([0.9, 0, 0, 0]));
    expect(p.floor).toBe(134);
    for (let i = 0; i < 100 && !p.resting; i++) step(p, 0.016);
    expect(p.resting).toBe(true);
    expect(p.y).toBe(134);
    expect(popOpacity(p)).toBe(1);
    for (let i = 0; i < 30; i++) step(p, 0.05);
    expect(popOpacity(p)).toBe(0);
  });
  it('a critical pop, marked by its variant or by its style, launches slower, untilted, with its sparks', () => {
    const cases = [
      { style: 'pop', variant: 'crit', critical: true },
      { style: 'crit', variant: 'ok', critical: true },
      { style: 'pop', variant: 'ok', critical: false },
    ];
    for (const c of cases) {
      const req = { label: '130 WPM!', style: c.style, variant: c.variant, scale: 1.1, x: 50, y: 80 };
      const p = launch(req, seq([0.9, 1, 1]));
      expect(p.vx).toBeCloseTo(c.critical ? 110 * 0.6 : 110);
      expect(p.vy).toBeCloseTo(c.critical ? -210 : -275);
      expect(p.tiltDeg).toBe(c.critical ? 0 : 13.2);
      expect(popScale(p)).toBeCloseTo((c.critical ? 2 : 1.5) * 1.1);
      expect(launchSparks(req, seq([0.99])).length).toBe(c.critical ? 10 : 0);
    }
    expect(launchSparks({ label: 'x', style: 'pop', variant: 'crit', x: 0, y: 0 }, seq([0])).length).toBe(7);
  });
  it('sparks start 8 px above the point, fly upwards, fade from 0.45 s and die at 0.8 s', () => {
    const sparks = launchSparks({ label: 'x', style: 'crit', variant: 'ok', x: 10, y: 100 }, seq([0.5, 0.5, 0.5, 0.5, 0.5, 0.2]));
    expect(sparks.every((s) => s.x === 10 && s.y === 92 && s.vy < 0)).toBe(true);
    expect(sparks.map((s) => s.colour)).toContain('#fff3c4');
    expect(popScale(launch({ label: 'x', style: 'pop', variant: 'ok', x: 0, y: 0 }, seq([0.5])))).toBeCloseTo(1.5);
    const s = sparks[0];
    for (let i = 0; i < 9; i++) stepSpark(s, 0.05);
    expect(sparkOpacity(s)).toBe(1);
    stepSpark(s, 0.05);
    stepSpark(s, 0.05);
    stepSpark(s, 0.05);
    expect(sparkOpacity(s)).toBeCloseTo(1 - 0.15 / 0.35);
    for (let i = 0; i < 5; i++) stepSpark(s, 0.05);
    expect(sparkAlive(s)).toBe(false);
  });
  it('limits a long frame to 50 ms', () => {
    const p = launch({ label: 'x', style: 'ok', variant: 'pop', scale: 1, x: 0, y: 0 }, seq([0.1, 0.5, 0.5]));
    step(p, 1);
    expect(p.age).toBeCloseTo(0.05);
  });
});
