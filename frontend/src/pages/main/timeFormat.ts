// The time saved: one figure, the back end's whole total, read into one store
// that the title bar and About both show, written one way.
import { invoke } from '../../shared/bridge';
import { Store } from './store';

// "0s" for nothing yet; "<s.s>s" under 10 s, so the first expansions show;
// "<s>s" under a minute, "<m>m <s>s" under an hour, else "<h>h <m>m".
export function formatTimeSaved(totalSeconds: number): string {
  const t = Number.isFinite(totalSeconds) && totalSeconds > 0 ? totalSeconds : 0;
  if (t === 0) return '0s';
  if (t < 10) return `${Math.max(0.1, Math.floor(t * 10) / 10).toFixed(1)}s`;
  if (t < 60) return `${Math.floor(t)}s`;
  if (t < 3600) return `${Math.floor(t / 60)}m ${Math.floor(t % 60)}s`;
  return `${Math.floor(t / 3600)}h ${Math.floor((t % 3600) / 60)}m`;
}

// null until the back end has answered once.
export const timeSavedStore = new Store<{ seconds: number | null }>({ seconds: null });

export async function refreshTimeSaved(): Promise<void> {
  try {
    const s = await invoke<{ total_seconds?: number }>('get_time_saved_stats');
    if (typeof s?.total_seconds === 'number') timeSavedStore.set({ seconds: s.total_seconds });
  } catch {
    // The figure stays as it was; the next expansion asks again.
  }
}
