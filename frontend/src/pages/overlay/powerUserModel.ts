// The power-user layer's pure rules: the legend of the keys that act in
// this build, the nudge speed text, and which copy of the per-monitor
// overlay draws a rectangle or a badge.
export interface LegendEntry {
  key: string;
  label: string;
}

// The keys of the base state. W and H act only as clicks (Shift, with
// nudging on) or chirps, so they are not offered.
export const kLegend: LegendEntry[] = [
  { key: '1-9', label: 'raise' },
  { key: 'Tab', label: 'cycle' },
  { key: 'E', label: 'hints' },
  { key: 'V', label: 'windows' },
  { key: 'F', label: 'maximize' },
  { key: 'C', label: 'close' },
  { key: 'L', label: 'minimize' },
  { key: 'D', label: 'drag' },
  { key: 'S', label: 'scroll' },
  { key: 'M', label: 'madness' },
  { key: 'Esc', label: 'exit' },
];

export function speedText(level: number, multiplier: number): string {
  const sign = level > 0 ? '+' : '';
  return `speed ${sign}${level} (×${Number.isInteger(multiplier) ? multiplier : multiplier.toFixed(2)})`;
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
