// The AI indicator's pixel frames: a three-armed recycling triangle drawn on
// a 12 × 12 grid. The arrows run along the sides of a triangle whose corners
// sit at −90°, 30° and 150° on a circle of radius 0.95; each arrow has a shaft
// from 0.1 to 0.6 of its side and a tapering head from 0.6 to 0.93. A cell is
// lit when at least 40 % of its 5 × 5 sample points fall on an arrow; its
// shade says how far along its arrow those samples lie (3 near the tip).
// Frame k is the figure turned by k × 20°, so six frames make a third of a
// turn. Pure; the page turns the frames into SVG.

export const kGrid = 12;
export const kFrames = 6;
export const kSamples = 5;
export const kLitShare = 0.4;
export const kShadeLight = 0.78;
export const kShadeMid = 0.45;
const kRadius = 0.95;
const kCornerDegrees = [-90, 30, 150];
const kShaftFrom = 0.1;
const kHeadFrom = 0.6;
const kHeadTo = 0.93;
// Half-widths in the figure's units (the figure spans −1..1).
const kShaftHalfWidth = 0.12;
const kHeadHalfWidth = 0.3;

export type Shade = 0 | 1 | 2 | 3;

export interface Frame {
  // shade[y][x]: 0 for an unlit cell.
  shade: Shade[][];
  // shadow[y][x]: a lit cell's shadow at (x + 1, y + 1), where no cell is lit.
  shadow: boolean[][];
}

// Where a point lies along an arrow (0..1 of its side), or null when it is off it.
function onArrow(px: number, py: number, ax: number, ay: number, bx: number, by: number): number | null {
  const dx = bx - ax;
  const dy = by - ay;
  const len2 = dx * dx + dy * dy;
  const t = ((px - ax) * dx + (py - ay) * dy) / len2;
  if (t < kShaftFrom || t > kHeadTo) return null;
  const dist = Math.abs((px - ax) * dy - (py - ay) * dx) / Math.sqrt(len2);
  const half = t <= kHeadFrom ? kShaftHalfWidth : (kHeadHalfWidth * (kHeadTo - t)) / (kHeadTo - kHeadFrom);
  return dist <= half ? t : null;
}

export function shadeFor(meanT: number): Shade {
  if (meanT > kShadeLight) return 3;
  if (meanT > kShadeMid) return 2;
  return 1;
}

function corners(k: number): (readonly [number, number])[] {
  const turn = (k * 20 * Math.PI) / 180;
  return kCornerDegrees.map((deg) => {
    const a = (deg * Math.PI) / 180 + turn;
    return [kRadius * Math.cos(a), kRadius * Math.sin(a)] as const;
  });
}

// How many of a cell's 5 × 5 samples fall on an arrow in frame k, and their
// mean position along it.
export function sampleCell(k: number, x: number, y: number): { hits: number; meanT: number } {
  const c = corners(k);
  let hits = 0;
  let sumT = 0;
  for (let sy = 0; sy < kSamples; sy++) {
    for (let sx = 0; sx < kSamples; sx++) {
      const px = ((x + (sx + 0.5) / kSamples) / kGrid) * 2 - 1;
      const py = ((y + (sy + 0.5) / kSamples) / kGrid) * 2 - 1;
      for (let i = 0; i < 3; i++) {
        const [ax, ay] = c[i];
        const [bx, by] = c[(i + 1) % 3];
        const t = onArrow(px, py, ax, ay, bx, by);
        if (t !== null) {
          hits++;
          sumT += t;
          break;
        }
      }
    }
  }
  return { hits, meanT: hits ? sumT / hits : 0 };
}

export function buildFrame(k: number): Frame {
  const shade: Shade[][] = [];
  for (let y = 0; y < kGrid; y++) {
    const row: Shade[] = [];
    for (let x = 0; x < kGrid; x++) {
      const { hits, meanT } = sampleCell(k, x, y);
      row.push(hits >= kLitShare * kSamples * kSamples ? shadeFor(meanT) : 0);
    }
    shade.push(row);
  }
  const shadow: boolean[][] = [];
  for (let y = 0; y <= kGrid; y++) {
    const row: boolean[] = [];
    for (let x = 0; x <= kGrid; x++) {
      const litHere = y < kGrid && x < kGrid && shade[y][x] !== 0;
      const litAbove = y > 0 && x > 0 && shade[y - 1][x - 1] !== 0;
      row.push(!litHere && litAbove);
    }
    shadow.push(row);
  }
  return { shade, shadow };
}

export const kTints: Record<string, [string, string, string]> = {
  default: ['#0000aa', '#5555ff', '#aaaaff'],
  ocr: ['#5500aa', '#8855ff', '#ccaaff'],
  grammarify: ['#006600', '#22bb44', '#99ffaa'],
};

// The colours of a tint: "ocr" and "grammarify" have their own, anything
// else (prettify among them) the default blues.
export function tintColours(tint: unknown): [string, string, string] {
  return typeof tint === 'string' && tint in kTints && tint !== 'default' ? kTints[tint] : kTints.default;
}

export const kScale = 1.5;
const kShadow = 'rgba(0, 0, 0, 0.55)';

// The frame as SVG, 13 × 13 units at scale 1.5, in the given colours.
export function frameSvg(frame: Frame, colours: readonly [string, string, string]): string {
  const rects: string[] = [];
  frame.shadow.forEach((row, y) =>
    row.forEach((on, x) => {
      if (on) rects.push(`<rect x="${x}" y="${y}" width="1" height="1" fill="${kShadow}"/>`);
    }),
  );
  frame.shade.forEach((row, y) =>
    row.forEach((s, x) => {
      if (s !== 0) rects.push(`<rect x="${x}" y="${y}" width="1" height="1" fill="${colours[s - 1]}"/>`);
    }),
  );
  const side = kGrid + 1;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${side * kScale}" height="${side * kScale}" ` +
    `viewBox="0 0 ${side} ${side}" shape-rendering="crispEdges">${rects.join('')}</svg>`
  );
}
