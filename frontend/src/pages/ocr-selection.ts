// The region selector ("ocr-selection"): a full-screen overlay on which the
// user draws a box. Two features share it: text capture (the back end shows
// the window and sends "ocr-selection-config" {prompt}) and the image paster
// ("image-paster-start"); the prettify capture joins them when the prettify
// service's commands exist. A click picks a box of the configured auto size, a
// drag of at least 10 px both ways the dragged box; the page then hides, waits
// 150 ms and hands the box in screen pixels to the feature's command. Tab arms
// the cloud recognition when it is available; Escape cancels. Every start and
// end resets the page.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { invoke } from '../shared/bridge';
import { listen } from '../shared/event';
import { announceReady } from '../shared/ready';
import { availableMonitors, getCurrentWindow } from '../shared/window';
import { autoBoxSize, monitorsBounds, selectionOnRelease, toScreenRect, type Point, type Rect } from './overlay/regionSelect';
import './ocr-selection.css';

installSessionLog(pageLabel);

type Mode = 'idle' | 'text' | 'image';

const kAutoBoxShowMs = 100;
const kHideSettleMs = 150;
const kImagePrompt = 'Select text to capture (click to paste)';
const kModeOff = 'Tab \u2014 Zozoderur IRO';
const kModeOn = '\u26a1 Zozoderur IRO \u2014 cloud handwriting read';

const win = getCurrentWindow();
const promptEl = document.getElementById('prompt')!;
const modeEl = document.getElementById('mode')!;
const boxEl = document.getElementById('box')!;
const statusEl = document.getElementById('status')!;
const overlayEl = document.getElementById('overlay')!;

let mode: Mode = 'idle';
let empowered = false;
let empoweredAvailable = false;
let auto = autoBoxSize(null);
let origin: Point = { x: 0, y: 0 };
let dragStart: Point | null = null;
let lastPoint: Point | null = null;
let busy = false;

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const quiet = <T>(p: Promise<T>): Promise<T | undefined> => p.catch(() => undefined);

function showBox(r: Rect | null): void {
  if (!r) {
    boxEl.hidden = true;
    return;
  }
  boxEl.hidden = false;
  Object.assign(boxEl.style, { left: `${r.x}px`, top: `${r.y}px`, width: `${r.width}px`, height: `${r.height}px` });
}

function showStatus(text: string | null): void {
  statusEl.hidden = !text;
  statusEl.textContent = text ?? '';
}

function updateModeBadge(): void {
  modeEl.hidden = !empoweredAvailable;
  modeEl.textContent = empowered ? kModeOn : kModeOff;
  modeEl.classList.toggle('on', empowered);
}

function reset(): void {
  mode = 'idle';
  empowered = false;
  dragStart = null;
  lastPoint = null;
  busy = false;
  promptEl.textContent = '';
  showBox(null);
  showStatus(null);
  updateModeBadge();
}

// Reads the auto box and the cloud availability, and spreads the window over
// every monitor.
async function fit(): Promise<void> {
  auto = autoBoxSize(await quiet(invoke('get_settings')));
  empoweredAvailable = (await quiet(invoke<boolean>('empowered_ocr_available'))) === true;
  updateModeBadge();
  const monitors = await quiet(availableMonitors());
  const bounds = monitors ? monitorsBounds(monitors) : null;
  if (bounds) {
    origin = { x: bounds.x, y: bounds.y };
    await quiet(win.setPosition({ x: bounds.x, y: bounds.y }));
    await quiet(win.setSize({ width: bounds.width, height: bounds.height }));
  } else {
    origin = { x: window.screenX * window.devicePixelRatio, y: window.screenY * window.devicePixelRatio };
  }
}

async function start(next: Mode, prompt: string | null, showSelf: boolean): Promise<void> {
  reset();
  mode = next;
  promptEl.textContent = prompt ?? '';
  await fit();
  if (showSelf) await quiet(win.show());
  await quiet(win.setFocus());
  overlayEl.focus();
}

async function finishHidden(): Promise<void> {
  await quiet(win.hide());
  reset();
}

async function capture(rect: Rect): Promise<void> {
  busy = true;
  const screen = toScreenRect(rect, window.devicePixelRatio || 1, origin);
  const inMode = mode;
  await quiet(win.hide());
  await sleep(kHideSettleMs);
  try {
    const useCloud = empowered && empoweredAvailable;
    let answer: { success?: boolean; text?: string | null } | undefined;
    let failed = false;
    try {
      answer = await invoke('ocr_capture_region', { region: screen, empowered: useCloud });
    } catch (e) {
      failed = true;
      console.warn('ocr_capture_region failed', e);
    }
    if (inMode === 'image') {
      if (!failed && answer?.success && answer.text) {
        await quiet(invoke('set_image_paster_result', { text: answer.text }));
      } else {
        const reason = !failed && answer?.success ? 'empty' : 'failed';
        await quiet(invoke('set_image_paster_result', { text: null, reason }));
      }
    }
  } finally {
    reset();
  }
}

function pointOf(e: MouseEvent): Point {
  return { x: e.clientX, y: e.clientY };
}

overlayEl.tabIndex = -1;

overlayEl.addEventListener('mousedown', (e) => {
  if (e.button !== 0 || busy) return;
  dragStart = pointOf(e);
  lastPoint = dragStart;
  showBox({ x: dragStart.x, y: dragStart.y, width: 0, height: 0 });
});

overlayEl.addEventListener('mousemove', (e) => {
  if (!dragStart) return;
  lastPoint = pointOf(e);
  showBox({
    x: Math.min(dragStart.x, lastPoint.x),
    y: Math.min(dragStart.y, lastPoint.y),
    width: Math.abs(lastPoint.x - dragStart.x),
    height: Math.abs(lastPoint.y - dragStart.y),
  });
});

overlayEl.addEventListener('mouseup', async (e) => {
  if (e.button !== 0 || !dragStart) return;
  const start = dragStart;
  const end = pointOf(e);
  dragStart = null;
  const sel = selectionOnRelease(start, end, auto);
  if (sel.kind === 'none') {
    // Too thin to count: nothing is selected and the overlay stays.
    showBox(null);
    showStatus('Drag a larger box, or click for a quick box.');
    return;
  }
  showStatus(null);
  if (sel.kind === 'click') {
    showBox(sel.rect);
    await sleep(kAutoBoxShowMs);
  }
  await capture(sel.rect);
});

overlayEl.addEventListener('contextmenu', (e) => e.preventDefault());

window.addEventListener('keydown', async (e) => {
  if (e.key === 'Tab') {
    e.preventDefault();
    if (!empoweredAvailable) return;
    empowered = !empowered;
    updateModeBadge();
    if (empowered) void quiet(invoke('empowered_ocr_warm'));
  } else if (e.key === 'Escape') {
    e.preventDefault();
    const cancel = mode === 'image' ? 'cancel_image_paster' : 'ocr_capture_cancel';
    await quiet(invoke(cancel));
    await finishHidden();
  }
});

interface ConfigPayload {
  prompt?: unknown;
}

Promise.all([
  listen<ConfigPayload>('ocr-selection-config', (e) => {
    const p = e.payload?.prompt;
    void start('text', typeof p === 'string' ? p : null, false);
  }),
  listen('image-paster-start', () => {
    void start('image', kImagePrompt, true);
  }),
])
  .then(() => announceReady())
  .catch((e) => console.warn('ocr-selection listeners refused', e));

reset();
