import { describe, expect, it } from 'vitest';
import {
  displayplacerCommand, draftError, draftOf, kOneMonitorActive, kOneRemoteActive, profileArgs, profileSummary, remoteRowsOf,
  type MonitorInfo, type MonitorProfile, type ProfileDraft, type RemoteRow,
} from './monitorRules';
import type { RemoteMonitor } from './sshRules';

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

const kIdA = '37D8832A-2D66-02CA-B9F7-8F30A301B230';
const kIdB = 'F466F621-B5FA-04A0-0800-CFA6C258DECD';
const remoteRow = (id: string, enabled: boolean, extra: Partial<RemoteRow> = {}): RemoteRow => ({
  id, serialId: `s-${id.slice(0, 4)}`, displayName: `Screen ${id.slice(0, 4)}`, label: '', enabled, ...extra,
});
const listed = (id: string, serialId: string, displayName: string, enabled = true): RemoteMonitor => ({
  id, serialId, displayName, resolution: '2560x1440', origin: '(0,0)', enabled,
});

describe('the remote displays of a profile', () => {
  it.each([
    ['one display on', [{ id: kIdA, enabled: true }], `displayplacer "id:${kIdA} enabled:true"`],
    ['one on and one off, in the listed order', [{ id: kIdA, enabled: true }, { id: kIdB, enabled: false }],
      `displayplacer "id:${kIdA} enabled:true" "id:${kIdB} enabled:false"`],
    ['a short numeric id', [{ id: '1', enabled: false }, { id: '2', enabled: true }], 'displayplacer "id:1 enabled:false" "id:2 enabled:true"'],
  ])('builds the command for %s', (_what, rows, command) => {
    expect(displayplacerCommand(rows)).toBe(command);
  });

  it.each([
    ['a double quote', 'A"; rm -rf ~; "'],
    ['a command substitution', 'A$(touch /tmp/x)'],
    ['a backtick', 'A`id`'],
    ['a space', 'A B'],
    ['a semicolon', 'A;B'],
    ['a newline', 'A\nB'],
    ['a colon', 'id:A'],
    ['an empty id', ''],
  ])('refuses an id holding %s', (_what, id) => {
    expect(() => displayplacerCommand([{ id: kIdA, enabled: true }, { id, enabled: false }])).toThrow(/letters, digits and "-"/);
  });

  it('refuses a command with no display', () => {
    expect(() => displayplacerCommand([])).toThrow();
  });

  const local = draftOf(null, [display(1, 'a')]);
  it.each<[string, ProfileDraft, string | null]>([
    ['nothing loaded', { ...local, remote: undefined }, null],
    ['the remote part cleared', { ...local, remote: null }, null],
    ['one remote display on', { ...local, remote: [remoteRow(kIdA, false), remoteRow(kIdB, true)] }, null],
    ['every remote display off', { ...local, remote: [remoteRow(kIdA, false), remoteRow(kIdB, false)] }, kOneRemoteActive],
    ['every local display off first', { ...local, displays: [{ ...local.displays[0], active: false }], remote: [remoteRow(kIdA, false)] }, kOneMonitorActive],
  ])('validates a draft with %s', (_what, draft, error) => {
    expect(draftError(draft)).toBe(error);
  });

  it('sends the states and both commands when displays were loaded', () => {
    const args = profileArgs({ ...local, id: 'p1', name: 'Desk', remote: [remoteRow(kIdA, true), remoteRow(kIdB, false)] });
    expect(args).toMatchObject({
      id: 'p1',
      sshRemoteStates: [
        { displayName: 'Screen 37D8', serialId: 's-37D8', enabled: true },
        { displayName: 'Screen F466', serialId: 's-F466', enabled: false },
      ],
      sshOnApply: `displayplacer "id:${kIdA} enabled:true" "id:${kIdB} enabled:false"`,
      sshOnRevert: `displayplacer "id:${kIdA} enabled:true" "id:${kIdB} enabled:true"`,
    });
    expect(Object.keys((args.sshRemoteStates as object[])[0]).sort()).toEqual(['displayName', 'enabled', 'serialId']);
  });

  it('sends null for the three keys when cleared and none of them when nothing was loaded', () => {
    const cleared = profileArgs({ ...local, id: 'p1', remote: null });
    expect([cleared.sshRemoteStates, cleared.sshOnApply, cleared.sshOnRevert]).toEqual([null, null, null]);
    for (const key of ['sshRemoteStates', 'sshOnApply', 'sshOnRevert']) {
      expect(cleared).toHaveProperty(key);
      expect(profileArgs({ ...local, id: 'p1' })).not.toHaveProperty(key);
    }
  });

  it('refuses to build the arguments with an unsafe remote id', () => {
    expect(() => profileArgs({ ...local, remote: [remoteRow('A$(id)', true)] })).toThrow(/letters, digits/);
  });

  it('pre-fills the rows from the stored states by serial, else by name, and starts new displays on', () => {
    const rows = remoteRowsOf(
      [listed('1', 'S1', 'LG UltraFine'), listed('2', 'S2', 'LG UltraFine'), listed('3', '', 'Sidecar'), listed('4', 'S4', 'Projector', false)],
      [
        { displayName: 'LG UltraFine', serialId: 'S2', enabled: false },
        { displayName: 'LG UltraFine', serialId: 'S1', enabled: true },
        { displayName: 'Sidecar', serialId: '', enabled: false },
      ],
    );
    expect(rows.map((r) => [r.id, r.enabled])).toEqual([['1', true], ['2', false], ['3', false], ['4', true]]);
    expect(rows[0].label).toBe('LG UltraFine (2560x1440)');
    expect(draftOf(stored, []).storedRemote).toEqual([]);
    expect(draftOf({ ...stored, sshRemoteStates: [{ displayName: 'X', serialId: 'S', enabled: false }] }, []).storedRemote)
      .toEqual([{ displayName: 'X', serialId: 'S', enabled: false }]);
  });
});
