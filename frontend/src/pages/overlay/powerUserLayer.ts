// The power-user layer of the command overlay: the blue edge glow, the
// dimmed background with the foreground window cut out and outlined, the
// number badges of the visible windows, the reposition grid and its prompt,
// the keyboard drag, the title, the nudge speed box and the key legend, whose
// entry shakes when its key did nothing. It draws what the back end sends to
// this window's label and lives in an open shadow root.
import { listen } from '../../shared/event';
import { onThisMonitor, toCss, type MonitorFields, type OriginFields } from '../../shared/overlayMonitor';
import { paintConfirm } from './paintConfirm';
import { chirpIndex, isEmptyRect, kLegend, promptMonitorLine, speedMultiplierText } from './powerUserModel';

interface PowerUserState extends MonitorFields, OriginFields {
  active?: boolean;
  dispatched?: boolean;
  show_legend?: boolean;
  dim_background?: boolean;
  gen?: number;
}
interface RectPayload extends MonitorFields, OriginFields {
  x?: number;
  y?: number;
  w?: number;
  h?: number;
}
interface NumbersPayload extends MonitorFields, OriginFields {
  items?: { number: number; x: number; y: number }[];
}
interface SpeedPayload {
  multiplier?: number;
  visible?: boolean;
}
interface DragPayload extends MonitorFields, OriginFields {
  active?: boolean;
  mode?: string;
  ax?: number;
  ay?: number;
  bx?: number;
  by?: number;
  // After a capture: the rectangle copied, flashed briefly.
  flash?: boolean;
  x?: number;
  y?: number;
  w?: number;
  h?: number;
}

interface GridCellPayload {
  label?: string;
  x: number;
  y: number;
  w: number;
  h: number;
  selected?: boolean;
  anchor?: boolean;
}
interface GridPayload extends MonitorFields, OriginFields {
  cells?: GridCellPayload[];
}
interface GridPromptPayload extends MonitorFields, OriginFields {
  active?: boolean;
  monitorName?: string;
  rows?: number | null;
  error?: boolean;
  current?: string | null;
  area?: { x: number; y: number; w: number; h: number } | null;
}

// A chirp shakes for 500 ms; its class goes after 600 ms.
const kChirpMs = 600;
const kFlashMs = 170;

const style = `
#edge { position: fixed; inset: 0; pointer-events: none; box-shadow: inset 0 0 28px 4px rgba(59, 130, 246, 0.55); }
#outline { position: fixed; box-sizing: border-box; border: 3px solid #f59e0b; border-radius: 6px;
  box-shadow: 0 0 0 9999px rgba(0, 0, 0, 0.4), 0 0 16px 2px rgba(245, 158, 11, 0.7); display: none; }
#outline.shown { display: block; }
#outline.no-dim { box-shadow: 0 0 16px 2px rgba(245, 158, 11, 0.7); }
#dim-full { position: fixed; inset: 0; background: rgba(0, 0, 0, 0.4); display: none; }
#dim-full.shown { display: block; }
#numbers { position: fixed; inset: 0; }
.pu-number { position: absolute; width: 44px; height: 44px; border-radius: 10px; background: #2563eb; color: #f8fafc;
  font: 700 26px/44px 'DejaVu Sans', sans-serif; text-align: center; box-shadow: 0 4px 14px rgba(0, 0, 0, 0.45); }
#legend { position: fixed; bottom: 16px; left: 50%; transform: translateX(-50%); display: flex; gap: 6px; max-width: calc(100% - 24px);
  padding: 8px 14px; border-radius: 10px; background: rgba(15, 23, 42, 0.9); color: #cbd5e1;
  font: 12px/1.2 'DejaVu Sans', sans-serif; white-space: nowrap; transition: opacity 120ms; }
#legend .sep { color: #64748b; }
.key { color: #fde68a; font-weight: 700; margin-right: 4px; font-family: 'DejaVu Sans Mono', monospace; }
#legend .chirp { display: inline-block; animation: pu-chirp 500ms; }
#legend .chirp .key { color: #ef4444; }
@keyframes pu-chirp { 15%, 55% { transform: translateX(-4px); } 35%, 75% { transform: translateX(4px); } }
#title { position: fixed; top: 14px; left: 50%; transform: translateX(-50%); padding: 4px 12px; border-radius: 8px;
  background: rgba(15, 23, 42, 0.9); color: #60a5fa; font: 600 13px/1.2 'DejaVu Sans', sans-serif; letter-spacing: 1px;
  transition: opacity 120ms; }
#legend.hidden, #title.hidden { display: none; }
:host(.dragging) #legend, :host(.dragging) #title { opacity: 0.15; }
#speed { position: fixed; top: 48px; left: 50%; transform: translateX(-50%); display: flex; gap: 8px; align-items: baseline;
  padding: 4px 10px; border-radius: 8px; background: rgba(15, 23, 42, 0.9); color: #94a3b8; font: 12px/1.2 'DejaVu Sans Mono', monospace; }
#speed .value { color: #a7f3d0; font-weight: 700; }
#speed .hint { color: #fde68a; }
#speed.hidden { display: none; }
#drag { position: fixed; inset: 0; pointer-events: none; }
.pu-drag-rect { position: absolute; box-sizing: border-box; border: 2px dashed #f472b6; background: rgba(244, 114, 182, 0.12); }
.pu-drag-label { position: absolute; transform: translate(-50%, -100%); padding: 2px 6px; border-radius: 6px;
  background: rgba(15, 23, 42, 0.9); color: #fbcfe8; font: 11px/1.2 'DejaVu Sans Mono', monospace; white-space: nowrap; }
.pu-anchor { position: absolute; width: 14px; height: 14px; margin: -7px 0 0 -7px; border-radius: 50%; background: #f472b6;
  box-shadow: 0 0 0 3px rgba(15, 23, 42, 0.8); }
.pu-flash { position: absolute; box-sizing: border-box; border: 3px solid #f8fafc; background: rgba(248, 250, 252, 0.35); }
#drag svg { position: absolute; inset: 0; width: 100%; height: 100%; overflow: visible; }
#drag line { stroke: #f472b6; stroke-width: 3; }
#drag polygon { fill: #f472b6; }
#drag-help { position: fixed; bottom: 64px; left: 50%; transform: translateX(-50%); padding: 6px 12px; border-radius: 8px;
  background: rgba(15, 23, 42, 0.92); color: #fbcfe8; font: 12px/1.3 'DejaVu Sans', sans-serif; white-space: nowrap; display: none; }
#drag-help.shown { display: block; }
#grid { position: fixed; inset: 0; }
.pu-cell { position: absolute; box-sizing: border-box; border: 2px dashed rgba(96, 165, 250, 0.9); border-radius: 8px;
  background: rgba(15, 23, 42, 0.3); }
.pu-cell.selected { background: rgba(245, 158, 11, 0.3); border-color: #f59e0b; }
.pu-cell.anchor { background: rgba(251, 191, 36, 0.5); border-color: #fde68a; border-style: solid; }
.pu-cell span { position: absolute; left: 50%; top: 50%; transform: translate(-50%, -50%); color: #bfdbfe;
  font: 700 var(--ibm-4x, 64px)/1 'IBM VGA', 'DejaVu Sans Mono', monospace; text-shadow: 3px 3px 0 rgba(0, 0, 0, 0.7); }
.pu-cell.selected span { color: #fde68a; }
.pu-cell.anchor span { color: #fff7d6; }
#prompt { position: fixed; left: 50%; top: 50%; transform: translate(-50%, -50%); min-width: 320px; padding: 18px 24px;
  border-radius: 14px; background: rgba(15, 23, 42, 0.94); color: #e2e8f0; font: 15px/1.5 'DejaVu Sans', sans-serif;
  text-align: center; box-shadow: 0 10px 30px rgba(0, 0, 0, 0.5); display: none; }
#prompt.shown { display: block; }
#prompt h2 { margin: 0 0 6px; font-size: 17px; color: #60a5fa; }
#prompt .monitor { color: #94a3b8; font-size: 13px; }
#prompt .slots { display: flex; align-items: flex-end; justify-content: center; gap: 10px; margin: 12px 0 8px; }
#prompt .slot { display: flex; flex-direction: column; align-items: center; gap: 2px; }
#prompt .slot b { min-width: 48px; height: 48px; border-radius: 10px; border: 2px solid #334155; color: #fde68a;
  font: 700 30px/44px 'DejaVu Sans', sans-serif; }
#prompt .slot small { color: #94a3b8; font-size: 12px; }
#prompt .slot.pulse b { border-color: #60a5fa; animation: pu-pulse 900ms ease-in-out infinite; }
#prompt .times { font-size: 22px; color: #64748b; padding-bottom: 22px; }
#prompt .bands { display: flex; flex-direction: column; gap: 3px; width: 160px; margin: 0 auto 10px; }
#prompt .bands span { height: 10px; border-radius: 3px; background: rgba(96, 165, 250, 0.35); }
#prompt .hint { color: #94a3b8; font-size: 13px; }
#prompt.shake { animation: pu-shake 450ms; }
@keyframes pu-pulse { 50% { opacity: 0.35; } }
@keyframes pu-shake { 20%, 60% { transform: translate(calc(-50% - 8px), -50%); } 40%, 80% { transform: translate(calc(-50% + 8px), -50%); } }
:host(.prompting) #legend, :host(.prompting) #speed, :host(.gridding) #legend, :host(.gridding) #speed { display: none; }
:host(.dispatched) #legend, :host(.dispatched) #title, :host(.dispatched) #numbers { display: none; }
:host(.dispatched) #outline { border-color: transparent; box-shadow: 0 0 0 9999px rgba(0, 0, 0, 0.4); }
:host(.dispatched) #outline.no-dim { display: none; }
`;

export class PowerUserLayer {
  private root: ShadowRoot;
  private dimOn = true;
  private chirpTimer: number | undefined;
  private chirped: HTMLElement | null = null;
  private shakeTimer: number | undefined;

  constructor(private host: HTMLElement) {
    this.root = host.attachShadow({ mode: 'open' });
    this.root.innerHTML =
      `<style>${style}</style><div id="edge"></div><div id="dim-full"></div><div id="outline"></div><div id="numbers"></div>` +
      '<div id="grid"></div><div id="drag"></div><div id="drag-help" role="status"></div><div id="prompt" role="status"></div>' +
      '<div id="title">power user</div><div id="speed" class="hidden"></div><div id="legend"></div>';
    const legend = this.el('legend');
    kLegend.forEach((e, i) => {
      if (i > 0) {
        const sep = document.createElement('span');
        sep.className = 'sep';
        sep.textContent = '·';
        legend.appendChild(sep);
      }
      const item = document.createElement('span');
      item.className = 'entry';
      const key = document.createElement('span');
      key.className = 'key';
      key.textContent = e.key;
      item.append(key, document.createTextNode(e.label));
      legend.appendChild(item);
    });
  }

  private el(id: string): HTMLElement {
    return this.root.getElementById(id) as HTMLElement;
  }

  async mount(label: string): Promise<void> {
    const target = { target: label };
    await Promise.allSettled([
      listen<PowerUserState>('power-user-state', (e) => this.onState(e.payload ?? {}), target),
      listen<RectPayload>('power-user-foreground-rect', (e) => this.onRect(e.payload ?? {}), target),
      listen<NumbersPayload>('power-user-window-numbers', (e) => this.onNumbers(e.payload ?? {}), target),
      listen<SpeedPayload>('power-user-nudge-speed', (e) => this.onSpeed(e.payload ?? {}), target),
      listen<DragPayload>('power-user-drag', (e) => this.onDrag(e.payload ?? {}), target),
      listen<{ key?: string }>('power-user-chirp', (e) => this.onChirp(e.payload ?? {}), target),
      listen<GridPayload>('power-user-grid', (e) => this.onGrid(e.payload ?? {}), target),
      listen<GridPromptPayload>('power-user-grid-prompt', (e) => this.onGridPrompt(e.payload ?? {}), target),
    ]);
  }

  onState(s: PowerUserState): void {
    paintConfirm(s.gen, s.active);
    this.host.classList.toggle('active', s.active === true);
    this.host.classList.toggle('dispatched', s.dispatched === true);
    this.dimOn = s.dim_background !== false;
    this.el('legend').classList.toggle('hidden', s.show_legend === false);
    this.el('title').classList.toggle('hidden', s.show_legend === false);
    if (s.dispatched === true) this.el('numbers').replaceChildren();
    this.el('outline').classList.toggle('no-dim', !this.dimOn);
    this.el('dim-full').classList.toggle('shown', this.dimOn && !this.el('outline').classList.contains('shown'));
    if (s.active !== true) {
      this.el('numbers').replaceChildren();
      this.el('grid').replaceChildren();
      this.el('prompt').classList.remove('shown');
      this.el('outline').classList.remove('shown');
      this.el('dim-full').classList.remove('shown');
      this.clearDrag();
    }
  }

  onRect(r: RectPayload): void {
    const outline = this.el('outline');
    const shown = !isEmptyRect(r) && onThisMonitor((r.x ?? 0) + (r.w ?? 0) / 2, (r.y ?? 0) + (r.h ?? 0) / 2, r);
    outline.classList.toggle('shown', shown);
    this.el('dim-full').classList.toggle('shown', this.dimOn && !shown);
    if (!shown) return;
    const a = toCss(r.x ?? 0, r.y ?? 0, r);
    const b = toCss((r.x ?? 0) + (r.w ?? 0), (r.y ?? 0) + (r.h ?? 0), r);
    Object.assign(outline.style, { left: `${a.x}px`, top: `${a.y}px`, width: `${b.x - a.x}px`, height: `${b.y - a.y}px` });
  }

  onNumbers(p: NumbersPayload): void {
    const host = this.el('numbers');
    host.replaceChildren();
    for (const n of p.items ?? []) {
      if (!onThisMonitor(n.x + 1, n.y + 1, p)) continue;
      const at = toCss(n.x, n.y, p);
      const badge = document.createElement('div');
      badge.className = 'pu-number';
      badge.textContent = String(n.number);
      badge.style.left = `${at.x + 10}px`;
      badge.style.top = `${at.y + 10}px`;
      host.appendChild(badge);
    }
  }

  // The reposition grid: numbered cells, the selection filled, the anchor
  // outlined; an empty list hides it.
  onGrid(p: GridPayload): void {
    const host = this.el('grid');
    host.replaceChildren();
    this.host.classList.toggle('gridding', (p.cells ?? []).length > 0);
    for (const c of p.cells ?? []) {
      if (!onThisMonitor(c.x + c.w / 2, c.y + c.h / 2, p)) continue;
      const a = toCss(c.x, c.y, p);
      const b = toCss(c.x + c.w, c.y + c.h, p);
      const cell = document.createElement('div');
      cell.className = `pu-cell${c.selected ? ' selected' : ''}${c.anchor ? ' anchor' : ''}`;
      Object.assign(cell.style, { left: `${a.x}px`, top: `${a.y}px`, width: `${b.x - a.x}px`, height: `${b.y - a.y}px` });
      if (c.label) {
        const label = document.createElement('span');
        label.textContent = c.label;
        cell.appendChild(label);
      }
      host.appendChild(cell);
    }
  }

  // The grid prompt: rows first, then columns, at most nine cells.
  onGridPrompt(p: GridPromptPayload): void {
    const box = this.el('prompt');
    const onMine = !p.area || onThisMonitor(p.area.x + p.area.w / 2, p.area.y + p.area.h / 2, p);
    if (p.active !== true || !onMine) {
      box.classList.remove('shown');
      box.replaceChildren();
      this.host.classList.remove('prompting');
      return;
    }
    const el = (tag: string, cls: string, text = '') => {
      const e = document.createElement(tag);
      if (cls) e.className = cls;
      e.textContent = text;
      return e;
    };
    const rows = typeof p.rows === 'number' ? p.rows : null;
    const parts: HTMLElement[] = [el('h2', '', 'Set a grid for this screen')];
    const monitor = promptMonitorLine(p.monitorName, p.current);
    if (monitor) parts.push(el('div', 'monitor', monitor));
    const slot = (value: string, label: string, pulse: boolean) => {
      const s = el('span', pulse ? 'slot pulse' : 'slot');
      s.append(el('b', '', value), el('small', '', label));
      return s;
    };
    const slots = el('div', 'slots');
    slots.append(slot(rows === null ? '·' : String(rows), 'rows', rows === null), el('span', 'times', '×'), slot('·', 'cols', rows !== null));
    parts.push(slots);
    const bands = el('div', 'bands');
    for (let i = 0; i < (rows ?? 0); i++) bands.appendChild(el('span', ''));
    parts.push(bands, el('div', 'hint', 'Type rows, then columns · max 9 cells · Esc to cancel'));
    box.replaceChildren(...parts);
    // Centred on the screen area's centre, else on the window's.
    const centre = p.area ? toCss(p.area.x + p.area.w / 2, p.area.y + p.area.h / 2, p) : null;
    box.style.left = centre ? `${centre.x}px` : '50%';
    box.style.top = centre ? `${centre.y}px` : '50%';
    box.classList.add('shown');
    this.host.classList.add('prompting');
    if (p.error === true) {
      box.classList.remove('shake');
      void box.offsetWidth; // restart the animation
      box.classList.add('shake');
      window.clearTimeout(this.shakeTimer);
      this.shakeTimer = window.setTimeout(() => box.classList.remove('shake'), 500);
    }
  }

  onSpeed(s: SpeedPayload): void {
    const box = this.el('speed');
    box.classList.toggle('hidden', s.visible !== true);
    const part = (cls: string, text: string) => {
      const e = document.createElement('span');
      e.className = cls;
      e.textContent = text;
      return e;
    };
    box.replaceChildren(part('label', 'speed'), part('value', speedMultiplierText(s.multiplier ?? 1)), part('hint', 'J / K'));
  }

  private clearDrag(): void {
    this.el('drag').replaceChildren();
    this.el('drag-help').classList.remove('shown');
  }

  private dragEl(cls: string, left: number, top: number, text = ''): HTMLElement {
    const e = document.createElement('div');
    e.className = cls;
    e.style.left = `${left}px`;
    e.style.top = `${top}px`;
    if (text) e.textContent = text;
    this.el('drag').appendChild(e);
    return e;
  }

  // The keyboard drag, drawn anew at every event: a flash of the copied
  // rectangle, or the anchor with the rectangle or the arrow to the pointer,
  // each labelled with its size in physical pixels.
  onDrag(d: DragPayload): void {
    this.clearDrag();
    this.host.classList.toggle('dragging', d.active === true);
    const n = (v: number | undefined) => (typeof v === 'number' ? v : null);
    if (d.flash === true) {
      if ([d.x, d.y, d.w, d.h].every((v) => typeof v === 'number')) {
        const a = toCss(d.x!, d.y!, d);
        const b = toCss(d.x! + d.w!, d.y! + d.h!, d);
        const f = this.dragEl('pu-flash', a.x, a.y);
        Object.assign(f.style, { width: `${b.x - a.x}px`, height: `${b.y - a.y}px` });
        window.setTimeout(() => f.remove(), kFlashMs);
      }
      return;
    }
    const [ax, ay, bx, by] = [n(d.ax), n(d.ay), n(d.bx), n(d.by)];
    if (d.active !== true || ax === null || ay === null || bx === null || by === null) return;
    const rect = d.mode === 'rect';
    const help = this.el('drag-help');
    help.textContent = rect
      ? 'Rectangle: E S D F move (Shift: faster) · P arrow · Return copy as image · Esc cancel'
      : 'Arrow: E S D F move (Shift: faster) · P rectangle · Return drag · Esc cancel';
    help.classList.add('shown');
    const a = toCss(ax, ay, d);
    const b = toCss(bx, by, d);
    if (rect) {
      const left = Math.min(a.x, b.x), top = Math.min(a.y, b.y);
      const w = Math.abs(b.x - a.x), h = Math.abs(b.y - a.y);
      if (w < 1 || h < 1) {
        this.dragEl('pu-anchor', a.x, a.y);
        return;
      }
      const box = this.dragEl('pu-drag-rect', left, top);
      Object.assign(box.style, { width: `${w}px`, height: `${h}px` });
      this.dragEl('pu-drag-label', left + w / 2, top - 8, `${Math.round(Math.abs(bx - ax))}×${Math.round(Math.abs(by - ay))} px`);
      return;
    }
    this.dragEl('pu-anchor', a.x, a.y);
    const len = Math.hypot(b.x - a.x, b.y - a.y);
    if (len < 1) return;
    // The line ends where the 16 px head begins; the head is 7 px to each side.
    const ux = (b.x - a.x) / len, uy = (b.y - a.y) / len;
    const head = Math.min(16, len);
    const baseX = b.x - ux * head, baseY = b.y - uy * head;
    const svgNs = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(svgNs, 'svg');
    const line = document.createElementNS(svgNs, 'line');
    line.setAttribute('x1', String(a.x));
    line.setAttribute('y1', String(a.y));
    line.setAttribute('x2', String(baseX));
    line.setAttribute('y2', String(baseY));
    const tip = document.createElementNS(svgNs, 'polygon');
    tip.setAttribute('points', [[b.x, b.y], [baseX - uy * 7, baseY + ux * 7], [baseX + uy * 7, baseY - ux * 7]].map((p) => p.join(',')).join(' '));
    svg.append(line, tip);
    this.el('drag').appendChild(svg);
    this.dragEl('pu-drag-label', (a.x + b.x) / 2, (a.y + b.y) / 2 - 8, `${Math.round(Math.hypot(bx - ax, by - ay))}px`);
  }

  // The legend entry of a key that did nothing shakes, its key turned red.
  onChirp(c: { key?: string }): void {
    const i = chirpIndex(c.key);
    if (i < 0) return;
    const entry = this.el('legend').querySelectorAll<HTMLElement>('.entry')[i];
    if (!entry) return;
    this.chirped?.classList.remove('chirp');
    void entry.offsetWidth; // restart the animation
    entry.classList.add('chirp');
    this.chirped = entry;
    if (this.chirpTimer !== undefined) window.clearTimeout(this.chirpTimer);
    this.chirpTimer = window.setTimeout(() => {
      entry.classList.remove('chirp');
      if (this.chirped === entry) this.chirped = null;
    }, kChirpMs);
  }
}
