// The monitor confirmation card: after a display switch the back end shows it
// and counts down with monitorConfirmUpdate(seconds left); the bar shrinks
// with the seconds over the 15 s the switch waits. The button, Enter and
// Escape all keep the new configuration: monitor_confirm_apply, then the
// window hides. monitorConfirmHide() hides it when the back end is done.
// Reverting when the time runs out is the back end's.
import { installSessionLog, invoke, pageLabel } from '../shared/sessionLog';
import { getCurrentWindow } from '../shared/window';
import { announceReady } from '../shared/ready';
import './monitor-confirm.css';

installSessionLog(pageLabel);

export const kConfirmSeconds = 15;

const seconds = document.getElementById('seconds')!;
const bar = document.getElementById('bar') as HTMLElement;
const keep = document.getElementById('keep') as HTMLButtonElement;

function hide(): void {
  getCurrentWindow().hide().catch((e) => console.warn('[MonitorConfirm] hide failed:', e));
}

function monitorConfirmUpdate(left: number): void {
  const n = Math.max(0, Math.min(kConfirmSeconds, Number(left) || 0));
  seconds.textContent = String(Math.round(n));
  bar.style.width = `${(n / kConfirmSeconds) * 100}%`;
}

let confirming = false;
async function confirm(): Promise<void> {
  if (confirming) return;
  confirming = true;
  keep.disabled = true;
  try {
    await invoke('monitor_confirm_apply');
  } catch (e) {
    console.error('[MonitorConfirm] Failed to confirm:', e);
  } finally {
    confirming = false;
    keep.disabled = false;
    hide();
  }
}

keep.addEventListener('click', () => void confirm());
window.addEventListener('keydown', (e) => {
  if (e.key === 'Enter' || e.key === 'Escape') {
    e.preventDefault();
    void confirm();
  }
});

const hooks = window as unknown as { monitorConfirmUpdate: (n: number) => void; monitorConfirmHide: () => void };
hooks.monitorConfirmUpdate = monitorConfirmUpdate;
hooks.monitorConfirmHide = hide;
monitorConfirmUpdate(kConfirmSeconds);
announceReady().catch((e) => console.warn('window-ready failed', e));
