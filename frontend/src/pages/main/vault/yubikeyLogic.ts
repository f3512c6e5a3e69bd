// The security-key dialogs' rules that need no page: the wraps and inserted
// keys as the commands answer them, the default name of a new key, what the
// key picker says about the inserted keys, the name check and the
// duplicate-serial answer of an enrolment.

export interface WrapInfo {
  label: string;
  serial: number | null;
  createdAt: string;
  epoch: number;
  requiresPassword: boolean;
  stale: boolean;
  kind: 'hmac' | 'piv';
  slot: number | null;
}

export interface InsertedKey {
  serial: number | null;
  name: string | null;
}

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export function wrapsFrom(v: unknown): WrapInfo[] {
  if (!Array.isArray(v)) return [];
  return v
    .filter((w): w is Record<string, unknown> => !!w && typeof w === 'object' && typeof (w as { label?: unknown }).label === 'string')
    .map((w) => ({
      label: w.label as string,
      serial: num(w.serial),
      createdAt: typeof w.createdAt === 'string' ? w.createdAt : '',
      epoch: num(w.epoch) ?? 0,
      requiresPassword: w.requiresPassword === true,
      stale: w.stale === true,
      kind: w.kind === 'piv' ? 'piv' : 'hmac',
      slot: num(w.slot),
    }));
}

export function keysFrom(v: unknown): InsertedKey[] {
  if (!Array.isArray(v)) return [];
  return v.map((k) => {
    const o = (k && typeof k === 'object' ? k : {}) as Record<string, unknown>;
    return { serial: num(o.serial), name: typeof o.name === 'string' ? o.name : null };
  });
}

// "Key <n+1>" for n wraps, moved on past names already taken.
export function defaultKeyName(wraps: WrapInfo[]): string {
  let n = wraps.length + 1;
  while (wraps.some((w) => w.label === `Key ${n}`)) n++;
  return `Key ${n}`;
}

export type PickerState =
  | { kind: 'none'; message: string }
  | { kind: 'many'; message: string }
  | { kind: 'unreadable'; message: string }
  | { kind: 'one'; serial: number; name: string | null };

export function pickerState(keys: InsertedKey[]): PickerState {
  if (keys.length === 0) return { kind: 'none', message: "No YubiKey found. Make sure it's plugged in." };
  if (keys.length > 1)
    return { kind: 'many', message: 'Multiple YubiKeys are plugged in — unplug every key except the one being enrolled.' };
  const k = keys[0];
  if (k.serial === null) return { kind: 'unreadable', message: "The YubiKey's serial is unreadable — enrollment needs it." };
  return { kind: 'one', serial: k.serial, name: k.name };
}

// The name a new key may not have, or null when it is fine.
export function keyNameProblem(name: string, wraps: WrapInfo[]): string | null {
  const t = name.trim();
  if (t.length === 0) return 'Name the key first';
  if (wraps.some((w) => w.label.trim() === t)) return `A key named '${t}' is already enrolled — pick another name`;
  return null;
}

// The serial named by a refused enrolment ("DUPLICATE_SERIAL:<serial>").
export function duplicateSerialOf(error: string): number | null {
  const m = /^DUPLICATE_SERIAL:(\d+)$/.exec(error.trim());
  return m ? Number(m[1]) : null;
}

export function wrapKindText(w: WrapInfo): string {
  return w.kind === 'piv' ? `PIV slot 0x${(w.slot ?? 0).toString(16)}` : 'Challenge-response';
}

// How often the key pickers look for inserted keys.
export const kDetectPollMs = 700;

// The note above the key list: whether each key unlocks on its own, or some
// only together with the master password (their "2FA" badge).
export function wrapsNote(wraps: WrapInfo[] | null): string {
  if (!wraps || wraps.length === 0) return 'Enrolled keys are listed here.';
  const twofa = wraps.filter((w) => w.requiresPassword).length;
  if (twofa === 0) return wraps.length === 1 ? 'This key can unlock the vault on its own.' : 'Each key listed here can unlock the vault on its own.';
  if (twofa === wraps.length) return wraps.length === 1 ? 'This key unlocks the vault only together with the master password (2FA).' : 'These keys unlock the vault only together with the master password (2FA).';
  return 'A key marked 2FA unlocks the vault only together with the master password; the others unlock it on their own.';
}

// Which keys open the vault once the master password is gone: every key that
// is current and needs no password, by name.
export function openersText(wraps: WrapInfo[]): string {
  const names = wraps.filter((w) => !w.stale && !w.requiresPassword).map((w) => w.label);
  if (names.length <= 1) return `From now on only your YubiKey opens the vault${names.length === 1 ? ` (${names[0]})` : ''}.`;
  return `From now on only your ${names.length} YubiKeys open the vault (${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}), each on its own.`;
}
