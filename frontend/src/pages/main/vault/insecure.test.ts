import { describe, expect, it } from 'vitest';
import { exportToast, insecureArgs, insecureFormError, kEmptyInsecureForm, zcryptFrom, zcryptLocked } from './insecureLogic';

describe('the insecure password editor', () => {
  it.each([
    [{}, 'Name is required'],
    [{ name: 'Bank' }, 'Abbreviation is required'],
    [{ name: 'Bank', abbreviation: 'bnk' }, 'Password is required'],
    [{ name: 'Bank', abbreviation: 'bnk', password: ' ' }, null],
  ])('%o -> %s', (over, problem) => expect(insecureFormError({ ...kEmptyInsecureForm, ...over })).toBe(problem));

  it('refuses a step the steps editor marks wrong', () => {
    const form = { ...kEmptyInsecureForm, name: 'Bank', abbreviation: 'bnk', password: 'pw' };
    expect(insecureFormError({ ...form, advancedAutologinSteps: [{ type: 'wait', ms: NaN }] })).not.toBeNull();
  });

  it('sends an emptied user name as empty text when editing and as null when creating', () => {
    const form = { ...kEmptyInsecureForm, name: ' Bank ', abbreviation: 'bnk', password: ' pw ', username: '  ', tags: 'a, b, a' };
    expect(insecureArgs(form, false)).toMatchObject({ name: 'Bank', username: null, website: null, password: ' pw ', tags: ['a', 'b'] });
    expect(insecureArgs(form, true)).toMatchObject({ username: '', website: '' });
  });
});

describe('the zcrypt state', () => {
  it.each([
    [{ available: false, attempted: false }, false],
    [{ available: false, attempted: true }, true],
    [{ available: true, attempted: true }, false],
    [null, false],
  ])('%o locked: %s', (v, locked) => expect(zcryptLocked(zcryptFrom(v))).toBe(locked));

  it('words the export toast', () => expect(exportToast(3)).toBe('Exported 3 passwords — plain text, delete when done'));
});
