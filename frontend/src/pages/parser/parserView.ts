// What the parser page and the template picker show, computed from the back
// end's records: the parsers on offer, the diff header, the text a report
// writes back, and the picker's button labels and icons.

export interface DiffRow {
  left_line_num: number | null;
  left_content: string | null;
  left_type?: string;
  right_line_num: number | null;
  right_content: string | null;
  right_type?: string;
}

export interface ParseResult {
  input: string;
  output: string;
  changes_made: boolean;
  diff: DiffRow[];
  stats: { modified: number; removed: number; added: number };
}

export interface ReportTemplateSummary {
  name: string;
  lugar?: string | null;
  snippet: string;
}

export interface GeneratedReport {
  hallazgos: string[];
  acute_findings: string[];
  impresion: string;
}

export interface ParserChoice {
  id: string;
  label: string;
  icon: string;
  tip: string;
}

export const kParsers: ParserChoice[] = [
  { id: 'prettifier', label: 'Prettify', icon: '✨', tip: 'Clean whitespace, capitalize sentences, add periods' },
  { id: 'calculate_volume', label: 'Calculate Volume', icon: '📐', tip: "Add volume calculations for 'que mide A x B x C mm/cm'" },
  { id: 'group_estenosis_foraminal', label: 'Group Estenosis', icon: '🦴', tip: 'Group estenosis foraminal findings by severity and side' },
  { id: 'group_raquiestenosis', label: 'Group Raquiestenosis', icon: '🔬', tip: 'Group raquiestenosis focal degenerativa by severity' },
];

export const kDefaultParsers = ['prettifier', 'calculate_volume'];

// The chosen parsers in the page's fixed order.
export function toggleParser(chosen: string[], id: string): string[] {
  const next = chosen.includes(id) ? chosen.filter((p) => p !== id) : [...chosen, id];
  return kParsers.map((p) => p.id).filter((p) => next.includes(p));
}

// "2 modified, 1 added", or "No changes".
export function statsLine(stats: ParseResult['stats'] | undefined): string {
  if (!stats) return 'No changes';
  const parts: string[] = [];
  if (stats.modified) parts.push(`${stats.modified} modified`);
  if (stats.removed) parts.push(`${stats.removed} removed`);
  if (stats.added) parts.push(`${stats.added} added`);
  return parts.length ? parts.join(', ') : 'No changes';
}

// The text a generated report writes back into the field.
export function reportText(r: GeneratedReport): string {
  return `${r.hallazgos.join('\n')}\n\nIMPRESION:\n${r.impresion}`;
}

// A picker button's label: names longer than 10 characters are cut to 8.
export function pickerLabel(name: string): string {
  const chars = Array.from(name);
  return chars.length > 10 ? `${chars.slice(0, 8).join('')}...` : name;
}

export function pickerTooltip(t: ReportTemplateSummary): string {
  return t.lugar ? `${t.name} (${t.lugar})` : t.name;
}

export function isSpineTemplate(t: ReportTemplateSummary): boolean {
  const text = `${t.name} ${t.lugar ?? ''}`.toLowerCase();
  return ['columna', 'lumbar', 'cervical', 'dorsal'].some((w) => text.includes(w));
}
