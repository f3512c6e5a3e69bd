// The gesture pad's pieces: the actions a gesture can run, the arrows that
// show a direction sequence, and the SVG path of drawn points.
import { commandName, kChordCommands } from './rules';

export const kGestureActions: ReadonlyArray<[string, string]> = [
  ['activate_power_user_nav', 'Power User'],
  ['activate_madness', 'Madness'],
  ['activate_highlight_mode', 'Highlight'],
  ['activate_element_hints', 'Element Hints'],
  ['activate_window_picker', 'Window Picker'],
  ['text', 'Text'],
  ['combo', 'Key Combo'],
  ['command', 'Command'],
  ['run_chain', 'Run Chain'],
  ['madness_sequence', 'Madness sequence'],
];

// What the page says beside the two actions that do nothing when a gesture
// fires them on this platform, before the gesture is saved.
export const kGestureRunChainNote =
  'On this computer a gesture whose action is Run Chain does not start the chain: drawing it does nothing. Start a chain from its own shortcut, the Chains tab or the radial menu.';
export const kGestureSequenceNote =
  'On this computer a gesture whose action is a Madness sequence does nothing when drawn: start Madness mode and type the keys instead.';

// The two mode actions the executor leaves alone on this platform: drawing a
// gesture with one of them does nothing.
export const kGestureActionNotes: Readonly<Record<string, string>> = {
  activate_element_hints:
    'On this computer a gesture whose action is Element Hints does nothing when drawn: open the hints with E in power-user navigation or with their own shortcut.',
  activate_window_picker:
    'On this computer a gesture whose action is Window Picker does nothing when drawn: open the picker with V in power-user navigation or with its own shortcut.',
};
const kActionsDoingNothing = ['activate_element_hints', 'activate_window_picker', 'run_chain', 'madness_sequence'];

// An action's choice label, marked when drawing it does nothing here.
export function gestureActionChoiceLabel(type: string, label: string): string {
  return kActionsDoingNothing.includes(type) ? `${label} — does nothing on this computer` : label;
}

const kArrows: Readonly<Record<string, string>> = { u: '↑', d: '↓', l: '←', r: '→', ur: '↗', ul: '↖', dr: '↘', dl: '↙' };

export function arrows(directions: readonly string[]): string {
  return directions.map((d) => kArrows[d] ?? '?').join(' ');
}

export function pointsPath(points: ReadonlyArray<readonly [number, number]>): string {
  return points.map(([x, y], i) => `${i ? 'L' : 'M'} ${x.toFixed(1)} ${y.toFixed(1)}`).join(' ');
}

export interface GestureAction {
  type?: string;
  [member: string]: unknown;
}

// A fresh action of a kind, with the members that kind needs.
export function actionOf(type: string, firstCommand: string, firstChainId: string): GestureAction {
  if (type === 'text') return { type, content: '' };
  if (type === 'combo') return { type, modifiers: [], key: '' };
  if (type === 'command') return { type, command: firstCommand };
  if (type === 'run_chain') return { type, chainId: firstChainId };
  if (type === 'madness_sequence') return { type, keys: [] };
  return { type };
}

// Why an action cannot be saved yet, or null.
export function actionError(a: GestureAction): string | null {
  if (a.type === 'text' && !String(a.content ?? '').trim()) return 'Enter the text the gesture types.';
  if (a.type === 'combo' && !String(a.key ?? '').trim()) return 'Enter the key of the combo.';
  if (a.type === 'run_chain' && !String(a.chainId ?? '')) return 'Choose a chain.';
  if (a.type === 'madness_sequence' && !(Array.isArray(a.keys) && a.keys.length > 0)) return 'Type the keys of the sequence.';
  return null;
}

// The keys of a sequence as typed text (Shift shows as the capital).
export function sequenceText(keys: unknown): string {
  if (!Array.isArray(keys)) return '';
  return keys
    .map((k) => (typeof k === 'object' && k !== null ? k as { ch?: unknown; shift?: unknown } : {}))
    .map((k) => (k.shift === true ? String(k.ch ?? '').toUpperCase() : String(k.ch ?? '')))
    .join('');
}

// The list's text for an action.
export function actionLabel(action: GestureAction | null | undefined, chains: ReadonlyArray<{ id: string; name: string }> = []): string {
  const a = action ?? {};
  if (a.type === 'combo') return [...(Array.isArray(a.modifiers) ? a.modifiers.map(String) : []), String(a.key ?? '')].filter(Boolean).join('+');
  if (a.type === 'text') return `Text: ${String(a.content ?? '')}`;
  if (a.type === 'command') return kChordCommands.find(([v]) => v === commandName(a.command))?.[1] ?? String(a.command ?? '');
  if (a.type === 'run_chain') return `Run Chain: ${chains.find((c) => c.id === a.chainId)?.name ?? String(a.chainId ?? '')}`;
  if (a.type === 'madness_sequence') return `Madness sequence: ${sequenceText(a.keys)}`;
  const hit = kGestureActions.find(([t]) => t === a.type);
  return hit ? hit[1] : String(a.type ?? 'unknown');
}
