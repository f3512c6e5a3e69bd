import { describe, expect, it } from 'vitest';
import { defaultKeyName, duplicateSerialOf, keyNameProblem, keysFrom, openersText, pickerState, wrapKindText, wrapsFrom, wrapsNote, type WrapInfo } from './yubikeyLogic';

const wrap = (label: string, extra: Record<string, unknown> = {}) => ({
  label,
  serial: 1,
  createdAt: 't',
  epoch: 0,
  requiresPassword: false,
  stale: false,
  kind: 'hmac',
  slot: null,
  ...extra,
});

describe('security-key rules', () => {
  it('reads wraps and drops entries without a label', () => {
    const w = wrapsFrom([wrap('A', { kind: 'piv', slot: 149, requiresPassword: true }), { serial: 3 }, null]);
    expect(w).toHaveLength(1);
    expect(w[0]).toMatchObject({ label: 'A', kind: 'piv', slot: 149, requiresPassword: true });
    expect(wrapKindText(w[0])).toBe('PIV slot 0x95');
    expect(wrapsFrom('nope')).toEqual([]);
  });

  it('names a new key after the wraps, past taken names', () => {
    expect(defaultKeyName([])).toBe('Key 1');
    expect(defaultKeyName(wrapsFrom([wrap('Key 2')]))).toBe('Key 3');
    expect(defaultKeyName(wrapsFrom([wrap('Key 2'), wrap('Key 3')]))).toBe('Key 4');
  });

  it.each([
    [[], 'none'],
    [[{ serial: 1, name: 'a' }, { serial: 2, name: 'b' }], 'many'],
    [[{ serial: null, name: 'a' }], 'unreadable'],
    [[{ serial: 7, name: 'a' }], 'one'],
  ])('picker for %j is %s', (keys, kind) => {
    expect(pickerState(keysFrom(keys)).kind).toBe(kind);
  });

  it('checks names and reads the duplicate-serial answer', () => {
    const wraps = wrapsFrom([wrap('Office')]);
    expect(keyNameProblem('   ', wraps)).toBe('Name the key first');
    expect(keyNameProblem(' Office ', wraps)).toBe("A key named 'Office' is already enrolled — pick another name");
    expect(keyNameProblem('Home', wraps)).toBeNull();
    expect(duplicateSerialOf('DUPLICATE_SERIAL:12345678')).toBe(12345678);
    expect(duplicateSerialOf('Master password does not match')).toBeNull();
  });
});

describe('the key texts', () => {
  const key = (label: string, over: Partial<WrapInfo> = {}): WrapInfo => ({ label, serial: null, createdAt: '', epoch: 1, requiresPassword: false, stale: false, kind: 'piv', slot: null, ...over });
  it.each([
    [[key('Key 1')], 'From now on only your YubiKey opens the vault (Key 1).'],
    [[key('Key 1'), key('Key 2')], 'From now on only your 2 YubiKeys open the vault (Key 1 and Key 2), each on its own.'],
    [[key('Key 1'), key('Old', { stale: true }), key('Pair', { requiresPassword: true })], 'From now on only your YubiKey opens the vault (Key 1).'],
  ])('with %j enrolled, removing the password says %j', (wraps, want) => expect(openersText(wraps)).toBe(want));
  it.each([
    [[key('A'), key('B')], 'Each key listed here can unlock the vault on its own.'],
    [[key('A'), key('B', { requiresPassword: true })], 'A key marked 2FA unlocks the vault only together with the master password; the others unlock it on their own.'],
    [[key('A', { requiresPassword: true })], 'This key unlocks the vault only together with the master password (2FA).'],
  ])('the list of %j says %j', (wraps, want) => expect(wrapsNote(wraps)).toBe(want));
});
