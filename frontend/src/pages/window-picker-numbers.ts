// The window picker's number badges over the windows of the group being
// picked, one copy of the page per display ("window-picker-badges" {items},
// addressed to this copy's label): the window dims everything but the
// numbered windows (a mask with one hole per window), outlines each with a blinking frame, and draws the badges
// of the windows whose centre lies on its own display.
import { listen } from '../shared/event';
import { ibmUnit, installIbmFont } from '../shared/ibmFont';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { announceReady } from '../shared/ready';
import { onThisMonitor, toCss, type MonitorFields, type OriginFields } from '../shared/overlayMonitor';
import { placeBadges, type CssRect } from './windowPickerBadges';
import './window-picker-numbers.css';

installSessionLog(pageLabel);
installIbmFont();

interface Badge {
  number: number;
  x: number;
  y: number;
  w: number;
  h: number;
}
type Payload = { items?: Badge[] } & OriginFields & MonitorFields;

const kBadgeOffset = 10;
const dim = document.getElementById('dim') as unknown as SVGSVGElement;
const holes = document.getElementById('holes') as unknown as SVGGElement;
const kSvg = 'http://www.w3.org/2000/svg';
const outlines = document.getElementById('outlines') as HTMLDivElement;
const host = document.getElementById('badges') as HTMLDivElement;

function cssRect(b: Badge, p: Payload): CssRect {
  const a = toCss(b.x, b.y, p);
  const c = toCss(b.x + b.w, b.y + b.h, p);
  return { x: a.x, y: a.y, w: c.x - a.x, h: c.y - a.y };
}

function draw(p: Payload): void {
  const items = (p.items ?? []).filter((b) => [b.x, b.y, b.w, b.h, b.number].every((v) => typeof v === 'number'));
  host.replaceChildren();
  outlines.replaceChildren();
  holes.replaceChildren();
  if (items.length === 0) {
    dim.classList.remove('shown');
    return;
  }
  // The dimming's mask: the whole window, less a hole over every numbered
  // window (overlapping windows make one hole).
  const rects = items.map((b) => cssRect(b, p));
  for (const r of rects) {
    const hole = document.createElementNS(kSvg, 'rect');
    hole.setAttribute('x', String(r.x));
    hole.setAttribute('y', String(r.y));
    hole.setAttribute('width', String(Math.max(0, r.w)));
    hole.setAttribute('height', String(Math.max(0, r.h)));
    holes.appendChild(hole);
  }
  dim.classList.add('shown');
  for (const r of rects) {
    const o = document.createElement('div');
    o.className = 'outline';
    Object.assign(o.style, { left: `${r.x}px`, top: `${r.y}px`, width: `${r.w}px`, height: `${r.h}px` });
    outlines.appendChild(o);
  }
  const mine = items.map((b, i) => ({ b, r: rects[i] })).filter(({ b }) => onThisMonitor(b.x + b.w / 2, b.y + b.h / 2, p));
  const spots = placeBadges(mine.map(({ r }) => ({ x: r.x, y: r.y })), kBadgeOffset, ibmUnit(window.devicePixelRatio || 1) + 18);
  mine.forEach(({ b }, i) => {
    const el = document.createElement('div');
    el.className = 'badge';
    el.textContent = String(b.number);
    el.style.left = `${spots[i].x}px`;
    el.style.top = `${spots[i].y}px`;
    host.appendChild(el);
  });
}

listen<Payload>('window-picker-badges', (e) => draw(e.payload ?? {}), { target: pageLabel })
  .then(() => announceReady(pageLabel))
  .catch((e) => console.error('window-picker-numbers: start failed', e));
