// The window picker page: a two-column list of the open windows, each with
// its tag, application icon, name and title. The back end fills it with
// windowPickerInit(items) (the full list or one group) and empties it with
// windowPickerClear(); keys never reach the page (the keyboard hook takes them).
import { installIbmFont } from '../shared/ibmFont';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { announceReady } from '../shared/ready';
import { channelOpen } from '../shared/bridge';
import { parseItems, rowSubtitle, type PickerItem } from './windowPicker';
import './window-picker.css';

installSessionLog(pageLabel);
installIbmFont();

const rowsEl = document.getElementById('rows') as HTMLUListElement;
const emptyEl = document.getElementById('empty') as HTMLParagraphElement;

function row(item: PickerItem): HTMLLIElement {
  const li = document.createElement('li');
  li.className = item.minimized ? 'row minimized' : 'row';
  const tag = document.createElement('span');
  tag.className = 'tag';
  tag.textContent = item.tag;
  li.appendChild(tag);
  if (item.icon) {
    const img = document.createElement('img');
    img.className = 'icon';
    img.alt = '';
    img.src = item.icon;
    li.appendChild(img);
  } else {
    const ph = document.createElement('span');
    ph.className = 'icon';
    li.appendChild(ph);
  }
  const text = document.createElement('span');
  text.className = 'text';
  const name = document.createElement('span');
  name.className = 'name';
  name.textContent = item.name;
  text.appendChild(name);
  const sub = rowSubtitle(item);
  if (sub) {
    const t = document.createElement('span');
    t.className = 'title';
    t.textContent = sub;
    text.appendChild(t);
  }
  li.appendChild(text);
  if (item.minimized) {
    const m = document.createElement('span');
    m.className = 'badge-min';
    m.textContent = 'minimized';
    li.appendChild(m);
  }
  return li;
}

function windowPickerInit(items: unknown): void {
  const list = parseItems(items);
  rowsEl.replaceChildren(...list.map(row));
  emptyEl.hidden = list.length > 0;
}

function windowPickerClear(): void {
  rowsEl.replaceChildren();
  emptyEl.hidden = true;
}

Object.assign(window, { windowPickerInit, windowPickerClear });
// Hook calls arrive over the page channel: open it before saying ready.
channelOpen()
  .then(() => announceReady(pageLabel))
  .catch((e) => console.warn('window-ready failed', e));
