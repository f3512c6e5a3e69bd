// The tether inbox badge beside the pointer: an amber document, with the
// number of waiting items beside it from 2 on (at most 99). A new arrival
// (a change of `arrivals`) replays a short triple blink. The back end shows,
// moves and hides the window; "tether-indicator-state" {count, arrivals}
// says what to draw.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { announceReady } from '../shared/ready';
import { pixelGlyph } from '../shared/pixelGlyph';
import { kDigits, kDocument, kGlyphScale, kGlyphShadow } from './indicatorGlyphs';
import { inboxCountText, kInboxAmber, type InboxState } from './tetherIndicators';
import './indicators.css';
import './tether-indicators.css';

installSessionLog(pageLabel);

const badge = document.getElementById('badge')!;
let lastArrivals: number | null = null;

function draw(count: number): void {
  const digits = inboxCountText(count);
  const doc = pixelGlyph(kDocument, 8, kGlyphScale, kInboxAmber, kGlyphShadow);
  const number = digits
    ? `<span class="count" data-count="${digits}">${Array.from(digits)
        .map((d) => pixelGlyph(kDigits[Number(d)] as number[], 8, 1, kInboxAmber, kGlyphShadow))
        .join('')}</span>`
    : '';
  badge.innerHTML = `<span class="doc">${doc}</span>${number}`;
  badge.dataset.count = String(count);
}

function blink(): void {
  badge.classList.remove('arrived');
  void badge.offsetWidth; // restart the animation
  badge.classList.add('arrived');
}

function apply(s: InboxState): void {
  draw(s.count);
  if (lastArrivals !== null && s.arrivals !== lastArrivals) blink();
  lastArrivals = s.arrivals;
}

// Until the first state arrives: the document alone, no count known yet.
draw(1);
badge.removeAttribute('data-count');

(async () => {
  try {
    await listen<InboxState>('tether-indicator-state', (e) => apply(e.payload), { target: pageLabel });
  } catch (e) {
    console.warn('tether-indicator-state listener refused', e);
  }
  await announceReady().catch((e) => console.warn('window-ready failed', e));
})();
