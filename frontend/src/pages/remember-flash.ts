// The remember flash: triggerFlash() replays a short red X and hides the
// window 250 ms later.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { getCurrentWindow } from '../shared/window';
import { announceReady } from '../shared/ready';
import './remember-flash.css';

installSessionLog(pageLabel);

const kHideAfterMs = 250;
let hideTimer: number | undefined;

function triggerFlash(): void {
  const el = document.getElementById('flash');
  if (el) {
    el.classList.remove('run');
    void el.offsetWidth; // restart the animation
    el.classList.add('run');
  }
  if (hideTimer !== undefined) window.clearTimeout(hideTimer);
  hideTimer = window.setTimeout(() => {
    getCurrentWindow().hide().catch((e) => console.warn('remember-flash hide failed', e));
  }, kHideAfterMs);
}

(window as unknown as { triggerFlash: () => void }).triggerFlash = triggerFlash;
announceReady().catch((e) => console.warn('window-ready failed', e));
