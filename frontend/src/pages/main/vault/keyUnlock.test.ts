import { describe, expect, it } from 'vitest';
import {
  healthText,
  keyCardNext,
  promptNext,
  promptOpenedFor,
  recoverText,
  twofaReportFrom,
  twofaReportLines,
  type KeyCardInput,
  type KeyCardState,
  type PromptState,
} from './keyUnlockLogic';

describe('the key-only lock card', () => {
  it('follows the challenge and the vault events', () => {
    const waiting: KeyCardState = { kind: 'waiting' };
    const cases: Array<[KeyCardState, KeyCardInput, KeyCardState]> = [
      [waiting, { kind: 'started' }, { kind: 'preparing' }],
      [{ kind: 'preparing' }, { kind: 'awaiting-tap' }, { kind: 'tap' }],
      [{ kind: 'tap' }, { kind: 'tap-timeout', message: 'No YubiKey wrap matched: x' }, { kind: 'timeout', message: 'No YubiKey wrap matched: x' }],
      // A timeout of a challenge this card did not start is not its own.
      [waiting, { kind: 'tap-timeout', message: null }, waiting],
      [{ kind: 'timeout', message: null }, { kind: 'awaiting-tap' }, { kind: 'timeout', message: null }],
      [{ kind: 'timeout', message: null }, { kind: 'retry' }, waiting],
      [{ kind: 'timeout', message: null }, { kind: 'detected' }, waiting],
      [{ kind: 'tap' }, { kind: 'detected' }, { kind: 'tap' }],
      [{ kind: 'tap' }, { kind: 'removed' }, waiting],
      [{ kind: 'preparing' }, { kind: 'started' }, { kind: 'preparing' }],
    ];
    for (const [from, input, to] of cases) expect(keyCardNext(from, input), `${from.kind} + ${input.kind}`).toEqual(to);
  });
});

describe('the YubiKey unlock prompt', () => {
  it('opens for the vault mode and follows the events', () => {
    expect(promptOpenedFor({ unlocked: false, twofa_enabled: true })).toEqual({ kind: 'password' });
    expect(promptOpenedFor({ unlocked: false, twofa_enabled: false })).toEqual({ kind: 'challenging', twofa: false });
    expect(promptOpenedFor({ unlocked: true, twofa_enabled: true })).toEqual({ kind: 'closed' });
    const cases: Array<[PromptState, string, PromptState]> = [
      [{ kind: 'password' }, 'yubikey-awaiting-tap', { kind: 'challenging', twofa: true }],
      [{ kind: 'challenging', twofa: true }, 'yubikey-tap-timeout', { kind: 'failed', twofa: true }],
      [{ kind: 'challenging', twofa: false }, 'vault-unlocked', { kind: 'closed' }],
      [{ kind: 'failed', twofa: false }, 'yubikey-removed', { kind: 'closed' }],
      [{ kind: 'password' }, 'vault-locked-yubikey-removed', { kind: 'closed' }],
      [{ kind: 'closed' }, 'yubikey-awaiting-tap', { kind: 'closed' }],
      [{ kind: 'password' }, 'yubikey-detected', { kind: 'password' }],
    ];
    for (const [from, event, to] of cases) expect(promptNext(from, event), `${from.kind} + ${event}`).toEqual(to);
  });
});

describe('the security reports', () => {
  const report = (extra: Record<string, unknown>) =>
    twofaReportFrom({ rewrappedLabel: 'Card', staleLabels: [], epoch: 2, notesRekeyed: 0, notesFailed: 0, notesRekeyError: null, dekRotated: true, notesRotated: 3, ...extra });

  it('says what went stale and when to rotate by hand', () => {
    const off = twofaReportLines(report({ rewrappedLabel: null, staleLabels: ['Old', 'Spare'], dekRotated: false }), false);
    expect(off.lines).toContain('No key was re-wrapped for the new vault key.');
    expect(off.warnings[0]).toBe('No longer unlocks (stale): Old, Spare. Re-enrol or remove them.');
    expect(off.rotateAdvised).toBe(false);
    expect(twofaReportLines(report({ dekRotated: false }), true).rotateAdvised).toBe(true);
    const on = twofaReportLines(report({ notesRekeyError: 'Lock error: x' }), true);
    expect(on.lines).toContain('Notes encryption key rotated (3 items re-encrypted).');
    expect(on.warnings.some((w) => w.includes('Lock error: x'))).toBe(true);
  });

  it('reads missing members as empty', () => {
    expect(twofaReportFrom(null)).toEqual({
      rewrappedLabel: null,
      staleLabels: [],
      epoch: 0,
      notesRekeyed: 0,
      notesFailed: 0,
      notesRekeyError: null,
      dekRotated: false,
      notesRotated: 0,
    });
  });

  it('words the locked-notes health and the recovery', () => {
    expect(healthText({ lockedNotes: 0, lockedFolders: 0, failingNotes: 0, failingFolders: 0 })).toBe('No locked notes or folders.');
    expect(healthText({ lockedNotes: 3, lockedFolders: 1, failingNotes: 0, failingFolders: 0 })).toBe('Every locked note and folder opens with the current key.');
    expect(healthText({ lockedNotes: 3, lockedFolders: 1, failingNotes: 1, failingFolders: 1 })).toBe('1 locked note and 1 folder do not open with the current key.');
    expect(recoverText({ notesHealed: 0, foldersHealed: 0, alreadyCurrent: 4, failed: 0 })).toBe('Nothing needed recovering.');
    expect(recoverText({ notesHealed: 2, foldersHealed: 1, alreadyCurrent: 0, failed: 1 })).toBe('Recovered 2 notes and 1 folder. 1 item still does not open with any key.');
  });
});
