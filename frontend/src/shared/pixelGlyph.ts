// Turns a bitmap glyph into an SVG string: row r, column t is set when bit
// (cols - 1 - t) of rows[r] is set; a shadow pixel at (t + 1, r + 1) precedes
// each set pixel when a shadow colour is given.

export function pixelGlyph(rows: number[], cols: number, scale: number, colour: string, shadow?: string): string {
  const s = shadow ? 1 : 0;
  const vw = cols + s;
  const vh = rows.length + s;
  const rects: string[] = [];
  rows.forEach((bits, r) => {
    for (let t = 0; t < cols; t++) {
      if (((bits >>> (cols - 1 - t)) & 1) === 0) continue;
      if (shadow) rects.push(`<rect x="${t + 1}" y="${r + 1}" width="1" height="1" fill="${shadow}"/>`);
      rects.push(`<rect x="${t}" y="${r}" width="1" height="1" fill="${colour}"/>`);
    }
  });
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${vw * scale}" height="${vh * scale}" ` +
    `viewBox="0 0 ${vw} ${vh}" shape-rendering="crispEdges">${rects.join('')}</svg>`
  );
}
