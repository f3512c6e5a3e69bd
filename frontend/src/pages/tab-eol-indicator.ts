// The tab-to-end badge: Shift's chevron, a "T" and a blinking right chevron
// in amber, shown while Shift+Tab can jump to the end of the inserted text.
// "tab-eol-indicator-show" replays a short double blink of the whole figure.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { pixelGlyph } from '../shared/pixelGlyph';
import { kChevronUp, kGlyphScale, kGlyphShadow, kLetterT, kRightChevron } from './indicatorGlyphs';
import './indicators.css';

installSessionLog(pageLabel);

const kAmber = '#ffb000';
const badge = document.getElementById('badge')!;
badge.classList.add('tab-eol');
badge.innerHTML =
  `<span class="part shift">${pixelGlyph(kChevronUp, 8, kGlyphScale, kAmber, kGlyphShadow)}</span>` +
  `<span class="part letter">${pixelGlyph(kLetterT, 8, kGlyphScale, kAmber, kGlyphShadow)}</span>` +
  `<span class="part arrow">${pixelGlyph(kRightChevron, 4, kGlyphScale, kAmber, kGlyphShadow)}</span>`;

function show(): void {
  badge.classList.remove('shown');
  void badge.offsetWidth; // restart the animation
  badge.classList.add('shown');
}

listen('tab-eol-indicator-show', show).catch((e) => console.warn('tab-eol-indicator-show listener refused', e));
