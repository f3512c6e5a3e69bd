// The gesture trail: the path of a mouse gesture being drawn, over the whole
// desktop. The back end draws each frame with gestureTrailDraw(points,
// preview): the points as [x, y] pairs in pixels from the desktop's top left,
// and, with the live preview on, {directions, label} (the directions drawn so
// far, such as "r d", and the name of the gesture they match, empty when none
// or several match), else null. gestureTrailClear() hides it.
import { channelOpen } from '../shared/bridge';
import { installSessionLog, pageLabel } from '../shared/sessionLog';

installSessionLog(pageLabel);

const svg = document.getElementById('gesture-trail') as unknown as SVGSVGElement;
const path = svg.querySelector('.path') as SVGPolylineElement;
const shadow = svg.querySelector('.path-shadow') as SVGPolylineElement;
const start = svg.querySelector('.start') as SVGCircleElement;
const tip = svg.querySelector('.tip') as SVGCircleElement;
const preview = document.getElementById('gesture-preview')!;
const previewLabel = preview.querySelector('.label')!;
const previewDirections = preview.querySelector('.directions')!;

const ARROWS: Record<string, string> = { u: '↑', d: '↓', l: '←', r: '→', ur: '↗', ul: '↖', dr: '↘', dl: '↙' };
// "r d" → "→ ↓"; an unknown code shows as it is.
const arrows = (codes: string) => codes.split(' ').filter(Boolean).map((c) => ARROWS[c] ?? c).join(' ');

const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

// Points in CSS pixels; malformed entries are skipped.
function trailPoints(points: unknown, ratio: number): Array<[number, number]> {
  if (!Array.isArray(points)) return [];
  const out: Array<[number, number]> = [];
  for (const p of points) {
    if (!Array.isArray(p)) continue;
    const x = num(p[0]);
    const y = num(p[1]);
    if (x === null || y === null) continue;
    out.push([x / ratio, y / ratio]);
  }
  return out;
}

// The preview beside the path's end: 14 px right and below it, kept inside
// the viewport.
function previewPosition(tipX: number, tipY: number, width: number, height: number,
                                viewW: number, viewH: number): [number, number] {
  let x = tipX + 14;
  let y = tipY + 14;
  if (x + width > viewW - 4) x = tipX - 14 - width;
  if (y + height > viewH - 4) y = tipY - 14 - height;
  return [Math.max(4, x), Math.max(4, y)];
}

function gestureTrailDraw(points: unknown, info: unknown): void {
  const pts = trailPoints(points, window.devicePixelRatio || 1);
  if (pts.length === 0) {
    gestureTrailClear();
    return;
  }
  const text = pts.map(([x, y]) => `${x},${y}`).join(' ');
  path.setAttribute('points', text);
  shadow.setAttribute('points', text);
  start.setAttribute('cx', String(pts[0][0]));
  start.setAttribute('cy', String(pts[0][1]));
  const [tx, ty] = pts[pts.length - 1];
  tip.setAttribute('cx', String(tx));
  tip.setAttribute('cy', String(ty));
  svg.removeAttribute('hidden');

  const p = info && typeof info === 'object' ? (info as Record<string, unknown>) : null;
  const label = p ? String(p.label ?? '') : '';
  const directions = p ? String(p.directions ?? '') : '';
  if (!p || (!label && !directions)) {
    preview.hidden = true;
    return;
  }
  previewLabel.textContent = label;
  previewDirections.textContent = arrows(directions);
  previewDirections.setAttribute('title', directions);
  preview.classList.toggle('matched', label !== '');
  preview.hidden = false;
  const box = preview.getBoundingClientRect();
  const [x, y] = previewPosition(tx, ty, box.width, box.height, window.innerWidth, window.innerHeight);
  preview.style.left = `${x}px`;
  preview.style.top = `${y}px`;
}

function gestureTrailClear(): void {
  svg.setAttribute('hidden', '');
  path.setAttribute('points', '');
  shadow.setAttribute('points', '');
  preview.hidden = true;
  previewLabel.textContent = '';
  previewDirections.textContent = '';
}

Object.assign(window as unknown as Record<string, unknown>, { gestureTrailDraw, gestureTrailClear });

channelOpen().catch((e) => console.warn('gesture-trail: channel failed', e));
