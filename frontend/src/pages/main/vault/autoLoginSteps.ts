// The steps of an advanced automatic login, as both password lists store
// them, with the editor's choices and the step checks.

export type Step =
  | { type: 'type_text'; text: string; secret: boolean; label: string }
  | { type: 'type_username' }
  | { type: 'type_password' }
  | { type: 'press_key'; key: string }
  | { type: 'wait'; ms: number }
  | { type: 'repeat_key'; key: string; count: number }
  | { type: 'reset_focus' };

// A step of a kind this version does not know (written by a newer one): the
// editor shows it read-only and the record keeps it as it was read, so a
// save sends it back unchanged.
export interface UnknownStep {
  type: string;
  [member: string]: unknown;
}
export type AnyStep = Step | UnknownStep;

export const kStepKinds: Array<{ type: Step['type']; label: string }> = [
  { type: 'type_text', label: 'Text' },
  { type: 'type_username', label: 'Username' },
  { type: 'type_password', label: 'Password' },
  { type: 'press_key', label: 'Key' },
  { type: 'wait', label: 'Wait' },
  { type: 'repeat_key', label: 'Repeat key' },
  { type: 'reset_focus', label: 'Reset focus (Ctrl+Home)' },
];

export const kStepKeys: Array<{ key: string; label: string }> = [
  { key: 'Tab', label: 'Tab' },
  { key: 'Enter', label: 'Enter' },
  { key: 'Escape', label: 'Escape' },
  { key: 'Space', label: 'Space' },
  { key: 'ArrowUp', label: 'Up' },
  { key: 'ArrowDown', label: 'Down' },
  { key: 'ArrowLeft', label: 'Left' },
  { key: 'ArrowRight', label: 'Right' },
  { key: 'Backspace', label: 'Backspace' },
  { key: 'Delete', label: 'Delete' },
  { key: 'Home', label: 'Home' },
  { key: 'End', label: 'End' },
  { key: 'PageUp', label: 'Page Up' },
  { key: 'PageDown', label: 'Page Down' },
];

export function newStep(type: Step['type']): Step {
  switch (type) {
    case 'type_text':
      return { type, text: '', secret: false, label: '' };
    case 'press_key':
      return { type, key: 'Tab' };
    case 'wait':
      return { type, ms: 500 };
    case 'repeat_key':
      return { type, key: 'Tab', count: 2 };
    default:
      return { type };
  }
}

export function isKnownStep(s: AnyStep): s is Step {
  return kStepKinds.some((k) => k.type === s.type);
}

export const kUnknownStepNote =
  'A step of a kind this version does not know: it is kept as written and saved back unchanged, and the login stops when it reaches it.';

// Why a step cannot be saved, or null. A step of an unknown kind is sent back as read.
export function stepError(s: AnyStep): string | null {
  if (!isKnownStep(s)) return null;
  if (s.type === 'wait' && !(Number.isInteger(s.ms) && s.ms >= 0 && s.ms <= 600000)) return 'Wait must be 0 to 600000 ms';
  if (s.type === 'repeat_key' && !(Number.isInteger(s.count) && s.count >= 1 && s.count <= 100)) return 'Repeat count must be 1 to 100';
  return null;
}
