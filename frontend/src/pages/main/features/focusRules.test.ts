import { describe, expect, it, vi } from 'vitest';
import { boundingBox } from '../../coverMonitors';
vi.mock('../../../shared/bridge', () => ({ invoke: vi.fn(() => Promise.reject('no back end in unit tests')), pageLabel: 'main' }));

import { draftOf, hardcorePasswordError, newestFirst, profileArgs, splitList, type CheckInEntry, type FocusProfile } from './focusRules';

describe('focus profile form', () => {
  it.each([
    ['YouTube.com, reddit.com', ['youtube.com', 'reddit.com']],
    ['  Slack \n\n Discord,,\r\nSTEAM ', ['slack', 'discord', 'steam']],
    ['news.ycombinator.com', ['news.ycombinator.com']],
    [' , \n ', []],
    ['', []],
    ['Ärger.de', ['ärger.de']],
  ])('splits %j into %j', (text, list) => expect(splitList(text)).toEqual(list));

  it('refuses a blank name and trims the one it sends', () => {
    expect(profileArgs({ id: null, name: '   ', apps: 'slack', websites: '' })).toEqual({ error: 'Name is required' });
    expect(profileArgs({ id: null, name: '  Deep work ', apps: 'Slack', websites: 'X.com\nyoutube.com' })).toEqual({
      args: { name: 'Deep work', blockedApps: ['slack'], blockedWebsites: ['x.com', 'youtube.com'] },
    });
  });

  it('edits a stored profile with its lists joined and sends its id back', () => {
    const p: FocusProfile = {
      id: 'p1', name: 'Study', deviceId: 'd', blockedApps: ['slack', 'discord'], blockedWebsites: [], blockScreen: false,
      blockScreenMessage: '', createdAt: '', updatedAt: '',
    };
    const d = draftOf(p);
    expect(d).toEqual({ id: 'p1', name: 'Study', apps: 'slack, discord', websites: '' });
    expect(profileArgs(d)).toEqual({ args: { id: 'p1', name: 'Study', blockedApps: ['slack', 'discord'], blockedWebsites: [] } });
  });

  it.each([
    ['abc', 'abc', 'Password must be at least 4 characters'],
    ['abcd', 'abce', 'Passwords do not match'],
    ['abcd', 'abcd', null],
  ])('hardcore password %j / %j: %j', (a, b, err) => expect(hardcorePasswordError(a, b)).toBe(err));
});

describe('check-in log', () => {
  it('lists the newest answer first without changing the stored order', () => {
    const e = (id: string): CheckInEntry => ({ id, timestamp: '2026-01-01T10:00:00+00:00', interval_mins: 30, response: id });
    const stored = [e('a'), e('b'), e('c')];
    expect(newestFirst(stored).map((x) => x.id)).toEqual(['c', 'b', 'a']);
    expect(stored.map((x) => x.id)).toEqual(['a', 'b', 'c']);
  });
});

describe('covering the monitors', () => {
  const m = (x: number, y: number, width: number, height: number) => ({ position: { x, y }, size: { width, height } });
  it.each([
    [[m(0, 0, 1920, 1080)], { x: 0, y: 0, width: 1920, height: 1080 }],
    [[m(0, 0, 1920, 1080), m(1920, -200, 1280, 1024)], { x: 0, y: -200, width: 3200, height: 1280 }],
    [[m(-2560, 0, 2560, 1440), m(0, 360, 1920, 1080)], { x: -2560, y: 0, width: 4480, height: 1440 }],
    [[], null],
  ])('%j gives %j', (monitors, box) => expect(boundingBox(monitors)).toEqual(box));
});
