// The prettify overlay's rules, pure: which of an event's rectangles this
// monitor's copy draws (those whose centre lies on it), where in CSS pixels
// (grown by the mark's margin), how long each kind stays, and which grammar
// marks give way to a flag they overlap.
import { onThisMonitor, toCss, type MonitorFields, type OriginFields, type ScreenInfo } from '../../shared/overlayMonitor';

export interface ScreenRect {
  x: number;
  y: number;
  w: number;
  h: number;
  id?: string | number;
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
  id?: string;
}

export type Placement = OriginFields & MonitorFields;

// Default display times (ms) and the grace added before removal.
export const kShow = {
  flags: { ms: 30000, grace: 1000, grow: 3 },
  flash: { ms: 450, grace: 100, grow: 0 },
  grammar: { ms: 15000, grace: 1000, grow: 2 },
  debug: { ms: 20000, grace: 1000, grow: 0 },
} as const;

export const kFieldPalette = ['#22c55e', '#3b82f6', '#eab308', '#d946ef', '#06b6d4', '#f97316', '#a3e635', '#f43f5e'];

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

// A rectangle from a payload item, or null when it is not one.
export function screenRect(v: unknown): ScreenRect | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  const x = num(o.x), y = num(o.y), w = num(o.w), h = num(o.h);
  if (x === null || y === null || w === null || h === null || w < 0 || h < 0) return null;
  const id = typeof o.id === 'string' || typeof o.id === 'number' ? o.id : undefined;
  return { x, y, w, h, id };
}

export function removeAfter(kind: keyof typeof kShow, showMs: unknown): number {
  const ms = num(showMs);
  return (ms !== null && ms >= 0 ? ms : kShow[kind].ms) + kShow[kind].grace;
}

// The rectangle in this page's CSS pixels, grown by `grow` on every side;
// null when its centre is on another monitor.
export function place(r: ScreenRect, p: Placement, grow: number, screen?: ScreenInfo): Box | null {
  if (!onThisMonitor(r.x + r.w / 2, r.y + r.h / 2, p)) return null;
  const dpr = screen?.dpr ?? (typeof window !== 'undefined' ? window.devicePixelRatio || 1 : 1);
  const tl = toCss(r.x, r.y, p, screen);
  return {
    left: tl.x - grow,
    top: tl.y - grow,
    width: r.w / dpr + 2 * grow,
    height: r.h / dpr + 2 * grow,
    id: r.id === undefined ? undefined : String(r.id),
  };
}

export function placeAll(items: unknown, p: Placement, grow: number, screen?: ScreenInfo): Box[] {
  if (!Array.isArray(items)) return [];
  const out: Box[] = [];
  for (const it of items) {
    const r = screenRect(it);
    const b = r ? place(r, p, grow, screen) : null;
    if (b) out.push(b);
  }
  return out;
}

export function overlaps(a: Box, b: Box): boolean {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height && b.top < a.top + a.height;
}

// The chip of a detected field: "#<i> <kind>[ (clipped)] · <n>L[ · <label>]"
// and its read result.
export function fieldChip(i: number, f: Record<string, unknown>): string {
  const kind = typeof f.kind === 'string' ? f.kind : 'field';
  let s = `#${i} ${kind}`;
  if (f.clipped === true) s += ' (clipped)';
  s += ` \u00b7 ${num(f.lines) ?? 0}L`;
  if (typeof f.label === 'string' && f.label) s += ` \u00b7 ${f.label}`;
  const read = f.read && typeof f.read === 'object' ? (f.read as Record<string, unknown>) : null;
  if (read) {
    if (read.status === 'exact') s += ` exact \u2713 ${num(read.chars) ?? 0}c`;
    else if (read.status === 'empty') s += ' empty \u2205';
    else s += ` \u2717 ${typeof read.reason === 'string' && read.reason ? read.reason : 'failed'}`;
  }
  return s;
}

export function fieldCountTag(source: unknown, count: number): string {
  return `${typeof source === 'string' && source ? source : '?'} \u00b7 ${count} field${count === 1 ? '' : 's'}`;
}
