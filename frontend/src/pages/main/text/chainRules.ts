// What the chain editor sends and shows: the chain record, the thirteen step
// kinds with their defaults, the step list's edits, the checks before Save,
// the status line of "chain-status", and the masking of secret texts in
// anything the page logs or shows about a chain.

export type StepKind =
  | 'launch_app'
  | 'launch_quicklaunch'
  | 'focus_window'
  | 'ocr_click'
  | 'ocr_wait'
  | 'type_text'
  | 'press_key'
  | 'key_combo'
  | 'wait'
  | 'apply_workspace'
  | 'apply_monitor_profile'
  | 'activate_focus_profile'
  | 'clipboard_set';

export type ChainStep = { type: StepKind } & Record<string, unknown>;

export interface Chain {
  id: string;
  name: string;
  shortcut?: string | null;
  showInRadial: boolean;
  steps: ChainStep[];
  createdAt?: string;
  updatedAt?: string;
}

// Each kind with its defaults, in the order the kind menu lists them.
export const kStepDefaults: ReadonlyArray<readonly [StepKind, Readonly<Record<string, unknown>>]> = [
  ['launch_app', { exePath: '', args: '' }],
  ['launch_quicklaunch', { appId: '', runAutologin: true }],
  ['focus_window', { exeName: '' }],
  ['ocr_click', { query: '', click: 'left', timeoutMs: 15000, occurrence: 1, matchMode: 'contains' }],
  ['ocr_wait', { query: '', timeoutMs: 15000, matchMode: 'contains' }],
  ['type_text', { text: '', secret: false }],
  ['press_key', { key: 'Enter' }],
  ['key_combo', { combo: '' }],
  ['wait', { ms: 500 }],
  ['apply_workspace', { profileId: '' }],
  ['apply_monitor_profile', { profileId: '' }],
  ['activate_focus_profile', { profileId: '' }],
  ['clipboard_set', { text: '' }],
];
export const kStepKinds: readonly StepKind[] = kStepDefaults.map(([k]) => k);

// The kinds that cannot act on this platform, with the error that ends a run
// at them (the editor shows it beside the step before the chain runs).
export const kPlatformFailures: Readonly<Partial<Record<StepKind, string>>> = {
  launch_app: 'LaunchApp is only supported on Windows',
  launch_quicklaunch: 'LaunchQuicklaunch is only supported on Windows',
  focus_window: 'FocusWindow is only supported on Windows',
  press_key: 'PressKey is only supported on Windows',
  key_combo: 'KeyCombo is only supported on Windows',
  apply_workspace: 'ApplyWorkspace: Workspaces are only supported on Windows',
  apply_monitor_profile: 'ApplyMonitorProfile: Monitor handling is only available on Windows',
};

export const kClicks = ['left', 'right', 'middle', 'double'] as const;
export const kMatchModes = ['contains', 'exact'] as const;
export const kKeys: readonly string[] = [
  'Tab', 'Enter', 'Escape', 'Space', 'Backspace', 'Delete', 'Up', 'Down', 'Left', 'Right', 'Home', 'End', 'PageUp', 'PageDown',
  ...Array.from({ length: 24 }, (_, i) => `F${i + 1}`),
  ...Array.from({ length: 26 }, (_, i) => String.fromCharCode(65 + i)),
  ...Array.from({ length: 10 }, (_, i) => String(i)),
];

// The number fields: [key, the smallest value allowed].
export const kNumberFields: Readonly<Record<string, number>> = { timeoutMs: 0, occurrence: 1, ms: 0 };

export function defaultStep(kind: StepKind): ChainStep {
  const d = kStepDefaults.find(([k]) => k === kind)?.[1] ?? {};
  return { type: kind, ...d };
}

// A new chain starts with one "Wait" step.
export function newChain(id: string): Chain {
  return { id, name: '', showInRadial: false, steps: [defaultStep('wait')] };
}

// Changing a step's kind resets it to that kind's defaults.
export function changeKind(steps: readonly ChainStep[], index: number, kind: StepKind): ChainStep[] {
  return steps.map((s, i) => (i === index ? (s.type === kind ? s : defaultStep(kind)) : s));
}

export function moveStep<T>(steps: readonly T[], index: number, by: -1 | 1): T[] {
  const to = index + by;
  if (index < 0 || index >= steps.length || to < 0 || to >= steps.length) return [...steps];
  const out = [...steps];
  [out[index], out[to]] = [out[to], out[index]];
  return out;
}

export function removeStep<T>(steps: readonly T[], index: number): T[] {
  return steps.filter((_, i) => i !== index);
}

// The step as sent: an empty optional window title is left out.
function sentStep(s: ChainStep): ChainStep {
  if (s.type === 'focus_window') {
    const { titleContains, ...rest } = s;
    return typeof titleContains === 'string' && titleContains !== '' ? { ...rest, titleContains, type: s.type } : { ...rest, type: s.type };
  }
  return s;
}

export interface ChainFields {
  name: string;
  shortcut: string | null;
  showInRadial: boolean;
  steps: ChainStep[];
}

export type ChainProblem = { key: 'needName' | 'needStep' } | { key: 'badNumber'; step: number; field: string };

// The chain argument of chain_upsert, or why Save cannot run yet.
export function chainPayload(id: string, f: ChainFields, createdAt?: string): Chain | ChainProblem {
  const name = f.name.trim();
  if (name === '') return { key: 'needName' };
  if (f.steps.length === 0) return { key: 'needStep' };
  for (const [i, s] of f.steps.entries())
    for (const [field, min] of Object.entries(kNumberFields))
      if (field in s && !(Number.isInteger(s[field]) && (s[field] as number) >= min)) return { key: 'badNumber', step: i + 1, field };
  const chain: Chain = { id, name, showInRadial: f.showInRadial, steps: f.steps.map(sentStep) };
  if (f.shortcut) chain.shortcut = f.shortcut;
  if (createdAt) chain.createdAt = createdAt;
  return chain;
}

export const isProblem = (v: Chain | ChainProblem): v is ChainProblem => 'key' in v;

// The texts of the chain's secret steps (non-empty ones).
export function secretTexts(steps: readonly ChainStep[]): string[] {
  return steps.filter((s) => s.type === 'type_text' && s.secret === true && typeof s.text === 'string' && s.text !== '').map((s) => s.text as string);
}

export const kMask = '••••••••';

// A text about a chain (an error from the back end, a log line) with every
// secret text of its steps masked; longer secrets first, so that one secret
// inside another is masked whole.
export function maskSecrets(text: string, steps: readonly ChainStep[]): string {
  let out = text;
  for (const secret of secretTexts(steps).sort((a, b) => b.length - a.length)) out = out.split(secret).join(kMask);
  return out;
}

export interface ChainStatus {
  chainId: string;
  name: string;
  state: string;
  stepIndex: number;
  totalSteps: number;
  stepLabel: string;
  message: string;
}

export function readStatus(v: unknown): ChainStatus | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  if (typeof o.state !== 'string') return null;
  const str = (x: unknown) => (typeof x === 'string' ? x : '');
  const num = (x: unknown) => (typeof x === 'number' && Number.isFinite(x) ? x : 0);
  return { chainId: str(o.chainId), name: str(o.name), state: o.state, stepIndex: num(o.stepIndex), totalSteps: num(o.totalSteps), stepLabel: str(o.stepLabel), message: str(o.message) };
}

export function filterChains(items: readonly Chain[], search: string): Chain[] {
  const q = search.trim().toLowerCase();
  return q === '' ? [...items] : items.filter((c) => c.name.toLowerCase().includes(q));
}

// The reaction's toast for a status: failed (danger) and done; none else.
export function statusToast(s: ChainStatus, t: (key: string) => string): { text: string; danger: boolean } | null {
  const name = (k: string) => t(k).replace('{name}', s.name);
  if (s.state === 'failed') return { text: name('chains.toast.failed') + (s.message ? `: ${s.message}` : ''), danger: true };
  if (s.state === 'done') return { text: name('chains.toast.done'), danger: false };
  return null;
}
