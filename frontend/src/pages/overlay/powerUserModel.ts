// The power-user layer's pure rules: the legend of the keys that act in
// this build, the nudge speed text, and which copy of the per-monitor
// overlay draws a rectangle or a badge.
export interface LegendEntry {
  key: string;
  label: string;
}

// The key legend, in this order. The program acts as on macOS, where the
// workspace key W and the highlight key H are not offered (they only chirp).
export const kLegend: LegendEntry[] = [
  { key: 'v', label: 'picker' },
  { key: 'e', label: 'hints' },
  { key: 's', label: 'scroll' },
  { key: 'k', label: 'mouse' },
  { key: 'g', label: 'grid' },
  { key: 'q', label: 'apps' },
  { key: 'a', label: 'chains' },
  { key: 'c', label: 'close' },
  { key: 'l', label: 'minimize' },
  { key: 'f', label: 'maximize' },
  { key: 'm', label: 'madness' },
  { key: 'r', label: 'reposition' },
  { key: 'd', label: 'drag' },
  { key: 'Tab', label: 'cycle' },
  { key: '1-9', label: 'focus' },
  { key: 'i', label: 'exit' },
];

// The nudge speed's multiplier: one decimal from 1 up, two below.
export function speedMultiplierText(multiplier: number): string {
  return `×${multiplier.toFixed(multiplier >= 1 ? 1 : 2)}`;
}

// The legend entry a chirp shakes: the one whose key is the chirped key
// lower-cased; none for an empty or unknown key.
export function chirpIndex(key: string | undefined): number {
  if (!key) return -1;
  return kLegend.findIndex((e) => e.key === key.toLowerCase());
}

// A rectangle with nothing in it draws nothing.
export function isEmptyRect(r: { w?: number; h?: number }): boolean {
  return !(typeof r.w === 'number' && typeof r.h === 'number' && r.w > 0 && r.h > 0);
}

// The grid prompt's monitor line: the monitor's name and "replacing" the
// current grid, joined by " · "; null (the line hidden) when both are absent.
export function promptMonitorLine(monitorName?: string | null, current?: string | null): string | null {
  const parts = [monitorName ?? '', current ? `replacing ${current}` : ''].filter((x) => x !== '');
  return parts.length ? parts.join(' · ') : null;
}
