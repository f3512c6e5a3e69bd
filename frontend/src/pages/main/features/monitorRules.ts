// The monitor profiles' page rules: the records the commands answer, the
// displays a new profile starts from, and the checks before a save.
import type { CommandArgs } from '../../../shared/bridge';
import type { RemoteMonitor } from './sshRules';

export interface MonitorInfo {
  deviceName: string;
  devicePath: string;
  displayName: string;
  width: number;
  height: number;
  active: boolean;
  positionX: number;
  positionY: number;
  isPrimary: boolean;
  edidSerial?: string;
}

export interface ProfileMonitorState {
  devicePath: string;
  deviceName: string;
  active: boolean;
  savedWidth?: number;
  savedHeight?: number;
  savedPositionX?: number;
  savedPositionY?: number;
  savedBitsPerPel?: number;
  savedFrequency?: number;
}

export interface MonitorProfile {
  id: string;
  name: string;
  deviceId: string;
  monitors: ProfileMonitorState[];
  showInRadial: boolean;
  createdAt: string;
  updatedAt: string;
  sshOnApply?: string;
  sshOnRevert?: string;
  sshRemoteStates?: RemoteState[];
}

// The desired state of one display of the remote Mac, as a profile stores it.
export interface RemoteState {
  displayName: string;
  serialId: string;
  enabled: boolean;
}

export const kUntitledProfile = 'Untitled Profile';
export const kOneMonitorActive = 'At least one monitor must remain active.';
export const kOneRemoteActive = 'At least one remote display must remain active.';

// One row of the editor: a display of this Mac and whether the profile keeps it on.
export interface DraftDisplay {
  deviceName: string;
  devicePath: string;
  label: string;
  active: boolean;
}

// One row of the remote part: a display the remote Mac listed and whether the
// profile keeps it on.
export interface RemoteRow {
  id: string;
  serialId: string;
  displayName: string;
  label: string;
  enabled: boolean;
}

export interface ProfileDraft {
  id: string | null;
  name: string;
  displays: DraftDisplay[];
  // The remote states the profile holds now (empty for a new profile).
  storedRemote?: RemoteState[];
  // The remote displays chosen in the editor: undefined while none were
  // loaded (the stored states are kept), null to clear the stored ones.
  remote?: RemoteRow[] | null;
}

function sameDisplay(a: { deviceName: string; devicePath: string }, b: { deviceName: string; devicePath: string }): boolean {
  return a.deviceName === b.deviceName || (a.devicePath !== '' && a.devicePath === b.devicePath);
}

export function displayLabel(m: MonitorInfo): string {
  return `${m.displayName} (${m.width} × ${m.height})${m.isPrimary ? ' · main' : ''}`;
}

// The editor's rows: every display listed now (on by default for a new
// profile, as stored for an existing one), then the profile's displays that
// are not connected now, which keep their stored state.
export function draftOf(profile: MonitorProfile | null, displays: MonitorInfo[]): ProfileDraft {
  const rows: DraftDisplay[] = displays.map((m) => {
    const stored = profile?.monitors.find((s) => sameDisplay(s, m));
    return { deviceName: m.deviceName, devicePath: m.devicePath, label: displayLabel(m), active: stored ? stored.active : profile === null };
  });
  for (const s of profile?.monitors ?? []) {
    if (rows.some((r) => sameDisplay(r, s))) continue;
    rows.push({ deviceName: s.deviceName, devicePath: s.devicePath, label: `${s.deviceName} (not connected)`, active: s.active });
  }
  return { id: profile?.id ?? null, name: profile?.name ?? '', displays: rows, storedRemote: profile?.sshRemoteStates ?? [] };
}

// The remote part's rows for the displays the Mac listed: a display the
// profile already holds (same serial, else same name) keeps its
// stored state; any other starts on. Two displays of one model share a name,
// so the name only decides when a serial is missing.
export function remoteRowsOf(listed: RemoteMonitor[], stored: RemoteState[] = []): RemoteRow[] {
  return listed.map((m) => {
    const known = stored.find((s) => (s.serialId !== '' && m.serialId !== '' ? s.serialId === m.serialId : s.displayName !== '' && s.displayName === m.displayName));
    const name = m.displayName || '(unnamed)';
    return {
      id: m.id, serialId: m.serialId, displayName: m.displayName,
      label: m.resolution ? `${name} (${m.resolution})` : name,
      enabled: known ? known.enabled : true,
    };
  });
}

// The check before a save: null when the draft can be saved.
export function draftError(d: ProfileDraft): string | null {
  if (!d.displays.some((r) => r.active)) return kOneMonitorActive;
  if (d.remote && d.remote.length > 0 && !d.remote.some((r) => r.enabled)) return kOneRemoteActive;
  return null;
}

// A screen id as displayplacer prints it: letters, digits and '-' only, so
// that it can sit inside the double-quoted argument without any shell text.
const kScreenId = /^[A-Za-z0-9-]+$/;

// The displayplacer command that turns each remote display on or off:
// displayplacer "id:<id> enabled:true" "id:<id> enabled:false" ...
// Throws on an id that holds any other character, since the command runs in
// the remote Mac's shell.
export function displayplacerCommand(rows: { id: string; enabled: boolean }[]): string {
  if (rows.length === 0) throw new Error('There is no remote display to set.');
  const args = rows.map((r) => {
    if (!kScreenId.test(r.id)) throw new Error(`The remote display id "${r.id}" holds characters other than letters, digits and "-".`);
    return `"id:${r.id} enabled:${r.enabled ? 'true' : 'false'}"`;
  });
  return `displayplacer ${args.join(' ')}`;
}

// The arguments of monitor_create_profile / monitor_update_profile. Only the
// three identifying keys of each display are sent; the back end keeps the
// saved values of the displays it knows.
export function profileArgs(d: ProfileDraft): CommandArgs['monitor_create_profile'] | CommandArgs['monitor_update_profile'] {
  const monitors = d.displays.map((r) => ({ devicePath: r.devicePath, deviceName: r.deviceName, active: r.active }));
  const name = d.name.trim() === '' ? kUntitledProfile : d.name;
  const args: CommandArgs['monitor_create_profile'] | CommandArgs['monitor_update_profile'] = d.id === null ? { name, monitors } : { id: d.id, name, monitors };
  if (d.remote === null) {
    // null removes the stored remote states and commands.
    args.sshRemoteStates = null;
    args.sshOnApply = null;
    args.sshOnRevert = null;
  } else if (d.remote !== undefined && d.remote.length > 0) {
    args.sshRemoteStates = d.remote.map((r) => ({ displayName: r.displayName, serialId: r.serialId, enabled: r.enabled }));
    args.sshOnApply = displayplacerCommand(d.remote);
    args.sshOnRevert = displayplacerCommand(d.remote.map((r) => ({ id: r.id, enabled: true })));
  }
  return args;
}

// "2 of 3 displays on".
export function profileSummary(p: MonitorProfile): string {
  const on = p.monitors.filter((m) => m.active).length;
  return `${on} of ${p.monitors.length} display${p.monitors.length === 1 ? '' : 's'} on`;
}
