// The one editor logic of the vault's two password lists (entries of the
// protected vault and insecure passwords): the form, how a stored record
// fills it, why it cannot be saved, and the record the commands take. The
// lists differ only where their commands do: an insecure password is always
// sent and required; a vault entry's stored password never reaches the page,
// so its field starts empty and an empty field keeps the stored one.
import { stepError, type AnyStep } from './autoLoginSteps';

export interface PasswordForm {
  name: string;
  abbreviation: string;
  username: string;
  password: string;
  website: string;
  tags: string;
  autoInsertUsername: boolean;
  autoSubmit: boolean;
  advancedAutologinEnabled: boolean;
  advancedAutologinSteps: AnyStep[];
}

export const kEmptyPasswordForm: PasswordForm = {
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

// The members both stored records share.
export interface PasswordRecord {
  name: string;
  abbreviation: string;
  username?: string | null;
  website?: string | null;
  tags?: string[];
  autoInsertUsername: boolean;
  autoSubmit: boolean;
  advancedAutologinEnabled: boolean;
  advancedAutologinSteps?: AnyStep[];
}

// A record as either list answers it.
export interface StoredPasswordRecord extends PasswordRecord {
  id: string;
  tags: string[];
  createdAt: string;
  updatedAt: string;
  useCount: number;
  advancedAutologinSteps: AnyStep[];
}

export function passwordFormOf(e: PasswordRecord, password: string): PasswordForm {
  return {
    name: e.name,
    abbreviation: e.abbreviation,
    username: e.username ?? '',
    password,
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

// The first refusal of the form, or null when it may be saved.
export function passwordFormError(f: PasswordForm, passwordRequired: boolean): string | null {
  if (!f.name.trim()) return 'Name is required';
  if (!f.abbreviation.trim()) return 'Abbreviation is required';
  if (passwordRequired && !f.password) return 'Password is required';
  for (const s of f.advancedAutologinSteps) {
    const e = stepError(s);
    if (e) return e;
  }
  return null;
}

// The field a refusal points at (for aria-invalid).
export const kProblemField: Record<string, keyof PasswordForm> = {
  'Name is required': 'name',
  'Abbreviation is required': 'abbreviation',
  'Password is required': 'password',
};

// The record sent to create or update. `emptied` is what an empty user
// name or web address becomes (null: absent; '': cleared).
export function passwordRecordArgs(f: PasswordForm, emptied: null | ''): Record<string, unknown> {
  const opt = (s: string) => (s.trim() ? s.trim() : emptied);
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
