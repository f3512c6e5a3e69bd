// The workspace picker page: "Radial options" and the hotswap options view
// (grouped: sections in up to three columns, each row with its tag, name,
// a dotted leader to its summary and a status chip), or a plain list of
// rows. workspacePickerInit(state) rebuilds it and flashes the row tagged
// `flashTag`; workspacePickerClear() empties it. Keys never reach the page.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { announceReady } from '../shared/ready';
import { channelOpen } from '../shared/bridge';
import { installIbmFont } from '../shared/ibmFont';
import { columns, defaultTitle, parseState, sections, statusChip, type PickerRow, type Section } from './workspacePicker';
import './workspace-picker.css';

installSessionLog(pageLabel);
installIbmFont();

const titleEl = document.getElementById('title') as HTMLHeadingElement;
const listEl = document.getElementById('list') as HTMLDivElement;
const emptyEl = document.getElementById('empty') as HTMLParagraphElement;

function span(cls: string, text: string): HTMLSpanElement {
  const s = document.createElement('span');
  s.className = cls;
  s.textContent = text;
  return s;
}

function chip(row: PickerRow): HTMLSpanElement | null {
  const text = statusChip(row);
  if (!text) return null;
  const c = span('chip', text);
  c.dataset.kind = row.isActive ? 'active' : row.state;
  return c;
}

function groupedRow(row: PickerRow, leader: boolean): HTMLLIElement {
  const li = document.createElement('li');
  li.className = 'row';
  li.dataset.tag = row.tag;
  li.dataset.source = row.source;
  li.appendChild(span('tag', row.tag));
  li.appendChild(span('name', row.name));
  if (leader) {
    li.appendChild(span('leader', '·'.repeat(80)));
    if (row.summary) li.appendChild(span('summary', row.summary));
  } else {
    li.appendChild(span('fill', ''));
  }
  const c = chip(row);
  if (c) li.appendChild(c);
  return li;
}

function sectionEl(s: Section): HTMLElement {
  const sec = document.createElement('section');
  sec.className = 'section';
  sec.dataset.label = s.label;
  const head = document.createElement('h2');
  head.appendChild(span('label', '▓▒░ ' + s.label));
  head.appendChild(span('count', String(s.rows.length)));
  sec.appendChild(head);
  const ul = document.createElement('ul');
  const leader = s.label !== 'Quick Settings';
  ul.replaceChildren(...s.rows.map((r) => groupedRow(r, leader)));
  sec.appendChild(ul);
  return sec;
}

function listRow(row: PickerRow): HTMLLIElement {
  const li = document.createElement('li');
  li.className = 'row plain';
  li.dataset.tag = row.tag;
  li.appendChild(span('tag', row.tag));
  const text = document.createElement('span');
  text.className = 'text';
  const name = span('name', row.name);
  if (row.isActive) name.appendChild(span('badge', 'active'));
  text.appendChild(name);
  if (row.summary) text.appendChild(span('summary', row.summary));
  li.appendChild(text);
  return li;
}

function workspacePickerInit(value: unknown): void {
  const state = parseState(value);
  titleEl.textContent = state.title;
  document.body.classList.toggle('grouped', state.grouped);
  emptyEl.hidden = state.items.length > 0;
  if (state.grouped) {
    const cols = columns(sections(state.items)).map((col, k) => {
      const div = document.createElement('div');
      div.className = k === 2 ? 'column rail' : 'column';
      div.replaceChildren(...col.map(sectionEl));
      return div;
    });
    listEl.replaceChildren(...cols.filter((c) => c.childElementCount > 0));
    if (state.flashTag !== null) {
      const hit = [...listEl.querySelectorAll<HTMLLIElement>('li.row')].find((li) => li.dataset.tag === state.flashTag);
      if (hit) hit.classList.add('flash');
    }
  } else {
    const ul = document.createElement('ul');
    ul.className = 'plain-list';
    ul.replaceChildren(...state.items.map(listRow));
    listEl.replaceChildren(ul);
  }
}

function workspacePickerClear(): void {
  titleEl.textContent = defaultTitle;
  document.body.classList.remove('grouped');
  listEl.replaceChildren();
  emptyEl.hidden = true;
}

Object.assign(window, { workspacePickerInit, workspacePickerClear });
// Hook calls arrive over the page channel: open it before saying ready.
channelOpen()
  .then(() => announceReady(pageLabel))
  .catch((e) => console.warn('window-ready failed', e));
