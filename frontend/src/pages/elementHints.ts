// The element-hints overlay's model, kept apart from the page so it can be
// tested without a browser: where a badge goes (pixels divided by the pixel
// ratio, relative to the desktop's origin) and which badges the typed prefix
// still matches.
export interface HintMeta {
  index: number;
  label: string;
  rect: [number, number, number, number];
}
export interface HintDraw {
  items: HintMeta[];
  originX: number;
  originY: number;
  gen: number;
  anchorRect?: { x: number; y: number; w: number; h: number };
  anchorKind?: string;
}

export interface BadgePlace {
  left: number;
  top: number;
}

// Badges sit just inside the control's top-left corner (up to 4 px in, less on
// a narrow control; 2 px down), inside the overlay that covers the desktop
// from its origin.
export function badgePlace(h: HintMeta, originX: number, originY: number, ratio: number): BadgePlace {
  const r = ratio > 0 ? ratio : 1;
  return { left: (h.rect[0] - originX) / r + Math.min(4, h.rect[2] / r / 4), top: (h.rect[1] - originY) / r + 2 };
}

// The anchor box (the element the hints are counted from), at least 2 px
// each way.
export function anchorPlace(a: { x: number; y: number; w: number; h: number }, originX: number, originY: number, ratio: number): BadgePlace & { width: number; height: number } {
  const r = ratio > 0 ? ratio : 1;
  return { left: (a.x - originX) / r, top: (a.y - originY) / r, width: Math.max(2, a.w / r), height: Math.max(2, a.h / r) };
}

// The typed text as the labels are written.
export function typedPrefix(text: unknown): string {
  return typeof text === 'string' ? text.toUpperCase() : '';
}

// A badge is dimmed when its label does not begin with the typed prefix; the
// typed part of a matching label is shown as typed.
export function badgeMatches(label: string, prefix: string): boolean {
  return label.startsWith(prefix);
}

export function isHintDraw(p: unknown): p is HintDraw {
  if (typeof p !== 'object' || p === null) return false;
  const d = p as Partial<HintDraw>;
  return Array.isArray(d.items) && typeof d.gen === 'number';
}
