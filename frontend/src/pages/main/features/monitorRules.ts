// The monitor profiles' page rules: the records the commands answer, the
// displays a new profile starts from, and the checks before a save.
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
  sshRemoteStates?: { displayName: string; serialId: string; enabled: boolean }[];
}

export const kUntitledProfile = 'Untitled Profile';
export const kOneMonitorActive = 'At least one monitor must remain active.';

// One row of the editor: a display of this Mac and whether the profile keeps it on.
export interface DraftDisplay {
  deviceName: string;
  devicePath: string;
  label: string;
  active: boolean;
}

export interface ProfileDraft {
  id: string | null;
  name: string;
  displays: DraftDisplay[];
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
  return { id: profile?.id ?? null, name: profile?.name ?? '', displays: rows };
}

// The check before a save: null when the draft can be saved.
export function draftError(d: ProfileDraft): string | null {
  return d.displays.some((r) => r.active) ? null : kOneMonitorActive;
}

// The arguments of monitor_create_profile / monitor_update_profile. Only the
// three identifying keys of each display are sent; the back end keeps the
// saved values of the displays it knows.
export function profileArgs(d: ProfileDraft): Record<string, unknown> {
  const monitors = d.displays.map((r) => ({ devicePath: r.devicePath, deviceName: r.deviceName, active: r.active }));
  const name = d.name.trim() === '' ? kUntitledProfile : d.name;
  return d.id === null ? { name, monitors } : { id: d.id, name, monitors };
}

// "2 of 3 displays on".
export function profileSummary(p: MonitorProfile): string {
  const on = p.monitors.filter((m) => m.active).length;
  return `${on} of ${p.monitors.length} display${p.monitors.length === 1 ? '' : 's'} on`;
}
