// The tether transfer badge beside the pointer: a floppy disk and a bar of
// ten segments, one lit per full ten percent, blue while sending, amber
// while receiving, green when done (two blinks, then out) and red when it
// failed (the figure drops a pixel, then out). "tether-transfer-state"
// {dir, pct, state} says what to draw; a change of state replays its
// animation.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { announceReady } from '../shared/ready';
import { pixelGlyph } from '../shared/pixelGlyph';
import { kFloppy, kGlyphScale, kGlyphShadow } from './indicatorGlyphs';
import { kTransferSegments, transferColour, transferLit, type TransferState } from './tetherIndicators';
import './indicators.css';
import './tether-indicators.css';

installSessionLog(pageLabel);

const badge = document.getElementById('badge')!;
let lastState: string | null = null;

function draw(t: TransferState): void {
  const colour = transferColour(t);
  const lit = transferLit(t.pct);
  const segments = Array.from(
    { length: kTransferSegments },
    (_, i) => `<i class="seg${i < lit ? ' lit' : ''}" style="${i < lit ? `background:${colour}` : ''}"></i>`,
  ).join('');
  badge.innerHTML = `<span class="floppy">${pixelGlyph(kFloppy, 8, kGlyphScale, colour, kGlyphShadow)}</span><span class="bar">${segments}</span>`;
  badge.dataset.lit = String(lit);
  badge.dataset.colour = colour;
}

function apply(t: TransferState): void {
  draw(t);
  if (t.state !== lastState) {
    badge.classList.remove('running', 'done', 'failed');
    void badge.offsetWidth; // restart the animation
    badge.classList.add(t.state);
    badge.dataset.state = t.state;
    lastState = t.state;
  }
}

draw({ dir: 'send', pct: 0, state: 'running' });

(async () => {
  try {
    await listen<TransferState>('tether-transfer-state', (e) => apply(e.payload), { target: pageLabel });
  } catch (e) {
    console.warn('tether-transfer-state listener refused', e);
  }
  await announceReady().catch((e) => console.warn('window-ready failed', e));
})();
