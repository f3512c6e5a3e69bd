// The remote Mac's connection form: the same refusals the back end makes
// before it runs ssh, so the user sees them at once beside the field.

export type SshForm = { enabled: boolean; host: string; port: string; user: string };
export type SshTarget = { host: string; port: number; user: string };
export type SshConfig = { enabled: boolean; host: string; port: number; user: string };

export const kDefaultPort = 22;

export function formOf(c: SshConfig | null): SshForm {
  return c ? { enabled: c.enabled, host: c.host, port: String(c.port), user: c.user } : { enabled: false, host: '', port: String(kDefaultPort), user: '' };
}

// The stored connection as the form shows it once it has loaded, keeping the
// fields the person changed before the answer came.
export function loadedForm(c: SshConfig, current: SshForm, edited: ReadonlySet<keyof SshForm>): SshForm {
  const loaded = formOf(c);
  return { ...loaded, ...Object.fromEntries([...edited].map((k) => [k, current[k]])) };
}

// eslint-disable-next-line no-control-regex
const kSpaceOrControl = /[\s\u0000-\u001f\u007f]/;

export function hostError(host: string): string | null {
  if (host.trim() === '') return 'Enter the Mac’s host name or address.';
  if (host.startsWith('-')) return 'The host cannot start with “-”.';
  if (kSpaceOrControl.test(host)) return 'The host cannot contain spaces.';
  return null;
}

export function userError(user: string): string | null {
  if (user.trim() === '') return 'Enter the user name on the Mac.';
  if (user.startsWith('-')) return 'The user cannot start with “-”.';
  if (kSpaceOrControl.test(user)) return 'The user cannot contain spaces.';
  if (user.includes('@')) return 'Enter the user without “@” and host.';
  return null;
}

export function portError(port: string): string | null {
  if (!/^\d+$/.test(port.trim())) return 'The port is a whole number from 1 to 65535.';
  const n = Number(port.trim());
  return n >= 1 && n <= 65535 ? null : 'The port is a whole number from 1 to 65535.';
}

export type FormErrors = { host: string | null; port: string | null; user: string | null };

// Surrounding blanks are dropped before the checks, as they are before sending.
export function formErrors(f: SshForm): FormErrors {
  return { host: hostError(f.host.trim()), port: portError(f.port), user: userError(f.user.trim()) };
}

export function hasErrors(e: FormErrors): boolean {
  return e.host !== null || e.port !== null || e.user !== null;
}

// The {host, port, user} arguments of the remote commands, or null while the form has an error.
export function targetOf(f: SshForm): SshTarget | null {
  if (hasErrors(formErrors(f))) return null;
  return { host: f.host.trim(), port: Number(f.port.trim()), user: f.user.trim() };
}

export type RemoteMonitor = { id: string; serialId: string; displayName: string; resolution: string; origin: string; enabled: boolean };
