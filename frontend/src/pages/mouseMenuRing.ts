// The mouse menu's wheel: n entries in equal segments of a ring, entry 0
// starting straight up and the others following clockwise (as the router
// highlights them), each segment trimmed by 0.02 rad at both ends, with its
// label fitted at the ring's middle radius. Sizes are the back end's pixels.
import { INNER, OUTER, sectorOf } from './radialGeometry';

export interface MenuItem {
  id: string;
  name: string;
  abbreviation: string;
  snippetId: string;
}

export function menuItems(raw: unknown): MenuItem[] {
  if (!Array.isArray(raw)) return [];
  return raw
    .filter((r): r is Record<string, unknown> => !!r && typeof r === 'object')
    .map((r) => ({
      id: String(r.id ?? ''),
      name: String(r.name ?? ''),
      abbreviation: String(r.abbreviation ?? ''),
      snippetId: String(r.snippetId ?? ''),
    }));
}

export interface RingGeometry {
  size: number;
  outer: number;
  inner: number;
}

// 600 with radii 250 and 60 when no size is given; otherwise the radial
// menu's fractions of the size.
export function ringGeometry(size: unknown): RingGeometry {
  if (typeof size !== 'number' || !(size > 0)) return { size: 600, outer: 250, inner: 60 };
  return { size, outer: Math.floor(OUTER * size), inner: Math.floor(INNER * size) };
}

// The segment under an offset (dx, dy) from the centre; -1 inside the inner
// radius or without entries.
export function sectorAt(dx: number, dy: number, n: number, inner: number): number {
  if (n <= 0 || Math.hypot(dx, dy) < inner) return -1;
  return sectorOf(dx, dy, n);
}

// The widest a label may be at radius `mid` in a segment of 2π/n.
export function labelMaxWidth(mid: number, n: number): number {
  return Math.max(20, 0.85 * 2 * mid * Math.sin(Math.PI / Math.max(n, 1)));
}

// The SVG path of an annulus slice between r0 and r1 from angle a0 to a1
// (0 = right, growing clockwise).
export function annularPath(cx: number, cy: number, r0: number, r1: number, a0: number, a1: number): string {
  const p = (r: number, a: number) => `${(cx + r * Math.cos(a)).toFixed(2)} ${(cy + r * Math.sin(a)).toFixed(2)}`;
  const large = a1 - a0 > Math.PI ? 1 : 0;
  return `M ${p(r1, a0)} A ${r1} ${r1} 0 ${large} 1 ${p(r1, a1)} L ${p(r0, a1)} A ${r0} ${r0} 0 ${large} 0 ${p(r0, a0)} Z`;
}
