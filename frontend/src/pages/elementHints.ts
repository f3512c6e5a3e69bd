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
}

export interface BadgePlace {
  left: number;
  top: number;
}

// Badges sit on the control's top-left corner, inside the overlay that covers
// the desktop from its origin.
export function badgePlace(h: HintMeta, originX: number, originY: number, ratio: number): BadgePlace {
  const r = ratio > 0 ? ratio : 1;
  return { left: (h.rect[0] - originX) / r, top: (h.rect[1] - originY) / r };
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
