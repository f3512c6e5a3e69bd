// The toast area: one message at a time for 2000 ms; a new one replaces it.
import { Store } from './store';

export type ToastType = 'default' | 'danger' | 'highlight';
export const kToastMs = 2000;

export const toastStore = new Store<{ message: string | null; type: ToastType; serial: number }>({
  message: null,
  type: 'default',
  serial: 0,
});

let timer: ReturnType<typeof setTimeout> | null = null;

export function showToast(message: string, type: ToastType = 'default'): void {
  if (timer) clearTimeout(timer);
  toastStore.set({ message, type, serial: toastStore.get().serial + 1 });
  timer = setTimeout(() => {
    timer = null;
    toastStore.set({ message: null });
  }, kToastMs);
}
