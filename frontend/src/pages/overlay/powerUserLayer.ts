// The power-user layer of the command overlay: the dimmed background with
// the foreground window cut out and outlined, the number badges of the
// visible windows, the legend, the nudge speed box, the keyboard drag's
// rectangle and the short chirp of a key that did nothing. It draws what the
// back end sends to this window's label and lives in an open shadow root.
import { listen } from '../../shared/event';
import { onThisMonitor, toCss, type MonitorFields, type OriginFields } from '../../shared/overlayMonitor';
import { paintConfirm } from './paintConfirm';
import { isEmptyRect, kLegend, promptMonitorLine, speedText } from './powerUserModel';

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
  level?: number;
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

const kChirpMs = 450;
const kFlashMs = 170;

const style = `
#dim { position: fixed; inset: 0; pointer-events: none; }
#dim.off { display: none; }
#outline { position: fixed; box-sizing: border-box; border: 3px solid #38bdf8; border-radius: 6px;
  box-shadow: 0 0 0 9999px rgba(8, 12, 20, 0.42), 0 0 18px rgba(56, 189, 248, 0.55); display: none; }
#outline.shown { display: block; }
#outline.no-dim { box-shadow: 0 0 18px rgba(56, 189, 248, 0.55); }
#dim-full { position: fixed; inset: 0; background: rgba(8, 12, 20, 0.42); display: none; }
#dim-full.shown { display: block; }
#numbers { position: fixed; inset: 0; }
.pu-number { position: absolute; width: 44px; height: 44px; border-radius: 10px; background: #38bdf8; color: #0b1220;
  font: 700 26px/44px 'DejaVu Sans', sans-serif; text-align: center; box-shadow: 0 4px 14px rgba(0, 0, 0, 0.45); }
#legend { position: fixed; bottom: 16px; left: 50%; transform: translateX(-50%); display: flex; gap: 12px;
  padding: 8px 14px; border-radius: 10px; background: rgba(15, 23, 42, 0.9); color: #cbd5e1;
  font: 13px/1.2 'DejaVu Sans', sans-serif; white-space: nowrap; }
#legend.hidden { display: none; }
.key { color: #fde68a; font-weight: 700; margin-right: 4px; font-family: 'DejaVu Sans Mono', monospace; }
#title { position: fixed; top: 14px; left: 50%; transform: translateX(-50%); padding: 4px 12px; border-radius: 8px;
  background: rgba(15, 23, 42, 0.9); color: #38bdf8; font: 600 13px/1.2 'DejaVu Sans', sans-serif; letter-spacing: 1px; }
#speed { position: fixed; top: 48px; left: 50%; transform: translateX(-50%); padding: 4px 10px; border-radius: 8px;
  background: rgba(15, 23, 42, 0.9); color: #a7f3d0; font: 12px/1.2 'DejaVu Sans Mono', monospace; }
#speed.hidden { display: none; }
#drag { position: fixed; box-sizing: border-box; border: 2px dashed #f472b6; background: rgba(244, 114, 182, 0.12); display: none; }
#drag.shown { display: block; }
#drag-size { position: absolute; right: 4px; bottom: 4px; padding: 2px 6px; border-radius: 6px; background: rgba(15, 23, 42, 0.9);
  color: #fbcfe8; font: 11px/1.2 'DejaVu Sans Mono', monospace; }
#arrow { position: fixed; inset: 0; width: 100%; height: 100%; pointer-events: none; display: none; overflow: visible; }
#arrow.shown { display: block; }
#arrow line { stroke: #f472b6; stroke-width: 3; }
#anchor { position: fixed; width: 12px; height: 12px; margin: -6px 0 0 -6px; border-radius: 50%; background: #f472b6;
  box-shadow: 0 0 0 3px rgba(15, 23, 42, 0.8); display: none; }
#anchor.shown { display: block; }
#drag-help { position: fixed; bottom: 64px; left: 50%; transform: translateX(-50%); padding: 6px 12px; border-radius: 8px;
  background: rgba(15, 23, 42, 0.92); color: #fbcfe8; font: 12px/1.3 'DejaVu Sans', sans-serif; white-space: nowrap; display: none; }
#drag-help.shown { display: block; }
#flash { position: fixed; box-sizing: border-box; border: 3px solid #f8fafc; background: rgba(248, 250, 252, 0.35); display: none; }
#flash.shown { display: block; }
#grid { position: fixed; inset: 0; }
.pu-cell { position: absolute; box-sizing: border-box; border: 2px solid rgba(56, 189, 248, 0.85); border-radius: 8px;
  background: rgba(15, 23, 42, 0.35); }
.pu-cell.selected { background: rgba(56, 189, 248, 0.35); border-color: #7dd3fc; }
.pu-cell.anchor { border-color: #fde68a; }
.pu-cell span { position: absolute; left: 50%; top: 50%; transform: translate(-50%, -50%); min-width: 56px; height: 56px;
  border-radius: 12px; background: rgba(15, 23, 42, 0.9); color: #38bdf8; font: 700 32px/56px 'DejaVu Sans', sans-serif;
  text-align: center; }
.pu-cell.selected span { color: #0b1220; background: #38bdf8; }
#prompt { position: fixed; left: 50%; top: 40%; transform: translate(-50%, -50%); min-width: 320px; padding: 18px 24px;
  border-radius: 14px; background: rgba(15, 23, 42, 0.94); color: #e2e8f0; font: 15px/1.5 'DejaVu Sans', sans-serif;
  text-align: center; box-shadow: 0 10px 30px rgba(0, 0, 0, 0.5); display: none; }
#prompt.shown { display: block; }
#prompt h2 { margin: 0 0 6px; font-size: 17px; color: #38bdf8; }
#prompt .monitor { color: #94a3b8; font-size: 13px; }
#prompt .slots { display: flex; align-items: flex-end; justify-content: center; gap: 10px; margin: 12px 0 8px; }
#prompt .slot { display: flex; flex-direction: column; align-items: center; gap: 2px; }
#prompt .slot b { min-width: 48px; height: 48px; border-radius: 10px; border: 2px solid #334155; color: #fde68a;
  font: 700 30px/44px 'DejaVu Sans', sans-serif; }
#prompt .slot small { color: #94a3b8; font-size: 12px; }
#prompt .slot.pulse b { border-color: #38bdf8; animation: pu-pulse 900ms ease-in-out infinite; }
#prompt .times { font-size: 22px; color: #64748b; padding-bottom: 22px; }
#prompt .bands { display: flex; flex-direction: column; gap: 3px; width: 160px; margin: 0 auto 10px; }
#prompt .bands span { height: 10px; border-radius: 3px; background: rgba(56, 189, 248, 0.35); }
#prompt .hint { color: #94a3b8; font-size: 13px; }
#prompt.shake { animation: pu-shake 450ms; }
@keyframes pu-pulse { 50% { opacity: 0.35; } }
@keyframes pu-shake { 20%, 60% { transform: translate(calc(-50% - 8px), -50%); } 40%, 80% { transform: translate(calc(-50% + 8px), -50%); } }
:host(.prompting) #legend, :host(.prompting) #speed, :host(.gridding) #legend, :host(.gridding) #speed { display: none; }
#chirp { position: fixed; top: 80px; left: 50%; transform: translateX(-50%); padding: 6px 12px; border-radius: 8px;
  background: rgba(127, 29, 29, 0.92); color: #fecaca; font: 600 13px/1.2 'DejaVu Sans', sans-serif; opacity: 0;
  transition: opacity 120ms; }
#chirp.shown { opacity: 1; }
:host(.dispatched) #legend, :host(.dispatched) #numbers, :host(.dispatched) #outline, :host(.dispatched) #dim-full { display: none; }
`;

export class PowerUserLayer {
  private root: ShadowRoot;
  private dimOn = true;
  private chirpTimer: number | undefined;
  private shakeTimer: number | undefined;

  constructor(private host: HTMLElement) {
    this.root = host.attachShadow({ mode: 'open' });
    this.root.innerHTML =
      `<style>${style}</style><div id="dim-full"></div><div id="outline"></div><div id="numbers"></div><div id="grid"></div>` +
      '<div id="prompt" role="status"></div>' +
      '<div id="drag"><span id="drag-size"></span></div>' +
      '<svg id="arrow"><defs><marker id="head" markerWidth="10" markerHeight="10" refX="8" refY="5" orient="auto">' +
      '<path d="M0,0 L10,5 L0,10 z" fill="#f472b6"/></marker></defs><line id="arrow-line" marker-end="url(#head)"/></svg>' +
      '<div id="anchor"></div><div id="flash"></div><div id="drag-help" role="status"></div>' +
      '<div id="title">POWER USER</div><div id="speed" class="hidden"></div>' +
      '<div id="legend"></div><div id="chirp" role="status"></div>';
    const legend = this.el('legend');
    for (const e of kLegend) {
      const item = document.createElement('span');
      const key = document.createElement('span');
      key.className = 'key';
      key.textContent = e.key;
      item.append(key, document.createTextNode(e.label));
      legend.appendChild(item);
    }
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
      badge.style.left = `${at.x + 8}px`;
      badge.style.top = `${at.y + 8}px`;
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
    box.textContent = speedText(s.level ?? 0, s.multiplier ?? 1);
  }

  private clearDrag(): void {
    for (const id of ['drag', 'arrow', 'anchor', 'drag-help']) this.el(id).classList.remove('shown');
  }

  onDrag(d: DragPayload): void {
    if (d.flash === true) this.onFlash(d);
    const points = [d.ax, d.ay, d.bx, d.by];
    if (d.active !== true || !points.every((v) => typeof v === 'number')) {
      this.clearDrag();
      return;
    }
    const rect = d.mode === 'rect';
    const help = this.el('drag-help');
    help.textContent = rect
      ? 'Rectangle: E S D F move (Shift: faster) · P arrow · Return copy as image · Esc cancel'
      : 'Arrow: E S D F move (Shift: faster) · P rectangle · Return drag · Esc cancel';
    help.classList.add('shown');
    const a = toCss(d.ax!, d.ay!, d);
    const b = toCss(d.bx!, d.by!, d);
    const anchor = this.el('anchor');
    anchor.classList.add('shown');
    Object.assign(anchor.style, { left: `${a.x}px`, top: `${a.y}px` });
    this.el('drag').classList.toggle('shown', rect);
    this.el('arrow').classList.toggle('shown', !rect);
    if (rect) {
      const box = this.el('drag');
      const left = Math.min(a.x, b.x), top = Math.min(a.y, b.y);
      Object.assign(box.style, { left: `${left}px`, top: `${top}px`, width: `${Math.abs(b.x - a.x)}px`, height: `${Math.abs(b.y - a.y)}px` });
      this.el('drag-size').textContent = `${Math.abs(d.bx! - d.ax!)} × ${Math.abs(d.by! - d.ay!)}`;
    } else {
      const line = this.root.getElementById('arrow-line') as unknown as SVGLineElement;
      line.setAttribute('x1', String(a.x));
      line.setAttribute('y1', String(a.y));
      line.setAttribute('x2', String(b.x));
      line.setAttribute('y2', String(b.y));
    }
  }

  private onFlash(d: DragPayload): void {
    if (![d.x, d.y, d.w, d.h].every((v) => typeof v === 'number')) return;
    const flash = this.el('flash');
    const a = toCss(d.x!, d.y!, d);
    const b = toCss(d.x! + d.w!, d.y! + d.h!, d);
    Object.assign(flash.style, { left: `${a.x}px`, top: `${a.y}px`, width: `${b.x - a.x}px`, height: `${b.y - a.y}px` });
    flash.classList.add('shown');
    window.setTimeout(() => flash.classList.remove('shown'), kFlashMs);
  }

  onChirp(c: { key?: string }): void {
    const chirp = this.el('chirp');
    chirp.textContent = `${(c.key ?? '').toUpperCase()} — nothing to do here`;
    chirp.classList.add('shown');
    if (this.chirpTimer !== undefined) window.clearTimeout(this.chirpTimer);
    this.chirpTimer = window.setTimeout(() => chirp.classList.remove('shown'), kChirpMs);
  }
}
