// The block screen: a full-screen lock over every monitor while a focus
// profile asks for it. "block-screen-show" carries the text to show (empty:
// the fixed text). The password field keeps the focus whatever the user
// clicks or presses; Enter sends the code to `focus_block_screen_unlock`.
// Hiding the window is the back end's: the page offers no other way out.
import { installBitmapFonts } from '../shared/ibmFont';
import { installSessionLog, invoke, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { coverAllMonitors } from './coverMonitors';
import './focus-block-screen.css';

installSessionLog(pageLabel);
installBitmapFonts();

const kEmptyMessage = 'SYSTEM RESTRICTED';
// How long the console shows its error style after a refusal.
const kErrorStyleMs = 360;

const message = document.getElementById('lock-message')!;
const consoleLine = document.getElementById('console')!;
const field = document.getElementById('password') as HTMLInputElement;
const denied = document.getElementById('denied')!;

let checking = false;
let errorTimer: ReturnType<typeof setTimeout> | undefined;

function refocus(): void {
  if (document.activeElement !== field) field.focus();
}

function resetStates(): void {
  clearTimeout(errorTimer);
  consoleLine.classList.remove('error');
  denied.hidden = true;
  denied.classList.remove('flash');
}

function syncRevealed(): void {
  consoleLine.classList.toggle('revealed', field.value.length > 0);
}

function clearField(): void {
  field.value = '';
  syncRevealed();
}

function refused(): void {
  clearField();
  clearTimeout(errorTimer);
  consoleLine.classList.add('error');
  errorTimer = setTimeout(() => consoleLine.classList.remove('error'), kErrorStyleMs);
  // Restart the flash: drop the class, force a layout, add it again.
  denied.hidden = false;
  denied.classList.remove('flash');
  void denied.offsetWidth;
  denied.classList.add('flash');
}

async function submit(): Promise<void> {
  const password = field.value;
  if (password.length === 0 || checking) return;
  checking = true;
  try {
    await invoke('focus_block_screen_unlock', { password });
    clearField();
  } catch (e) {
    console.warn('[BlockScreen] Unlock refused:', e);
    refused();
  } finally {
    checking = false;
  }
}

function show(payload: unknown): void {
  message.textContent = typeof payload === 'string' && payload.length > 0 ? payload : kEmptyMessage;
  clearField();
  resetStates();
  coverAllMonitors().catch((e) => console.warn('[BlockScreen] Could not cover the monitors:', e));
  field.focus();
}

field.addEventListener('input', syncRevealed);
field.addEventListener('keydown', (e) => {
  if (e.key === 'Enter') {
    e.preventDefault();
    void submit();
  }
});
// Any key anywhere goes to the field first; losing the focus gives it back on
// the next tick.
window.addEventListener('keydown', refocus, true);
field.addEventListener('blur', () => setTimeout(refocus, 0));
window.addEventListener('blur', () => setTimeout(refocus, 0));
window.addEventListener('focus', refocus);
document.addEventListener('mousedown', (e) => {
  if (e.target !== field) {
    e.preventDefault();
    refocus();
  }
});

listen<string>('block-screen-show', (e) => show(e.payload)).catch((e) => console.warn('[BlockScreen] listen failed:', e));
field.focus();
