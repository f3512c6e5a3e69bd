// What the hotswap editor sends and shows: the record as the commands read
// it, the editor's four modes and the payload each one makes, the local
// refusal of a pattern that anchors on nothing, the list line and the
// preview answer.

export type MatchMode = 'exact' | 'included' | 'and';
export type Scope = 'trigger' | 'line';

export interface HotswapSwap {
  replacement: string;
  scope: Scope;
}

export interface Hotswap {
  id: string;
  trigger: string;
  matchMode: MatchMode;
  pattern: boolean;
  swaps: HotswapSwap[];
  enabled: boolean;
  createdAt?: string;
  updatedAt?: string;
}

// The editor's mode: a pattern is its own mode (match mode "exact").
export type EditorMode = MatchMode | 'pattern';
export const kEditorModes: readonly EditorMode[] = ['exact', 'included', 'and', 'pattern'];

export interface HotswapFields {
  mode: EditorMode;
  trigger: string;
  swaps: string[];
  enabled: boolean;
}

// The hotswap argument of create, update and preview.
export interface HotswapPayload {
  trigger: string;
  matchMode: MatchMode;
  pattern: boolean;
  swaps: HotswapSwap[];
  enabled: boolean;
}

export function modeOf(h: Pick<Hotswap, 'matchMode' | 'pattern'>): EditorMode {
  return h.pattern ? 'pattern' : h.matchMode;
}

export function fieldsOf(h: Hotswap | null, trigger = ''): HotswapFields {
  if (!h) return { mode: 'exact', trigger, swaps: [''], enabled: true };
  return { mode: modeOf(h), trigger: h.trigger, swaps: h.swaps.length ? h.swaps.map((s) => s.replacement) : [''], enabled: h.enabled };
}

// AND always replaces the whole line; every other mode only the trigger.
// Empty replacements are dropped.
export function hotswapPayload(f: HotswapFields): HotswapPayload {
  const scope: Scope = f.mode === 'and' ? 'line' : 'trigger';
  return {
    trigger: f.trigger.trim(),
    matchMode: f.mode === 'pattern' ? 'exact' : f.mode,
    pattern: f.mode === 'pattern',
    swaps: f.swaps.filter((r) => r.trim() !== '').map((replacement) => ({ replacement, scope })),
    enabled: f.enabled,
  };
}

const kCapture = /\{\{[^{}]*\}\}/g;

// A pattern made only of captures (and white space) matches every selection:
// the editor refuses it before asking the back end.
export function isAnchorless(trigger: string): boolean {
  return trigger.includes('{{') && trigger.replace(kCapture, '').trim() === '';
}

export type Problem = 'needTrigger' | 'needSwap' | 'anchorless';

// Why Save cannot run yet (the preview's pattern error is checked apart).
export function saveProblem(f: HotswapFields): Problem | null {
  const p = hotswapPayload(f);
  if (p.trigger === '') return 'needTrigger';
  if (f.mode === 'pattern' && isAnchorless(p.trigger)) return 'anchorless';
  if (p.swaps.length === 0) return 'needSwap';
  return null;
}

// The list's line: <trigger> ⇄ <replacement>, <replacement>.
export function hotswapLine(h: Pick<Hotswap, 'trigger' | 'swaps'>): string {
  const r = h.swaps.map((s) => s.replacement).filter((x) => x.trim() !== '');
  return r.length ? `${h.trigger} ⇄ ${r.join(', ')}` : h.trigger;
}

export function filterHotswaps(items: readonly Hotswap[], search: string): Hotswap[] {
  const q = search.trim().toLowerCase();
  if (q === '') return [...items];
  return items.filter((h) => h.trigger.toLowerCase().includes(q) || h.swaps.some((s) => s.replacement.toLowerCase().includes(q)));
}

export interface PreviewAnswer {
  matched: boolean;
  patternError?: string;
  captures: Array<{ name: string; value: string }>;
  outputs: string[];
}

// The preview's answer as the editor reads it; anything unreadable is null.
export function readPreview(v: unknown): PreviewAnswer | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  if (typeof o.matched !== 'boolean') return null;
  const captures = Array.isArray(o.captures)
    ? o.captures.filter((c): c is { name: string; value: string } => !!c && typeof c.name === 'string' && typeof c.value === 'string')
    : [];
  const outputs = Array.isArray(o.outputs) ? o.outputs.filter((x): x is string => typeof x === 'string') : [];
  return { matched: o.matched, patternError: typeof o.patternError === 'string' ? o.patternError : undefined, captures, outputs };
}

export const kPreviewDelayMs = 200;
