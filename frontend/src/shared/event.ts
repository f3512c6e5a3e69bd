// Events between pages and the back end. Listening is granted per window by
// the front-end permission set, so a refused page's listen() rejects.
import { addListener, channelOpen, invoke, pageLabel } from './bridge';

export type UnlistenFn = () => void;
export interface Event<T> {
  event: string;
  payload: T;
}
export interface ListenOptions {
  // Only copies addressed to this window label.
  target?: string;
}

export async function listen<T>(event: string, handler: (e: Event<T>) => void, options: ListenOptions = {}): Promise<UnlistenFn> {
  await channelOpen();
  if (options.target !== undefined && options.target !== pageLabel) {
    // Copies addressed to another label never reach this page.
    await invoke('plugin:event|listen', { event, target: options.target });
    return () => {};
  }
  const id = await invoke<number>('plugin:event|listen', { event, target: options.target ?? null });
  const remove = addListener(event, (payload) => handler({ event, payload: payload as T }));
  return () => {
    remove();
    invoke('plugin:event|unlisten', { event, eventId: id }).catch(() => {});
  };
}

export async function once<T>(event: string, handler: (e: Event<T>) => void, options: ListenOptions = {}): Promise<UnlistenFn> {
  let un: UnlistenFn = () => {};
  let done = false;
  un = await listen<T>(
    event,
    (e) => {
      if (done) return;
      done = true;
      un();
      handler(e);
    },
    options,
  );
  return un;
}

export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', { event, payload: payload ?? null });
}

export async function emitTo(target: string, event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit_to', { target, event, payload: payload ?? null });
}
