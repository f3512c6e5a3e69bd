// The highlight layer of the command overlay: a green frame, the buffer text
// at the top, the legend of the idle letters at the bottom, and the boxes of
// matched words (or image regions) with their letter labels. It draws what
// the back end sends ("highlight-state" to every window, "highlight-highlights"
// to this window's label) and lives in an open shadow root of its host.
import { listen } from '../../shared/event';
import { onThisMonitor, type MonitorFields, type OriginFields } from '../../shared/overlayMonitor';
import { placeLabels, type LabelRequest } from './labelPlacement';
import { paintConfirm } from './paintConfirm';
import { highlightStyle } from './highlightStyle';

export interface HighlightState {
  active?: boolean;
  buffer?: string;
  gen?: number;
}
interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}
export interface HighlightHighlights extends MonitorFields, OriginFields {
  rects?: Rect[];
  selected?: null;
  labels?: string[];
  anchorIndices?: number[];
  drillable?: number[];
  imageMode?: boolean;
}

const kLegend: [string, string][] = [
  ['q', 'query'],
  ['w', 'images'],
  ['h', 'back'],
  ['i', 'exit'],
  ['m', 'madness'],
  ['p', 'power'],
];

export class HighlightLayer {
  private root: ShadowRoot;
  private highlights!: HTMLElement;
  private buffer!: HTMLElement;
  private lastAnchors = 0;

  constructor(private host: HTMLElement) {
    this.root = host.attachShadow({ mode: 'open' });
    this.root.innerHTML =
      `<style>${highlightStyle}</style>` +
      '<div id="border"></div><div id="highlights"></div><div id="buffer-label" class="hidden"></div><div id="legend"></div>';
  }

  async mount(label: string): Promise<void> {
    const find = (id: string) => this.root.getElementById(id) as HTMLElement | null;
    const highlights = find('highlights'), buffer = find('buffer-label'), legend = find('legend');
    if (!highlights || !buffer || !legend) {
      console.warn('highlight mount: missing element, aborting');
      return;
    }
    this.highlights = highlights;
    this.buffer = buffer;
    kLegend.forEach(([key, word], i) => {
      if (i > 0) {
        const sep = document.createElement('span');
        sep.className = 'legend-sep';
        sep.textContent = '·';
        legend.appendChild(sep);
      }
      const k = document.createElement('span');
      k.className = 'legend-key';
      k.textContent = key;
      legend.appendChild(k);
      legend.appendChild(document.createTextNode(` ${word}`));
    });
    await Promise.allSettled([
      listen<HighlightState>('highlight-state', (e) => this.onState(e.payload)),
      listen<HighlightHighlights>('highlight-highlights', (e) => this.onHighlights(e.payload), { target: label }),
    ]);
  }

  onState(s: HighlightState): void {
    paintConfirm(s.gen, s.active);
    this.host.classList.toggle('active', s.active === true);
    if (s.buffer) {
      this.buffer.textContent = s.buffer;
      this.buffer.classList.remove('hidden');
    } else {
      this.buffer.classList.add('hidden');
    }
  }

  onHighlights(p: HighlightHighlights): void {
    this.highlights.replaceChildren();
    const rects = p.rects ?? [];
    const labels = p.labels ?? [];
    const anchors = new Set(p.anchorIndices ?? []);
    const drillable = new Set(p.drillable ?? []);
    const imageMode = p.imageMode === true;
    const blink = anchors.size > 0 && this.lastAnchors === 0;
    this.lastAnchors = anchors.size;
    if (rects.length === 0) return;
    const scale = window.devicePixelRatio || 1;
    const ox = p.originX ?? window.screenX ?? 0, oy = p.originY ?? window.screenY ?? 0;
    const queued: (LabelRequest & { drill: boolean })[] = [];
    rects.forEach((rect, i) => {
      if (!onThisMonitor(rect.x + rect.w / 2, rect.y + rect.h / 2, p)) return;
      const left = (rect.x - ox) / scale, top = (rect.y - oy) / scale;
      const el = document.createElement('div');
      el.className = 'highlight-rect';
      const anchor = anchors.has(i), drill = drillable.has(i) && !anchor;
      if (imageMode) el.classList.add('image-rect');
      if (drill) el.classList.add('drillable');
      if (anchor) el.classList.add('anchor');
      if (anchor && blink && !imageMode) el.classList.add('anchor-locking');
      Object.assign(el.style, { left: `${left}px`, top: `${top}px`, width: `${rect.w / scale}px`, height: `${rect.h / scale}px` });
      this.highlights.appendChild(el);
      const text = labels[i];
      if (typeof text === 'string' && text !== '' && !anchor)
        queued.push({ left, top, text: drillable.has(i) ? `${text}►` : text, drill: drillable.has(i) });
    });
    for (const placed of placeLabels(queued, window.innerWidth, window.innerHeight)) {
      const el = document.createElement('div');
      el.className = 'highlight-hint-label';
      if (queued[placed.index].drill) el.classList.add('drillable');
      if (placed.compact) el.classList.add('compact');
      Object.assign(el.style, { left: `${placed.left}px`, top: `${placed.top}px` });
      el.textContent = placed.text;
      this.highlights.appendChild(el);
    }
  }
}
