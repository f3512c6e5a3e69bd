// The radial menu's geometry and item records, shared by both renderers and
// by the tests: the fractions of the menu size, the hit test (the same
// arithmetic as the back end's, so the highlight and the choice agree), the
// segment angles, the colours by source, and fitRadialLabel for vector labels.

export const OUTER = 0.42;
export const INNER = 0.1;
export const BUTTON = 0.06;
export const SPLIT_AT = 0.6;
export const SPLIT_GAP = 0.01;
export const TRIM = 0.02; // radians cut from both ends of a segment

export interface RadialSplit {
  innerLabel: string;
  outerLabel: string;
  disabled: boolean;
}

export interface RadialItem {
  name: string;
  source: string;
  state: string;
  isActive: boolean;
  hasSubmenu: boolean;
  summary: string;
  split: RadialSplit | null;
}

function text(v: unknown): string {
  return typeof v === 'string' ? v : '';
}

// The items as the back end sends them; anything malformed takes the defaults.
export function parseRadialItems(raw: unknown): RadialItem[] {
  if (!Array.isArray(raw)) return [];
  return raw
    .filter((r): r is Record<string, unknown> => typeof r === 'object' && r !== null)
    .map((r) => {
      const s = r.split;
      const split =
        typeof s === 'object' && s !== null
          ? {
              innerLabel: text((s as Record<string, unknown>).innerLabel),
              outerLabel: text((s as Record<string, unknown>).outerLabel),
              disabled: (s as Record<string, unknown>).disabled === true,
            }
          : null;
      return {
        name: text(r.name),
        source: text(r.source),
        state: text(r.state),
        isActive: r.isActive === true,
        hasSubmenu: r.hasSubmenu === true,
        summary: text(r.summary),
        split,
      };
    });
}

// The radius where a split item's inner zone ends, as a fraction of the size.
export function splitRadius(): number {
  return (OUTER - INNER) * SPLIT_AT + INNER;
}

export type Hit = { kind: 'none' } | { kind: 'center' } | { kind: 'segment'; index: number; zone: 'whole' | 'inner' | 'outer' };

// The segment under the angle of (dx, dy) from straight up, clockwise (y grows downward).
export function sectorOf(dx: number, dy: number, n: number): number {
  let a = Math.atan2(dy, dx) + Math.PI / 2;
  if (a < 0) a += 2 * Math.PI;
  const s = Math.floor(a / ((2 * Math.PI) / n));
  return ((Number.isFinite(s) ? s : 0) % n + n) % n;
}

// What lies under the offset (dx, dy) of a menu of `size` with `n` items.
export function radialHit(
  dx: number,
  dy: number,
  size: number,
  n: number,
  centerButton: boolean,
  isSplit: (i: number) => boolean,
): Hit {
  if (n <= 0) return { kind: 'none' };
  const r = Math.hypot(dx, dy);
  if (centerButton && r < BUTTON * size) return { kind: 'center' };
  if (r < INNER * size) return { kind: 'none' };
  const index = sectorOf(dx, dy, n);
  if (!isSplit(index)) return { kind: 'segment', index, zone: 'whole' };
  const b = splitRadius() * size;
  if (r < b) return { kind: 'segment', index, zone: 'inner' };
  if (r < b + SPLIT_GAP * size) return { kind: 'none' };
  return { kind: 'segment', index, zone: 'outer' };
}

export function sameHit(a: Hit, b: Hit): boolean {
  if (a.kind !== b.kind) return false;
  if (a.kind === 'segment' && b.kind === 'segment') return a.index === b.index && a.zone === b.zone;
  return true;
}

// Segment i's angles on the canvas (0 = right, growing clockwise), trimmed.
export function segmentAngles(i: number, n: number): [number, number] {
  const step = (2 * Math.PI) / n;
  return [i * step - Math.PI / 2 + TRIM, (i + 1) * step - Math.PI / 2 - TRIM];
}

// When segment i appears after the first frame.
export function entryDelayMs(i: number, n: number): number {
  return Math.min(i, n - i) * 19;
}

export function sourceColour(source: string, state: string): [number, number, number] {
  switch (source) {
    case 'workspace':
      return [251, 191, 36];
    case 'monitor':
      return [103, 232, 249];
    case 'app_profile':
    case 'hotswap':
      return [110, 231, 183];
    case 'quicklaunch':
      return [251, 146, 60];
    case 'chain':
      return [251, 113, 133];
    case 'note':
      return [250, 204, 21];
    case 'quick_setting':
      if (state === 'on') return [52, 211, 153];
      if (state === 'action') return [96, 165, 250];
      return [148, 163, 184];
    default:
      return [148, 163, 184];
  }
}

export function rgba([r, g, b]: [number, number, number], k: number, alpha: number): string {
  return `rgba(${Math.round(r * k)}, ${Math.round(g * k)}, ${Math.round(b * k)}, ${alpha})`;
}

export interface LabelLine {
  text: string;
  y: number; // offset from the centre point
}
export interface FittedLabel {
  size: number;
  lines: LabelLine[];
}

// Fits a vector label into `maxWidth` around a centre point: one line at the
// base size, two lines split at the space nearest the middle, shrunk to fit
// (never below the minimum), or cut with "…" at the minimum size. `measure`
// answers a text's width at a font size.
export function fitRadialLabel(
  label: string,
  maxWidth: number,
  base: number,
  min: number,
  measure: (text: string, size: number) => number,
): FittedLabel {
  const one = (t: string, size: number): FittedLabel => ({ size, lines: [{ text: t, y: 0 }] });
  const two = (a: string, b: string, size: number): FittedLabel => ({
    size,
    lines: [
      { text: a, y: -0.6 * size },
      { text: b, y: 0.6 * size },
    ],
  });
  if (measure(label, base) <= maxWidth) return one(label, base);
  let halves: [string, string] | null = null;
  if (label.includes(' ')) {
    const mid = label.length / 2;
    let best = -1;
    for (let i = 0; i < label.length; i++)
      if (label[i] === ' ' && (best < 0 || Math.abs(i - mid) < Math.abs(best - mid))) best = i;
    halves = [label.slice(0, best), label.slice(best + 1)];
    if (measure(halves[0], base) <= maxWidth && measure(halves[1], base) <= maxWidth) return two(halves[0], halves[1], base);
  }
  const single = Math.floor((base * maxWidth) / measure(label, base));
  let double = 0;
  if (halves) {
    const longer = Math.max(measure(halves[0], base), measure(halves[1], base));
    double = Math.floor((base * maxWidth) / longer);
  }
  if (single >= min && single >= double) return one(label, single);
  if (halves && double >= min) return two(halves[0], halves[1], double);
  // Cut to the longest prefix that fits with "…" (at least one character).
  let lo = 1;
  let hi = Math.max(1, label.length - 1);
  while (lo < hi) {
    const m = Math.ceil((lo + hi) / 2);
    if (measure(label.slice(0, m) + '…', min) <= maxWidth) lo = m;
    else hi = m - 1;
  }
  return one(label.slice(0, lo) + '…', min);
}

// A label for the pixel skin: upper case without accents; "?" for a blank name.
export function pixelText(name: string): string {
  const t = name.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toUpperCase().trim();
  return t || '?';
}
