import { describe, expect, it } from 'vitest';
import { externalOnlySentence, kUsbStallMs, passwordFormError, signInMethodCount, usbDialogView } from './accountRules';

describe('password form', () => {
  it('reports the first failing check in the order the user meets them', () => {
    const cases: Array<[boolean, string, string, string, string | null]> = [
      [true, '', '12345', 'other', 'Password must be at least 6 characters'],
      [false, '', 'éèêëï', 'éèêëï', 'Password must be at least 6 characters'],
      [true, '', '123456', '1234567', 'Passwords do not match'],
      [true, '', '123456', '123456', 'Enter your current password'],
      [false, '', '123456', '123456', null],
      [true, 'old', 'éèêëïà', 'éèêëïà', null],
    ];
    for (const [change, current, next, confirm, want] of cases) expect(passwordFormError(change, current, next, confirm)).toBe(want);
  });
});

describe('sign-in methods', () => {
  it('counts a password and each identity, and names the providers', () => {
    expect(signInMethodCount({ email: 'a@b.c', hasPassword: false, providers: [{ provider: 'google' }] })).toBe(1);
    expect(signInMethodCount({ email: 'a@b.c', hasPassword: true, providers: [{ provider: 'google' }] })).toBe(2);
    expect(externalOnlySentence({ email: '', hasPassword: false, providers: [{ provider: 'google' }, { provider: 'azure' }, { provider: 'github' }] })).toBe(
      'You sign in with Google, Microsoft, github only. Set a password to also sign in with your email.',
    );
    expect(externalOnlySentence({ email: '', hasPassword: false, providers: [] })).toBe(
      'You sign in with an external provider only. Set a password to also sign in with your email.',
    );
  });
});

describe('USB sign-in dialog', () => {
  const status = (phase: string, message: string | null = null, currentEmail: string | null = null) => ({ phase, email: 'b@x.io', currentEmail, message });
  it('turns a running phase unchanged for 180 s into the stalled message', () => {
    for (const phase of ['reading', 'detected', 'syncing', 'switching', 'signing_in']) {
      expect(usbDialogView(status(phase), kUsbStallMs - 1).kind).not.toBe('stalled');
      expect(usbDialogView(status(phase), kUsbStallMs).kind).toBe('stalled');
    }
    for (const phase of ['done', 'failed', 'canceled']) expect(usbDialogView(status(phase), kUsbStallMs * 2).kind).not.toBe('stalled');
  });
  it('shows each outcome with its text or the fallback', () => {
    expect(usbDialogView(status('failed'), 0)).toEqual({ kind: 'failed', text: 'Something went wrong. Nothing was switched.' });
    expect(usbDialogView(status('failed', 'USB login failed: nope'), 0)).toEqual({ kind: 'failed', text: 'USB login failed: nope' });
    expect(usbDialogView(status('canceled'), 0)).toEqual({ kind: 'canceled', title: 'Switch canceled', text: "Nothing was switched — you're still signed in as before." });
    expect(usbDialogView(status('done'), 0)).toEqual({ kind: 'done', text: 'Signed in as b@x.io' });
    expect(usbDialogView(status('reading'), 0)).toEqual({ kind: 'progress', text: 'Reading USB key…' });
    expect(usbDialogView(status('signing_in'), 0)).toEqual({ kind: 'progress', text: 'Signing in as b@x.io…' });
  });
  it('lists the three steps of a switch, with the backup progress and its cancel', () => {
    const syncing = usbDialogView(status('syncing', null, 'a@x.io'), 0, { message: 'Uploading notes', current: 2, total: 5 });
    expect(syncing).toEqual({
      kind: 'steps',
      canCancel: true,
      steps: [
        { label: "Back up a@x.io's data", detail: 'Uploading notes (2/5)', state: 'active' },
        { label: 'Switch accounts', state: 'waiting' },
        { label: 'Sign in as b@x.io', state: 'waiting' },
      ],
    });
    const signing = usbDialogView(status('signing_in', null, 'a@x.io'), 0);
    expect(signing.kind === 'steps' && signing.steps.map((s) => s.state)).toEqual(['done', 'done', 'active']);
    expect(signing.kind === 'steps' && signing.canCancel).toBe(false);
    const waiting = usbDialogView(status('syncing', null, 'a@x.io'), 0);
    expect(waiting.kind === 'steps' && waiting.steps[0].detail).toBe('Uploading pending changes…');
  });
});
