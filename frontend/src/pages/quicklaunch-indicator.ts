// The quick-launch indicator beside the pointer: a lightning bolt of three
// segments with the launch's state beside it. "quicklaunch-status" {appId,
// name, state, message} says what to draw: "running" (and any state this
// page does not know) blinks the segments in turn, "login" lights three dots,
// "done" shows a check and blinks out, "focused" pulses out, "failed" shows
// a cross and lets the tail drop. The back end shows, moves and hides the
// window.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { announceReady } from '../shared/ready';
import { glyphRects, kBoltBody, kBoltHead, kBoltTail, kCheck, kCross, kScale } from './automationGlyphs';
import './automation-indicator.css';

installSessionLog(pageLabel);

const kColours: Record<string, string> = {
  running: '#e2e8f0', login: '#fbbf24', done: '#22c55e', focused: '#22d3ee', failed: '#ef4444',
};
const figure = document.getElementById('figure')!;

function draw(state: string): void {
  const known = state in kColours ? state : 'running';
  const c = kColours[known];
  const s = kScale;
  let icon = '';
  if (known === 'done') icon = `<g class="icon">${glyphRects(kCheck, 14 * s, 2 * s, c)}</g>`;
  if (known === 'failed') icon = `<g class="icon">${glyphRects(kCross, 14 * s, 2 * s, c)}</g>`;
  if (known === 'login')
    icon = [1, 2, 3].map((k) => `<rect class="dot d${k}" x="${(13 + 3 * k) * s}" y="${6 * s}" width="${s}" height="${s}" fill="${c}"/>`).join('');
  figure.innerHTML =
    `<svg width="52" height="52" viewBox="0 0 52 52">` +
    `<g class="seg head">${glyphRects(kBoltHead, 0, 0, c)}</g>` +
    `<g class="seg body">${glyphRects(kBoltBody, 0, 3 * s, c)}</g>` +
    `<g class="seg tail">${glyphRects(kBoltTail, 0, 5 * s, c)}</g>` +
    `${icon}</svg>`;
  document.body.className = '';
  void document.body.offsetWidth;
  document.body.className = known;
  document.body.dataset.state = known;
}

draw('running');
void listen<{ state?: string }>('quicklaunch-status', (e) => draw(String(e.payload?.state ?? 'running'))).then(() =>
  announceReady(),
);
