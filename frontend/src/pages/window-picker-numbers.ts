// The window picker's number badges over the windows of the group being
// picked, one copy of the page per display: each copy draws the badges whose
// window lies on its own display ("window-picker-badges" {items}).
import { listen } from '../shared/event';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { announceReady } from '../shared/ready';
import { onThisMonitor, toCss, type MonitorFields, type OriginFields } from '../shared/overlayMonitor';
import './window-picker-numbers.css';

installSessionLog(pageLabel);

interface Badge {
  number: number;
  x: number;
  y: number;
  w: number;
  h: number;
}
type Payload = { items?: Badge[] } & OriginFields & MonitorFields;

const host = document.getElementById('badges') as HTMLDivElement;

function draw(p: Payload): void {
  host.replaceChildren();
  for (const b of p.items ?? []) {
    if (!onThisMonitor(b.x + b.w / 2, b.y + b.h / 2, p)) continue;
    const { x, y } = toCss(b.x + b.w / 2, b.y + b.h / 2, p);
    const el = document.createElement('div');
    el.className = 'badge';
    el.textContent = String(b.number);
    el.style.left = `${x}px`;
    el.style.top = `${y}px`;
    host.appendChild(el);
  }
}

listen<Payload>('window-picker-badges', (e) => draw(e.payload ?? {}))
  .then(() => announceReady(pageLabel))
  .catch((e) => console.error('window-picker-numbers: start failed', e));
