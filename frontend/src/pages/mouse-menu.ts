// The mouse menu: a ring of chosen snippets drawn around the pointer. The back
// end hands the entries over with mouseMenuInit(items, size) (JSON
// arguments: each item {id, name, abbreviation, snippetId}), reports the
// pointer's offset from the centre with mouseMenuUpdateCursor(dx, dy), and
// clears the ring with mouseMenuClear(). The page highlights the sector under
// the pointer, as the back end picks it.
import { channelOpen } from '../shared/bridge';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { labelPosition, menuItems, sectorAt, sectorPath, type MenuItem } from './mouseMenuRing';

installSessionLog(pageLabel);

const ring = document.getElementById('mouse-menu')!;
const svg = document.getElementById('mouse-menu-sectors')!;
const labels = document.getElementById('mouse-menu-items')!;
const SVG = 'http://www.w3.org/2000/svg';

let items: MenuItem[] = [];
let size = 400;
let highlighted = -1;

function draw(): void {
  const c = size / 2;
  ring.style.width = ring.style.height = `${size}px`;
  svg.setAttribute('viewBox', `0 0 ${size} ${size}`);
  svg.replaceChildren(
    ...items.map((_, i) => {
      const path = document.createElementNS(SVG, 'path');
      path.setAttribute('d', sectorPath(i, items.length, c, c, size * 0.12, c - 4));
      path.setAttribute('class', i === highlighted ? 'sector hot' : 'sector');
      return path;
    }),
  );
  labels.replaceChildren(
    ...items.map((item, i) => {
      const el = document.createElement('div');
      el.className = i === highlighted ? 'item hot' : 'item';
      el.setAttribute('role', 'menuitem');
      el.dataset.index = String(i);
      const pos = labelPosition(i, items.length, size * 0.33);
      el.style.left = `${c + pos.x}px`;
      el.style.top = `${c + pos.y}px`;
      el.style.maxWidth = `${Math.max(80, (Math.PI * size * 0.6) / Math.max(items.length, 1) - 12)}px`;
      const name = document.createElement('span');
      name.className = 'name';
      name.textContent = item.name; // text, never markup
      el.append(name);
      if (item.abbreviation) {
        const abbr = document.createElement('span');
        abbr.className = 'abbr';
        abbr.textContent = item.abbreviation;
        el.append(abbr);
      }
      return el;
    }),
  );
}

function mouseMenuInit(raw: unknown, px: unknown): void {
  items = menuItems(raw);
  size = typeof px === 'number' && px > 0 ? px / (window.devicePixelRatio || 1) : 400;
  highlighted = -1;
  ring.hidden = items.length === 0;
  draw();
}

function mouseMenuUpdateCursor(dx: unknown, dy: unknown): void {
  if (typeof dx !== 'number' || typeof dy !== 'number') return;
  const next = sectorAt(dx, dy, items.length, size);
  if (next === highlighted) return;
  highlighted = next;
  draw();
}

function mouseMenuClear(): void {
  items = [];
  highlighted = -1;
  ring.hidden = true;
  svg.replaceChildren();
  labels.replaceChildren();
}

Object.assign(window as unknown as Record<string, unknown>, { mouseMenuInit, mouseMenuUpdateCursor, mouseMenuClear });

channelOpen().catch((e) => console.warn('mouse-menu: channel failed', e));
