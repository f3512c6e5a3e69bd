// The half-QWERTY badge beside the pointer: a dark red "H". The back end
// tells its state with "halfqwerty-indicator-state": "armed" (as loaded),
// "mirroring" (Space held: drawn brighter) or "pending" (idle arming soon:
// drawn faint). Shown and hidden by the back end.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { pixelGlyph } from '../shared/pixelGlyph';
import { kGlyphScale, kGlyphShadow, kLetterH } from './indicatorGlyphs';
import './indicators.css';

installSessionLog(pageLabel);

const kStates = ['armed', 'mirroring', 'pending'] as const;
type State = (typeof kStates)[number];
const kLabels: Record<State, string> = {
  armed: 'Half-QWERTY is armed',
  mirroring: 'Half-QWERTY is mirroring keys',
  pending: 'Half-QWERTY arms soon',
};

const badge = document.getElementById('badge')!;
badge.innerHTML = pixelGlyph(kLetterH, 8, kGlyphScale, '#991b1b', kGlyphShadow);

function setState(state: State): void {
  for (const s of kStates) badge.classList.toggle(s, s === state);
  badge.setAttribute('aria-label', kLabels[state]);
  badge.dataset.state = state;
}
setState('armed');

listen<string>('halfqwerty-indicator-state', ({ payload }) => {
  if ((kStates as readonly string[]).includes(payload)) setState(payload as State);
  else console.warn('halfqwerty-indicator-state: unknown state', payload);
}).catch((e) => console.warn('halfqwerty-indicator-state listener refused', e));
