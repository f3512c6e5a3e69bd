// The mouse-keys overlay: a lettered grid over the whole desktop. The back
// end draws each level with mouseKeysDraw(x, y, width, height, rows, cols,
// labels, level) (the rectangle in pixels from the desktop's top left, the
// labels row by row), marks a typed first key of two-key labels with
// mouseKeysHighlightPending(key), and clears the grid with mouseKeysClear().
import { channelOpen } from '../shared/bridge';
import { installSessionLog, pageLabel } from '../shared/sessionLog';

installSessionLog(pageLabel);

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
  grid.replaceChildren(
    ...list.slice(0, r * c).map((label) => {
      const cell = document.createElement('div');
      cell.className = 'cell';
      cell.setAttribute('role', 'gridcell');
      cell.dataset.label = label;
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
    const label = cell.dataset.label ?? '';
    cell.classList.toggle('pending', label.length > 1 && label[0] === k);
    cell.classList.toggle('dim', label.length > 1 && label[0] !== k);
  }
}

function mouseKeysClear(): void {
  grid.replaceChildren();
  grid.hidden = true;
}

Object.assign(window as unknown as Record<string, unknown>, { mouseKeysDraw, mouseKeysHighlightPending, mouseKeysClear });

channelOpen().catch((e) => console.warn('mouse-keys-overlay: channel failed', e));
