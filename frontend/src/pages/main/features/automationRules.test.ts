import { describe, expect, it } from 'vitest';
import { stepError } from '../vault/autoLoginSteps';
import {
  autorunStatusText, autorunStepText, newAutorunStep, newSequence, quickLaunchAddedText, quickLaunchArgs, quickLaunchDraftError, quickLaunchDraftOf,
  sequenceError, type QuickLaunchApp,
} from './automationRules';

const stored: QuickLaunchApp = {
  id: 'a1', name: 'Notes', deviceId: '', exePath: '', matchQuery: 'notes', args: '-n', autologinEnabled: false, autologinSteps: [], showInRadial: true,
};

describe('quick-launch drafts', () => {
  it('sends an empty path for a universal app and an empty query for a bound one', () => {
    const d = quickLaunchDraftOf(stored);
    expect(d.mode).toBe('universal');
    expect(quickLaunchArgs({ ...d, exePath: '/stale.app', name: ' Notes ' })).toEqual({
      name: 'Notes', exePath: '', args: '-n', autologinEnabled: false, autologinSteps: [], matchQuery: 'notes',
    });
    // Switching to a path clears the query, which binds the app to this device.
    expect(quickLaunchArgs({ ...d, mode: 'bound', exePath: ' /Applications/Notes.app ' })).toMatchObject({ exePath: '/Applications/Notes.app', matchQuery: '' });
    expect(quickLaunchDraftOf({ ...stored, matchQuery: '  ', exePath: '/x' }).mode).toBe('bound');
  });

  it('names what is missing before anything is sent', () => {
    const d = quickLaunchDraftOf(null);
    const cases: Array<[Partial<typeof d>, string | null]> = [
      [{}, 'Enter a name for the app.'],
      [{ name: 'N' }, "Enter the app's name to look for on each device."],
      [{ name: 'N', mode: 'bound' }, "Enter the app's path on this Mac."],
      [{ name: 'N', matchQuery: 'n', autologinEnabled: true }, 'Add at least one login step, or switch the login off.'],
      [{ name: 'N', matchQuery: 'n', autologinEnabled: true, autologinSteps: [{ type: 'wait', ms: -1 }] }, 'Login step 1: Wait must be 0 to 600000 ms'],
      [{ name: 'N', matchQuery: 'n' }, null],
    ];
    for (const [change, error] of cases) expect(quickLaunchDraftError({ ...d, ...change }, stepError)).toBe(error);
  });

  it('toasts an added app by its name', () => {
    expect(quickLaunchAddedText('Alpha Notes')).toBe('Added "Alpha Notes" to QuickLaunch');
    expect(quickLaunchAddedText({ name: 'Mail' })).toBe('Added "Mail" to QuickLaunch');
  });
});

describe('autorun sequences', () => {
  it('refuses a sequence without a name, steps or a chosen target', () => {
    const s = { ...newSequence(), name: 'Morning' };
    expect(sequenceError({ ...s, name: ' ' })).toBe('Enter a name for the sequence.');
    expect(sequenceError(s)).toBe('Add at least one step.');
    expect(sequenceError({ ...s, delayMs: 60500, steps: [newAutorunStep('wait')] })).toBe('The start delay must be 0 to 60000 ms.');
    expect(sequenceError({ ...s, steps: [newAutorunStep('wait'), newAutorunStep('run_chain')] })).toBe('Step 2: choose a chain.');
    expect(sequenceError({ ...s, steps: [{ type: 'launch_app', exePath: ' ', args: '', closeOnLogoff: 'never' }] })).toBe("Step 1: enter the app's path.");
    expect(sequenceError({ ...s, steps: [{ type: 'run_chain', chainId: 'c1' }] })).toBeNull();
  });

  it('describes steps by the names of their targets, and a gone target by its id', () => {
    const names = new Map([['c1', 'Greet']]);
    expect(autorunStepText({ type: 'run_chain', chainId: 'c1' }, names)).toBe('Run chain Greet');
    expect(autorunStepText({ type: 'launch_quicklaunch', appId: 'gone', closeOnLogoff: 'launched' }, names)).toBe('Launch missing (gone)');
    expect(autorunStepText({ type: 'launch_app', exePath: '/A.app', args: '-x', closeOnLogoff: 'always' }, names)).toBe('Launch /A.app -x');
  });

  it('reports a run step by step, counting failures', () => {
    const base = { sequenceId: 's', name: 'Morning', stepIndex: 1, totalSteps: 3, stepLabel: 'Wait(5ms)', errors: 0, message: '' };
    expect(autorunStatusText({ ...base, state: 'running' })).toBe('Running “Morning”: step 2 of 3');
    expect(autorunStatusText({ ...base, state: 'done', stepIndex: 3, errors: 1 })).toBe('“Morning” finished: 3 steps, 1 failed');
    expect(autorunStatusText({ ...base, state: 'aborted', stepIndex: 0, message: 'Aborted' })).toBe('“Morning” was stopped before step 1');
  });
});
