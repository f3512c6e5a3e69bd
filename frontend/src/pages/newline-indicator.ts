// The new-line badge: a dark red return arrow; "newline-indicator-flash"
// replays a short brightening when a new line is typed for the user.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { pixelGlyph } from '../shared/pixelGlyph';
import { kGlyphScale, kReturnArrow } from './indicatorGlyphs';
import './indicators.css';

installSessionLog(pageLabel);

const badge = document.getElementById('badge')!;
badge.classList.add('newline');
badge.innerHTML = pixelGlyph(kReturnArrow, 8, kGlyphScale, '#991b1b', 'rgba(0,0,0,.85)');

function flash(): void {
  badge.classList.remove('flash');
  void badge.offsetWidth; // restart the animation
  badge.classList.add('flash');
}

listen('newline-indicator-flash', flash).catch((e) => console.warn('newline-indicator-flash listener refused', e));
