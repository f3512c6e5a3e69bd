// The insecure password list's rules that need no page: the entries as the
// store answers them, the editor's form and its arguments, whether the list
// is locked, and the export's toast.
import {
  kEmptyPasswordForm,
  passwordFormError,
  passwordFormOf,
  passwordRecordArgs,
  type PasswordForm,
  type StoredPasswordRecord,
} from './passwordEditorLogic';
import { filterEntries } from './vaultLogic';

export interface InsecureEntry extends StoredPasswordRecord {
  password: string;
  disabled: boolean;
}

export interface ZcryptStatus {
  available: boolean;
  attempted: boolean;
  unprotectedSealing: boolean;
}
export const kNoZcrypt: ZcryptStatus = { available: false, attempted: false, unprotectedSealing: false };

export function zcryptFrom(v: unknown): ZcryptStatus {
  const o = (v && typeof v === 'object' ? v : {}) as Record<string, unknown>;
  return { available: o.available === true, attempted: o.attempted === true, unprotectedSealing: o.unprotectedSealing === true };
}

// Locked: no key, and a fetch was tried (before the first try the list just
// waits for it).
export function zcryptLocked(s: ZcryptStatus): boolean {
  return !s.available && s.attempted;
}

export function insecureEntriesFrom(v: unknown): InsecureEntry[] {
  return Array.isArray(v) ? (v as InsecureEntry[]).map((e) => ({ ...e, tags: e.tags ?? [], advancedAutologinSteps: e.advancedAutologinSteps ?? [] })) : [];
}

export function filterInsecure(entries: InsecureEntry[], query: string): InsecureEntry[] {
  return filterEntries(entries, query);
}

// The editor's fields: the shared password form, filled with the stored
// password, which is required.
export type InsecureForm = PasswordForm;
export const kEmptyInsecureForm: InsecureForm = kEmptyPasswordForm;

export function insecureFormOf(e: InsecureEntry): InsecureForm {
  return passwordFormOf(e, e.password);
}

export function insecureFormError(f: InsecureForm): string | null {
  return passwordFormError(f, true);
}

// The `data` argument of create and update. An emptied user name or web
// address is sent as an empty text, so the stored one is cleared.
export function insecureArgs(f: InsecureForm, editing: boolean): Record<string, unknown> {
  return passwordRecordArgs(f, editing ? '' : null);
}

export function exportToast(n: number): string {
  return `Exported ${n} passwords — plain text, delete when done`;
}
