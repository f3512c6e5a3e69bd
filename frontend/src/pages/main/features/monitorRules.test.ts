import { describe, expect, it } from 'vitest';
import { draftError, draftOf, kOneMonitorActive, profileArgs, profileSummary, type MonitorInfo, type MonitorProfile } from './monitorRules';

const display = (n: number, path: string, extra: Partial<MonitorInfo> = {}): MonitorInfo => ({
  deviceName: `display-${n}`, devicePath: path, displayName: n === 1 ? 'Built-in Display' : `Display ${n}`,
  width: 1920, height: 1080, active: true, positionX: 0, positionY: 0, isPrimary: n === 1, ...extra,
});

const stored: MonitorProfile = {
  id: 'p1', name: 'Desk', deviceId: 'fp', showInRadial: true, createdAt: 't', updatedAt: 't',
  monitors: [
    { devicePath: 'uuid-2', deviceName: 'display-old', active: false, savedWidth: 1280 },
    { devicePath: '', deviceName: 'display-9', active: true },
  ],
};

describe('monitor profile drafts', () => {
  it('starts a new profile with every connected display on', () => {
    const d = draftOf(null, [display(1, 'uuid-1'), display(2, 'uuid-2')]);
    expect(d.displays.map((r) => [r.deviceName, r.active])).toEqual([['display-1', true], ['display-2', true]]);
    expect(d.displays[0].label).toBe('Built-in Display (1920 × 1080) · main');
  });
  it('matches stored displays by name or non-empty path and keeps disconnected ones', () => {
    const d = draftOf(stored, [display(1, ''), display(2, 'uuid-2')]);
    expect(d.displays.map((r) => [r.deviceName, r.active, r.label])).toEqual([
      ['display-1', false, 'Built-in Display (1920 × 1080) · main'],
      ['display-2', false, 'Display 2 (1920 × 1080)'],
      ['display-9', true, 'display-9 (not connected)'],
    ]);
  });
  it('refuses a draft with every display off and names an empty profile', () => {
    const d = draftOf(null, [display(1, 'a')]);
    expect(draftError(d)).toBeNull();
    d.displays[0].active = false;
    expect(draftError(d)).toBe(kOneMonitorActive);
    d.displays[0].active = true;
    d.name = '   ';
    expect(profileArgs(d)).toEqual({ name: 'Untitled Profile', monitors: [{ devicePath: 'a', deviceName: 'display-1', active: true }] });
    expect(profileArgs({ ...d, id: 'x', name: 'Desk' })).toMatchObject({ id: 'x', name: 'Desk' });
  });
  it('summarises the displays that are on', () => {
    expect(profileSummary(stored)).toBe('1 of 2 displays on');
  });
});
