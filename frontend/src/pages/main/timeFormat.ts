// The two ways the time saved is written.

// Title bar: "<ms>ms" under a second, "<s.s>s" under a minute, "<m>m <s>s"
// under an hour, else "<h>h <m>m".
export function formatTimeSavedShort(totalSeconds: number): string {
  const t = Number.isFinite(totalSeconds) && totalSeconds > 0 ? totalSeconds : 0;
  if (t < 1) return `${Math.round(t * 1000)}ms`;
  if (t < 60) return `${(Math.floor(t * 10) / 10).toFixed(1)}s`;
  if (t < 3600) return `${Math.floor(t / 60)}m ${Math.floor(t % 60)}s`;
  return `${Math.floor(t / 3600)}h ${Math.floor((t % 3600) / 60)}m`;
}

// About section: "<s>s", "<m>m <s>s" or "<h>h <m>m".
export function formatTimeSavedLong(totalSeconds: number): string {
  const t = Number.isFinite(totalSeconds) && totalSeconds > 0 ? Math.floor(totalSeconds) : 0;
  if (t < 60) return `${t}s`;
  if (t < 3600) return `${Math.floor(t / 60)}m ${t % 60}s`;
  return `${Math.floor(t / 3600)}h ${Math.floor((t % 3600) / 60)}m`;
}
