// The page side of the shell's command interface: commands are POSTed to
// /ipc/<name> with the per-launch secret (read from the URL fragment, which
// never reaches a server) and the window's label; events and hook calls come
// back over one WebSocket per page.
import type { CommandArgs, CommandName, PluginCommandName } from '../../generated/commands';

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

// A command call as the command table declares it: the name, then the record
// of its arguments (left out when every argument is optional). A shell-plugin
// command ("plugin:<plugin>|<command>", answered by the shell) is one the
// permission set names; its arguments are the plugin's to check. The contract
// is written by the build from the table and the permission set
// (frontend/generated/commands.ts), so a name neither holds, a missing
// argument or a value of the wrong kind fails `tsc`.
type ArgsOf<A> = Record<string, never> extends A ? [args?: A] : [args: A];
export type CommandCall =
  | { [N in CommandName]: [cmd: N, ...args: ArgsOf<CommandArgs[N]>] }[CommandName]
  | [cmd: PluginCommandName, args?: Record<string, unknown>];
export type { CommandArgs, CommandName, PluginCommandName };

async function post<T>(cmd: string, args: object): Promise<T> {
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

// Invokes a command by name with a JSON object of camelCase arguments. The
// promise holds the JSON result (typed by the caller), or rejects with the
// error text.
export function invoke<T = unknown>(...call: CommandCall): Promise<T>;
// The same for a name held in a variable of several commands (a menu entry, a
// pick): the arguments must suit them, and the place that pairs a name with
// its arguments (typed with CommandRequest) checks the pair.
export function invoke<T, N extends CommandName>(cmd: N, ...args: ArgsOf<CommandArgs[N]>): Promise<T>;
export function invoke<T = unknown>(cmd: string, args?: object): Promise<T> {
  return post<T>(cmd, args ?? {});
}

// A command call held as data, the name with the arguments the table gives it.
export type CommandRequest = { [N in CommandName]: { cmd: N; args: CommandArgs[N] } }[CommandName];

// Event and hook delivery from the back end.
const listeners = new Map<string, Set<EventHandler>>();
let socket: WebSocket | null = null;
let opened: Promise<void> | null = null;

interface ChannelMessage {
  kind: 'event' | 'hook' | 'reload';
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
  } else if (msg.kind === 'reload') {
    // The back end asks for a fresh page (a kept window after a user switch).
    window.location.reload();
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
