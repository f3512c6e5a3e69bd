// The shortcut recorder: the text shown while a key combination is pressed,
// and whether it may be stored. Modifiers come in the order Ctrl, Alt,
// Shift, Cmd; a modifier alone reads "<modifiers>+..." and is never stored.

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const kModifierKeys = new Set(['Control', 'Alt', 'AltGraph', 'Shift', 'Meta', 'OS', 'Hyper', 'Super']);
export const kIncomplete = '...';

export function heldModifiers(e: KeyPress): string[] {
  const out: string[] = [];
  if (e.ctrlKey) out.push('Ctrl');
  if (e.altKey) out.push('Alt');
  if (e.shiftKey) out.push('Shift');
  if (e.metaKey) out.push('Cmd');
  return out;
}

function keyName(key: string): string {
  if (key === ' ' || key === 'Spacebar') return 'Space';
  if ([...key].length === 1) return key.toUpperCase();
  return key;
}

// The recorder's text after a key-down.
export function recordKeyDown(e: KeyPress): string {
  const mods = heldModifiers(e);
  if (kModifierKeys.has(e.key) || e.key === 'Dead' || e.key === 'Unidentified' || e.key === '') {
    return mods.length ? `${mods.join('+')}+${kIncomplete}` : '';
  }
  return [...mods, keyName(e.key)].join('+');
}

// The recorder's text after a key-up: an incomplete text is cleared once no
// modifier is held; a complete one stays.
export function recordKeyUp(current: string, e: KeyPress): string {
  if (!current.endsWith(kIncomplete)) return current;
  return heldModifiers(e).length === 0 ? '' : `${heldModifiers(e).join('+')}+${kIncomplete}`;
}

// Only a complete combination may be confirmed: never an empty text, one
// that still ends in "...", or a modifier alone.
export function canConfirmShortcut(text: string): boolean {
  if (!text || text.endsWith(kIncomplete)) return false;
  const last = text.split('+').pop() ?? '';
  return !['Ctrl', 'Alt', 'Shift', 'Cmd', 'Control', 'Meta'].includes(last);
}
