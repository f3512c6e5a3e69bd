// The region selector's geometry: what a press and release select (a click
// picks a box of the configured size centred on the press, a drag of at least
// 10 CSS px both ways picks the dragged box, anything thinner picks nothing),
// and the conversion of a CSS rectangle into screen pixels. Pure.

export const kMinDrag = 10;
export const kDefaultAutoBox = { width: 250, height: 60 };

export interface Point {
  x: number;
  y: number;
}
export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type Selection = { kind: 'click'; rect: Rect } | { kind: 'drag'; rect: Rect } | { kind: 'none' };

export function dragRect(a: Point, b: Point): Rect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(b.x - a.x), height: Math.abs(b.y - a.y) };
}

// The auto box size from the settings: 250 × 60 when missing or zero.
export function autoBoxSize(settings: unknown): { width: number; height: number } {
  const s = (settings ?? {}) as Record<string, unknown>;
  const pick = (v: unknown, d: number) => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : d);
  return { width: pick(s.ocrAutoBoxWidth, kDefaultAutoBox.width), height: pick(s.ocrAutoBoxHeight, kDefaultAutoBox.height) };
}

export function selectionOnRelease(start: Point, end: Point, auto: { width: number; height: number }): Selection {
  const dx = Math.abs(end.x - start.x);
  const dy = Math.abs(end.y - start.y);
  if (dx < kMinDrag && dy < kMinDrag) {
    // A click: the auto box centred on the press, kept inside the left and top edges.
    const x = Math.max(0, start.x - auto.width / 2);
    const y = Math.max(0, start.y - auto.height / 2);
    return { kind: 'click', rect: { x, y, width: auto.width, height: auto.height } };
  }
  if (dx < kMinDrag || dy < kMinDrag) return { kind: 'none' };
  return { kind: 'drag', rect: dragRect(start, end) };
}

// A hold rectangle: none when either side is under 10 CSS px.
export function holdRect(start: Point, end: Point): Rect | null {
  const r = dragRect(start, end);
  return r.width < kMinDrag || r.height < kMinDrag ? null : r;
}

// CSS pixels to screen pixels: times the device pixel ratio, rounded, plus
// the overlay's origin.
export function toScreenRect(r: Rect, dpr: number, origin: Point): Rect {
  return {
    x: Math.round(r.x * dpr) + origin.x,
    y: Math.round(r.y * dpr) + origin.y,
    width: Math.round(r.width * dpr),
    height: Math.round(r.height * dpr),
  };
}

// The bounding box of all monitors, in physical pixels.
export function monitorsBounds(monitors: { position: Point; size: { width: number; height: number } }[]): Rect | null {
  if (monitors.length === 0) return null;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const m of monitors) {
    left = Math.min(left, m.position.x);
    top = Math.min(top, m.position.y);
    right = Math.max(right, m.position.x + m.size.width);
    bottom = Math.max(bottom, m.position.y + m.size.height);
  }
  return { x: left, y: top, width: right - left, height: bottom - top };
}
