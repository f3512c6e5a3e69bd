// The pixel skin's labels: the two bitmap faces as glyph rows, and where a
// label goes in its ring zone. Everything here is in device pixels.
//
// Glyphs are rasterised once per face and character from the face drawn at
// its own cell height (alpha thresholded at 128, the rows aligned by the top
// row of the full block "█") and then drawn as whole squares of `scale`
// device pixels, so a label is as crisp as the face. The font unit is the
// faces' 16-pixel unit on whole device pixels: `scale` k = max(1,
// round(devicePixelRatio)) device pixels per glyph pixel.
//
// Layouts, the first that fits winning: "IBM VGA" at twice the unit, at the
// unit, at the unit with hyphenation, then "IBM BIOS" at the unit, then with
// hyphenation; up to 3 lines (2 in a split zone) in "IBM VGA" and one more in
// "IBM BIOS". Positions are searched from the outer edge inward along the
// segment's middle angle in steps of 3 pixels, the lines stacked slanted to
// follow the segment, then straight.

export interface Face {
  family: 'IBM VGA' | 'IBM BIOS';
  cols: number;
  rows: number;
}
export const VGA: Face = { family: 'IBM VGA', cols: 8, rows: 16 };
export const BIOS: Face = { family: 'IBM BIOS', cols: 8, rows: 8 };

// Glyph pixels per font unit of each face's cell height.
export function glyphScale(dpr: number): number {
  return Math.max(1, Math.round(dpr));
}

// One zone of a ring segment: its centre, radii (margins applied), and the
// segment's angular bounds measured from straight up, clockwise, with the
// angular margins applied; `whole` for a ring of one item.
export interface LabelZone {
  cx: number;
  cy: number;
  r0: number;
  r1: number;
  lo: number;
  hi: number;
  whole: boolean;
}

export interface LabelLayout {
  face: Face;
  scale: number;
  lines: string[];
  // The centre of the block of lines, and the horizontal shift from one line
  // to the next (0 when stacked straight).
  x: number;
  y: number;
  dx: number;
}

export const lineWidth = (line: string, face: Face, scale: number): number => [...line].length * face.cols * scale;
export const lineHeight = (face: Face, scale: number): number => face.rows * scale;

// The centre of each line of a layout.
export function lineCentres(l: LabelLayout): Array<[number, number]> {
  const h = lineHeight(l.face, l.scale);
  const mid = (l.lines.length - 1) / 2;
  return l.lines.map((_, k) => [l.x + (k - mid) * l.dx, l.y + (k - mid) * h]);
}

// The segment's middle angle in screen terms (from +x, y downward).
export const middleAngle = (z: LabelZone): number => (z.lo + z.hi) / 2 - Math.PI / 2;

function insideZone(z: LabelZone, px: number, py: number): boolean {
  const dx = px - z.cx, dy = py - z.cy;
  const r = Math.hypot(dx, dy);
  if (r < z.r0 || r > z.r1) return false;
  if (z.whole) return true;
  let a = Math.atan2(dy, dx) + Math.PI / 2;
  if (a < 0) a += 2 * Math.PI;
  return a >= z.lo && a <= z.hi;
}

// Whether every corner of every line box lies inside the zone.
export function fits(z: LabelZone, l: LabelLayout): boolean {
  const h = lineHeight(l.face, l.scale) / 2;
  return lineCentres(l).every(([x, y], k) => {
    const w = lineWidth(l.lines[k], l.face, l.scale) / 2;
    return insideZone(z, x - w, y - h) && insideZone(z, x + w, y - h) && insideZone(z, x - w, y + h) && insideZone(z, x + w, y + h);
  });
}

// The horizontal shift per line that keeps a stack of lines on the segment's
// middle line; none where that line is nearly horizontal.
export function slantOf(z: LabelZone, face: Face, scale: number): number {
  const am = middleAngle(z);
  const s = Math.sin(am);
  if (Math.abs(s) < 1e-9) return 0;
  const cot = Math.cos(am) / s;
  return Math.abs(cot) > 2 ? 0 : lineHeight(face, scale) * cot;
}

// `words` in `count` lines broken at spaces so that the longest line is shortest.
export function balancedLines(words: string[], count: number): string[] {
  if (count <= 1 || words.length <= 1) return [words.join(' ')];
  let best: string[] = [words.join(' ')];
  let bestLen = Infinity;
  const walk = (start: number, left: number, acc: string[]) => {
    if (left === 1) {
      const lines = [...acc, words.slice(start).join(' ')];
      const longest = Math.max(...lines.map((l) => [...l].length));
      if (longest < bestLen) {
        bestLen = longest;
        best = lines;
      }
      return;
    }
    for (let end = start + 1; end <= words.length - left + 1; end++) walk(end, left - 1, [...acc, words.slice(start, end).join(' ')]);
  };
  walk(0, Math.min(count, words.length), []);
  return best;
}

// `text` cut into `count` lines of nearly equal length, breaks falling
// anywhere: a break at a space drops the space, one inside a word ends the
// line with "-".
export function hyphenLines(text: string, count: number): string[] {
  const chars = [...text];
  if (count <= 1 || chars.length <= 1) return [text];
  for (let width = Math.ceil(chars.length / count); width <= chars.length; width++) {
    const lines: string[] = [];
    let i = 0;
    while (i < chars.length && lines.length < count) {
      while (chars[i] === ' ') i++;
      const rest = chars.length - i;
      if (rest <= width) {
        lines.push(chars.slice(i).join(''));
        i = chars.length;
        break;
      }
      const cut = i + width;
      if (chars[cut] === ' ' || chars[cut - 1] === ' ') {
        lines.push(chars.slice(i, cut).join('').trimEnd());
        i = cut;
      } else if (chars[cut - 2] === ' ') {
        // A hyphen would follow a space: break at the space.
        lines.push(chars.slice(i, cut - 2).join(''));
        i = cut - 1;
      } else if (cut - 1 > i) {
        lines.push(chars.slice(i, cut - 1).join('') + '-');
        i = cut - 1;
      } else {
        break;
      }
    }
    if (i >= chars.length && lines.every((l) => [...l].length <= width)) return lines;
  }
  return [text];
}

const kStep = 3;

// The first position, from the outer edge inward, where the lines fit
// slanted to follow the segment, else the first where they fit straight;
// the block then settles midway between the first and the last fitting
// position of that run, so it sits in its room.
function place(z: LabelZone, face: Face, scale: number, lines: string[]): LabelLayout | null {
  const am = middleAngle(z);
  const slant = lines.length > 1 ? slantOf(z, face, scale) : 0;
  const stacks = slant !== 0 ? [slant, 0] : [0];
  const at = (r: number, dx: number): LabelLayout => ({ face, scale, lines, x: z.cx + r * Math.cos(am), y: z.cy + r * Math.sin(am), dx });
  for (const dx of stacks)
    for (let r = z.r1; r >= z.r0; r -= kStep) {
      if (!fits(z, at(r, dx))) continue;
      let inner = r;
      while (inner - kStep >= z.r0 && fits(z, at(inner - kStep, dx))) inner -= kStep;
      const settled = at((r + inner) / 2, dx);
      return fits(z, settled) ? settled : at(r, dx);
    }
  return null;
}

// Where `text` (already upper-cased) goes in the zone; `maxLines` is 3, or 2
// in a split zone.
export function layoutLabel(text: string, z: LabelZone, scale: number, maxLines: number): LabelLayout {
  const words = text.split(' ');
  const tries: Array<{ face: Face; scale: number; hyphen: boolean; lines: number }> = [
    { face: VGA, scale: 2 * scale, hyphen: false, lines: maxLines },
    { face: VGA, scale, hyphen: false, lines: maxLines },
    { face: VGA, scale, hyphen: true, lines: maxLines },
    { face: BIOS, scale, hyphen: false, lines: maxLines + 1 },
    { face: BIOS, scale, hyphen: true, lines: maxLines + 1 },
  ];
  for (const t of tries) {
    const most = t.hyphen ? t.lines : Math.min(t.lines, words.length);
    for (let count = 1; count <= most; count++) {
      const found = place(z, t.face, t.scale, t.hyphen ? hyphenLines(text, count) : balancedLines(words, count));
      if (found) return found;
    }
  }
  // Shortened a character at a time, with "..", in up to maxLines + 1 chunks.
  const chars = [...text];
  for (let keep = chars.length - 1; keep >= 3; keep--) {
    const cut = chars.slice(0, keep).join('') + '..';
    for (let count = 1; count <= maxLines + 1; count++) {
      const found = place(z, BIOS, scale, hyphenLines(cut, count));
      if (found) return found;
    }
  }
  const mid = (z.r0 + z.r1) / 2;
  const am = middleAngle(z);
  return { face: BIOS, scale, lines: [chars.slice(0, 2).join('') + '..'], x: z.cx + mid * Math.cos(am), y: z.cy + mid * Math.sin(am), dx: 0 };
}

// The top row of the full block drawn in a face: where every glyph's cell
// starts. `alpha(x, y)` reads the drawing's alpha; -1 when nothing is drawn.
export function blockTop(alpha: (x: number, y: number) => number, width: number, height: number): number {
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) if (alpha(x, y) >= 128) return y;
  return -1;
}

// A glyph's rows (bit cols - 1 - t of rows[r] set for column t) from its
// drawing: the face's cell from row `top`, alpha thresholded at 128.
export function glyphRows(alpha: (x: number, y: number) => number, top: number, face: Face): number[] {
  const rows: number[] = [];
  for (let r = 0; r < face.rows; r++) {
    let bits = 0;
    for (let t = 0; t < face.cols; t++) if (alpha(t, top + r) >= 128) bits |= 1 << (face.cols - 1 - t);
    rows.push(bits);
  }
  return rows;
}

// Glyph rows of each face and character, rasterised on first use. A glyph
// that draws nothing (a face that did not load, a character it lacks) falls
// back to "?"; when "?" draws nothing too the cell stays empty.
export class GlyphCache {
  private cache = new Map<string, number[]>();
  private tops = new Map<string, number>();
  private canvas: HTMLCanvasElement | null = null;

  clear(): void {
    this.cache.clear();
    this.tops.clear();
  }

  private draw(face: Face, ch: string): ((x: number, y: number) => number) | null {
    if (typeof document === 'undefined') return null;
    this.canvas ??= document.createElement('canvas');
    const w = face.cols * 2, h = face.rows * 3;
    this.canvas.width = w;
    this.canvas.height = h;
    const ctx = this.canvas.getContext('2d', { willReadFrequently: true });
    if (!ctx) return null;
    ctx.clearRect(0, 0, w, h);
    ctx.font = `${face.rows}px "${face.family}"`;
    ctx.textBaseline = 'alphabetic';
    ctx.fillStyle = '#fff';
    ctx.fillText(ch, 0, face.rows * 2);
    const data = ctx.getImageData(0, 0, w, h).data;
    return (x, y) => (x < 0 || y < 0 || x >= w || y >= h ? 0 : data[(y * w + x) * 4 + 3]);
  }

  private top(face: Face): number {
    let t = this.tops.get(face.family);
    if (t === undefined) {
      const block = this.draw(face, '█');
      t = block ? blockTop(block, face.cols * 2, face.rows * 3) : -1;
      if (t < 0) t = face.rows; // no block: the cell's usual place above the baseline
      this.tops.set(face.family, t);
    }
    return t;
  }

  private raster(face: Face, ch: string): number[] {
    const drawn = this.draw(face, ch);
    return drawn ? glyphRows(drawn, this.top(face), face) : new Array(face.rows).fill(0);
  }

  rows(face: Face, ch: string): number[] {
    const key = `${face.family}\u0000${ch}`;
    let rows = this.cache.get(key);
    if (!rows) {
      rows = this.raster(face, ch);
      if (ch !== ' ' && rows.every((r) => r === 0)) rows = ch === '?' ? rows : this.rows(face, '?');
      this.cache.set(key, rows);
    }
    return rows;
  }
}

// Draws the layout's lines: each glyph pixel a square of `scale` device
// pixels in `colour`, after its 1-unit shadow when `shadow` is given.
export function drawLayout(ctx: CanvasRenderingContext2D, glyphs: GlyphCache, l: LabelLayout, colour: string, shadow: string | null): void {
  const h = lineHeight(l.face, l.scale);
  const passes: Array<[string, number]> = shadow ? [[shadow, l.scale], [colour, 0]] : [[colour, 0]];
  for (const [fill, off] of passes) {
    ctx.fillStyle = fill;
    lineCentres(l).forEach(([x, y], k) => {
      const chars = [...l.lines[k]];
      const left = Math.round(x - lineWidth(l.lines[k], l.face, l.scale) / 2) + off;
      const top = Math.round(y - h / 2) + off;
      chars.forEach((ch, i) => {
        glyphs.rows(l.face, ch).forEach((bits, r) => {
          for (let t = 0; t < l.face.cols; t++)
            if ((bits >> (l.face.cols - 1 - t)) & 1) ctx.fillRect(left + (i * l.face.cols + t) * l.scale, top + r * l.scale, l.scale, l.scale);
        });
      });
    });
  }
}

// The box a layout's drawing covers (its shadow included), in whole pixels.
export function layoutBox(l: LabelLayout): { x: number; y: number; w: number; h: number } {
  const h = lineHeight(l.face, l.scale);
  let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
  lineCentres(l).forEach(([x, y], k) => {
    const w = lineWidth(l.lines[k], l.face, l.scale);
    const left = Math.round(x - w / 2), top = Math.round(y - h / 2);
    x0 = Math.min(x0, left);
    y0 = Math.min(y0, top);
    x1 = Math.max(x1, left + w + l.scale);
    y1 = Math.max(y1, top + h + l.scale);
  });
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}
