// The Remember viewer: the saved screenshot filling the window, with the hint
// how to close it. At load it asks for the screenshot; an empty answer or a
// failure hides the window. "remember-screenshot-data" shows a new image
// source, "remember-hide" hides the window.
import { installSessionLog, invoke, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { getCurrentWindow } from '../shared/window';
import { announceReady } from '../shared/ready';
import './remember-viewer.css';

installSessionLog(pageLabel);

const viewer = document.getElementById('viewer')!;
const shot = document.getElementById('shot') as HTMLImageElement;

function hideWindow(): void {
  viewer.hidden = true;
  getCurrentWindow()
    .hide()
    .catch((e) => console.warn('remember-viewer hide failed', e));
}

function showSource(src: unknown): boolean {
  if (typeof src !== 'string' || src === '') return false;
  shot.src = src;
  viewer.hidden = false;
  return true;
}

async function load(): Promise<void> {
  try {
    const src = await invoke<string | null>('remember_get_screenshot');
    if (!showSource(src)) hideWindow();
  } catch (e) {
    console.warn('[Remember] Failed to load the screenshot:', e);
    hideWindow();
  }
}

async function start(): Promise<void> {
  await load();
  await listen<string>('remember-screenshot-data', (e) => {
    showSource(e.payload);
  });
  await listen('remember-hide', hideWindow);
  await announceReady();
}

start().catch((e) => console.warn('remember-viewer start failed', e));
