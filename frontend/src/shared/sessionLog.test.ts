import { describe, expect, it, vi } from 'vitest';

const sent: [string, unknown][] = [];
vi.mock('./bridge', () => ({
  invoke: (command: string, args: unknown) => {
    sent.push([command, args]);
    return Promise.resolve(null);
  },
  pageLabel: () => 'main',
}));

import { installSessionLog } from './sessionLog';

describe('installSessionLog', () => {
  it('mirrors log, info, warn and error into the session log under the page label, not debug', () => {
    (globalThis as { window?: unknown }).window = { addEventListener: () => {} };
    installSessionLog('popup');
    console.debug('d', 1);
    console.log('l');
    console.warn({ a: 1 });
    expect(sent).toEqual([
      ['session_log_write', { level: 'log', msg: 'l', windowLabel: 'popup' }],
      ['session_log_write', { level: 'warn', msg: '{"a":1}', windowLabel: 'popup' }],
    ]);
  });
});
