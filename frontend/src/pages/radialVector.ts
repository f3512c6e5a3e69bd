// The default (vector) renderer of the radial menu: annular SVG segments
// with a vertical gradient each, labels fitted by fitRadialLabel, the
// active bar, the submenu ribbon, the centre disc or button, the hover
// highlight and the expansion wedge.
import {
  BUTTON,
  INNER,
  OUTER,
  SPLIT_GAP,
  entryDelayMs,
  fitRadialLabel,
  rgba,
  segmentAngles,
  sourceColour,
  splitRadius,
  type Hit,
  type RadialItem,
} from './radialGeometry';

const NS = 'http://www.w3.org/2000/svg';

function el<K extends keyof SVGElementTagNameMap>(name: K, attrs: Record<string, string | number>): SVGElementTagNameMap[K] {
  const e = document.createElementNS(NS, name);
  for (const [k, v] of Object.entries(attrs)) e.setAttribute(k, String(v));
  return e;
}

function sectorPath(cx: number, cy: number, r0: number, r1: number, a0: number, a1: number): string {
  const p = (r: number, a: number) => `${cx + r * Math.cos(a)} ${cy + r * Math.sin(a)}`;
  const large = a1 - a0 > Math.PI ? 1 : 0;
  return `M ${p(r1, a0)} A ${r1} ${r1} 0 ${large} 1 ${p(r1, a1)} L ${p(r0, a1)} A ${r0} ${r0} 0 ${large} 0 ${p(r0, a0)} Z`;
}

let measureCtx: CanvasRenderingContext2D | null = null;
function measure(text: string, size: number): number {
  measureCtx ??= document.createElement('canvas').getContext('2d');
  if (!measureCtx) return text.length * size * 0.6;
  measureCtx.font = `600 ${size}px system-ui, sans-serif`;
  return measureCtx.measureText(text).width;
}

interface Zone {
  index: number;
  zone: 'whole' | 'inner' | 'outer';
  r0: number;
  r1: number;
  label: string;
  disabled: boolean;
}

export class VectorRenderer {
  private svg: SVGSVGElement;
  private items: RadialItem[] = [];
  private size = 600;
  private outer = 250;
  private inner = 60;
  private hit: Hit = { kind: 'none' };
  private button = false;
  private zones: { zone: Zone; fill: SVGPathElement; base: string; hover: string; group: SVGGElement }[] = [];
  private buttonDisc: SVGCircleElement | null = null;
  private wedge: SVGGElement | null = null;
  private raf = 0;
  private timers: number[] = [];

  constructor(svg: SVGSVGElement, private reducedMotion: () => boolean) {
    this.svg = svg;
  }

  init(items: RadialItem[], size: number): void {
    this.clear();
    this.items = items;
    if (size > 0) {
      this.size = size;
      this.outer = Math.floor(OUTER * size);
      this.inner = Math.floor(INNER * size);
    } else {
      this.size = 600;
      this.outer = 250;
      this.inner = 60;
    }
    const s = this.size;
    this.svg.setAttribute('width', String(s));
    this.svg.setAttribute('height', String(s));
    this.svg.setAttribute('viewBox', `0 0 ${s} ${s}`);
    const c = s / 2;
    const defs = el('defs', {});
    this.svg.appendChild(defs);
    if (items.length === 0) {
      this.svg.appendChild(el('circle', { cx: c, cy: c, r: this.outer * 0.6, class: 'center-disc' }));
      const t = el('text', { x: c, y: c, 'text-anchor': 'middle', 'dominant-baseline': 'middle', class: 'empty', 'font-size': Math.round(0.04 * s) });
      t.textContent = 'No items configured';
      this.svg.appendChild(t);
      return;
    }
    const segs = el('g', { class: 'segments' });
    const labels = el('g', { class: 'labels' });
    this.svg.append(segs, labels);
    const n = items.length;
    const splitR = Math.round(splitRadius() * s);
    items.forEach((item, i) => {
      const colour = sourceColour(item.source, item.state);
      const grad = el('linearGradient', { id: `g${i}`, x1: 0, y1: 0, x2: 0, y2: 1 });
      grad.append(
        el('stop', { offset: 0, 'stop-color': rgba(colour, 0.6, 1), 'stop-opacity': 0.92 }),
        el('stop', { offset: 1, 'stop-color': rgba(colour, 0.18, 1), 'stop-opacity': 0.96 }),
      );
      defs.appendChild(grad);
      const group = el('g', { class: 'segment' });
      group.style.opacity = '0';
      const zones: Zone[] = item.split
        ? [
            { index: i, zone: 'inner', r0: this.inner, r1: splitR, label: item.split.innerLabel, disabled: item.split.disabled },
            { index: i, zone: 'outer', r0: splitR + SPLIT_GAP * s, r1: this.outer, label: item.split.outerLabel, disabled: item.split.disabled },
          ]
        : [{ index: i, zone: 'whole', r0: this.inner, r1: this.outer, label: item.name, disabled: false }];
      const [a0, a1] = segmentAngles(i, n);
      for (const z of zones) {
        const base = z.disabled ? 'rgba(30, 41, 59, 0.6)' : `url(#g${i})`;
        const fill = el('path', { d: sectorPath(c, c, z.r0, z.r1, a0, a1), fill: base });
        group.appendChild(fill);
        this.zones.push({ zone: z, fill, base, hover: rgba(colour, 0.85, 0.98), group });
        const mid = (z.r0 + z.r1) / 2;
        const am = (a0 + a1) / 2;
        const maxW = Math.max(20, 0.85 * 2 * mid * Math.sin((a1 - a0 + 2 * 0.02) / 2));
        const fitted = fitRadialLabel(z.label, maxW, Math.round(0.032 * s), Math.max(8, Math.round(0.016 * s)), measure);
        const x = c + mid * Math.cos(am);
        const y = c + mid * Math.sin(am);
        const t = el('text', { x, y, 'text-anchor': 'middle', 'dominant-baseline': 'middle', 'font-size': fitted.size, class: z.disabled ? 'label disabled' : 'label' });
        for (const line of fitted.lines) {
          const span = el('tspan', { x, y: y + line.y });
          span.textContent = line.text;
          t.appendChild(span);
        }
        labels.appendChild(t);
      }
      if (item.isActive && !item.split)
        group.appendChild(el('path', { d: sectorPath(c, c, this.outer - 2, this.outer - 0.5, a0, a1), fill: rgba(colour, 1, 0.95) }));
      if (item.hasSubmenu)
        group.appendChild(el('path', { d: sectorPath(c, c, this.outer - 0.04 * s, this.outer - 0.01 * s, a0, a1), fill: rgba(colour, 1, 0.9), class: 'ribbon' }));
      segs.appendChild(group);
      const show = () => (group.style.opacity = '1');
      if (this.reducedMotion()) show();
      else this.timers.push(window.setTimeout(show, entryDelayMs(i, n)));
    });
    this.svg.appendChild(el('circle', { cx: c, cy: c, r: this.inner - 4, class: 'center-disc' }));
  }

  initCenterButton(size: number): void {
    const s = this.size;
    const c = s / 2;
    this.svg.querySelector('.center-disc')?.remove();
    this.svg.appendChild(el('circle', { cx: c, cy: c, r: this.inner - 2, class: 'center-gap' }));
    const r = Math.floor(BUTTON * (size > 0 ? size : s));
    this.buttonDisc = el('circle', { cx: c, cy: c, r, class: 'center-button' });
    const letter = el('text', { x: c, y: c, 'text-anchor': 'middle', 'dominant-baseline': 'central', class: 'logo', 'font-size': Math.round(0.05 * s) });
    letter.textContent = 'Q';
    this.svg.append(this.buttonDisc, letter);
    this.button = true;
    this.paintHover();
  }

  setHover(hit: Hit): void {
    this.hit = hit;
    this.paintHover();
  }

  private paintHover(): void {
    const h = this.hit;
    for (const z of this.zones) {
      const on = h.kind === 'segment' && h.index === z.zone.index && (h.zone === 'whole' || h.zone === z.zone.zone) && !z.zone.disabled;
      z.fill.setAttribute('fill', on ? z.hover : z.base);
      z.fill.classList.toggle('hovered', on);
      if (on) z.group.parentNode?.appendChild(z.group);
    }
    this.buttonDisc?.classList.toggle('hovered', this.button && h.kind === 'center');
  }

  startExpand(index: number, ms: number): void {
    this.cancelExpand();
    if (index < 0 || index >= this.items.length) return;
    const c = this.size / 2;
    const [a0, a1] = segmentAngles(index, this.items.length);
    const id = 'expand-clip';
    const clip = el('clipPath', { id });
    const circle = el('circle', { cx: c, cy: c, r: this.inner });
    clip.appendChild(circle);
    const g = el('g', { class: 'expand' });
    g.append(clip, el('path', { d: sectorPath(c, c, this.inner, this.outer, a0, a1), fill: 'rgba(255, 255, 255, 0.45)', 'clip-path': `url(#${id})` }));
    const labels = this.svg.querySelector('.labels');
    this.svg.insertBefore(g, labels);
    this.wedge = g;
    const duration = ms > 0 ? ms : 1000;
    if (this.reducedMotion()) {
      circle.setAttribute('r', String(this.outer));
      return;
    }
    const start = performance.now();
    const step = (now: number) => {
      const k = Math.min(1, (now - start) / duration);
      circle.setAttribute('r', String(this.inner + (this.outer - this.inner) * k));
      if (k < 1) this.raf = requestAnimationFrame(step);
    };
    this.raf = requestAnimationFrame(step);
  }

  cancelExpand(): void {
    cancelAnimationFrame(this.raf);
    this.wedge?.remove();
    this.wedge = null;
  }

  clear(): void {
    this.cancelExpand();
    for (const t of this.timers) clearTimeout(t);
    this.timers = [];
    this.items = [];
    this.zones = [];
    this.hit = { kind: 'none' };
    this.button = false;
    this.buttonDisc = null;
    this.svg.replaceChildren();
  }
}
