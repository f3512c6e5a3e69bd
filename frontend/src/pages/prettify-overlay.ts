// The prettify overlay, one copy per monitor ("prettify-overlay-0" .. "-3"):
// it draws what the AI clean-up service marks on screen and removes each
// mark on its own timer. It listens only to the events addressed to its own
// label: "prettify-highlights" (the flags; {"rects": []} clears them),
// "prettify-highlights-remove" {ids}, "prettify-box-flash" {rect},
// "grammarify-highlights" and "field-detect-debug". Each event replaces what
// the previous one of its kind drew; only items whose centre is on this
// monitor are drawn. Clicks pass through the window.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { announceReady } from '../shared/ready';
import {
  fieldChip,
  fieldCountTag,
  kFieldPalette,
  kShow,
  overlaps,
  place,
  placeAll,
  removeAfter,
  screenRect,
  type Box,
  type Placement,
} from './overlay/prettifyMarks';
import './prettify-overlay.css';

installSessionLog(pageLabel);

const layer = document.getElementById('marks')!;

type Kind = 'flags' | 'flash' | 'grammar' | 'debug';
const groups: Record<Kind, HTMLElement[]> = { flags: [], flash: [], grammar: [], debug: [] };
const timers: Record<Kind, number | undefined> = { flags: undefined, flash: undefined, grammar: undefined, debug: undefined };
let flagBoxes: Box[] = [];
let grammarBoxes: Box[] = [];

function clear(kind: Kind): void {
  for (const el of groups[kind]) el.remove();
  groups[kind] = [];
  if (timers[kind] !== undefined) window.clearTimeout(timers[kind]);
  timers[kind] = undefined;
  if (kind === 'flags') flagBoxes = [];
  if (kind === 'grammar') grammarBoxes = [];
}

function boxEl(b: Box, className: string): HTMLElement {
  const el = document.createElement('div');
  el.className = className;
  Object.assign(el.style, { left: `${b.left}px`, top: `${b.top}px`, width: `${b.width}px`, height: `${b.height}px` });
  if (b.id !== undefined) el.dataset.id = b.id;
  return el;
}

function show(kind: Kind, elements: HTMLElement[], showMs: unknown): void {
  groups[kind] = elements;
  for (const el of elements) layer.appendChild(el);
  if (elements.length) timers[kind] = window.setTimeout(() => clear(kind), removeAfter(kind, showMs));
}

// A grammar mark that overlaps a flag on screen gives way to it.
function settleGrammar(): void {
  const keep = grammarBoxes.map((g) => !flagBoxes.some((f) => overlaps(g, f)));
  groups.grammar.forEach((el, i) => {
    if (!keep[i]) el.remove();
  });
  groups.grammar = groups.grammar.filter((_, i) => keep[i]);
  grammarBoxes = grammarBoxes.filter((_, i) => keep[i]);
}

interface MarksPayload extends Placement {
  rects?: unknown;
  rect?: unknown;
  ids?: unknown;
  showMs?: unknown;
  fields?: unknown;
  box?: unknown;
  source?: unknown;
  lines?: unknown;
}

function onFlags(p: MarksPayload): void {
  clear('flags');
  flagBoxes = placeAll(p.rects, p, kShow.flags.grow);
  show('flags', flagBoxes.map((b) => boxEl(b, 'mark flag')), p.showMs);
  settleGrammar();
}

function onRemove(p: MarksPayload): void {
  const ids = new Set(Array.isArray(p.ids) ? p.ids.map((v) => String(v)) : []);
  const keep = groups.flags.filter((el) => !(el.dataset.id !== undefined && ids.has(el.dataset.id)));
  for (const el of groups.flags) if (!keep.includes(el)) el.remove();
  groups.flags = keep;
  flagBoxes = flagBoxes.filter((b) => !(b.id !== undefined && ids.has(b.id)));
}

function onFlash(p: MarksPayload): void {
  clear('flash');
  const r = screenRect(p.rect);
  const b = r ? place(r, p, kShow.flash.grow) : null;
  show('flash', b ? [boxEl(b, 'mark flash')] : [], p.showMs);
}

function onGrammar(p: MarksPayload): void {
  clear('grammar');
  grammarBoxes = placeAll(p.rects, p, kShow.grammar.grow);
  show('grammar', grammarBoxes.map((b) => boxEl(b, 'mark grammar')), p.showMs);
  settleGrammar();
}

function chip(text: string, colour: string, at: Box): HTMLElement {
  const el = document.createElement('span');
  el.className = 'chip';
  el.textContent = text;
  Object.assign(el.style, { left: `${at.left}px`, top: `${at.top - 18}px`, background: colour });
  return el;
}

function onDebug(p: MarksPayload): void {
  clear('debug');
  const fields = Array.isArray(p.fields) ? (p.fields as Record<string, unknown>[]) : [];
  const frame = screenRect(p.box);
  if (fields.length === 0 && !frame) return;
  const els: HTMLElement[] = [];
  const frameBox = frame ? place(frame, p, 0) : null;
  if (frameBox) {
    const el = boxEl(frameBox, 'mark debug-box');
    els.push(el, chip(fieldCountTag(p.source, fields.length), '#334155', frameBox));
  }
  fields.forEach((f, i) => {
    const r = screenRect(f);
    const b = r ? place(r, p, 0) : null;
    if (!b) return;
    const colour = kFieldPalette[i % kFieldPalette.length];
    const el = boxEl(b, `mark field${f.clipped === true ? ' clipped' : ''}`);
    el.style.borderColor = colour;
    if (typeof f.kind === 'string') el.dataset.kind = f.kind;
    els.push(el, chip(fieldChip(i, f), colour, b));
    const click = screenRect({ x: f.clickX, y: f.clickY, w: 0, h: 0 });
    const dot = click ? place(click, p, 4) : null;
    if (dot) {
      const d = boxEl(dot, 'dot');
      d.style.background = colour;
      els.push(d);
    }
  });
  for (const line of Array.isArray(p.lines) ? (p.lines as Record<string, unknown>[]) : []) {
    const r = screenRect(line);
    const b = r ? place(r, p, 0) : null;
    if (!b) continue;
    const owner = typeof line.owner === 'number' ? line.owner : -1;
    const el = boxEl({ left: b.left, top: b.top + b.height - 2, width: b.width, height: 2 }, 'underline');
    el.style.background = owner < 0 ? '#ef4444' : kFieldPalette[owner % kFieldPalette.length];
    els.push(el);
  }
  show('debug', els, p.showMs);
}

const own = { target: pageLabel };
const on = (event: string, handler: (p: MarksPayload) => void) =>
  listen<MarksPayload>(event, (e) => handler(e.payload ?? {}), own);

Promise.all([
  on('prettify-highlights', onFlags),
  on('prettify-highlights-remove', onRemove),
  on('prettify-box-flash', onFlash),
  on('grammarify-highlights', onGrammar),
  on('field-detect-debug', onDebug),
])
  .then(() => announceReady())
  .catch((e) => console.warn('prettify-overlay listeners refused', e));
