// The region selector ("ocr-selection"): a full-screen overlay on which the
// user draws a box. Two features share it: text capture (the back end shows
// the window and sends "ocr-selection-config" {prompt}) and the image paster
// ("image-paster-start") and the prettify capture ("prettify-capture-start"
// {hold}). A click picks a box of the configured auto size, a drag of at least
// 10 px both ways the dragged box; the page then hides, waits 150 ms and hands
// the box in screen pixels to the feature's command. In a hold capture (the
// Text-Editor shortcut held) each drawn box goes to `prettify_hold_rect` and
// the page stays; "prettify-hold-finish" {gen} sends the last box, then the
// confirmation, and hides. Tab arms the cloud recognition when it is
// available; Escape cancels. Every start and end resets the page.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { invoke } from '../shared/bridge';
import { listen } from '../shared/event';
import { announceReady } from '../shared/ready';
import { availableMonitors, getCurrentWindow } from '../shared/window';
import { autoBoxSize, holdRect, monitorsBounds, selectionOnRelease, toScreenRect, type Point, type Rect } from './overlay/regionSelect';
import './ocr-selection.css';

installSessionLog(pageLabel);

type Mode = 'idle' | 'text' | 'image' | 'prettify';

const kAutoBoxShowMs = 100;
const kHideSettleMs = 150;
const kImagePrompt = 'Select text to capture (click to paste)';
const kPrettifyHoldPrompt = 'Drag a box over the report \u2014 release the key to send (saved for this app)';
const kPrettifyClickPrompt = 'Select a document to prettify (saved for this app)';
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
// A prettify capture started by holding the shortcut.
let hold = false;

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
  // The prettify capture has no cloud toggle.
  modeEl.hidden = !empoweredAvailable || mode === 'prettify';
  modeEl.textContent = empowered ? kModeOn : kModeOff;
  modeEl.classList.toggle('on', empowered);
}

function reset(): void {
  mode = 'idle';
  hold = false;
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

function screenRect(rect: Rect): Rect {
  return toScreenRect(rect, window.devicePixelRatio || 1, origin);
}

// The back end's word on whether the prettify service owns this capture;
// the page's own flag when the call fails.
async function askFlag(cmd: 'prettify_capture_hold' | 'prettify_capture_active', own: boolean): Promise<boolean> {
  try {
    return (await invoke<boolean>(cmd)) === true;
  } catch {
    return own;
  }
}

async function capture(rect: Rect): Promise<void> {
  busy = true;
  const screen = screenRect(rect);
  const inMode = mode;
  await quiet(win.hide());
  await sleep(kHideSettleMs);
  try {
    if (await askFlag('prettify_capture_active', inMode === 'prettify')) {
      await quiet(invoke('prettify_add_region', screen));
      return;
    }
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
  if (await askFlag('prettify_capture_hold', mode === 'prettify' && hold)) {
    // A hold capture: the box goes to the back end and the overlay stays
    // until the key is released.
    const r = holdRect(start, end);
    if (!r) {
      showBox(null);
      return;
    }
    showBox(r);
    await quiet(invoke('prettify_hold_rect', screenRect(r)));
    return;
  }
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
    if (!empoweredAvailable || mode === 'prettify') return;
    empowered = !empowered;
    updateModeBadge();
    if (empowered) void quiet(invoke('empowered_ocr_warm'));
  } else if (e.key === 'Escape') {
    e.preventDefault();
    if (await askFlag('prettify_capture_active', mode === 'prettify')) {
      await quiet(invoke('prettify_capture_cancel'));
    } else {
      await quiet(invoke(mode === 'image' ? 'cancel_image_paster' : 'ocr_capture_cancel'));
    }
    await finishHidden();
  }
});

interface ConfigPayload {
  prompt?: unknown;
}
interface PrettifyStart {
  hold?: unknown;
}
interface HoldFinish {
  gen?: unknown;
}

// The key was released (or the hold cancelled): the box still being drawn
// first, then the confirmation, whose arrival releases the back end.
async function holdFinish(gen: number): Promise<void> {
  if (dragStart && lastPoint) {
    const r = holdRect(dragStart, lastPoint);
    dragStart = null;
    if (r) await quiet(invoke('prettify_hold_rect', screenRect(r)));
  }
  await quiet(invoke('prettify_hold_ack', { gen }));
  await finishHidden();
}

Promise.all([
  listen<ConfigPayload>('ocr-selection-config', (e) => {
    const p = e.payload?.prompt;
    void start('text', typeof p === 'string' ? p : null, false);
  }),
  listen('image-paster-start', () => {
    void start('image', kImagePrompt, true);
  }),
  listen<PrettifyStart>('prettify-capture-start', (e) => {
    const holding = e.payload?.hold === true;
    // start() resets the page before its first wait; the mode's flag follows.
    void start('prettify', holding ? kPrettifyHoldPrompt : kPrettifyClickPrompt, true);
    hold = holding;
  }),
  listen<HoldFinish>('prettify-hold-finish', (e) => {
    const gen = e.payload?.gen;
    if (typeof gen === 'number' && Number.isInteger(gen) && gen >= 0) void holdFinish(gen);
  }),
])
  .then(() => announceReady())
  .catch((e) => console.warn('ocr-selection listeners refused', e));

reset();
