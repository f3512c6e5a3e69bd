// What the tether prompt shows for a prompt view of tether_prompt_get, and
// which answer a key gives: pure functions, so the texts and keys can be
// tested without a window.
export interface PairView {
  kind: 'pair';
  deviceFingerprint: string;
  label: string;
  os: string;
  queued: number;
  changed: boolean;
}
export interface PickTarget {
  letter: string;
  deviceFingerprint: string;
  label: string;
  os: string;
  onLan: boolean;
}
export interface PickView {
  kind: 'pick';
  targets: PickTarget[];
  chars: number;
  relay: boolean;
  files: string | null;
}
export type PromptView = PairView | PickView | null;

// Keys are ignored this long after a new device is shown, so a key meant for
// the application in front does not answer it.
export const kNewDeviceGuardMs = 800;

export function systemName(os: string): string {
  switch (os) {
    case 'windows': return 'Windows';
    case 'macos': return 'macOS';
    case 'linux': return 'Linux';
    default: return os;
  }
}

// "Work Mac (macOS)", "a device" without a label, no parentheses without a system.
export function deviceText(label: string, os: string): string {
  const name = label || 'a device';
  return os ? `${name} (${systemName(os)})` : name;
}

export function pairText(v: PairView): string {
  const verb = v.changed ? 'changed (reinstalled or reset?) — tether again?' : 'detected — tether?';
  return `Zorva on ${deviceText(v.label, v.os)} ${verb}`;
}

export function queuedText(queued: number): string | null {
  return queued > 0 ? `${queued} more waiting` : null;
}

export function pickText(v: PickView): string {
  const what = v.files ?? `${v.chars} ${v.chars === 1 ? 'char' : 'chars'}`;
  return `Push ${what} to…`;
}

// Where a target is: its system on the local network, its system and the
// relay, or out of reach (drawn offline, still pickable).
export function targetWhere(t: PickTarget, relay: boolean): { text: string; offline: boolean } {
  if (t.onLan) return { text: systemName(t.os), offline: false };
  if (relay) return { text: `${systemName(t.os)} · relay`, offline: false };
  return { text: 'not on this network', offline: true };
}

export type KeyAnswer =
  | { kind: 'pair'; answer: 'yes' | 'no' | 'never' }
  | { kind: 'pick'; deviceFingerprint: string | null }
  | null;

export interface KeyInfo {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  metaKey: boolean;
  repeat: boolean;
}

// The answer a key press gives: none with Ctrl, Alt or Command held, on
// auto-repeat, with nothing shown, or (pair view) within the guard after a
// new device was shown.
export function answerForKey(view: PromptView, e: KeyInfo, msSinceShown: number): KeyAnswer {
  if (!view || e.ctrlKey || e.altKey || e.metaKey || e.repeat) return null;
  if (view.kind === 'pick') {
    if (e.key === 'Escape') return { kind: 'pick', deviceFingerprint: null };
    const t = view.targets.find((x) => x.letter.toLowerCase() === e.key.toLowerCase());
    return t ? { kind: 'pick', deviceFingerprint: t.deviceFingerprint } : null;
  }
  if (msSinceShown < kNewDeviceGuardMs) return null;
  const k = e.key.toLowerCase();
  if (k === 'y') return { kind: 'pair', answer: 'yes' };
  if (k === 'n' || e.key === 'Escape') return { kind: 'pair', answer: 'no' };
  if (k === 'v') return { kind: 'pair', answer: 'never' };
  return null;
}
