// The caps-lock badge: two red up chevrons blinking alternately. The back end
// shows and hides the window; the page only draws.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { pixelGlyph } from '../shared/pixelGlyph';
import { kChevronUp, kGlyphScale, kGlyphShadow } from './indicatorGlyphs';
import './indicators.css';

installSessionLog(pageLabel);

const badge = document.getElementById('badge')!;
badge.classList.add('capslock');
const chevron = pixelGlyph(kChevronUp, 8, kGlyphScale, '#ff1e1e', kGlyphShadow);
badge.innerHTML = `<span class="chev a">${chevron}</span><span class="chev b">${chevron}</span>`;
