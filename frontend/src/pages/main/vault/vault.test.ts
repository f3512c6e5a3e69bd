import { describe, expect, it } from 'vitest';
import {
  createArgs,
  createFormError,
  entryFormError,
  filterEntries,
  formOf,
  generatePassword,
  kEmptyForm,
  kEmptyStatus,
  lockScreenOf,
  parseTags,
  resetConfirmed,
  statusFrom,
  updateArgs,
  type VaultEntry,
} from './vaultLogic';

const entry = (over: Partial<VaultEntry>): VaultEntry => ({
  id: 'e1',
  name: 'Bank',
  abbreviation: 'bnk',
  username: 'dana',
  password_preview: '********',
  website: null,
  tags: ['money'],
  createdAt: '2026-01-01T00:00:00+00:00',
  updatedAt: '2026-01-01T00:00:00+00:00',
  useCount: 0,
  autoInsertUsername: false,
  autoSubmit: true,
  advancedAutologinEnabled: false,
  advancedAutologinSteps: [],
  ...over,
});

describe('the protected vault screen', () => {
  it.each([
    [{}, false, 'create'],
    [{ cloud_vault_exists: true }, false, 'cloud'],
    [{ cloud_vault_exists: true }, true, 'create'],
    [{ exists: true, has_password: true }, false, 'password'],
    [{ exists: true, has_password: true, twofa_enabled: true }, false, 'twofa'],
    [{ exists: true, has_yubikey_wraps: true }, false, 'keyonly'],
    [{ exists: true, has_yubikey_wraps: true, has_password: true }, false, 'password'],
    [{ exists: true, unlocked: true }, false, 'unlocked'],
  ])('%j (create anyway %s) shows %s', (status, anyway, screen) => {
    expect(lockScreenOf({ ...kEmptyStatus, ...status }, anyway)).toBe(screen);
  });
  it('reads a status defensively', () => {
    expect(statusFrom(null)).toEqual(kEmptyStatus);
    expect(statusFrom({ unlocked: 'yes', entry_count: 3, stale_wrap_labels: ['a', 1] })).toEqual({
      ...kEmptyStatus,
      entry_count: 3,
      stale_wrap_labels: ['a', '1'],
    });
  });
});

describe('master password and reset', () => {
  it.each([
    ['abc', 'abc', 'Password must be at least 4 characters'],
    ['', '', 'Password must be at least 4 characters'],
    ['abcd', 'abce', 'Passwords do not match'],
    ['abcd', 'abcd', null],
    ['äöüß', 'äöüß', null],
  ])('%j / %j', (p, c, want) => expect(createFormError(p, c)).toBe(want));
  it('resets only for the exact word', () => {
    for (const typed of ['delete', 'Delete', 'DELETE ', ' DELETE', '']) expect(resetConfirmed(typed)).toBe(false);
    expect(resetConfirmed('DELETE')).toBe(true);
  });
});

describe('generated passwords', () => {
  it('hold every kind of character and differ', () => {
    const seen = new Set<string>();
    for (let i = 0; i < 50; i++) {
      const p = generatePassword();
      expect(p).toHaveLength(20);
      expect(p).toMatch(/[a-z]/);
      expect(p).toMatch(/[A-Z]/);
      expect(p).toMatch(/[0-9]/);
      expect(p).toMatch(/[^A-Za-z0-9]/);
      seen.add(p);
    }
    expect(seen.size).toBe(50);
  });
});

describe('the entry form', () => {
  it('requires a name and an abbreviation, and valid steps', () => {
    expect(entryFormError(kEmptyForm)).toBe('Name is required');
    expect(entryFormError({ ...kEmptyForm, name: 'x' })).toBe('Abbreviation is required');
    expect(entryFormError({ ...kEmptyForm, name: 'x', abbreviation: ' ' })).toBe('Abbreviation is required');
    expect(entryFormError({ ...kEmptyForm, name: 'x', abbreviation: 'y', advancedAutologinSteps: [{ type: 'wait', ms: -1 }] })).toBe(
      'Wait must be 0 to 600000 ms',
    );
    expect(entryFormError({ ...kEmptyForm, name: 'x', abbreviation: 'y' })).toBeNull();
  });
  it('sends trimmed fields, tags as a list and nothing empty as a value', () => {
    const args = createArgs({ ...kEmptyForm, name: ' Bank ', abbreviation: 'bnk', password: 'p w', tags: 'a, b,,a , c' });
    expect(args).toEqual({
      name: 'Bank',
      abbreviation: 'bnk',
      username: null,
      password: 'p w',
      website: null,
      tags: ['a', 'b', 'c'],
      autoInsertUsername: false,
      autoSubmit: false,
      advancedAutologinEnabled: false,
      advancedAutologinSteps: [],
    });
    expect(parseTags(' ')).toEqual([]);
  });
  it('keeps the stored password unless one is typed', () => {
    const form = formOf(entry({}));
    expect(form.password).toBe('');
    expect(form.tags).toBe('money');
    expect(updateArgs(form)).not.toHaveProperty('password');
    expect(updateArgs({ ...form, password: 'new' })).toHaveProperty('password', 'new');
  });
  it('searches names, triggers, user names, addresses and tags', () => {
    const list = [entry({ id: '1' }), entry({ id: '2', name: 'Mail', abbreviation: 'ml', username: null, website: 'https://mail.example', tags: [] })];
    expect(filterEntries(list, '').map((e) => e.id)).toEqual(['1', '2']);
    expect(filterEntries(list, 'MONEY').map((e) => e.id)).toEqual(['1']);
    expect(filterEntries(list, 'mail.ex').map((e) => e.id)).toEqual(['2']);
    expect(filterEntries(list, 'nothing')).toEqual([]);
  });
});
