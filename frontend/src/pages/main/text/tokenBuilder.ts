// The date and time token builder of the snippet editor: the choices the
// user makes and the token they compose into. A part left unchosen is left
// out of the token; nothing chosen gives the bare {{date}} or {{time}}.

export type TokenKind = 'date' | 'time';
export type DateUnit = 'd' | 'w' | 'mo' | 'y';
export type TimeUnit = 'min' | 'h';
export type Snap = 'som' | 'eom' | 'sow' | 'eow';

export interface TokenChoice {
  kind: TokenKind;
  // A named format ('' is ISO for dates, 24h for times), or null for custom.
  format: string;
  // The raw strftime format, used when `custom` is set.
  custom: string | null;
  // A signed offset; 0 or null leaves it out.
  offset: number | null;
  unit: DateUnit | TimeUnit;
  // Dates only.
  snap: Snap | null;
  cap: boolean;
}

export const kDateFormats: Array<[string, string]> = [
  ['', 'ISO'],
  ['short', 'Numeric'],
  ['long', 'Long'],
  ['day', 'Day'],
  ['month', 'Month'],
  ['monthshort', 'Month (short)'],
  ['monthyear', 'Month and year'],
  ['year', 'Year'],
  ['weekday', 'Weekday'],
];
export const kTimeFormats: Array<[string, string]> = [
  ['', '24h'],
  ['short', '24h, no seconds'],
  ['12h', '12h'],
  ['12hs', '12h with seconds'],
];
export const kDateUnits: Array<[DateUnit, string]> = [
  ['d', 'days'],
  ['w', 'weeks'],
  ['mo', 'months'],
  ['y', 'years'],
];
export const kTimeUnits: Array<[TimeUnit, string]> = [
  ['min', 'minutes'],
  ['h', 'hours'],
];
export const kSnaps: Array<[Snap, string]> = [
  ['som', 'Start of month'],
  ['eom', 'End of month'],
  ['sow', 'Start of week (Mon)'],
  ['eow', 'End of week (Sun)'],
];
export const kCustomStart: Record<TokenKind, string> = { date: '%d/%m/%Y', time: '%H:%M' };

// A fresh choice of the kind: the named default format, the first unit.
export function initialChoice(kind: TokenKind): TokenChoice {
  return { kind, format: '', custom: null, offset: null, unit: kind === 'date' ? 'mo' : 'min', snap: null, cap: false };
}

export function composeToken(c: TokenChoice): string {
  const rest: string[] = [];
  if (c.offset !== null && Number.isFinite(c.offset) && Math.trunc(c.offset) !== 0) {
    const n = Math.trunc(c.offset);
    rest.push(`${n > 0 ? '+' : '-'}${Math.abs(n)}${c.unit}`);
  }
  if (c.kind === 'date' && c.snap) rest.push(c.snap);
  if (c.cap) rest.push('cap');
  const format = c.custom !== null ? c.custom : c.format;
  if (format === '' && rest.length === 0) return `{{${c.kind}}}`;
  return `{{${c.kind}:${[format === '' ? 'iso' : format, ...rest].join('|')}}}`;
}
