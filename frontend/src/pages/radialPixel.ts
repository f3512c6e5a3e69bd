// The pixel renderer of the radial menu: the wheel as a low-resolution
// bitmap, scaled up by whole pixels, each pixel classified once per init
// (centre, segment, outer zone of a split segment, or empty), filled with a
// 4 × 4 ordered dither between two tones mixed toward the item's colour,
// outlined where the class changes; labels in the bitmap font at device
// resolution, a spinning centre coin, a status bar under the wheel and the
// expansion in 8 steps.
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

type RGB = [number, number, number];
const BAYER = [0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5];
const BASE_A: RGB = [24, 33, 53];
const BASE_B: RGB = [36, 48, 73];
const CENTRE: RGB = [14, 22, 38];
const DITHER_STEPS: [number, number][] = [[0, 0], [1, 0], [0, 1]];

interface PixelZone {
  i: number;
  step: number;
  n: number;
  cx: number;
  cy: number;
  r0: number;
  r1: number;
}

// `words` in `count` lines broken at spaces so that the longest line is shortest.
export function balancedLines(words: string[], count: number): string[] {
  if (count <= 1 || words.length <= 1) return [words.join(' ')];
  let best: string[] = [words.join(' ')];
  let bestLen = Infinity;
  const walk = (start: number, left: number, acc: string[]) => {
    if (left === 1) {
      const lines = [...acc, words.slice(start).join(' ')];
      const longest = Math.max(...lines.map((l) => l.length));
      if (longest < bestLen) {
        bestLen = longest;
        best = lines;
      }
      return;
    }
    for (let end = start + 1; end <= words.length - left + 1; end++) walk(end, left - 1, [...acc, words.slice(start, end).join(' ')]);
  };
  walk(0, Math.min(count, words.length), []);
  return best;
}

// `text` cut into `count` lines of nearly equal length, breaks falling
// anywhere: a break at a space drops the space, one inside a word ends the
// line with "-".
export function hyphenLines(text: string, count: number): string[] {
  const chars = [...text];
  if (count <= 1 || chars.length <= 1) return [text];
  for (let width = Math.ceil(chars.length / count); width <= chars.length; width++) {
    const lines: string[] = [];
    let i = 0;
    while (i < chars.length && lines.length < count) {
      while (chars[i] === ' ') i++;
      const rest = chars.length - i;
      if (rest <= width) {
        lines.push(chars.slice(i).join(''));
        i = chars.length;
        break;
      }
      const cut = i + width;
      if (chars[cut] === ' ' || chars[cut - 1] === ' ') {
        lines.push(chars.slice(i, cut).join('').trimEnd());
        i = cut;
      } else if (chars[cut - 2] === ' ') {
        // A hyphen would follow a space: break at the space.
        lines.push(chars.slice(i, cut - 2).join(''));
        i = cut - 1;
      } else if (cut - 1 > i) {
        lines.push(chars.slice(i, cut - 1).join('') + '-');
        i = cut - 1;
      } else {
        break;
      }
    }
    if (i >= chars.length && lines.every((l) => [...l].length <= width)) return lines;
  }
  return [text];
}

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
    this.labels.width = this.labels.height = A * this.scale;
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
    this.drawLabels();
    this.draw();
    this.updateStatus();
    // The bitmap faces may still be loading: the labels are drawn again once
    // they are, unless a newer wheel has replaced this one meanwhile.
    const wheel = ++this.inits;
    if (typeof document !== 'undefined' && document.fonts && !document.fonts.check('16px "IBM VGA"')) {
      Promise.all(['16px "IBM VGA"', '16px "IBM BIOS"'].map((f) => document.fonts.load(f)))
        .then(() => {
          if (wheel === this.inits) this.drawLabels();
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

  private drawLabels(): void {
    const ctx = this.labels.getContext('2d');
    if (!ctx) return;
    ctx.clearRect(0, 0, this.labels.width, this.labels.height);
    const s = this.scale;
    const size = this.A * s;
    const c = size / 2;
    const n = this.items.length;
    if (n === 0) {
      drawPixelText(ctx, 'NO ITEMS CONFIGURED', c, c + OUTER * size * 0.5, s, 'rgb(195, 207, 230)');
      return;
    }
    const unit = Math.max(8, Math.round(size / 40));
    const step = (2 * Math.PI) / n;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    this.items.forEach((item, i) => {
      const sr = splitRadius() * size;
      const ringStart = INNER * size + 2 * s;
      const zones = item.split
        ? [
            { text: item.split.innerLabel, r0: ringStart, r1: sr, outer: false },
            { text: item.split.outerLabel, r0: sr + SPLIT_GAP * size, r1: OUTER * size, outer: true },
          ]
        : [{ text: item.name, r0: ringStart, r1: OUTER * size, outer: false }];
      for (const z of zones) {
        const band = item.hasSubmenu && (!item.split || z.outer) ? Math.max(5, 0.045 * this.A) * s : 0;
        const zone = { i, step, n, cx: c, cy: c, r0: z.r0 + 2 * s, r1: z.r1 - 2 * s - band };
        const placed = this.place(ctx, pixelText(z.text), zone, unit, item.split ? 2 : 3);
        const disabled = !!item.split?.disabled;
        const hov = !disabled && this.hovered(i, z.outer);
        const colour = disabled ? 'rgb(93, 108, 138)' : hov ? 'rgb(242, 246, 255)' : 'rgb(195, 207, 230)';
        ctx.font = placed.font;
        placed.lines.forEach((t, k) => {
          const ly = placed.y + (k - (placed.lines.length - 1) / 2) * placed.height;
          ctx.fillStyle = 'rgba(0, 0, 0, 0.8)';
          ctx.fillText(t, placed.x + 1, ly + 1);
          ctx.fillStyle = colour;
          ctx.fillText(t, placed.x, ly);
        });
        if (item.source === 'quick_setting' && !z.outer) {
          ctx.fillStyle = `rgb(${sourceColour(item.source, item.state).join(', ')})`;
          ctx.fillRect(placed.x - 2, placed.y - (placed.lines.length / 2) * placed.height - 6, 4, 4);
        }
      }
    });
  }

  // Whether every corner of the line boxes lies inside the zone (radial
  // margins already applied, angular margins of 0.025 rad).
  private inside(zone: PixelZone, lines: string[], widths: number[], x: number, y: number, height: number): boolean {
    return lines.every((_, k) => {
      const ly = y + (k - (lines.length - 1) / 2) * height;
      const w = widths[k] / 2;
      return [[x - w, ly - height / 2], [x + w, ly - height / 2], [x - w, ly + height / 2], [x + w, ly + height / 2]].every(([px, py]) => {
        const dx = px - zone.cx, dy = py - zone.cy;
        const r = Math.hypot(dx, dy);
        if (r < zone.r0 || r > zone.r1) return false;
        if (zone.n === 1) return true;
        let a = Math.atan2(dy, dx) + Math.PI / 2;
        if (a < 0) a += 2 * Math.PI;
        const lo = zone.i * zone.step + 0.025, hi = (zone.i + 1) * zone.step - 0.025;
        return a >= lo && a <= hi;
      });
    });
  }

  // The first layout that fits, its position searched from the outer edge
  // inward along the segment's middle angle in steps of 3 pixels: "IBM VGA"
  // at twice the unit, at the unit, at the unit with hyphenation, then
  // "IBM BIOS" (half as tall) without and with hyphenation, in up to
  // `maxLines` lines (one more for "IBM BIOS"); else the text shortened one
  // character at a time with "..", cut into equal hyphenated chunks in
  // "IBM BIOS"; else its first two characters and ".." at the middle of the
  // zone.
  private place(ctx: CanvasRenderingContext2D, text: string, zone: PixelZone, unit: number, maxLines: number) {
    const am = (zone.i + 0.5) * zone.step - Math.PI / 2;
    const vga = (px: number) => `${px}px "IBM VGA", "DejaVu Sans Mono", monospace`;
    const bios = (px: number) => `${px}px "IBM BIOS", "DejaVu Sans Mono", monospace`;
    const at = (lines: string[], font: string, px: number) => {
      ctx.font = font;
      const widths = lines.map((l) => ctx.measureText(l).width);
      const height = px * 1.1;
      for (let r = zone.r1; r >= zone.r0; r -= 3) {
        const x = zone.cx + r * Math.cos(am), y = zone.cy + r * Math.sin(am);
        if (this.inside(zone, lines, widths, x, y, height)) {
          // Settle a little inward from the first fitting spot so the label sits centred in its room.
          let inner = r;
          while (inner - 3 >= zone.r0 && this.inside(zone, lines, widths, zone.cx + (inner - 3) * Math.cos(am), zone.cy + (inner - 3) * Math.sin(am), height)) inner -= 3;
          const mid = (r + inner) / 2;
          return { font, lines, height, x: zone.cx + mid * Math.cos(am), y: zone.cy + mid * Math.sin(am) };
        }
      }
      return null;
    };
    const words = text.split(' ');
    const small = unit / 2;
    const layouts: { font: string; px: number; hyphen: boolean; lines: number }[] = [
      { font: vga(unit * 2), px: unit * 2, hyphen: false, lines: maxLines },
      { font: vga(unit), px: unit, hyphen: false, lines: maxLines },
      { font: vga(unit), px: unit, hyphen: true, lines: maxLines },
      { font: bios(small), px: small, hyphen: false, lines: maxLines + 1 },
      { font: bios(small), px: small, hyphen: true, lines: maxLines + 1 },
    ];
    for (const l of layouts) {
      const most = l.hyphen ? l.lines : Math.min(l.lines, words.length);
      for (let count = 1; count <= most; count++) {
        const found = at(l.hyphen ? hyphenLines(text, count) : balancedLines(words, count), l.font, l.px);
        if (found) return found;
      }
    }
    const chars = [...text];
    for (let keep = chars.length - 1; keep >= 3; keep--) {
      const t = chars.slice(0, keep).join('') + '..';
      for (let count = 1; count <= maxLines + 1; count++) {
        const found = at(hyphenLines(t, count), bios(small), small);
        if (found) return found;
      }
    }
    const mid = (zone.r0 + zone.r1) / 2;
    return {
      font: bios(small),
      lines: [chars.slice(0, 2).join('') + '..'],
      height: small * 1.1,
      x: zone.cx + mid * Math.cos(am),
      y: zone.cy + mid * Math.sin(am),
    };
  }

  private updateStatus(): void {
    const h = this.hit;
    this.status.replaceChildren();
    if (h.kind === 'center') {
      this.status.textContent = 'CENTER BUTTON';
      this.status.style.color = 'rgb(251, 191, 36)';
      return;
    }
    if (h.kind !== 'segment' || !this.items[h.index]) {
      this.status.textContent = this.items.length ? 'MOVE TO SELECT' : '';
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
    text.textContent = '► ' + pixelText(name) + (item.summary ? ' · ' + pixelText(item.summary) : '');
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
    this.wheel.getContext('2d')?.clearRect(0, 0, this.wheel.width, this.wheel.height);
    this.labels.getContext('2d')?.clearRect(0, 0, this.labels.width, this.labels.height);
    this.status.replaceChildren();
  }
}
