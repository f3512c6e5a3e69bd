import { describe, expect, it } from 'vitest';
import { defaultKeyName, duplicateSerialOf, keyNameProblem, keysFrom, pickerState, wrapKindText, wrapsFrom } from './yubikeyLogic';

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
