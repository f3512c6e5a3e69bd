// The radial menu page: the ring of items around the pointer. The back end
// draws it through hooks — radialInit(items, size, style), radialUpdateCursor
// (dx, dy), radialStartExpand(index, ms), radialCancelExpand(),
// radialInitCenterButton(size), radialClear() — and tracks the pointer and
// the clicks itself (the window lets the pointer through). "pixel" selects
// the pixel renderer, anything else the vector one; only the selected
// renderer's surface is shown. A change of the hovered segment plays a tick.
import { installBitmapFonts } from '../shared/ibmFont';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { announceReady } from '../shared/ready';
import { channelOpen } from '../shared/bridge';
import { parseRadialItems, radialHit, sameHit, type Hit, type RadialItem } from './radialGeometry';
import { PixelRenderer } from './radialPixel';
import { VectorRenderer } from './radialVector';
import { playTick } from './radialTick';
import './radial-menu.css';

installSessionLog(pageLabel);
installBitmapFonts();

const reducedMotion = () => window.matchMedia('(prefers-reduced-motion: reduce)').matches;
const vectorSurface = document.getElementById('vector') as unknown as SVGSVGElement;
const pixelSurface = document.getElementById('pixel') as HTMLDivElement;
const vector = new VectorRenderer(vectorSurface, reducedMotion);
const pixel = new PixelRenderer(
  document.getElementById('pixel-wheel') as HTMLCanvasElement,
  document.getElementById('pixel-labels') as HTMLCanvasElement,
  document.getElementById('pixel-status') as HTMLElement,
  reducedMotion,
);

let style: 'vector' | 'pixel' = 'vector';
let items: RadialItem[] = [];
let size = 0;
let centerButton = false;
let hover: Hit = { kind: 'none' };

function effectiveSize(): number {
  if (size > 0) return size;
  return style === 'pixel' ? 480 : 600;
}

function radialInit(raw: unknown, sz?: unknown, st?: unknown): void {
  const next = st === 'pixel' ? 'pixel' : 'vector';
  if (next !== style) (style === 'pixel' ? pixel : vector).clear();
  style = next;
  items = parseRadialItems(raw);
  size = typeof sz === 'number' && sz > 0 ? sz / (window.devicePixelRatio || 1) : 0;
  centerButton = false;
  hover = { kind: 'none' };
  delete document.body.dataset.hover;
  document.body.dataset.style = style;
  document.body.dataset.items = String(items.length);
  vectorSurface.style.display = style === 'vector' ? '' : 'none';
  pixelSurface.style.display = style === 'pixel' ? '' : 'none';
  (style === 'pixel' ? pixel : vector).init(items, size);
}

function radialUpdateCursor(dx: unknown, dy: unknown): void {
  if (items.length === 0 || typeof dx !== 'number' || typeof dy !== 'number') return;
  const dpr = window.devicePixelRatio || 1;
  const next = radialHit(dx / dpr, dy / dpr, effectiveSize(), items.length, centerButton, (i) => items[i]?.split != null);
  if (sameHit(next, hover)) return;
  if (next.kind !== 'none') playTick();
  hover = next;
  document.body.dataset.hover = next.kind === 'segment' ? `${next.index}:${next.zone}` : next.kind;
  (style === 'pixel' ? pixel : vector).setHover(next);
}

function radialStartExpand(index: unknown, ms?: unknown): void {
  if (typeof index !== 'number') return;
  (style === 'pixel' ? pixel : vector).startExpand(index, typeof ms === 'number' ? ms : 1000);
}

function radialCancelExpand(): void {
  (style === 'pixel' ? pixel : vector).cancelExpand();
}

function radialInitCenterButton(sz?: unknown): void {
  centerButton = true;
  if (style === 'pixel') pixel.initCenterButton();
  else vector.initCenterButton(typeof sz === 'number' ? sz / (window.devicePixelRatio || 1) : size);
}

function radialClear(): void {
  vector.clear();
  pixel.clear();
  items = [];
  hover = { kind: 'none' };
  centerButton = false;
  delete document.body.dataset.hover;
  document.body.dataset.items = '0';
}

Object.assign(window, { radialInit, radialUpdateCursor, radialStartExpand, radialCancelExpand, radialInitCenterButton, radialClear });
// Hook calls arrive over the page channel: open it before saying ready.
channelOpen()
  .then(() => announceReady(pageLabel))
  .catch((e) => console.warn('window-ready failed', e));
