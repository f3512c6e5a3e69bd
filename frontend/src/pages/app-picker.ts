// The app picker page: the quick-launch apps in two columns, each with its
// icon and name. appPickerInit(rows) draws them, appPickerFilter(query, ids)
// shows the typed query, dims the rows that no longer match, marks the one
// match and emphasises the part of each matching name the query covers;
// appPickerClear() empties the page. Keys never reach the page.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { announceReady } from '../shared/ready';
import { channelOpen } from '../shared/bridge';
import { installIbmFont } from '../shared/ibmFont';
import { coveredPrefix, parseAppRows, type AppRow } from './appPicker';
import './app-picker.css';

installSessionLog(pageLabel);
installIbmFont();

const rowsEl = document.getElementById('rows') as HTMLUListElement;
const emptyEl = document.getElementById('empty') as HTMLParagraphElement;
const queryEl = document.getElementById('query') as HTMLSpanElement;
let rows: AppRow[] = [];

function drawName(el: HTMLElement, name: string, covered: number): void {
  el.replaceChildren();
  if (covered > 0) {
    const em = document.createElement('em');
    em.textContent = name.slice(0, covered);
    el.appendChild(em);
  }
  el.appendChild(document.createTextNode(name.slice(covered)));
}

function rowEl(row: AppRow): HTMLLIElement {
  const li = document.createElement('li');
  li.className = 'row';
  li.dataset.id = row.id;
  if (row.icon) {
    const img = document.createElement('img');
    img.className = 'icon';
    img.alt = '';
    img.src = row.icon;
    li.appendChild(img);
  } else {
    const box = document.createElement('span');
    box.className = 'icon';
    li.appendChild(box);
  }
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = row.name;
  li.appendChild(name);
  return li;
}

function appPickerInit(value: unknown): void {
  rows = parseAppRows(value);
  rowsEl.replaceChildren(...rows.map(rowEl));
  emptyEl.hidden = rows.length > 0;
  queryEl.textContent = '';
}

function appPickerFilter(query: unknown, ids: unknown): void {
  const q = typeof query === 'string' ? query : '';
  const matching = new Set(Array.isArray(ids) ? ids.filter((i): i is string => typeof i === 'string') : []);
  queryEl.textContent = q;
  rowsEl.querySelectorAll<HTMLLIElement>('li.row').forEach((li, k) => {
    const row = rows[k];
    const on = matching.has(row.id);
    li.classList.toggle('dim', !on);
    li.classList.toggle('active', on && matching.size === 1);
    drawName(li.querySelector('.name') as HTMLElement, row.name, on ? coveredPrefix(row.name, q) : 0);
  });
}

function appPickerClear(): void {
  rows = [];
  rowsEl.replaceChildren();
  emptyEl.hidden = true;
  queryEl.textContent = '';
}

Object.assign(window, { appPickerInit, appPickerFilter, appPickerClear });
// Hook calls arrive over the page channel: open it before saying ready.
channelOpen()
  .then(() => announceReady(pageLabel))
  .catch((e) => console.warn('window-ready failed', e));
