import { describe, expect, it } from 'vitest';
import { answersFor, deviceRows, lanText, type TetherStatus } from './tetherView';

describe('tether page', () => {
  it('offers the answers each pairing state takes', () => {
    expect(answersFor('pending').map(([a]) => a)).toEqual(['yes', 'no', 'never']);
    expect(answersFor('declined').map(([a]) => a)).toEqual(['yes', 'forget']);
    expect(answersFor('changed').map(([a]) => a)).toEqual(['yes', 'never']);
    expect(answersFor('paired').map(([a]) => a)).toEqual(['forget']);
    expect(answersFor('unknown')).toEqual([]);
  });
  it('reads the network state of a device', () => {
    const lan = { deviceFingerprint: 'f', connected: false, rttMs: null, onLan: false, awaitingPeer: false };
    expect(lanText({ ...lan, connected: true, onLan: true, rttMs: 12 })).toBe('Connected · 12 ms');
    expect(lanText({ ...lan, connected: true, onLan: true })).toBe('Connected');
    expect(lanText({ ...lan, onLan: true, awaitingPeer: true })).toBe('On this network · waiting for it to pair');
    expect(lanText(lan)).toBe('Not on this network');
    expect(lanText(undefined)).toBe('Not on this network');
  });
  it('pairs each phone-book device with its parallel entries', () => {
    const peer = { device_fingerprint: 'f1', label: 'A', pubkey: 'k', os: 'macos', announced_at: null, device_key: null, key_cert: null, cert_at: null };
    const s = {
      peers: [peer, { ...peer, device_fingerprint: 'f2' }],
      lan: [],
      pairing: ['paired', 'pending'],
      pinnedKeyNumbers: ['AAAA BBBB CCCC DDDD EEEE FFFF', null],
    } as unknown as TetherStatus;
    const rows = deviceRows(s);
    expect(rows.map((r) => [r.peer.device_fingerprint, r.state, r.pinnedKeyNumber])).toEqual([
      ['f1', 'paired', 'AAAA BBBB CCCC DDDD EEEE FFFF'],
      ['f2', 'pending', null],
    ]);
  });
});
