// The genius builder's form, apart from its drawing: the request, one answer
// per step, the key rules and the calculation cache.

export interface Choice {
  key: string;
  value: string;
  isDefault: boolean;
}
export type Segment =
  | { type: 'text'; content: string }
  | { type: 'choice'; group: { choices: Choice[] }; index?: number }
  | { type: 'input'; label: string; validation: string; regex?: string | null }
  | { type: 'calculate'; label: string; formula: string; decimals: number; variables: string[] };
export type StepSegment = Exclude<Segment, { type: 'text' }>;

export interface GeniusRequest {
  snippet: { id: string; title?: string | null; abbreviation?: string | null };
  parsed: { segments: Segment[] };
  chars_to_delete: number;
}

// A choice's option index, an input's text, or a calculation's variables.
export type Answer = number | string | Record<string, number> | null;

// The request as the page can use it, or null when it is not one.
export function readRequest(payload: unknown): GeniusRequest | null {
  const p = payload as Partial<GeniusRequest> | null;
  if (!p || typeof p !== 'object' || !p.snippet || typeof p.snippet.id !== 'string') return null;
  const segments = Array.isArray(p.parsed?.segments) ? p.parsed!.segments : [];
  const ok = segments.filter((s): s is Segment => {
    if (!s || typeof s !== 'object') return false;
    switch (s.type) {
      case 'text':
        return typeof s.content === 'string';
      case 'choice':
        return Array.isArray(s.group?.choices);
      case 'input':
        return true;
      case 'calculate':
        return typeof s.formula === 'string' && Array.isArray(s.variables);
      default:
        return false;
    }
  });
  const del = typeof p.chars_to_delete === 'number' && p.chars_to_delete >= 0 ? p.chars_to_delete : 0;
  return { snippet: p.snippet, parsed: { segments: ok }, chars_to_delete: del };
}

export function stepsOf(req: GeniusRequest): StepSegment[] {
  return req.parsed.segments.filter((s): s is StepSegment => s.type !== 'text');
}

export function stepFilled(step: StepSegment, a: Answer): boolean {
  switch (step.type) {
    case 'choice':
      return typeof a === 'number' && a >= 0 && a < step.group.choices.length;
    case 'input':
      return typeof a === 'string' && a.length > 0;
    case 'calculate':
      return a !== null && typeof a === 'object' && step.variables.every((v) => typeof a[v] === 'number');
  }
}

export function allFilled(steps: StepSegment[], answers: Answer[]): boolean {
  return steps.every((s, i) => stepFilled(s, answers[i] ?? null));
}

export function firstUnfilled(steps: StepSegment[], answers: Answer[]): number {
  return steps.findIndex((s, i) => !stepFilled(s, answers[i] ?? null));
}

// Keys that extend a choice step's typed prefix (an option name is letters,
// digits and underscores).
export function isPrefixKey(key: string): boolean {
  return /^[a-zA-Z0-9_]$/.test(key);
}

// What a typed prefix does on a choice step: pick an option (its key equals
// the prefix, or it is the only one starting with it), keep the prefix for
// several candidates, or refuse it when no key starts with it.
export type PrefixOutcome = { pick: number } | { keep: true } | { refuse: true };
export function resolvePrefix(choices: Choice[], prefix: string): PrefixOutcome {
  const p = prefix.toLowerCase();
  const exact = choices.findIndex((c) => c.key.toLowerCase() === p);
  if (exact >= 0) return { pick: exact };
  const candidates = choices.map((c, i) => [c, i] as const).filter(([c]) => c.key.toLowerCase().startsWith(p));
  if (candidates.length === 1) return { pick: candidates[0][1] };
  if (candidates.length > 1) return { keep: true };
  return { refuse: true };
}

export function choicesFiltered(choices: Choice[], prefix: string): Array<[Choice, number]> {
  const p = prefix.toLowerCase();
  return choices.map((c, i) => [c, i] as [Choice, number]).filter(([c]) => c.key.toLowerCase().startsWith(p));
}

// An input field's edit with validation "number": empty, or a number being
// typed (a sign, digits, one point, an exponent).
export function numberEditAllowed(text: string): boolean {
  return text === '' || /^[-+]?\d*\.?\d*(?:[eE][-+]?\d*)?$/.test(text);
}

// A calculation field's text read as a number; 0 when it is not one.
export function fieldNumber(text: string): number {
  const n = Number.parseFloat(text);
  return Number.isFinite(n) ? n : 0;
}

// The calculation results: the value, or the error as the builder shows it.
export interface CalcResult {
  ok: boolean;
  text: string;
}
export function calcErrorWord(error: string): string {
  if (/infinite/i.test(error)) return 'Infinity';
  if (/invalid formula/i.test(error)) return 'Invalid';
  return 'Error';
}

export const kCalcCacheLimit = 512;

export function calcKey(step: Extract<StepSegment, { type: 'calculate' }>, a: Answer): string | null {
  if (!stepFilled(step, a)) return null;
  const values = step.variables.map((v) => (a as Record<string, number>)[v]);
  return JSON.stringify([step.formula, step.decimals, values]);
}

// Emptied when it is full and a new answer arrives.
export class CalcCache {
  private readonly results = new Map<string, CalcResult>();
  get(key: string): CalcResult | undefined {
    return this.results.get(key);
  }
  has(key: string): boolean {
    return this.results.has(key);
  }
  store(key: string, r: CalcResult): void {
    if (!this.results.has(key) && this.results.size >= kCalcCacheLimit) this.results.clear();
    this.results.set(key, r);
  }
  get size(): number {
    return this.results.size;
  }
}

// The text as it would be assembled, "[...]" for every step without a value.
export function previewText(req: GeniusRequest, answers: Answer[], calc: (step: number) => CalcResult | undefined): string {
  let k = 0;
  let out = '';
  for (const s of req.parsed.segments) {
    if (s.type === 'text') {
      out += s.content;
      continue;
    }
    const a = answers[k] ?? null;
    if (s.type === 'choice') out += stepFilled(s, a) ? s.group.choices[a as number].value : '[...]';
    else if (s.type === 'input') out += stepFilled(s, a) ? (a as string) : '[...]';
    else {
      const r = calc(k);
      out += r && r.ok ? r.text : '[...]';
    }
    k++;
  }
  return out;
}
