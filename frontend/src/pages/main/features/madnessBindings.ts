// The modal-editing key bindings as the Madness page edits them: the
// action table (name, default key, layer) that `madnessKeyBindings` and
// `madnessKeyBindingsSecondary` override, and the keys and answers of
// madness_sequence_preview, which tells what a key or a sequence does with
// the bindings as stored.

export interface BindingAction {
  name: string;
  label: string;
  defaultKey: string | null;
  shiftLayer: boolean;
}

const row = (name: string, label: string, defaultKey: string | null, shiftLayer = false): BindingAction => ({ name, label, defaultKey, shiftLayer });

// The program's table, in its order; the Shift layer takes letters typed with Shift.
export const kBindingActions: readonly BindingAction[] = [
  row('left', 'Left', 's'), row('down', 'Down', 'd'), row('up', 'Up', 'e'), row('right', 'Right', 'f'),
  row('line_end', 'Line end', 'g'), row('line_start', 'Line start', 'a'), row('repeat_query', 'Repeat find', 'n'),
  row('repeat_last', 'Repeat last action', '.'), row('line_char', 'To character on the line', 'l'), row('query', 'Find', 'q'),
  row('verb_remove', 'Remove', 'r'), row('verb_copy', 'Copy', 'c'), row('verb_cut', 'Cut', 'x'), row('verb_paste', 'Paste', 'v'),
  row('verb_insert', 'Insert (exit)', 'i'), row('verb_undo', 'Undo', 'z'), row('verb_open_below', 'Open line below', 'o'),
  row('verb_highlight', 'Select', 'h'), row('parser', 'Parser', 'p'), row('indent_line', 'Indent line', 't'),
  row('tab', 'Raw tab', null), row('rewind', 'Rewind', null), row('handoff_power_user', 'Hand over to Power User', null),
  row('handoff_highlight', 'Hand over to Highlight', null),
  row('space_word_forward', 'Word forward', 'f', true), row('space_word_backward', 'Word back', 's', true),
  row('space_doc_start', 'Document start', 'e', true), row('space_doc_end', 'Document end', 'd', true),
  row('space_goto_line', 'Go to line', 'a', true), row('space_goto_line_alt', 'Go to line (second key)', 'g', true),
  row('query_between', 'Find between', 'q', true), row('line_char_back', 'Back to character on the line', 'l', true),
  row('unindent_line', 'Unindent line', 't', true), row('tab_back', 'Raw reverse tab', null, true),
  row('space_query_back', 'Find backward', null, true), row('space_repeat_query_back', 'Repeat find backward', 'n', true),
  row('space_verb_redo', 'Redo', 'z', true), row('space_verb_open_above', 'Open line above', 'o', true),
  row('space_verb_change', 'Change', 'c', true),
];

export type Overrides = Record<string, string>;

export function overridesOf(v: unknown): Overrides {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return {};
  return Object.fromEntries(Object.entries(v as Record<string, unknown>).filter(([, x]) => typeof x === 'string')) as Overrides;
}

// The map with `name` set to the trimmed value, or without it when the value
// is blank (the default applies again).
export function withOverride(map: Overrides, name: string, value: string): Overrides {
  const next = { ...map };
  const t = value.trim();
  if (t === '') delete next[name];
  else next[name] = t;
  return next;
}

// The key an action answers to, as the program reads a binding: a "base:",
// "shift:" or "space:" prefix picks the layer (the Shift layer takes letters
// only); the key is "0", a letter or punctuation; a blank override unbinds;
// anything else leaves the default.
export function effectiveKey(action: BindingAction, override: string | undefined): { ch: string; shift: boolean } | null {
  const fallback = action.defaultKey === null ? null : { ch: action.defaultKey, shift: action.shiftLayer };
  if (override === undefined) return fallback;
  const t = override.trim();
  if (t === '') return null;
  const m = /^(base|shift|space):(.*)$/i.exec(t);
  const shift = m ? m[1].toLowerCase() !== 'base' : action.shiftLayer;
  const key = (m ? m[2] : t).trim();
  const bindable = /^[0a-zA-Z]$/.test(key) || /^[!-/:-@[-`{-~]$/.test(key);
  if (!bindable || (shift && !/^[a-z]$/i.test(key))) return fallback;
  return { ch: key.toLowerCase(), shift };
}

// What a key cap shows: "Shift+F" for the Shift layer.
export function keyCap(k: { ch: string; shift: boolean } | null): string {
  if (!k) return '—';
  return k.shift ? `Shift+${k.ch.toUpperCase()}` : k.ch;
}

export interface SeqKey {
  ch: string;
  shift: boolean;
}

// A typed sequence as the preview takes it: an upper-case letter is its
// lower-case letter with Shift.
export function sequenceKeys(text: string): SeqKey[] {
  return [...text].map((c) => (/^[A-Z]$/.test(c) ? { ch: c.toLowerCase(), shift: true } : { ch: c, shift: false }));
}

export interface StepPreview {
  key: string;
  state: string;
  action?: string;
  error?: string;
}

export interface SequencePreview {
  valid: boolean;
  error?: string;
  steps: StepPreview[];
}

export function parsePreview(v: unknown): SequencePreview | null {
  if (typeof v !== 'object' || v === null) return null;
  const r = v as Record<string, unknown>;
  if (typeof r.valid !== 'boolean' || !Array.isArray(r.steps)) return null;
  const steps = r.steps
    .filter((s): s is Record<string, unknown> => typeof s === 'object' && s !== null)
    .map((s) => ({
      key: String(s.key ?? ''),
      state: String(s.state ?? ''),
      ...(typeof s.action === 'string' ? { action: s.action } : {}),
      ...(typeof s.error === 'string' ? { error: s.error } : {}),
    }));
  return { valid: r.valid, ...(typeof r.error === 'string' ? { error: r.error } : {}), steps };
}

// One key's answer in a line: what it does, or why it does nothing, or that
// it starts a command still waiting for its next key.
export function stepText(step: StepPreview | undefined): string {
  if (!step) return '';
  if (step.error) return step.error;
  if (step.action) return step.action;
  return `starts a command (${step.state}) that waits for its next key`;
}
