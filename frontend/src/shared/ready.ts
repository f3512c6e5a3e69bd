// The readiness handshake: "window-ready" {label}, sent once after the page's
// listeners and hooks exist.
import { emit } from './event';
import { pageLabel } from './bridge';

let announced = false;

export async function announceReady(label: string = pageLabel): Promise<void> {
  if (announced) return;
  announced = true;
  await emit('window-ready', { label });
}
