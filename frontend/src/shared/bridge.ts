// The page side of the shell's command interface: commands are POSTed to
// /ipc/<name> with the per-launch secret (read from the URL fragment, which
// never reaches a server) and the window's label; events and hook calls come
// back over one WebSocket per page.

type EventHandler = (payload: unknown) => void;

function readLabel(): string {
  const label = new URLSearchParams(window.location.search).get('label');
  return label && label.length > 0 ? label : 'main';
}

function readKey(): string {
  const m = /(?:^#|&)key=([^&]*)/.exec(window.location.hash);
  return m ? decodeURIComponent(m[1]) : '';
}

export const pageLabel: string = readLabel();
const pageKey: string = readKey();

// Invokes a command by name with a JSON object of camelCase arguments. The
// promise holds the JSON result, or rejects with the error text.
export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  let res: Response;
  try {
    res = await fetch('/ipc/' + encodeURIComponent(cmd), {
      method: 'POST',
      headers: {
        'Content-Type': 'application/json',
        'X-Quillon-Key': pageKey,
        'X-Quillon-Label': pageLabel,
      },
      body: JSON.stringify(args),
    });
  } catch (e) {
    throw String(e);
  }
  const text = await res.text();
  let body: unknown = null;
  if (text.length > 0) {
    try {
      body = JSON.parse(text);
    } catch {
      body = text;
    }
  }
  if (res.ok) return body as T;
  throw typeof body === 'string' ? body : JSON.stringify(body);
}

// Event and hook delivery from the back end.
const listeners = new Map<string, Set<EventHandler>>();
let socket: WebSocket | null = null;
let opened: Promise<void> | null = null;

interface ChannelMessage {
  kind: 'event' | 'hook';
  name: string;
  payload?: unknown;
  args?: unknown[];
}

function dispatch(msg: ChannelMessage): void {
  if (msg.kind === 'event') {
    const set = listeners.get(msg.name);
    if (!set) return;
    for (const fn of [...set]) {
      try {
        fn(msg.payload);
      } catch (e) {
        console.error('event handler failed', msg.name, e);
      }
    }
  } else if (msg.kind === 'hook') {
    // Hook calls are guarded: a hook the page has not defined does nothing.
    const fn = (window as unknown as Record<string, unknown>)[msg.name];
    if (typeof fn === 'function') (fn as (...a: unknown[]) => unknown)(...(msg.args ?? []));
  }
}

// Opens the page channel once; resolves when it is connected (or failed, so
// that a page without a back end still starts).
export function channelOpen(): Promise<void> {
  if (opened) return opened;
  opened = new Promise<void>((resolve) => {
    const scheme = window.location.protocol === 'https:' ? 'wss:' : 'ws:';
    const url = `${scheme}//${window.location.host}/ipc/events?label=${encodeURIComponent(pageLabel)}&key=${encodeURIComponent(pageKey)}`;
    const ws = new WebSocket(url);
    socket = ws;
    ws.onopen = () => resolve();
    ws.onerror = () => resolve();
    ws.onmessage = (ev) => {
      try {
        dispatch(JSON.parse(String(ev.data)) as ChannelMessage);
      } catch {
        // Not a channel message; ignore.
      }
    };
    ws.onclose = () => {
      socket = null;
      opened = null;
      resolve();
    };
  });
  return opened;
}

export function addListener(event: string, fn: EventHandler): () => void {
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  set.add(fn);
  return () => {
    set!.delete(fn);
  };
}

export function channelConnected(): boolean {
  return socket !== null && socket.readyState === WebSocket.OPEN;
}
