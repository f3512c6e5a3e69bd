// The window picker bindings' rules, kept apart for tests.
export interface RunningExe {
  exe_name: string;
  display_name: string;
  icon: string | null;
}

// Why a typed letter cannot be a binding; null when it can (empty removes it).
export function bindingError(value: string): string | null {
  const v = value.trim();
  if (v === '') return null;
  if (!/^[A-Za-z]$/.test(v)) return 'Use one letter, A to Z';
  if (v.toUpperCase() === 'I') return 'I closes the picker; choose another letter';
  return null;
}

// The bindings with the executable's letter set (upper case) or removed.
export function bindingsWith(bindings: Record<string, string>, exe: string, value: string): Record<string, string> {
  const out = { ...bindings };
  const v = value.trim();
  if (v === '') delete out[exe];
  else out[exe] = v.toUpperCase();
  return out;
}
