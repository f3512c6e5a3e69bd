// Screen coordinates sent to overlay pages are physical pixels of the whole
// desktop; these are the two rules that turn them into this page's CSS pixels
// and decide which copy of a per-monitor page draws an item.

export interface OriginFields {
  originX?: number;
  originY?: number;
}
export interface MonitorFields {
  monitorX?: number;
  monitorY?: number;
  monitorW?: number;
  monitorH?: number;
}

export interface ScreenInfo {
  screenX: number;
  screenY: number;
  dpr: number;
}

function currentScreen(): ScreenInfo {
  return {
    screenX: typeof window !== 'undefined' ? window.screenX || 0 : 0,
    screenY: typeof window !== 'undefined' ? window.screenY || 0 : 0,
    dpr: typeof window !== 'undefined' ? window.devicePixelRatio || 1 : 1,
  };
}

// css = (physical - origin) / dpr; the origin is the payload's, else the
// window's screen position.
export function toCss(physX: number, physY: number, payload: OriginFields, screen: ScreenInfo = currentScreen()): { x: number; y: number } {
  const ox = payload.originX ?? screen.screenX ?? 0;
  const oy = payload.originY ?? screen.screenY ?? 0;
  return { x: (physX - ox) / screen.dpr, y: (physY - oy) / screen.dpr };
}

// True when the reference point lies on this copy's monitor, or when the
// payload names no monitor.
export function onThisMonitor(x: number, y: number, m: MonitorFields): boolean {
  if (m.monitorX === undefined || m.monitorY === undefined || m.monitorW === undefined || m.monitorH === undefined) return true;
  return x >= m.monitorX && x < m.monitorX + m.monitorW && y >= m.monitorY && y < m.monitorY + m.monitorH;
}

export function rectCentre(r: { left: number; top: number; right: number; bottom: number }): { x: number; y: number } {
  return { x: (r.left + r.right) / 2, y: (r.top + r.bottom) / 2 };
}
