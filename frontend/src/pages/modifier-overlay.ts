// The held-modifier bar. The back end hands the chips over with the hook
// call modifierOverlaySet([{kind, label}, ...]); an empty list clears the
// bar. Each chip is a span "modifier-key <kind>" with its label as text.
// The page only empties the container when it loads.
import { channelOpen } from '../shared/bridge';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { chipSpans } from './modifierChips';

installSessionLog(pageLabel);

const container = document.getElementById('modifier-container')!;
container.replaceChildren();

function modifierOverlaySet(chips: unknown): void {
  const spans = chipSpans(chips).map(({ className, text }) => {
    const span = document.createElement('span');
    span.className = className;
    span.textContent = text;
    return span;
  });
  container.replaceChildren(...spans);
  container.setAttribute(
    'aria-label',
    spans.length ? `Held: ${spans.map((s) => s.textContent).join(', ')}` : 'No modifier keys held',
  );
}
(window as unknown as Record<string, unknown>).modifierOverlaySet = modifierOverlaySet;

channelOpen().catch((e) => console.warn('modifier-overlay: channel failed', e));
