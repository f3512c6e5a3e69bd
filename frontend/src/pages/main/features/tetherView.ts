// The Tether page's reading of a TetherStatus: how each device's pairing and
// network state reads, and which answers its row offers. Pure, so the rules
// are tested without the page.
export type PairingState = 'paired' | 'never' | 'declined' | 'pending' | 'unknown' | 'changed' | 'unproven';
export type Answer = 'yes' | 'no' | 'never' | 'forget';

export interface Peer {
  device_fingerprint: string;
  label: string;
  pubkey: string;
  os: string;
  announced_at: string | null;
  device_key: string | null;
  key_cert: string | null;
  cert_at: number | null;
}
export interface LanPeerState {
  deviceFingerprint: string;
  connected: boolean;
  rttMs: number | null;
  onLan: boolean;
  awaitingPeer: boolean;
}
export interface SavedPair {
  deviceFingerprint: string;
  label: string;
  os: string;
  decision: 'yes' | 'never';
  keyNumber: string | null;
}
export interface TetherStatus {
  enabled: boolean;
  announced: boolean;
  deviceLabel: string;
  peers: Peer[];
  lan: LanPeerState[];
  pairing: PairingState[];
  pairsLoaded: boolean;
  saved: SavedPair[];
  relay: 'off' | 'connecting' | 'connected' | 'error';
  ownKeyNumber: string | null;
  pinnedKeyNumbers: (string | null)[];
  lastError: string | null;
}

export function systemName(os: string): string {
  switch (os) {
    case 'windows': return 'Windows';
    case 'macos': return 'macOS';
    case 'linux': return 'Linux';
    default: return os;
  }
}

export const kPairingText: Readonly<Record<PairingState, string>> = {
  paired: 'Paired',
  never: 'Never',
  declined: 'Declined until restart',
  pending: 'Waiting for your answer',
  unknown: 'Answers locked',
  changed: 'Identity changed',
  unproven: 'Identity not proven',
};

// What the device's row explains under its name, when its state needs it.
export function pairingHint(state: PairingState): string | null {
  switch (state) {
    case 'changed': return 'This device presents a different device key than the one you paired with. If it was reinstalled or reset, pair again; otherwise choose Never.';
    case 'unproven': return 'This device has not shown its certificate yet; links stay closed until it does.';
    case 'unknown': return 'Your answers open once the account’s encryption key has arrived from the server.';
    default: return null;
  }
}

// The answers a row offers, in order, with their button texts.
export function answersFor(state: PairingState): [Answer, string][] {
  switch (state) {
    case 'pending': return [['yes', 'Pair'], ['no', 'Not now'], ['never', 'Never']];
    case 'declined': return [['yes', 'Pair'], ['forget', 'Ask again']];
    case 'changed': return [['yes', 'Pair again'], ['never', 'Never']];
    case 'paired':
    case 'never':
    case 'unproven': return [['forget', 'Forget']];
    case 'unknown': return [];
  }
}

export function lanText(lan: LanPeerState | undefined): string {
  if (!lan) return 'Not on this network';
  if (lan.connected) return lan.rttMs === null ? 'Connected' : `Connected · ${lan.rttMs} ms`;
  if (lan.onLan) return lan.awaitingPeer ? 'On this network · waiting for it to pair' : 'On this network';
  return 'Not on this network';
}

export const kRelayText: Readonly<Record<TetherStatus['relay'], string>> = {
  off: 'Relay off',
  connecting: 'Relay connecting…',
  connected: 'Relay connected',
  error: 'Relay unavailable',
};

// One row per phone-book device, with its parallel entries.
export function deviceRows(s: TetherStatus) {
  return s.peers.map((peer, i) => ({
    peer,
    lan: s.lan[i],
    state: (s.pairing[i] ?? 'unknown') as PairingState,
    pinnedKeyNumber: s.pinnedKeyNumbers[i] ?? null,
  }));
}
