import { describe, expect, it, vi } from 'vitest';

// A page's channel: the socket the bridge opens, driven by hand.
class FakeSocket {
  static last: FakeSocket | null = null;
  onopen: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onclose: (() => void) | null = null;
  onmessage: ((ev: { data: string }) => void) | null = null;
  readyState = 1;
  constructor(readonly url: string) {
    FakeSocket.last = this;
  }
}

describe('the page channel', () => {
  it('delivers events to listeners and reloads the page when the back end asks', async () => {
    const reload = vi.fn();
    (globalThis as { window?: unknown }).window = {
      location: { search: '?label=radial-menu', hash: '#key=k1', protocol: 'http:', host: '127.0.0.1:1', reload },
    };
    (globalThis as { WebSocket?: unknown }).WebSocket = FakeSocket;
    const bridge = await import('./bridge');

    const opened = bridge.channelOpen();
    const ws = FakeSocket.last!;
    expect(ws.url).toBe('ws://127.0.0.1:1/ipc/events?label=radial-menu&key=k1');
    ws.onopen!();
    await opened;

    const seen: unknown[] = [];
    bridge.addListener('user-switched', (p) => seen.push(p));
    ws.onmessage!({ data: JSON.stringify({ kind: 'event', name: 'user-switched', payload: null }) });
    expect(seen).toEqual([null]);
    expect(reload).not.toHaveBeenCalled();

    ws.onmessage!({ data: JSON.stringify({ kind: 'reload' }) });
    expect(reload).toHaveBeenCalledTimes(1);
  });
});
