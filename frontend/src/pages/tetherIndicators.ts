// What the tether badges show, as pure functions: the inbox count (shown
// from 2, at most 99) and the transfer bar's lit segments and colour.
export interface InboxState {
  count: number;
  arrivals: number;
}
export interface TransferState {
  dir: 'send' | 'receive';
  pct: number;
  state: 'running' | 'done' | 'failed';
}

export const kInboxAmber = '#f59e0b';
export const kTransferSegments = 10;

// The digits drawn beside the document, or null for a count of 0 or 1.
export function inboxCountText(count: number): string | null {
  if (!Number.isFinite(count) || count <= 1) return null;
  return String(Math.min(99, Math.floor(count)));
}

export function transferLit(pct: number): number {
  if (!Number.isFinite(pct)) return 0;
  return Math.max(0, Math.min(kTransferSegments, Math.floor(pct / 10)));
}

export function transferColour(t: TransferState): string {
  if (t.state === 'done') return '#4ade80';
  if (t.state === 'failed') return '#ef4444';
  return t.dir === 'send' ? '#5b8cff' : kInboxAmber;
}
