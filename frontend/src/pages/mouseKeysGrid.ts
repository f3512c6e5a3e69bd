// The mouse-keys grid's pure rules: the label size and which cells a typed
// first key leaves lit.

// max(10, min(72, min(cell width / longest label × 1.4, cell height × 0.55)))
// CSS pixels, snapped down to whole steps of 16 device pixels (at least 16).
export function labelFontPx(cellW: number, cellH: number, longest: number, dpr: number): number {
  const fit = Math.max(10, Math.min(72, Math.min((cellW / Math.max(1, longest)) * 1.4, cellH * 0.55)));
  const device = Math.max(16, Math.floor((fit * dpr) / 16) * 16);
  return device / dpr;
}

// A cell stays lit when its label has at least two characters and starts
// with the typed key; every other cell is dimmed.
export function pendingLit(label: string, key: string): boolean {
  return [...label].length >= 2 && label.startsWith(key);
}
