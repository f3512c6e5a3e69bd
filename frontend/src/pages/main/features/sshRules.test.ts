import { describe, expect, it } from 'vitest';
import { formErrors, formOf, loadedForm, targetOf } from './sshRules';

describe('the SSH connection form', () => {
  it('refuses what the back end would refuse', () => {
    const cases: Array<[string, string, string, keyof ReturnType<typeof formErrors> | null]> = [
      ['mac.local', '22', 'dana', null],
      ['', '22', 'dana', 'host'],
      ['-oProxyCommand=x', '22', 'dana', 'host'],
      ['mac local', '22', 'dana', 'host'],
      ['mac', '22', 'dana@mac', 'user'],
      ['mac', '22', '-l', 'user'],
      ['mac', '22', '', 'user'],
      ['mac', '0', 'dana', 'port'],
      ['mac', '65536', 'dana', 'port'],
      ['mac', '22.5', 'dana', 'port'],
    ];
    for (const [host, port, user, bad] of cases) {
      const e = formErrors({ enabled: true, host, port, user });
      const failing = (Object.keys(e) as Array<keyof typeof e>).filter((k) => e[k] !== null);
      expect(failing, `${host} ${port} ${user}`).toEqual(bad ? [bad] : []);
    }
  });

  it('builds the target only from a valid form', () => {
    expect(targetOf({ enabled: false, host: ' mac ', port: ' 2222 ', user: 'dana' })).toEqual({ host: 'mac', port: 2222, user: 'dana' });
    expect(targetOf({ enabled: false, host: 'mac', port: 'x', user: 'dana' })).toBeNull();
    expect(formOf(null)).toEqual({ enabled: false, host: '', port: '22', user: '' });
  });

  it('keeps what was typed before the stored connection loaded', () => {
    const stored = { enabled: true, host: 'studio.local', port: 2200, user: 'dana' };
    const typed = { enabled: false, host: 'mini', port: '22', user: '' };
    expect(loadedForm(stored, typed, new Set())).toEqual({ enabled: true, host: 'studio.local', port: '2200', user: 'dana' });
    expect(loadedForm(stored, typed, new Set(['host'] as const))).toEqual({ enabled: true, host: 'mini', port: '2200', user: 'dana' });
    expect(loadedForm(stored, { ...typed, user: '' }, new Set(['user', 'enabled'] as const))).toEqual({ enabled: false, host: 'studio.local', port: '2200', user: '' });
  });
});
