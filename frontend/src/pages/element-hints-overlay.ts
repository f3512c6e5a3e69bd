// The element-hints overlay: transparent and click-through over the whole
// desktop. It draws one badge per clickable control ("element-hints-draw"),
// dims badges the typed prefix no longer matches ("element-hints-narrow"),
// flashes on a miss, shows the click mode ("element-hints-action"), makes
// the badges see-through while Space is held (peek) and answers every
// drawing with "element-hints-drawn" {gen} once it is painted.
import { emit, listen } from '../shared/event';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { announceReady } from '../shared/ready';
import { anchorPlace, badgeMatches, badgePlace, isHintDraw, typedPrefix, type HintMeta } from './elementHints';
import './element-hints-overlay.css';

installSessionLog(pageLabel);

const kFlashMs = 140;
const kEmptyText = 'no hintable elements';
const hintsEl = document.getElementById('hints') as HTMLDivElement;
const statusEl = document.getElementById('status') as HTMLDivElement;
const modeEl = document.getElementById('mode') as HTMLDivElement;

let items: HintMeta[] = [];
let prefix = '';
let flashTimer: number | undefined;
// The highest generation drawn: an older scan notice never covers a newer drawing.
let drawnGen = 0;

function showStatus(text: string | null): void {
  statusEl.textContent = text ?? '';
  statusEl.classList.toggle('hidden', text === null);
}

function renderBadges(): void {
  for (const badge of hintsEl.querySelectorAll('.hint')) {
    const label = (badge as HTMLElement).dataset.label ?? '';
    const matches = badgeMatches(label, prefix);
    badge.classList.toggle('dim', !matches);
    const typed = matches ? prefix.length : 0;
    badge.innerHTML = '';
    if (typed > 0) {
      const t = document.createElement('span');
      t.className = 'typed';
      t.textContent = label.slice(0, typed);
      badge.appendChild(t);
    }
    badge.appendChild(document.createTextNode(label.slice(typed)));
  }
}

function clearAll(): void {
  items = [];
  prefix = '';
  hintsEl.replaceChildren();
  showStatus(null);
  modeEl.classList.add('hidden');
  delete document.body.dataset.mode;
  document.body.classList.remove('peek', 'flash');
}

function draw(payload: unknown): void {
  if (!isHintDraw(payload)) return;
  clearAll();
  if (payload.items.length === 0) {
    showStatus(kEmptyText);
    return;
  }
  items = payload.items;
  if (typeof payload.gen === 'number' && payload.gen > drawnGen) drawnGen = payload.gen;
  const ratio = window.devicePixelRatio || 1;
  if (payload.anchorRect) {
    const a = anchorPlace(payload.anchorRect, payload.originX ?? 0, payload.originY ?? 0, ratio);
    const box = document.createElement('div');
    box.className = `anchor anchor-${payload.anchorKind ?? 'focus'}`;
    box.style.left = `${a.left}px`;
    box.style.top = `${a.top}px`;
    box.style.width = `${a.width}px`;
    box.style.height = `${a.height}px`;
    hintsEl.appendChild(box);
  }
  for (const h of items) {
    const badge = document.createElement('div');
    badge.className = 'hint';
    badge.dataset.label = h.label;
    const place = badgePlace(h, payload.originX ?? 0, payload.originY ?? 0, ratio);
    badge.style.left = `${place.left}px`;
    badge.style.top = `${place.top}px`;
    hintsEl.appendChild(badge);
  }
  renderBadges();
  const gen = payload.gen;
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      emit('element-hints-drawn', { gen }).catch((e) => console.warn('element-hints-drawn failed', e));
    }),
  );
}

async function start(): Promise<void> {
  await Promise.all([
    listen<unknown>('element-hints-scanning', (e) => {
      const gen = typeof e.payload === 'number' ? e.payload : 0;
      if (gen !== 0 && gen <= drawnGen) return;
      clearAll();
      showStatus('scanning…');
    }),
    listen('element-hints-draw', (e) => draw(e.payload)),
    listen('element-hints-empty', () => {
      clearAll();
      showStatus(kEmptyText);
    }),
    listen<string>('element-hints-narrow', (e) => {
      prefix = typedPrefix(e.payload);
      renderBadges();
    }),
    listen('element-hints-flash', () => {
      prefix = '';
      renderBadges();
      document.body.classList.add('flash');
      if (flashTimer !== undefined) window.clearTimeout(flashTimer);
      flashTimer = window.setTimeout(() => document.body.classList.remove('flash'), kFlashMs);
    }),
    listen<{ css?: string; tag?: string }>('element-hints-action', (e) => {
      const tag = e.payload?.tag ?? '';
      const css = e.payload?.css ?? 'default';
      document.body.dataset.mode = css;
      modeEl.textContent = tag ? `Click: ${css} (${tag})` : '';
      modeEl.classList.toggle('hidden', tag === '');
    }),
    listen('element-hints-clear', () => clearAll()),
    listen('element-hints-peek-start', () => document.body.classList.add('peek')),
    listen('element-hints-peek-end', () => document.body.classList.remove('peek')),
  ]);
  await announceReady(pageLabel);
}

start().catch((e) => console.error('element-hints-overlay: start failed', e));
