// The security-key unlock's rules that need no page: the states of the
// key-only lock card and of the YubiKey unlock prompt and how the vault
// events move them, and the texts of the security dialog's reports.

// The key-only lock card: waiting for a key (the page asks the back end to
// start a challenge until one is found), a challenge being prepared, waiting
// for the tap, or timed out (with the reason, when the back end gave one).
export type KeyCardState =
  | { kind: 'waiting' }
  | { kind: 'preparing' }
  | { kind: 'tap' }
  | { kind: 'timeout'; message: string | null };

export type KeyCardInput =
  | { kind: 'started' }
  | { kind: 'awaiting-tap' }
  | { kind: 'tap-timeout'; message: string | null }
  | { kind: 'detected' }
  | { kind: 'removed' }
  | { kind: 'retry' };

export function keyCardNext(s: KeyCardState, input: KeyCardInput): KeyCardState {
  switch (input.kind) {
    case 'started':
      return s.kind === 'waiting' ? { kind: 'preparing' } : s;
    case 'awaiting-tap':
      return s.kind === 'timeout' ? s : { kind: 'tap' };
    case 'tap-timeout':
      return s.kind === 'preparing' || s.kind === 'tap' ? { kind: 'timeout', message: input.message } : s;
    case 'detected':
      // A key plugged in starts the challenge again, unless one waits for its tap.
      return s.kind === 'tap' ? s : { kind: 'waiting' };
    case 'removed':
    case 'retry':
      return { kind: 'waiting' };
  }
}

// How often the key-only card asks for a challenge while no key is found.
export const kKeyPollMs = 1000;

// The answer of vault_yubikey_start_unlock_challenge when no key is in.
export const kNoKeyDetected = 'No YubiKey detected';

// The YubiKey unlock prompt (a dialog over the main window).
export type PromptState =
  | { kind: 'closed' }
  | { kind: 'password' }
  | { kind: 'challenging'; twofa: boolean }
  | { kind: 'failed'; twofa: boolean };

export interface PromptStatus {
  unlocked: boolean;
  twofa_enabled: boolean;
}

// Where "yubikey-unlock-prompt" (and "Retry") opens the prompt.
export function promptOpenedFor(status: PromptStatus): PromptState {
  if (status.unlocked) return { kind: 'closed' };
  return status.twofa_enabled ? { kind: 'password' } : { kind: 'challenging', twofa: false };
}

export function promptNext(s: PromptState, event: string): PromptState {
  if (s.kind === 'closed') return s;
  switch (event) {
    case 'yubikey-awaiting-tap':
      return { kind: 'challenging', twofa: s.kind === 'password' ? true : s.twofa };
    case 'yubikey-tap-timeout':
      return { kind: 'failed', twofa: s.kind === 'password' ? true : s.twofa };
    case 'vault-unlocked':
    case 'yubikey-removed':
    case 'vault-locked-yubikey-removed':
      return { kind: 'closed' };
    default:
      return s;
  }
}

// The reports of the security dialog, as the commands answer them.
export interface TwofaReport {
  rewrappedLabel: string | null;
  staleLabels: string[];
  epoch: number;
  notesRekeyed: number;
  notesFailed: number;
  notesRekeyError: string | null;
  dekRotated: boolean;
  notesRotated: number;
}

export interface LockedHealth {
  lockedNotes: number;
  lockedFolders: number;
  failingNotes: number;
  failingFolders: number;
}

export interface RekeyReport {
  notesHealed: number;
  foldersHealed: number;
  alreadyCurrent: number;
  failed: number;
}

export interface RotateReport {
  newKeyId: string;
  notesRotated: number;
  foldersRotated: number;
  alreadyCurrent: number;
  failed: number;
}

const n = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const obj = (v: unknown): Record<string, unknown> => (v && typeof v === 'object' ? (v as Record<string, unknown>) : {});

export function twofaReportFrom(v: unknown): TwofaReport {
  const o = obj(v);
  return {
    rewrappedLabel: typeof o.rewrappedLabel === 'string' ? o.rewrappedLabel : null,
    staleLabels: Array.isArray(o.staleLabels) ? o.staleLabels.map(String) : [],
    epoch: n(o.epoch),
    notesRekeyed: n(o.notesRekeyed),
    notesFailed: n(o.notesFailed),
    notesRekeyError: typeof o.notesRekeyError === 'string' ? o.notesRekeyError : null,
    dekRotated: o.dekRotated === true,
    notesRotated: n(o.notesRotated),
  };
}

export function healthFrom(v: unknown): LockedHealth {
  const o = obj(v);
  return { lockedNotes: n(o.lockedNotes), lockedFolders: n(o.lockedFolders), failingNotes: n(o.failingNotes), failingFolders: n(o.failingFolders) };
}

export function rekeyReportFrom(v: unknown): RekeyReport {
  const o = obj(v);
  return { notesHealed: n(o.notesHealed), foldersHealed: n(o.foldersHealed), alreadyCurrent: n(o.alreadyCurrent), failed: n(o.failed) };
}

export function rotateReportFrom(v: unknown): RotateReport {
  const o = obj(v);
  return {
    newKeyId: typeof o.newKeyId === 'string' ? o.newKeyId : '',
    notesRotated: n(o.notesRotated),
    foldersRotated: n(o.foldersRotated),
    alreadyCurrent: n(o.alreadyCurrent),
    failed: n(o.failed),
  };
}

const plural = (count: number, one: string, many = `${one}s`) => `${count} ${count === 1 ? one : many}`;

// The lines a ceremony's report shows; `rotateAdvised` when the ceremony
// rotates the notes' encryption key (`rotates`) and that failed, so it should
// be rotated by hand.
export function twofaReportLines(r: TwofaReport, rotates: boolean): { lines: string[]; warnings: string[]; rotateAdvised: boolean } {
  const lines: string[] = [];
  const warnings: string[] = [];
  if (r.rewrappedLabel) lines.push(`Re-wrapped for the new vault key: ${r.rewrappedLabel}.`);
  else lines.push('No key was re-wrapped for the new vault key.');
  if (r.staleLabels.length > 0)
    warnings.push(`No longer unlocks (stale): ${r.staleLabels.join(', ')}. Re-enrol or remove ${r.staleLabels.length === 1 ? 'it' : 'them'}.`);
  if (r.notesRekeyed > 0) lines.push(`${plural(r.notesRekeyed, 'locked item')} moved to the new key.`);
  if (r.notesFailed > 0) warnings.push(`${plural(r.notesFailed, 'locked item')} could not be opened — use Check & recover.`);
  if (r.notesRekeyError) warnings.push(`Locked notes were not moved to the new key: ${r.notesRekeyError}. Use Check & recover.`);
  if (r.dekRotated) lines.push(`Notes encryption key rotated (${plural(r.notesRotated, 'item')} re-encrypted).`);
  return { lines, warnings, rotateAdvised: rotates && !r.dekRotated };
}

export function healthText(h: LockedHealth): string {
  const failing = h.failingNotes + h.failingFolders;
  if (failing === 0)
    return h.lockedNotes + h.lockedFolders === 0 ? 'No locked notes or folders.' : 'Every locked note and folder opens with the current key.';
  return `${plural(h.failingNotes, 'locked note')} and ${plural(h.failingFolders, 'folder')} do not open with the current key.`;
}

export function recoverText(r: RekeyReport): string {
  if (r.notesHealed + r.foldersHealed + r.failed === 0) return 'Nothing needed recovering.';
  const healed = `Recovered ${plural(r.notesHealed, 'note')} and ${plural(r.foldersHealed, 'folder')}.`;
  return r.failed > 0 ? `${healed} ${plural(r.failed, 'item')} still ${r.failed === 1 ? 'does' : 'do'} not open with any key.` : healed;
}

export function rotateText(r: RotateReport): string {
  const text = `New notes encryption key: ${plural(r.notesRotated, 'note')} and ${plural(r.foldersRotated, 'folder')} re-encrypted.`;
  return r.failed > 0 ? `${text} ${plural(r.failed, 'item')} could not be re-encrypted.` : text;
}
