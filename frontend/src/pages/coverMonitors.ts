// Moves and sizes the page's window over the bounding box of all monitors
// (physical pixels), as the full-screen prompts need.
import { availableMonitors, getCurrentWindow } from '../shared/window';

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function boundingBox(monitors: { position: { x: number; y: number }; size: { width: number; height: number } }[]): Box | null {
  if (monitors.length === 0) return null;
  let left = Infinity;
  let top = Infinity;
  let right = -Infinity;
  let bottom = -Infinity;
  for (const m of monitors) {
    left = Math.min(left, m.position.x);
    top = Math.min(top, m.position.y);
    right = Math.max(right, m.position.x + m.size.width);
    bottom = Math.max(bottom, m.position.y + m.size.height);
  }
  return { x: left, y: top, width: right - left, height: bottom - top };
}

export async function coverAllMonitors(): Promise<void> {
  const box = boundingBox(await availableMonitors());
  if (!box) return;
  const w = getCurrentWindow();
  await w.setPosition({ x: box.x, y: box.y });
  await w.setSize({ width: box.width, height: box.height });
}
