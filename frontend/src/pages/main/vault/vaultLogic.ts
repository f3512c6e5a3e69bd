// The vault view's rules that need no page: which lock screen a status
// calls for, the master-password form, the reset confirmation, the password
// generator, the entry form and its arguments, the search, and the
// auto-login steps of the editor.
import type { Step } from './autoLoginSteps';
import {
  kEmptyPasswordForm,
  passwordFormError,
  passwordFormOf,
  passwordRecordArgs,
  type PasswordForm,
  type PasswordRecord,
  type StoredPasswordRecord,
} from './passwordEditorLogic';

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

export interface VaultEntry extends StoredPasswordRecord {
  username: string | null;
  password_preview: string;
  website: string | null;
}

export function entriesFrom(v: unknown): VaultEntry[] {
  return Array.isArray(v) ? (v as VaultEntry[]) : [];
}

// Entries whose name, trigger, user name, web address or a tag holds the
// query, ignoring case.
export function filterEntries<T extends PasswordRecord>(entries: T[], query: string): T[] {
  const q = query.trim().toLowerCase();
  if (!q) return entries;
  return entries.filter((e) =>
    [e.name, e.abbreviation, e.username ?? '', e.website ?? '', ...(e.tags ?? [])].some((f) => f.toLowerCase().includes(q)),
  );
}

export { kStepKeys, kStepKinds, newStep, stepError, type Step } from './autoLoginSteps';
export { parseTags } from './passwordEditorLogic';

// The editor's fields: the shared password form. An entry's password is
// never sent to the page, so the field starts empty and an empty field keeps
// the stored password.
export type EntryForm = PasswordForm;
export const kEmptyForm: EntryForm = kEmptyPasswordForm;

export function formOf(e: VaultEntry): EntryForm {
  return passwordFormOf(e, '');
}

export function entryFormError(f: EntryForm): string | null {
  return passwordFormError(f, false);
}

// The `entry` argument of vault_create_entry.
export function createArgs(f: EntryForm): Record<string, unknown> {
  return passwordRecordArgs(f, null);
}

// The `update` argument of vault_update_entry: the password only when one
// was typed (the stored one is never shown, so an empty field keeps it).
export function updateArgs(f: EntryForm): Record<string, unknown> {
  const { password, ...rest } = createArgs(f);
  return password ? { ...rest, password } : rest;
}
