// The chain indicator beside the pointer while a chain runs: two chain links
// and the step in progress as "n/N" ("chain-status" {chainId, name, state,
// stepIndex, totalSteps, stepLabel, message}). "running" blinks the links,
// "done" shows a check, "aborted" and "failed" a cross. The step's label is
// never drawn: the page shows positions only. The back end shows, moves and
// hides the window.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { announceReady } from '../shared/ready';
import { glyphRects, kCheck, kCross, kLinkLeft, kLinkRight, kScale } from './automationGlyphs';
import './automation-indicator.css';

installSessionLog(pageLabel);

interface ChainStatus {
  state?: string;
  stepIndex?: number;
  totalSteps?: number;
}

const kColours: Record<string, string> = { running: '#e2e8f0', done: '#22c55e', aborted: '#fbbf24', failed: '#ef4444' };
const figure = document.getElementById('figure')!;

function draw(status: ChainStatus): void {
  const state = status.state && status.state in kColours ? status.state : 'running';
  const c = kColours[state];
  const s = kScale;
  let icon = '';
  if (state === 'done') icon = glyphRects(kCheck, 16 * s, 0, c);
  if (state === 'failed' || state === 'aborted') icon = glyphRects(kCross, 16 * s, 0, c);
  const total = status.totalSteps ?? 0;
  const step = state === 'running' ? Math.min((status.stepIndex ?? 0) + 1, total) : total;
  const count = total > 0 ? `<text x="0" y="${14 * s}" font-size="9" font-family="monospace" fill="${c}" stroke="rgba(0,0,0,0.85)" stroke-width="0.6" paint-order="stroke">${step}/${total}</text>` : '';
  figure.innerHTML =
    `<svg width="52" height="52" viewBox="0 0 52 52">` +
    `<g class="seg head">${glyphRects(kLinkLeft, 0, 0, c)}</g>` +
    `<g class="seg body">${glyphRects(kLinkRight, 6 * s, 0, c)}</g>` +
    `<g class="icon">${icon}</g>${count}</svg>`;
  document.body.className = '';
  void document.body.offsetWidth;
  document.body.className = state;
  document.body.dataset.state = state;
  document.body.dataset.step = `${step}/${total}`;
}

draw({ state: 'running' });
void listen<ChainStatus>('chain-status', (e) => draw(e.payload ?? {})).then(() => announceReady());
