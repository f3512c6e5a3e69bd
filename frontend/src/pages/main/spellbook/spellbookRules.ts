// The Spellbook's rules, pure: the Text-Editor spell's state word, why "Run
// on a region…" is not available, the line of the last result, and the
// reading of the back end's answers (status, saved boxes, catalog).

export interface Finding {
  excerpt: string;
  reason: string;
  confidence?: string;
}
export interface LastResult {
  sourceKind: string;
  findings: Finding[];
  ageSecs: number;
}
export interface PrettifyStatus {
  busy: boolean;
  armed: boolean;
  armedAgeSecs: number;
  capturing: boolean;
  last: LastResult | null;
}
export interface SavedBox {
  exe: string;
  class: string;
  w: number;
  h: number;
  updatedMs: number;
}
export interface Limits {
  maxTextChars: number;
  maxDim: number;
  maxPixels: number;
}

type Flags = Readonly<Record<string, unknown>>;

export const kListPollMs = 1500;
export const kPagePollMs = 1000;

// Both actions count as ticked unless set to false.
export function ticked(settings: Flags): { consistency: boolean; grammar: boolean } {
  return { consistency: settings.textEditorConsistency !== false, grammar: settings.textEditorGrammar !== false };
}

// "off", "on", "working…" (busy) or "flags shown" (armed).
export function spellState(settings: Flags, status: PrettifyStatus | null): string {
  if (settings.textEditorEnabled !== true) return 'off';
  if (status?.busy) return 'working\u2026';
  if (status?.armed) return 'flags shown';
  return 'on';
}

// The page's "State" line: "working…", "flags shown" or "idle".
export function stateLine(status: PrettifyStatus | null): string {
  if (status?.busy) return 'working\u2026';
  if (status?.armed) return 'flags shown';
  if (status?.capturing) return 'drawing a box\u2026';
  return 'idle';
}

// Why the run button is disabled, or null when it may run.
export function runBlocked(settings: Flags, status: PrettifyStatus | null): string | null {
  if (settings.textEditorEnabled !== true) return 'Switch the Text-Editor on first.';
  const t = ticked(settings);
  if (!t.consistency && !t.grammar) return 'Tick an action first.';
  if (status?.capturing) return 'A box is being drawn.';
  if (status?.busy) return 'A run is in progress.';
  return null;
}

export function resultLine(last: LastResult | null): string {
  if (!last) return 'nothing yet';
  const n = last.findings.length;
  return `${last.sourceKind} \u00b7 ${n} finding${n === 1 ? '' : 's'}`;
}

const isObj = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);
const numOr = (v: unknown, d = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : d);

export function readStatus(v: unknown): PrettifyStatus | null {
  if (!isObj(v)) return null;
  let last: LastResult | null = null;
  if (isObj(v.last)) {
    const findings = Array.isArray(v.last.findings)
      ? v.last.findings.filter(isObj).map((f) => ({
          excerpt: String(f.excerpt ?? ''),
          reason: String(f.reason ?? ''),
          confidence: typeof f.confidence === 'string' ? f.confidence : undefined,
        }))
      : [];
    last = { sourceKind: String(v.last.sourceKind ?? ''), findings, ageSecs: numOr(v.last.ageSecs) };
  }
  return { busy: v.busy === true, armed: v.armed === true, armedAgeSecs: numOr(v.armedAgeSecs), capturing: v.capturing === true, last };
}

export function readBoxes(v: unknown): SavedBox[] {
  if (!Array.isArray(v)) return [];
  return v.filter(isObj).map((b) => ({
    exe: String(b.exe ?? ''),
    class: String(b.class ?? ''),
    w: numOr(b.w),
    h: numOr(b.h),
    updatedMs: numOr(b.updatedMs),
  }));
}

// The catalog's limits, null when the service gave none.
export function readLimits(v: unknown): Limits | null {
  if (!isObj(v) || !isObj(v.limits)) return null;
  return { maxTextChars: numOr(v.limits.maxTextChars), maxDim: numOr(v.limits.maxDim), maxPixels: numOr(v.limits.maxPixels) };
}

export function formatCount(n: number): string {
  return n.toLocaleString('en-US');
}

// The main window hides for "Run on a region…" and comes back when the run
// is over: the capture was seen and has ended (done or cancelled), or it was
// never seen within a few polls (cancelled before the first one).
export type RunWatch = { phase: 'none' } | { phase: 'started'; polls: number } | { phase: 'running' };
export const kRunUnseenPolls = 3;

export function watchRun(w: RunWatch, status: PrettifyStatus | null): { next: RunWatch; showWindow: boolean } {
  if (w.phase === 'none' || status === null) return { next: w, showWindow: false };
  const active = status.capturing || status.busy;
  if (active) return { next: { phase: 'running' }, showWindow: false };
  if (w.phase === 'running') return { next: { phase: 'none' }, showWindow: true };
  const polls = w.polls + 1;
  return polls >= kRunUnseenPolls ? { next: { phase: 'none' }, showWindow: true } : { next: { phase: 'started', polls }, showWindow: false };
}
