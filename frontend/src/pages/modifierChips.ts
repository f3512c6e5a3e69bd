// The chips of the held-modifier bar: the class and the text of each span.
// A label is only ever text (never markup), and a kind outside the four
// known ones is left out rather than styled wrongly.
export interface Chip {
  kind: string;
  label: string;
}

export interface ChipSpan {
  className: string;
  text: string;
}

export const kChipKinds = ['modifier', 'inverter', 'throttle', 'empalt'] as const;

export function chipSpans(chips: unknown): ChipSpan[] {
  if (!Array.isArray(chips)) return [];
  const out: ChipSpan[] = [];
  for (const c of chips as Partial<Chip>[]) {
    if (!c || typeof c.label !== 'string' || typeof c.kind !== 'string') continue;
    if (!(kChipKinds as readonly string[]).includes(c.kind)) continue;
    out.push({ className: `modifier-key ${c.kind}`, text: c.label });
  }
  return out;
}
