// Places letter labels over their targets so that none covers another: a
// label that would overlap another becomes compact, then each label, in the
// order of its target's top and left, moves down (then right) in 4 px steps
// until it is free.

export interface LabelRequest {
  left: number;
  top: number;
  text: string;
}
export interface PlacedLabel {
  index: number;
  left: number;
  top: number;
  compact: boolean;
  text: string;
}

interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

const kStep = 4;
const kCell = 64;

export function labelSize(chars: number, compact: boolean): { w: number; h: number } {
  return compact ? { w: chars * 6 + 6, h: 16 } : { w: chars * 8 + 8, h: 20 };
}

function clampPos(v: number, size: number, limit: number): number {
  return Math.max(0, Math.min(v, Math.max(0, limit - size)));
}

function overlaps(a: Box, b: Box): boolean {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

class Grid {
  private cells = new Map<string, Box[]>();
  private keys(b: Box): string[] {
    const out: string[] = [];
    for (let cx = Math.floor(b.x / kCell); cx <= Math.floor((b.x + b.w) / kCell); cx++)
      for (let cy = Math.floor(b.y / kCell); cy <= Math.floor((b.y + b.h) / kCell); cy++) out.push(`${cx},${cy}`);
    return out;
  }
  add(b: Box): void {
    for (const k of this.keys(b)) {
      const list = this.cells.get(k);
      if (list) list.push(b);
      else this.cells.set(k, [b]);
    }
  }
  hits(b: Box): boolean {
    for (const k of this.keys(b)) for (const o of this.cells.get(k) ?? []) if (overlaps(b, o)) return true;
    return false;
  }
}

export function placeLabels(labels: LabelRequest[], width: number, height: number): PlacedLabel[] {
  const chars = labels.map((l) => Array.from(l.text).length);
  const full = labels.map((l, i) => {
    const s = labelSize(chars[i], false);
    return { x: clampPos(l.left, s.w, width), y: clampPos(l.top, s.h, height), w: s.w, h: s.h };
  });
  const compact = labels.map(() => false);
  for (let i = 0; i < full.length; i++)
    for (let j = i + 1; j < full.length; j++)
      if (overlaps(full[i], full[j])) compact[i] = compact[j] = true;

  const order = labels.map((_, i) => i).sort((a, b) => labels[a].top - labels[b].top || labels[a].left - labels[b].left);
  const grid = new Grid();
  const placed: PlacedLabel[] = [];
  for (const i of order) {
    const s = labelSize(chars[i], compact[i]);
    const at = (dx: number, dy: number): Box => ({
      x: clampPos(labels[i].left + dx, s.w, width),
      y: clampPos(labels[i].top + dy, s.h, height),
      w: s.w,
      h: s.h,
    });
    let box = at(0, 0);
    if (grid.hits(box)) {
      const tries: Box[] = [];
      for (let dy = kStep; dy <= s.h; dy += kStep) tries.push(at(0, dy));
      for (let dx = kStep; dx <= s.w; dx += kStep) tries.push(at(dx, 0));
      box = tries.find((b) => !grid.hits(b)) ?? box;
    }
    grid.add(box);
    placed.push({ index: i, left: box.x, top: box.y, compact: compact[i], text: labels[i].text });
  }
  return placed;
}
