// The pixel renderer of the radial menu: the wheel as a low-resolution
// bitmap, scaled up by whole pixels, each pixel classified once per init
// (centre, segment, outer zone of a split segment, or empty), filled with a
// 4 × 4 ordered dither between two tones mixed toward the item's colour,
// outlined where the class changes; labels drawn from the bitmap faces'
// glyph rows at device resolution (radialPixelLabels.ts), each pre-rendered
// once in its normal and highlighted colours and then only composited; a
// spinning centre coin, a status bar under the wheel and the expansion in 8
// steps.
import {
  BUTTON,
  INNER,
  OUTER,
  SPLIT_GAP,
  TRIM,
  entryDelayMs,
  pixelText,
  sourceColour,
  splitRadius,
  type Hit,
  type RadialItem,
} from './radialGeometry';
import { drawPixelText } from './radialPixelFont';
import { GlyphCache, VGA, drawLayout, glyphScale, layoutBox, layoutLabel, lineCentres, lineHeight, type LabelLayout, type LabelZone } from './radialPixelLabels';

type RGB = [number, number, number];
const BAYER = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5];
const BASE_A: RGB = [24, 33, 53];
const BASE_B: RGB = [36, 48, 73];
const CENTRE: RGB = [14, 22, 38];
const DITHER_STEPS: [number, number][] = [[0, 0], [1, 0], [0, 1]];

// A zone's label, drawn once in each of its colours.
interface LabelSprite {
  index: number;
  outer: boolean;
  x: number;
  y: number;
  normal: HTMLCanvasElement;
  highlighted: HTMLCanvasElement;
}

const kLabelNormal = 'rgb(195, 207, 230)';
const kLabelHighlighted = 'rgb(242, 246, 255)';
const kLabelDisabled = 'rgb(93, 108, 138)';
const kLabelShadow = 'rgba(0, 0, 0, 0.8)';

const mix = (a: RGB, b: RGB, k: number): RGB => [a[0] + (b[0] - a[0]) * k, a[1] + (b[1] - a[1]) * k, a[2] + (b[2] - a[2]) * k];

export class PixelRenderer {
  private wheel: HTMLCanvasElement;
  private labels: HTMLCanvasElement;
  private inits = 0;
  private status: HTMLElement;
  private items: RadialItem[] = [];
  private A = 0;
  private scale = 2;
  private cls = new Int16Array(0); // -1 empty, -2 centre, i segment, n + i outer zone of split i
  private pos = new Float32Array(0); // radial position from ring start (0) to outer edge (1)
  private dist = new Float32Array(0);
  private visible: boolean[] = [];
  private hit: Hit = { kind: 'none' };
  private phase = 0;
  private expandIndex = -1;
  private expandStep = 0;
  private button = false;
  private frame = 0;
  private expandTimer = 0;
  private timers: number[] = [];
  private glyphs = new GlyphCache();
  private sprites: LabelSprite[] = [];
  private layouts: Array<{ index: number; outer: boolean; layout: LabelLayout }> = [];
  private dpr = 1;

  constructor(wheel: HTMLCanvasElement, labels: HTMLCanvasElement, status: HTMLElement, private reducedMotion: () => boolean) {
    this.wheel = wheel;
    this.labels = labels;
    this.status = status;
  }

  init(items: RadialItem[], size: number): void {
    this.clear();
    const total = size > 0 ? size : 480;
    this.items = items;
    this.scale = Math.max(2, Math.floor(total / 200));
    const A = (this.A = Math.floor(total / this.scale));
    this.wheel.width = A;
    this.wheel.height = A;
    this.wheel.style.width = this.wheel.style.height = `${A * this.scale}px`;
    // Labels at device resolution.
    this.dpr = (typeof window !== 'undefined' && window.devicePixelRatio) || 1;
    this.labels.width = this.labels.height = Math.round(A * this.scale * this.dpr);
    this.labels.style.width = this.labels.style.height = `${A * this.scale}px`;
    this.classify();
    const n = items.length;
    this.visible = items.map(() => this.reducedMotion());
    items.forEach((_, i) => {
      if (this.reducedMotion()) return;
      this.timers.push(window.setTimeout(() => {
        this.visible[i] = true;
        this.draw();
      }, entryDelayMs(i, n)));
    });
    if (!this.reducedMotion())
      this.timers.push(window.setInterval(() => {
        this.phase = (this.phase + 1) % DITHER_STEPS.length;
        this.draw();
      }, 280));
    this.prepareLabels();
    this.drawLabels();
    this.draw();
    this.updateStatus();
    // The bitmap faces may still be loading: the glyphs are rasterised and
    // the labels drawn again once they are, unless a newer wheel has
    // replaced this one meanwhile.
    const wheel = ++this.inits;
    if (typeof document !== 'undefined' && document.fonts && !(document.fonts.check('16px "IBM VGA"') && document.fonts.check('8px "IBM BIOS"'))) {
      Promise.all(['16px "IBM VGA"', '8px "IBM BIOS"'].map((f) => document.fonts.load(f)))
        .then(() => {
          if (wheel !== this.inits) return;
          this.glyphs.clear();
          this.prepareLabels();
          this.drawLabels();
        })
        .catch(() => {});
    }
  }

  private classify(): void {
    const A = this.A;
    const n = this.items.length;
    this.cls = new Int16Array(A * A).fill(-1);
    this.pos = new Float32Array(A * A);
    this.dist = new Float32Array(A * A);
    const c = A / 2;
    const outer = OUTER * A, inner = INNER * A, start = inner + 2;
    const split = splitRadius() * A, gap = SPLIT_GAP * A;
    for (let y = 0; y < A; y++)
      for (let x = 0; x < A; x++) {
        const dx = x + 0.5 - c, dy = y + 0.5 - c;
        const r = Math.hypot(dx, dy);
        const k = y * A + x;
        this.dist[k] = r;
        if (n === 0) {
          if (r < inner) this.cls[k] = -2;
          continue;
        }
        if (r < inner) {
          this.cls[k] = -2;
          continue;
        }
        if (r < start || r > outer) continue;
        let a = Math.atan2(dy, dx) + Math.PI / 2;
        if (a < 0) a += 2 * Math.PI;
        const step = (2 * Math.PI) / n;
        const i = Math.floor(a / step) % n;
        const within = a - i * step;
        if (within < TRIM || within > step - TRIM) continue;
        const item = this.items[i];
        if (item.split) {
          if (r >= split && r < split + gap) continue;
          this.cls[k] = r >= split + gap ? n + i : i;
        } else this.cls[k] = i;
        this.pos[k] = (r - start) / (outer - start);
      }
  }

  private zoneOf(c: number): { index: number; outer: boolean } | null {
    const n = this.items.length;
    if (c < 0) return null;
    return c >= n ? { index: c - n, outer: true } : { index: c, outer: false };
  }

  private hovered(index: number, outer: boolean): boolean {
    const h = this.hit;
    if (h.kind !== 'segment' || h.index !== index) return false;
    return h.zone === 'whole' || (h.zone === 'outer') === outer;
  }

  private draw(): void {
    const A = this.A;
    if (!A) return;
    const ctx = this.wheel.getContext('2d');
    if (!ctx) return;
    const img = ctx.createImageData(A, A);
    const d = img.data;
    const [px, py] = DITHER_STEPS[this.phase];
    const c = A / 2;
    const ringStart = INNER * A + 2, outerR = OUTER * A;
    const expandR = this.expandIndex >= 0 ? ringStart + ((outerR - ringStart) * this.expandStep) / 8 : -1;
    const put = (k: number, rgb: RGB) => {
      d[k * 4] = rgb[0];
      d[k * 4 + 1] = rgb[1];
      d[k * 4 + 2] = rgb[2];
      d[k * 4 + 3] = 255;
    };
    for (let y = 0; y < A; y++)
      for (let x = 0; x < A; x++) {
        const k = y * A + x;
        const cl = this.cls[k];
        if (cl === -1) continue;
        const edge =
          (x > 0 && this.cls[k - 1] !== cl) || (x < A - 1 && this.cls[k + 1] !== cl) ||
          (y > 0 && this.cls[k - A] !== cl) || (y < A - 1 && this.cls[k + A] !== cl);
        if (cl === -2) {
          put(k, edge ? [67, 80, 107] : CENTRE);
          continue;
        }
        const z = this.zoneOf(cl)!;
        if (!this.visible[z.index]) continue;
        const item = this.items[z.index];
        const disabled = !!item.split?.disabled;
        const hov = !disabled && this.hovered(z.index, z.outer);
        const colour = sourceColour(item.source, item.state) as RGB;
        let rgb: RGB;
        if (edge) {
          rgb = disabled ? [58, 70, 94] : hov ? colour : mix([0, 0, 0], colour, 0.55);
        } else {
          const shift = hov || disabled ? [0, 0] : [px, py];
          const b = BAYER[((y + shift[1]) % 4) * 4 + ((x + shift[0]) % 4)] / 16;
          const threshold = 0.25 + 0.55 * this.pos[k];
          const useB = b < threshold;
          if (disabled) rgb = useB ? [25, 32, 49] : [19, 25, 38];
          else rgb = useB ? mix(BASE_B, colour, hov ? 0.34 : 0.13) : mix(BASE_A, colour, hov ? 0.2 : 0.07);
        }
        const r = this.dist[k];
        if (item.hasSubmenu && r > outerR - Math.max(5, 0.045 * A) && r < outerR - Math.max(2, 0.02 * A)) rgb = colour;
        if (item.isActive && !item.split && r > outerR - 3 && r < outerR - 1) {
          const a = Math.atan2(y + 0.5 - c, x + 0.5 - c);
          if (Math.floor(a / 0.11) % 2 === 0) rgb = colour;
        }
        if (z.index === this.expandIndex && r <= expandR && (x + y) % 2 === 0) rgb = mix(rgb, [255, 255, 255], 0.4);
        put(k, rgb);
      }
    ctx.putImageData(img, 0, 0);
    if (this.button) this.drawCoin(ctx);
  }

  private drawCoin(ctx: CanvasRenderingContext2D): void {
    const A = this.A;
    const r = Math.floor(BUTTON * A);
    const w = Math.max(1, Math.round(r * Math.abs(Math.cos((this.frame / 12) * Math.PI * 2))));
    const hov = this.hit.kind === 'center';
    ctx.fillStyle = hov ? 'rgb(251, 191, 36)' : 'rgb(180, 140, 40)';
    ctx.beginPath();
    ctx.ellipse(A / 2, A / 2, w, r, 0, 0, 2 * Math.PI);
    ctx.fill();
    if (w > r / 2) drawPixelText(ctx, 'Q', A / 2, A / 2, 1, 'rgb(14, 22, 38)');
  }

  // Lays out every zone's label and draws it once in its normal and its
  // highlighted colour (a disabled zone in its own colour for both).
  private prepareLabels(): void {
    this.sprites = [];
    this.layouts = [];
    const n = this.items.length;
    if (!n || typeof document === 'undefined') return;
    const d = this.dpr;
    const k = glyphScale(d);
    const unit = this.scale * d; // device pixels per wheel pixel
    const size = this.A * unit;
    const c = size / 2;
    const step = (2 * Math.PI) / n;
    this.items.forEach((item, i) => {
      const sr = splitRadius() * size;
      const ringStart = INNER * size + 2 * unit;
      const zones = item.split
        ? [
            { text: item.split.innerLabel, r0: ringStart, r1: sr, outer: false },
            { text: item.split.outerLabel, r0: sr + SPLIT_GAP * size, r1: OUTER * size, outer: true },
          ]
        : [{ text: item.name, r0: ringStart, r1: OUTER * size, outer: false }];
      for (const z of zones) {
        const band = item.hasSubmenu && (!item.split || z.outer) ? Math.max(5, 0.045 * this.A) * unit : 0;
        const zone: LabelZone = {
          cx: c, cy: c,
          r0: z.r0 + 2 * unit,
          r1: z.r1 - 2 * unit - band,
          lo: i * step + 0.025,
          hi: (i + 1) * step - 0.025,
          whole: n === 1,
        };
        const layout = layoutLabel(pixelText(z.text), zone, k, item.split ? 2 : 3);
        this.layouts.push({ index: i, outer: z.outer, layout });
        const disabled = !!item.split?.disabled;
        const lamp = item.source === 'quick_setting' && !z.outer ? `rgb(${sourceColour(item.source, item.state).join(', ')})` : null;
        this.sprites.push(this.sprite(i, z.outer, layout, disabled ? kLabelDisabled : kLabelNormal, disabled ? kLabelDisabled : kLabelHighlighted, lamp));
      }
    });
    this.labels.dataset.layout = JSON.stringify(
      this.layouts.map(({ index, outer, layout: l }) => ({
        index, outer, face: l.face.family, scale: l.scale, lines: l.lines,
        dx: Math.round(l.dx * 100) / 100,
        centres: lineCentres(l).map(([x, y]) => [Math.round(x), Math.round(y)]),
      })),
    );
  }

  private sprite(index: number, outer: boolean, l: LabelLayout, normal: string, highlighted: string, lamp: string | null): LabelSprite {
    const box = layoutBox(l);
    const lampSize = 3 * l.scale, lampGap = 2 * l.scale;
    const extra = lamp ? lampSize + lampGap : 0;
    const paint = (colour: string) => {
      const canvas = document.createElement('canvas');
      canvas.width = Math.max(1, box.w);
      canvas.height = Math.max(1, box.h + extra);
      const ctx = canvas.getContext('2d');
      if (ctx) {
        ctx.translate(-box.x, -box.y + extra);
        drawLayout(ctx, this.glyphs, l, colour, kLabelShadow);
        if (lamp) {
          const [fx, fy] = lineCentres(l)[0];
          ctx.fillStyle = lamp;
          ctx.fillRect(Math.round(fx - lampSize / 2), Math.round(fy - lineHeight(l.face, l.scale) / 2) - lampGap - lampSize, lampSize, lampSize);
        }
      }
      return canvas;
    };
    return { index, outer, x: box.x, y: box.y - extra, normal: paint(normal), highlighted: paint(highlighted) };
  }

  private drawLabels(): void {
    const ctx = this.labels.getContext('2d');
    if (!ctx) return;
    ctx.clearRect(0, 0, this.labels.width, this.labels.height);
    if (this.items.length === 0) {
      const size = this.labels.width;
      drawPixelText(ctx, 'NO ITEMS CONFIGURED', size / 2, size / 2 + OUTER * size * 0.5, Math.max(1, Math.round(this.scale * this.dpr)), kLabelNormal);
      return;
    }
    for (const sp of this.sprites) {
      const item = this.items[sp.index];
      const hov = !item?.split?.disabled && this.hovered(sp.index, sp.outer);
      ctx.drawImage(hov ? sp.highlighted : sp.normal, sp.x, sp.y);
    }
  }

  // The status bar shows while the window has room for it under the wheel:
  // 20 device pixels per font unit. Its text is in "IBM VGA" at the unit and
  // cut with ".." to the bar's width.
  private updateStatus(): void {
    const h = this.hit;
    this.status.replaceChildren();
    const d = this.dpr;
    const k = glyphScale(d);
    const room = typeof window !== 'undefined' ? window.innerHeight * d - this.A * this.scale * d : 0;
    const shown = this.A > 0 && room >= 20 * k;
    this.status.style.display = shown ? '' : 'none';
    this.status.dataset.shown = String(shown);
    if (!shown) return;
    const charPx = (VGA.cols * k) / d;
    this.status.style.fontSize = `${(VGA.rows * k) / d}px`;
    this.status.style.width = `${this.A * this.scale}px`;
    const fit = (t: string, width: number) => {
      const most = Math.max(3, Math.floor(width / charPx));
      const chars = [...t];
      return chars.length <= most ? t : chars.slice(0, most - 2).join('') + '..';
    };
    const textWidth = this.A * this.scale - 20;
    if (h.kind === 'center') {
      this.status.textContent = fit('CENTER BUTTON', textWidth);
      this.status.style.color = 'rgb(251, 191, 36)';
      return;
    }
    if (h.kind !== 'segment' || !this.items[h.index]) {
      this.status.textContent = this.items.length ? fit('MOVE TO SELECT', textWidth) : '';
      this.status.style.color = '';
      return;
    }
    const item = this.items[h.index];
    const colour = `rgb(${sourceColour(item.source, item.state).join(', ')})`;
    const name = item.split ? (h.zone === 'outer' ? item.split.outerLabel : item.split.innerLabel) : item.name;
    const block = document.createElement('span');
    block.className = 'block';
    block.style.background = colour;
    const text = document.createElement('span');
    text.style.color = colour;
    text.textContent = fit('► ' + pixelText(name) + (item.summary ? ' · ' + pixelText(item.summary) : ''), textWidth - 18);
    this.status.append(block, text);
  }

  setHover(hit: Hit): void {
    this.hit = hit;
    this.drawLabels();
    this.draw();
    this.updateStatus();
  }

  initCenterButton(): void {
    this.button = true;
    if (!this.reducedMotion()) {
      const spin = () => {
        this.frame = (this.frame + 1) % 12;
        this.draw();
        this.timers.push(window.setTimeout(spin, this.hit.kind === 'center' ? 70 : 340));
      };
      this.timers.push(window.setTimeout(spin, 340));
    }
    this.draw();
  }

  startExpand(index: number, ms: number): void {
    this.cancelExpand();
    if (index < 0 || index >= this.items.length) return;
    this.expandIndex = index;
    if (this.reducedMotion()) {
      this.expandStep = 8;
      this.draw();
      return;
    }
    const stepMs = (ms > 0 ? ms : 1000) / 8;
    const tick = () => {
      this.expandStep += 1;
      this.draw();
      if (this.expandStep < 8) this.expandTimer = window.setTimeout(tick, stepMs);
    };
    this.expandTimer = window.setTimeout(tick, stepMs);
  }

  cancelExpand(): void {
    clearTimeout(this.expandTimer);
    this.expandIndex = -1;
    this.expandStep = 0;
    this.draw();
  }

  clear(): void {
    for (const t of this.timers) {
      clearTimeout(t);
      clearInterval(t);
    }
    this.timers = [];
    clearTimeout(this.expandTimer);
    this.items = [];
    this.hit = { kind: 'none' };
    this.button = false;
    this.expandIndex = -1;
    this.expandStep = 0;
    this.A = 0;
    this.sprites = [];
    this.layouts = [];
    delete this.labels.dataset.layout;
    this.wheel.getContext('2d')?.clearRect(0, 0, this.wheel.width, this.wheel.height);
    this.labels.getContext('2d')?.clearRect(0, 0, this.labels.width, this.labels.height);
    this.status.replaceChildren();
  }
}
