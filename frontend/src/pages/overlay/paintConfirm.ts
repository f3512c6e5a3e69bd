// The paint confirmation the command overlay's layers share: the first state
// of a new activation (active, gen above the highest confirmed) is answered
// two animation frames later with "layer-painted" {gen}, so the back end
// knows when the overlay is on screen.
import { emit } from '../../shared/event';

let confirmed = 0;

export function paintConfirm(gen: unknown, active: unknown, send: (gen: number) => void = defaultSend): boolean {
  if (active !== true || typeof gen !== 'number' || !(gen > confirmed)) return false;
  confirmed = gen;
  requestAnimationFrame(() => requestAnimationFrame(() => send(gen)));
  return true;
}

function defaultSend(gen: number): void {
  emit('layer-painted', { gen }).catch(() => {});
}

// Tests: forget the confirmed activations.
export function paintConfirmReset(): void {
  confirmed = 0;
}
