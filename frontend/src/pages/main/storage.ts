// What the main window keeps in the web view's local storage. Every value is
// a string; a JSON value that fails to parse, or has the wrong shape, is
// treated as absent.

export const kEmailHistoryKey = 'quillon-email-history';
export const kHqDiagKey = 'hq-diag';
export const kEmailHistoryLimit = 5;

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

export function readJson<T>(key: string, valid: (v: unknown) => v is T): T | null {
  const raw = storage()?.getItem(key);
  if (raw == null) return null;
  try {
    const v: unknown = JSON.parse(raw);
    return valid(v) ? v : null;
  } catch {
    return null;
  }
}

export function writeJson(key: string, value: unknown): void {
  try {
    storage()?.setItem(key, JSON.stringify(value));
  } catch {
    // A full or refused storage loses only the convenience.
  }
}

export function readText(key: string): string | null {
  return storage()?.getItem(key) ?? null;
}

const isStringList = (v: unknown): v is string[] => Array.isArray(v) && v.every((e) => typeof e === 'string');

// The e-mails used to sign in, newest first.
export function emailHistory(): string[] {
  return readJson(kEmailHistoryKey, isStringList) ?? [];
}

// The history after a sign-in with `email`: it moves to the front, once,
// compared without case; at most five are kept.
export function withEmailRemembered(history: readonly string[], email: string): string[] {
  const folded = email.toLowerCase();
  return [email, ...history.filter((e) => e.toLowerCase() !== folded)].slice(0, kEmailHistoryLimit);
}

export function rememberEmail(email: string): void {
  writeJson(kEmailHistoryKey, withEmailRemembered(emailHistory(), email));
}

// The remembered e-mails that start with the typed text (without case).
export function emailSuggestions(history: readonly string[], typed: string): string[] {
  const t = typed.toLowerCase();
  return history.filter((e) => e.toLowerCase().startsWith(t) && e.toLowerCase() !== t);
}
