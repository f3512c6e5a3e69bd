// The page's own rules for the account views: the password form's checks,
// the sign-in methods as the Sign-in & Security card shows them, and what the
// USB sign-in dialog shows for a status (with its stall rule). Pure functions.

export const kMinPasswordChars = 6;
export const kUsbStallMs = 180_000;
export const kUsbDoneClearMs = 1400;
export const kUsbCanceledClearMs = 2200;

export interface ProviderIdentity {
  provider: string;
}
export interface AccountInfo {
  email: string;
  hasPassword: boolean;
  providers: ProviderIdentity[];
}

// The first failing check of the password dialog, in the order the user
// meets them; null when the form may be sent.
export function passwordFormError(change: boolean, current: string, next: string, confirm: string): string | null {
  if ([...next].length < kMinPasswordChars) return 'Password must be at least 6 characters';
  if (next !== confirm) return 'Passwords do not match';
  if (change && !current) return 'Enter your current password';
  return null;
}

export function providerName(provider: string): string {
  if (provider === 'google') return 'Google';
  if (provider === 'azure') return 'Microsoft';
  return provider;
}

// A password counts as one method, each linked identity as one.
export function signInMethodCount(info: AccountInfo): number {
  return (info.hasPassword ? 1 : 0) + info.providers.length;
}

// The sentence shown to an account without a password.
export function externalOnlySentence(info: AccountInfo): string {
  const names = info.providers.map((p) => providerName(p.provider)).join(', ') || 'an external provider';
  return `You sign in with ${names} only. Set a password to also sign in with your email.`;
}

export interface UsbLoginStatus {
  phase: string;
  email: string;
  currentEmail: string | null;
  message: string | null;
}
export interface UsbSwitchPrompt {
  email: string;
  currentEmail: string;
}
export interface SyncProgress {
  message?: string;
  current?: number;
  total?: number;
}

export const kUsbRunningPhases = ['reading', 'detected', 'syncing', 'switching', 'signing_in'];

export type UsbDialogView =
  | { kind: 'steps'; steps: Array<{ label: string; detail?: string; state: 'done' | 'active' | 'waiting' }>; canCancel: boolean }
  | { kind: 'progress'; text: string }
  | { kind: 'stalled'; text: string }
  | { kind: 'failed'; text: string }
  | { kind: 'canceled'; title: string; text: string }
  | { kind: 'done'; text: string };

// What the USB sign-in dialog shows for a status that has not changed for
// `unchangedMs`.
export function usbDialogView(status: UsbLoginStatus, unchangedMs: number, sync: SyncProgress | null = null): UsbDialogView {
  const { phase, email, currentEmail, message } = status;
  if (kUsbRunningPhases.includes(phase) && unchangedMs >= kUsbStallMs)
    return { kind: 'stalled', text: 'The USB login stopped responding. Nothing further will happen — you can retry or close this.' };
  if (phase === 'failed') return { kind: 'failed', text: message || 'Something went wrong. Nothing was switched.' };
  if (phase === 'canceled')
    return { kind: 'canceled', title: 'Switch canceled', text: message || "Nothing was switched — you're still signed in as before." };
  if (phase === 'done') return { kind: 'done', text: `Signed in as ${email}` };
  if (currentEmail) {
    const order = ['syncing', 'switching', 'signing_in'];
    const at = Math.max(0, order.indexOf(phase));
    const state = (i: number) => (i < at ? 'done' : i === at ? 'active' : 'waiting') as 'done' | 'active' | 'waiting';
    const backup =
      sync && sync.message !== undefined
        ? `${sync.message} (${sync.current ?? 0}/${sync.total ?? 0})`
        : 'Uploading pending changes…';
    return {
      kind: 'steps',
      steps: [
        { label: `Back up ${currentEmail}'s data`, detail: phase === 'syncing' ? backup : undefined, state: state(0) },
        { label: 'Switch accounts', state: state(1) },
        { label: `Sign in as ${email}`, state: state(2) },
      ],
      canCancel: phase === 'syncing',
    };
  }
  return { kind: 'progress', text: phase === 'reading' ? 'Reading USB key…' : `Signing in as ${email}…` };
}
