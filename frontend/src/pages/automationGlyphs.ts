// The automation indicators' pixel glyphs and how they are drawn: each glyph
// is a list of rows, each row an 8-bit mask whose highest bit is the leftmost
// column; a set bit is one pixel at scale 1.5 with a shadow pixel one step
// right and down.
export const kBoltHead = [30, 60, 120];
export const kBoltBody = [252, 56];
export const kBoltTail = [112, 96, 64];
export const kCheck = [2, 6, 140, 216, 112, 32];
export const kCross = [198, 108, 56, 108, 198];
// Two links of a chain, for the chain indicator.
export const kLinkLeft = [120, 132, 132, 120];
export const kLinkRight = [30, 33, 33, 30];
export const kScale = 1.5;
export const kShadow = 'rgba(0, 0, 0, 0.85)';

// SVG rectangles for a glyph whose top left corner is at (x, y) in pixels.
export function glyphRects(rows: readonly number[], x: number, y: number, colour: string): string {
  const out: string[] = [];
  const s = kScale;
  rows.forEach((mask, r) => {
    for (let c = 0; c < 8; c++) {
      if (!(mask & (0x80 >> c))) continue;
      const px = x + c * s;
      const py = y + r * s;
      out.push(`<rect x="${px + s}" y="${py + s}" width="${s}" height="${s}" fill="${kShadow}"/>`);
      out.push(`<rect x="${px}" y="${py}" width="${s}" height="${s}" fill="${colour}"/>`);
    }
  });
  return out.join('');
}
