// The vault view's rules that need no page: which lock screen a status
// calls for, the master-password form, the reset confirmation, the password
// generator, the entry form and its arguments, the search, and the
// auto-login steps of the editor.

export interface VaultStatus {
  exists: boolean;
  unlocked: boolean;
  entry_count: number;
  lock_timeout_secs: number;
  has_yubikey_wraps: boolean;
  has_password: boolean;
  yubikey_present: boolean;
  yubikey_awaiting_tap: boolean;
  yubikey_wrap_count: number;
  cloud_vault_exists: boolean;
  twofa_enabled: boolean;
  stale_wrap_labels: string[];
}

// Before the first answer: every flag false, counts 0, lists empty.
export const kEmptyStatus: VaultStatus = {
  exists: false,
  unlocked: false,
  entry_count: 0,
  lock_timeout_secs: 0,
  has_yubikey_wraps: false,
  has_password: false,
  yubikey_present: false,
  yubikey_awaiting_tap: false,
  yubikey_wrap_count: 0,
  cloud_vault_exists: false,
  twofa_enabled: false,
  stale_wrap_labels: [],
};

export function statusFrom(v: unknown): VaultStatus {
  const o = (v && typeof v === 'object' ? v : {}) as Record<string, unknown>;
  const out = { ...kEmptyStatus };
  for (const k of Object.keys(kEmptyStatus) as Array<keyof VaultStatus>) {
    const want = typeof kEmptyStatus[k];
    if (k === 'stale_wrap_labels') out.stale_wrap_labels = Array.isArray(o[k]) ? (o[k] as unknown[]).map(String) : [];
    else if (typeof o[k] === want) (out as Record<string, unknown>)[k] = o[k];
  }
  return out;
}

export type LockScreen = 'cloud' | 'create' | 'twofa' | 'keyonly' | 'password' | 'unlocked';

// The state the protected vault shows for a status; `createAnyway` once the
// user chose to create over a vault found in the cloud.
export function lockScreenOf(s: VaultStatus, createAnyway: boolean): LockScreen {
  if (s.unlocked) return 'unlocked';
  if (!s.exists) return s.cloud_vault_exists && !createAnyway ? 'cloud' : 'create';
  if (s.twofa_enabled) return 'twofa';
  if (s.has_yubikey_wraps && !s.has_password) return 'keyonly';
  return 'password';
}

export const kMinMasterPasswordLength = 4;

// The creation form's refusal, or null when it may be sent.
export function createFormError(password: string, confirm: string): string | null {
  if ([...password].length < kMinMasterPasswordLength) return 'Password must be at least 4 characters';
  if (password !== confirm) return 'Passwords do not match';
  return null;
}

// "Reset Vault" is enabled only by the exact word.
export const kResetWord = 'DELETE';
export function resetConfirmed(typed: string): boolean {
  return typed === kResetWord;
}

const kLower = 'abcdefghijkmnopqrstuvwxyz';
const kUpper = 'ABCDEFGHJKLMNPQRSTUVWXYZ';
const kDigits = '23456789';
const kSymbols = '!@#$%^&*-_=+?';
export const kGeneratedLength = 20;

// A random password with at least one lower-case letter, upper-case letter,
// digit and symbol, from the system's secure random source.
export function generatePassword(
  length = kGeneratedLength,
  fill: (a: Uint32Array) => Uint32Array = (a) => crypto.getRandomValues(a),
): string {
  const all = kLower + kUpper + kDigits + kSymbols;
  const classes = [kLower, kUpper, kDigits, kSymbols];
  const n = Math.max(length, classes.length);
  const r = fill(new Uint32Array(n * 2));
  const chars: string[] = [];
  for (let i = 0; i < n; i++) {
    const set = i < classes.length ? classes[i] : all;
    chars.push(set[r[i] % set.length]);
  }
  // Shuffle so the guaranteed classes do not sit at the front.
  for (let i = n - 1; i > 0; i--) {
    const j = r[n + i] % (i + 1);
    [chars[i], chars[j]] = [chars[j], chars[i]];
  }
  return chars.join('');
}

export interface VaultEntry {
  id: string;
  name: string;
  abbreviation: string;
  username: string | null;
  password_preview: string;
  website: string | null;
  tags: string[];
  createdAt: string;
  updatedAt: string;
  useCount: number;
  autoInsertUsername: boolean;
  autoSubmit: boolean;
  advancedAutologinEnabled: boolean;
  advancedAutologinSteps: Step[];
}

export function entriesFrom(v: unknown): VaultEntry[] {
  return Array.isArray(v) ? (v as VaultEntry[]) : [];
}

// Entries whose name, trigger, user name, web address or a tag holds the
// query, ignoring case.
export function filterEntries(entries: VaultEntry[], query: string): VaultEntry[] {
  const q = query.trim().toLowerCase();
  if (!q) return entries;
  return entries.filter((e) =>
    [e.name, e.abbreviation, e.username ?? '', e.website ?? '', ...(e.tags ?? [])].some((f) => f.toLowerCase().includes(q)),
  );
}

export type Step =
  | { type: 'type_text'; text: string; secret: boolean; label: string }
  | { type: 'type_username' }
  | { type: 'type_password' }
  | { type: 'press_key'; key: string }
  | { type: 'wait'; ms: number }
  | { type: 'repeat_key'; key: string; count: number }
  | { type: 'reset_focus' };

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

// Why a step cannot be saved, or null.
export function stepError(s: Step): string | null {
  if (s.type === 'wait' && !(Number.isInteger(s.ms) && s.ms >= 0 && s.ms <= 600000)) return 'Wait must be 0 to 600000 ms';
  if (s.type === 'repeat_key' && !(Number.isInteger(s.count) && s.count >= 1 && s.count <= 100)) return 'Repeat count must be 1 to 100';
  return null;
}

// The editor's fields.
export interface EntryForm {
  name: string;
  abbreviation: string;
  username: string;
  password: string;
  website: string;
  tags: string;
  autoInsertUsername: boolean;
  autoSubmit: boolean;
  advancedAutologinEnabled: boolean;
  advancedAutologinSteps: Step[];
}

export const kEmptyForm: EntryForm = {
  name: '',
  abbreviation: '',
  username: '',
  password: '',
  website: '',
  tags: '',
  autoInsertUsername: false,
  autoSubmit: false,
  advancedAutologinEnabled: false,
  advancedAutologinSteps: [],
};

// An entry in the editor; its password is never sent to the page, so the
// field starts empty and an empty field keeps the stored password.
export function formOf(e: VaultEntry): EntryForm {
  return {
    name: e.name,
    abbreviation: e.abbreviation,
    username: e.username ?? '',
    password: '',
    website: e.website ?? '',
    tags: (e.tags ?? []).join(', '),
    autoInsertUsername: e.autoInsertUsername,
    autoSubmit: e.autoSubmit,
    advancedAutologinEnabled: e.advancedAutologinEnabled,
    advancedAutologinSteps: e.advancedAutologinSteps ?? [],
  };
}

export function parseTags(text: string): string[] {
  return text
    .split(',')
    .map((t) => t.trim())
    .filter((t, i, all) => t.length > 0 && all.indexOf(t) === i);
}

export function entryFormError(f: EntryForm): string | null {
  if (!f.name.trim()) return 'Name is required';
  if (!f.abbreviation.trim()) return 'Abbreviation is required';
  for (const s of f.advancedAutologinSteps) {
    const e = stepError(s);
    if (e) return e;
  }
  return null;
}

const optional = (s: string): string | null => (s.trim() ? s.trim() : null);

// The `entry` argument of vault_create_entry.
export function createArgs(f: EntryForm): Record<string, unknown> {
  return {
    name: f.name.trim(),
    abbreviation: f.abbreviation.trim(),
    username: optional(f.username),
    password: f.password,
    website: optional(f.website),
    tags: parseTags(f.tags),
    autoInsertUsername: f.autoInsertUsername,
    autoSubmit: f.autoSubmit,
    advancedAutologinEnabled: f.advancedAutologinEnabled,
    advancedAutologinSteps: f.advancedAutologinSteps,
  };
}

// The `update` argument of vault_update_entry: the password only when one
// was typed (the stored one is never shown, so an empty field keeps it).
export function updateArgs(f: EntryForm): Record<string, unknown> {
  const { password, ...rest } = createArgs(f);
  return password ? { ...rest, password } : rest;
}
