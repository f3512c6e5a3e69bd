// The tether prompt: asks whether to pair with a device of the account that
// just showed up (or whose identity changed), or which device a push goes
// to. The back end shows the window and says "tether-prompt" when there is
// something new; the page reads what to show with tether_prompt_get, hides
// the window when there is nothing (or the query fails), and sends one
// answer at a time (tether_pair_decide for a pairing, tether_pick for the
// device a push goes to), then asks again.
import { installSessionLog, invoke, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { getCurrentWindow } from '../shared/window';
import { announceReady } from '../shared/ready';
import { answerForKey, pairText, pickText, queuedText, targetWhere, type PromptView } from './tetherPrompt';
import './tether-prompt.css';

installSessionLog(pageLabel);

const pairView = document.getElementById('pair') as HTMLElement;
const pickView = document.getElementById('pick') as HTMLElement;
const pairLine = document.getElementById('pair-text')!;
const queuedLine = document.getElementById('pair-queued') as HTMLElement;
const pickLine = document.getElementById('pick-text')!;
const targets = document.getElementById('pick-targets')!;
const pickHint = document.getElementById('pick-hint')!;
const kPickHint = 'letter to send · Esc to cancel';

let view: PromptView = null;
let shownFingerprint: string | null = null;
let shownAt = 0;
let inFlight = false;

function hide(): void {
  getCurrentWindow().hide().catch((e) => console.warn('[TetherPrompt] hide failed:', e));
}

function render(v: PromptView): void {
  view = v;
  pairView.hidden = v?.kind !== 'pair';
  pickView.hidden = v?.kind !== 'pick';
  if (v?.kind === 'pair') {
    if (v.deviceFingerprint !== shownFingerprint) {
      shownFingerprint = v.deviceFingerprint;
      shownAt = performance.now();
    }
    pairLine.textContent = pairText(v);
    const q = queuedText(v.queued);
    queuedLine.hidden = q === null;
    queuedLine.textContent = q ?? '';
  } else if (v?.kind === 'pick') {
    pickLine.textContent = pickText(v);
    pickHint.textContent = kPickHint;
    targets.replaceChildren(
      ...v.targets.map((t) => {
        const where = targetWhere(t, v.relay);
        const b = document.createElement('button');
        b.type = 'button';
        b.className = where.offline ? 'target offline' : 'target';
        b.dataset.testid = `target-${t.letter}`;
        b.title = `Send to ${t.label || 'a device'}`;
        b.addEventListener('click', () => void answer({ kind: 'pick', deviceFingerprint: t.deviceFingerprint }));
        const letter = document.createElement('kbd');
        letter.textContent = t.letter.toUpperCase();
        const name = document.createElement('span');
        name.className = 'target-name';
        name.textContent = t.label || 'a device';
        const place = document.createElement('span');
        place.className = 'target-where';
        place.textContent = where.text;
        b.append(letter, name, place);
        return b;
      }),
    );
  }
}

async function query(): Promise<void> {
  let v: PromptView = null;
  try {
    v = await invoke<PromptView>('tether_prompt_get');
  } catch (e) {
    console.warn('[TetherPrompt] tether_prompt_get failed:', e);
    v = null;
  }
  render(v);
  if (!v) hide();
}

type Answer =
  | { kind: 'pair'; answer: 'yes' | 'no' | 'never' }
  | { kind: 'pick'; deviceFingerprint: string | null };

async function answer(a: Answer): Promise<void> {
  if (inFlight || !view || view.kind !== a.kind) return;
  inFlight = true;
  document.body.classList.add('busy');
  try {
    if (a.kind === 'pair' && view.kind === 'pair') {
      await invoke('tether_pair_decide', { deviceFingerprint: view.deviceFingerprint, answer: a.answer });
    } else if (a.kind === 'pick') {
      await invoke('tether_pick', { deviceFingerprint: a.deviceFingerprint });
    }
  } catch (e) {
    console.error('[TetherPrompt] answer failed:', e);
  } finally {
    inFlight = false;
    document.body.classList.remove('busy');
  }
  await query();
}

for (const b of Array.from(pairView.querySelectorAll<HTMLButtonElement>('button[data-answer]'))) {
  b.addEventListener('click', () => void answer({ kind: 'pair', answer: b.dataset.answer as 'yes' | 'no' | 'never' }));
}

window.addEventListener('keydown', (e) => {
  const a = answerForKey(view, e, performance.now() - shownAt);
  if (!a) return;
  e.preventDefault();
  void answer(a);
});

(async () => {
  try {
    await listen('tether-prompt', () => void query(), { target: pageLabel });
  } catch (e) {
    console.warn('[TetherPrompt] listen failed:', e);
  }
  await query();
  await announceReady().catch((e) => console.warn('window-ready failed', e));
})();
