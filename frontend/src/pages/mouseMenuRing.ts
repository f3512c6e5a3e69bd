// The mouse menu's arrangement: n entries in equal sectors of the circle,
// entry 0 starting straight up and the others following clockwise (as the
// router highlights them), each label placed at the middle of its sector.
import { sectorOf } from './radialGeometry';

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

// The sector under an offset (dx, dy) from the centre; -1 inside the hub.
// The hub is the mouse menu's own (a tenth of the radius, where the radial
// menu's dead zone is a tenth of its size); the sectors are the radial menu's.
export function sectorAt(dx: number, dy: number, n: number, size: number): number {
  if (n <= 0 || Math.hypot(dx, dy) < 0.1 * (size / 2)) return -1;
  return sectorOf(dx, dy, n);
}

// Where entry i's label sits, as offsets from the centre.
export function labelPosition(i: number, n: number, radius: number): { x: number; y: number } {
  const mid = ((i + 0.5) / n) * 2 * Math.PI - Math.PI / 2;
  return { x: Math.cos(mid) * radius, y: Math.sin(mid) * radius };
}

// The SVG path of sector i (an annulus slice between r0 and r1).
export function sectorPath(i: number, n: number, cx: number, cy: number, r0: number, r1: number): string {
  const a0 = (i / n) * 2 * Math.PI - Math.PI / 2;
  const a1 = ((i + 1) / n) * 2 * Math.PI - Math.PI / 2;
  const p = (r: number, a: number) => `${(cx + r * Math.cos(a)).toFixed(2)} ${(cy + r * Math.sin(a)).toFixed(2)}`;
  const large = a1 - a0 > Math.PI ? 1 : 0;
  if (n === 1) {
    return `M ${p(r1, 0)} A ${r1} ${r1} 0 1 1 ${p(r1, Math.PI)} A ${r1} ${r1} 0 1 1 ${p(r1, 0)} Z`;
  }
  return `M ${p(r0, a0)} L ${p(r1, a0)} A ${r1} ${r1} 0 ${large} 1 ${p(r1, a1)} L ${p(r0, a1)} A ${r0} ${r0} 0 ${large} 0 ${p(r0, a0)} Z`;
}
