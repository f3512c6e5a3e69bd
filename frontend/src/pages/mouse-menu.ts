// The mouse menu: a wheel of chosen snippets drawn around the pointer. The
// back end hands the entries over with mouseMenuInit(items, size) (JSON
// arguments: each item {id, name, abbreviation, snippetId}; size in pixels,
// 0 or absent for the default), reports the pointer's offset from the centre
// (in the units of size) with mouseMenuUpdateCursor(dx, dy), and clears the
// wheel with mouseMenuClear(). The page highlights the segment under the
// pointer; labels are fitted to their segment as the radial menu's are.
import { channelOpen } from '../shared/bridge';
import { announceReady } from '../shared/ready';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { fitRadialLabel, segmentAngles } from './radialGeometry';
import { annularPath, labelMaxWidth, menuItems, ringGeometry, sectorAt, type MenuItem, type RingGeometry } from './mouseMenuRing';

installSessionLog(pageLabel);

const svg = document.getElementById('mouse-menu') as unknown as SVGSVGElement;
const NS = 'http://www.w3.org/2000/svg';

let items: MenuItem[] = [];
let ring: RingGeometry = ringGeometry(0);
let highlighted = -1;
let segments: SVGPathElement[] = [];
let labels: SVGTextElement[] = [];

function el<K extends keyof SVGElementTagNameMap>(name: K, attrs: Record<string, string | number>): SVGElementTagNameMap[K] {
  const e = document.createElementNS(NS, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  return e;
}

let measureCtx: CanvasRenderingContext2D | null = null;
function measure(text: string, size: number): number {
  measureCtx ??= document.createElement('canvas').getContext('2d');
  if (!measureCtx) return text.length * size * 0.6;
  measureCtx.font = `600 ${size}px 'DejaVu Sans', sans-serif`;
  return measureCtx.measureText(text).width;
}

function draw(): void {
  const { size, outer, inner } = ring;
  const c = size / 2;
  const css = size / (window.devicePixelRatio || 1);
  svg.setAttribute('viewBox', `0 0 ${size} ${size}`);
  svg.setAttribute('width', String(css));
  svg.setAttribute('height', String(css));
  svg.replaceChildren();
  segments = [];
  labels = [];
  if (items.length === 0) {
    svg.appendChild(el('circle', { cx: c, cy: c, r: outer * 0.6, class: 'center-disc' }));
    const t = el('text', { x: c, y: c, 'text-anchor': 'middle', 'dominant-baseline': 'middle', class: 'empty', 'font-size': Math.round(0.04 * size) });
    t.textContent = 'No snippets configured';
    svg.appendChild(t);
    return;
  }
  const n = items.length;
  const mid = (inner + outer) / 2;
  const maxW = labelMaxWidth(mid, n);
  const base = Math.round(0.032 * size);
  const min = Math.max(8, Math.round(0.016 * size));
  const group = el('g', { class: 'segments' });
  const text = el('g', { class: 'labels' });
  items.forEach((item, i) => {
    const [a0, a1] = segmentAngles(i, n);
    const path = el('path', { d: annularPath(c, c, inner, outer, a0, a1), class: 'sector' });
    group.appendChild(path);
    segments.push(path);
    const am = (a0 + a1) / 2;
    const x = c + mid * Math.cos(am);
    const y = c + mid * Math.sin(am);
    const fitted = fitRadialLabel(item.name, maxW, base, min, measure);
    const t = el('text', { x, y, 'text-anchor': 'middle', 'dominant-baseline': 'middle', 'font-size': fitted.size, class: 'label', role: 'menuitem' });
    t.setAttribute('aria-label', item.name);
    for (const line of fitted.lines) {
      const span = el('tspan', { x, y: y + line.y });
      span.textContent = line.text; // text, never markup
      t.appendChild(span);
    }
    text.appendChild(t);
    labels.push(t);
  });
  svg.append(group, text, el('circle', { cx: c, cy: c, r: Math.max(inner - 4, 2), class: 'center-disc' }));
  paintHighlight();
}

function paintHighlight(): void {
  segments.forEach((s, i) => s.classList.toggle('hot', i === highlighted));
  labels.forEach((l, i) => l.classList.toggle('hot', i === highlighted));
}

function mouseMenuInit(raw: unknown, px: unknown): void {
  items = menuItems(raw);
  ring = ringGeometry(px);
  highlighted = -1;
  svg.removeAttribute('hidden');
  draw();
}

function mouseMenuUpdateCursor(dx: unknown, dy: unknown): void {
  if (typeof dx !== 'number' || typeof dy !== 'number' || items.length === 0) return;
  const next = sectorAt(dx, dy, items.length, ring.inner);
  if (next === highlighted) return;
  highlighted = next;
  paintHighlight();
}

function mouseMenuClear(): void {
  items = [];
  highlighted = -1;
  segments = [];
  labels = [];
  svg.replaceChildren();
  svg.setAttribute('hidden', '');
}

Object.assign(window as unknown as Record<string, unknown>, { mouseMenuInit, mouseMenuUpdateCursor, mouseMenuClear });

// Hook calls arrive over the page's channel: it opens before the page says it is ready.
channelOpen()
  .then(() => announceReady(pageLabel))
  .catch((e) => console.warn('mouse-menu: channel failed', e));
