// The mouse-keys overlay: a lettered grid over the whole desktop. The back
// end draws each level with mouseKeysDraw(x, y, width, height, rows, cols,
// labels, level) (the rectangle in pixels from the desktop's top left, the
// labels row by row), marks a typed first key of two-key labels with
// mouseKeysHighlightPending(key), and clears the grid with mouseKeysClear().
// The page announces "window-ready" once its hooks exist.
import { installBitmapFonts } from '../shared/ibmFont';
import { channelOpen } from '../shared/bridge';
import { announceReady } from '../shared/ready';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { labelFontPx, pendingLit } from './mouseKeysGrid';

installSessionLog(pageLabel);
installBitmapFonts();

const grid = document.getElementById('mouse-keys-grid')!;
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

function mouseKeysDraw(x: unknown, y: unknown, w: unknown, h: unknown, rows: unknown, cols: unknown,
                       labels: unknown, level: unknown): void {
  const ratio = window.devicePixelRatio || 1;
  const r = Math.max(1, num(rows));
  const c = Math.max(1, num(cols));
  const list = Array.isArray(labels) ? labels.map(String) : [];
  grid.style.left = `${num(x) / ratio}px`;
  grid.style.top = `${num(y) / ratio}px`;
  grid.style.width = `${num(w) / ratio}px`;
  grid.style.height = `${num(h) / ratio}px`;
  grid.style.gridTemplateColumns = `repeat(${c}, 1fr)`;
  grid.style.gridTemplateRows = `repeat(${r}, 1fr)`;
  grid.dataset.level = String(num(level));
  grid.classList.toggle('fine', num(level) > 0);
  const longest = Math.max(1, ...list.map((l) => [...l].length));
  const font = labelFontPx(num(w) / ratio / c, num(h) / ratio / r, longest, ratio);
  grid.style.setProperty('--label-size', `${font}px`);
  // Every cell of the grid; a cell past the last label stays empty.
  grid.replaceChildren(
    ...Array.from({ length: r * c }, (_, i) => {
      const label = list[i] ?? '';
      const cell = document.createElement('div');
      cell.className = 'cell';
      cell.setAttribute('role', 'gridcell');
      cell.dataset.label = label;
      if (!label) return cell;
      const text = document.createElement('span');
      text.className = 'label';
      // The first key and the rest apart, so a pending first key can be lit.
      const first = document.createElement('b');
      first.textContent = label.slice(0, 1);
      text.append(first, label.slice(1));
      cell.append(text);
      return cell;
    }),
  );
  grid.hidden = false;
}

function mouseKeysHighlightPending(key: unknown): void {
  const k = String(key ?? '');
  for (const cell of grid.querySelectorAll<HTMLElement>('.cell')) {
    const lit = pendingLit(cell.dataset.label ?? '', k);
    cell.classList.toggle('pending', lit);
    cell.classList.toggle('dim', !lit);
  }
}

function mouseKeysClear(): void {
  grid.replaceChildren();
  grid.hidden = true;
}

Object.assign(window as unknown as Record<string, unknown>, { mouseKeysDraw, mouseKeysHighlightPending, mouseKeysClear });

// Hook calls arrive over the page's channel: it opens before the page says it is ready.
channelOpen()
  .then(() => announceReady(pageLabel))
  .catch((e) => console.warn('mouse-keys-overlay: channel failed', e));
