// The insecure password list's rules that need no page: the entries as the
// store answers them, the editor's form and its arguments, whether the list
// is locked, and the export's toast.
import { filterEntries, parseTags, stepError, type Step, type VaultEntry } from './vaultLogic';

export interface InsecureEntry {
  id: string;
  name: string;
  abbreviation: string;
  username?: string | null;
  password: string;
  website?: string | null;
  tags: string[];
  createdAt: string;
  updatedAt: string;
  useCount: number;
  autoInsertUsername: boolean;
  autoSubmit: boolean;
  advancedAutologinEnabled: boolean;
  advancedAutologinSteps: Step[];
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
  return filterEntries(entries as unknown as VaultEntry[], query) as unknown as InsecureEntry[];
}

export interface InsecureForm {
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

export const kEmptyInsecureForm: InsecureForm = {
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

export function insecureFormOf(e: InsecureEntry): InsecureForm {
  return {
    name: e.name,
    abbreviation: e.abbreviation,
    username: e.username ?? '',
    password: e.password,
    website: e.website ?? '',
    tags: e.tags.join(', '),
    autoInsertUsername: e.autoInsertUsername,
    autoSubmit: e.autoSubmit,
    advancedAutologinEnabled: e.advancedAutologinEnabled,
    advancedAutologinSteps: e.advancedAutologinSteps,
  };
}

export function insecureFormError(f: InsecureForm): string | null {
  if (!f.name.trim()) return 'Name is required';
  if (!f.abbreviation.trim()) return 'Abbreviation is required';
  if (!f.password) return 'Password is required';
  for (const s of f.advancedAutologinSteps) {
    const e = stepError(s);
    if (e) return e;
  }
  return null;
}

// The `data` argument of create and update. An emptied user name or web
// address is sent as an empty text, so the stored one is cleared.
export function insecureArgs(f: InsecureForm, editing: boolean): Record<string, unknown> {
  const opt = (s: string) => (s.trim() ? s.trim() : editing ? '' : null);
  return {
    name: f.name.trim(),
    abbreviation: f.abbreviation.trim(),
    username: opt(f.username),
    password: f.password,
    website: opt(f.website),
    tags: parseTags(f.tags),
    autoInsertUsername: f.autoInsertUsername,
    autoSubmit: f.autoSubmit,
    advancedAutologinEnabled: f.advancedAutologinEnabled,
    advancedAutologinSteps: f.advancedAutologinSteps,
  };
}

export function exportToast(n: number): string {
  return `Exported ${n} passwords — plain text, delete when done`;
}
