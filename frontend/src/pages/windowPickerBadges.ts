// The window-number badges' pure rules: the badge positions, nudged right
// until no two sit within `p` of each other.

export interface CssRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

// Badges in input order at their window's top-left (plus the offset); one
// closer than `p` to an already placed badge in both x and y moves right by
// `p` until it is free.
export function placeBadges(corners: { x: number; y: number }[], offset: number, p: number): { x: number; y: number }[] {
  const placed: { x: number; y: number }[] = [];
  for (const c of corners) {
    const at = { x: c.x + offset, y: c.y + offset };
    while (placed.some((q) => Math.abs(q.x - at.x) < p && Math.abs(q.y - at.y) < p)) at.x += p;
    placed.push(at);
  }
  return placed;
}
