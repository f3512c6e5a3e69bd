// The madness layer of the command overlay: the red edge tint, the title,
// the badge with the pending keys, the legend of bound keys, the query
// highlights with their letter labels, the caret flash and the rewind
// marker. It draws what the back end sends to this window's label and lives
// in an open shadow root of its host.
import { listen } from '../../shared/event';
import { onThisMonitor, type MonitorFields, type OriginFields } from '../../shared/overlayMonitor';
import { pixelGlyph } from '../../shared/pixelGlyph';
import { placeLabels, type LabelRequest } from './labelPlacement';
import { paintConfirm } from './paintConfirm';
import { madnessStyle } from './madnessStyle';

interface LegendEntry {
  key: string;
  label: string;
}
export interface MadnessState extends MonitorFields, OriginFields {
  active?: boolean;
  tint?: boolean;
  show_label?: boolean;
  buffer?: string;
  legend?: { base?: LegendEntry[]; shift?: LegendEntry[] };
  gen?: number;
}
interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}
export interface MadnessHighlights extends MonitorFields, OriginFields {
  rects?: Rect[];
  selected?: number | null;
  labels?: string[];
  anchorIndices?: number[];
}
export interface CaretLocator extends MonitorFields, OriginFields, Rect {}
export interface RewindMarker extends MonitorFields, OriginFields {
  show?: boolean;
  x?: number;
  y?: number;
  h?: number;
}

const kCaretLifeMs = 1600;
const kRewindGlyph = [32, 64, 254, 66, 34, 2, 14];
const kRewindWidth = 13.5;
const kRewindHeight = 12;
const kRewindGap = 2;
const kDefaultLine = 18;

function dpr(): number {
  return window.devicePixelRatio || 1;
}
function origin(p: OriginFields): { x: number; y: number } {
  return { x: p.originX ?? window.screenX ?? 0, y: p.originY ?? window.screenY ?? 0 };
}

export class MadnessLayer {
  private root: ShadowRoot;
  private tint!: HTMLElement;
  private highlights!: HTMLElement;
  private badge!: HTMLElement;
  private legend!: HTMLElement;
  private caretLayer!: HTMLElement;
  private rewindLayer!: HTMLElement;
  private lastLegend = '';
  private lastAnchors = 0;

  constructor(private host: HTMLElement) {
    this.root = host.attachShadow({ mode: 'open' });
    this.root.innerHTML =
      `<style>${madnessStyle}</style>` +
      '<div id="tint"></div><div id="highlights"></div><div id="mode-title">madness</div>' +
      '<div id="buffer-label" class="hidden"></div><div id="legend"></div>';
  }

  // Registers the listeners for this window's label; resolves when all have
  // settled.
  async mount(label: string): Promise<void> {
    const find = (id: string) => this.root.getElementById(id) as HTMLElement | null;
    const tint = find('tint'), badge = find('buffer-label'), legend = find('legend'), highlights = find('highlights');
    console.log(
      `madness mount: tint=${!!tint} label=${!!badge} highlights=${!!highlights} innerW=${window.innerWidth} ` +
        `innerH=${window.innerHeight} screenXY=${window.screenX},${window.screenY} dpr=${dpr()}`,
    );
    if (!tint || !badge || !legend || !highlights) {
      console.warn('madness mount: missing element, aborting');
      return;
    }
    this.tint = tint;
    this.badge = badge;
    this.legend = legend;
    this.highlights = highlights;
    const registered = (what: string) => () => console.log(`[Madness overlay] ${what} listener registered`);
    const target = { target: label };
    const waits: Promise<unknown>[] = [];
    waits.push(listen<MadnessState>('madness-state', (e) => this.onState(e.payload), target).then(registered('state')));
    this.caretLayer = this.append('caret-locator-layer');
    waits.push(listen<CaretLocator>('madness-caret-locator', (e) => this.onCaret(e.payload), target).then(registered('caret-locator')));
    this.rewindLayer = this.append('rewind-marker-layer');
    waits.push(listen<RewindMarker>('madness-rewind-marker', (e) => this.onRewind(e.payload), target).then(registered('rewind-marker')));
    waits.push(listen<MadnessHighlights>('madness-highlights', (e) => this.onHighlights(e.payload), target).then(registered('highlights')));
    await Promise.allSettled(waits);
  }

  private append(id: string): HTMLElement {
    const el = document.createElement('div');
    el.id = id;
    this.root.appendChild(el);
    return el;
  }

  onState(s: MadnessState): void {
    this.drawLegend(s.legend);
    paintConfirm(s.gen, s.active);
    this.host.classList.toggle('active', s.active === true);
    this.tint.classList.toggle('tint-off', s.tint !== true);
    if (s.show_label === true && s.buffer) {
      this.badge.textContent = s.buffer;
      this.badge.classList.remove('hidden');
    } else {
      this.badge.classList.add('hidden');
    }
  }

  private drawLegend(legend: MadnessState['legend']): void {
    const text = JSON.stringify(legend ?? {});
    if (text === this.lastLegend) return;
    this.lastLegend = text;
    this.legend.replaceChildren();
    if (!legend) return;
    const groups: [string | null, LegendEntry[]][] = [
      [null, legend.base ?? []],
      ['shift', legend.shift ?? []],
    ];
    for (const [name, entries] of groups) {
      if (entries.length === 0) continue;
      const line = document.createElement('div');
      line.className = 'ml-line';
      if (name) {
        const g = document.createElement('span');
        g.className = 'ml-group-label';
        g.textContent = name;
        line.appendChild(g);
      }
      entries.forEach((entry, i) => {
        if (i > 0) {
          const sep = document.createElement('span');
          sep.className = 'legend-sep';
          sep.textContent = '·';
          line.appendChild(sep);
        }
        const key = document.createElement('span');
        key.className = 'legend-key';
        key.textContent = entry.key;
        line.appendChild(key);
        line.appendChild(document.createTextNode(` ${entry.label}`));
      });
      this.legend.appendChild(line);
    }
  }

  onHighlights(p: MadnessHighlights): void {
    const rects = p.rects ?? [];
    console.log(
      `[Madness overlay] highlights event: ${rects.length} rects, selected=${p.selected} screenXY=${window.screenX},${window.screenY} dpr=${dpr()}`,
    );
    this.highlights.replaceChildren();
    if (rects.length === 0) return;
    const r = dpr();
    const o = origin(p);
    const labels = p.labels ?? [];
    const labelled = labels.length > 0;
    const anchors = new Set(p.anchorIndices ?? []);
    const blink = this.lastAnchors === 0 && anchors.size > 0;
    this.lastAnchors = anchors.size;
    const queued: (LabelRequest & { i: number })[] = [];
    rects.forEach((rect, i) => {
      if (!onThisMonitor(rect.x + rect.w / 2, rect.y + rect.h / 2, p)) return;
      const left = (rect.x - o.x) / r, top = (rect.y - o.y) / r;
      const el = document.createElement('div');
      el.className = 'madness-highlight';
      if (anchors.has(i)) el.classList.add('anchor');
      if (anchors.has(i) && blink) el.classList.add('anchor-locking');
      if (!labelled && !anchors.has(i) && p.selected === i) el.classList.add('selected');
      Object.assign(el.style, { left: `${left}px`, top: `${top}px`, width: `${rect.w / r}px`, height: `${rect.h / r}px` });
      this.highlights.appendChild(el);
      const text = labels[i];
      if (typeof text === 'string' && text !== '') queued.push({ i, left, top, text });
      if (i < 3)
        console.log(
          `rect[${i}] phys=${rect.x},${rect.y},${rect.w},${rect.h} → css=${left},${top},${rect.w / r},${rect.h / r} ` +
            `${p.selected === i ? 'SELECTED' : ''} ${text ? `label=${text}` : ''}`,
        );
    });
    for (const placed of placeLabels(queued, window.innerWidth, window.innerHeight)) {
      const el = document.createElement('div');
      el.className = placed.compact ? 'madness-hint-label compact' : 'madness-hint-label';
      Object.assign(el.style, { left: `${placed.left}px`, top: `${placed.top}px` });
      el.textContent = placed.text;
      this.highlights.appendChild(el);
    }
  }

  onCaret(c: CaretLocator): void {
    this.caretLayer.replaceChildren();
    if (!onThisMonitor(c.x + c.w / 2, c.y + c.h / 2, c)) return;
    const r = dpr();
    const o = origin(c);
    const bar = document.createElement('div');
    bar.className = 'madness-caret-bar';
    Object.assign(bar.style, {
      left: `${(c.x - o.x) / r}px`,
      top: `${(c.y - o.y) / r}px`,
      width: `${Math.max(c.w / r, 2)}px`,
      height: `${c.h / r}px`,
    });
    this.caretLayer.appendChild(bar);
    console.log(`[Madness overlay] caret bar phys=${c.x},${c.y},${c.w},${c.h}`);
    window.setTimeout(() => {
      if (bar.parentNode === this.caretLayer) bar.remove();
    }, kCaretLifeMs);
  }

  onRewind(m: RewindMarker): void {
    this.rewindLayer.replaceChildren();
    if (m.show !== true || typeof m.x !== 'number' || typeof m.y !== 'number' || !onThisMonitor(m.x, m.y, m)) return;
    const r = dpr();
    const o = origin(m);
    const px = (m.x - o.x) / r, py = (m.y - o.y) / r;
    const line = typeof m.h === 'number' && m.h > 0 ? m.h / r : kDefaultLine;
    const el = document.createElement('div');
    el.className = 'madness-rewind-marker';
    el.innerHTML = pixelGlyph(kRewindGlyph, 8, 1.5, 'rgba(251, 191, 36, 0.5)', 'rgba(0, 0, 0, 0.35)');
    Object.assign(el.style, { left: `${px - kRewindWidth / 2}px`, top: `${py - line / 2 - kRewindHeight - kRewindGap}px` });
    this.rewindLayer.appendChild(el);
  }
}
