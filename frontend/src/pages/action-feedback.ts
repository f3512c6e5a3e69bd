// Action-feedback pops: each "action-feedback-pop" spawns a text pop at the
// pointer's position inside the window. Placing and showing the window is the
// back end's; the page only draws.
import { installBitmapFonts } from '../shared/ibmFont';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { alive, launch, Pop, PopRequest, popOpacity, popScale, step } from './actionFeedbackPops';
import './action-feedback.css';

installSessionLog(pageLabel);
installBitmapFonts();

const stage = document.getElementById('stage')!;
const live = new Map<Pop, HTMLElement>();
let last = 0;
let running = false;

function frame(now: number): void {
  const dt = last === 0 ? 0 : (now - last) / 1000;
  last = now;
  for (const [p, el] of live) {
    step(p, dt);
    if (!alive(p)) {
      el.remove();
      live.delete(p);
      continue;
    }
    el.style.left = `${p.x}px`;
    el.style.top = `${p.y}px`;
    el.style.opacity = String(popOpacity(p));
    el.style.transform = `translate(-50%, -100%) rotate(${p.tiltDeg}deg) scale(${popScale(p)})`;
  }
  if (live.size > 0) requestAnimationFrame(frame);
  else {
    running = false;
    last = 0;
  }
}

function spawn(req: PopRequest): void {
  const el = document.createElement('div');
  el.className = `pop pop-${req.style}`;
  el.textContent = req.label;
  stage.appendChild(el);
  live.set(launch(req), el);
  if (!running) {
    running = true;
    requestAnimationFrame(frame);
  }
}

listen<PopRequest>('action-feedback-pop', (e) => spawn(e.payload))
  .then(() => console.log('action-feedback overlay ready'))
  .catch((e) => console.warn('action-feedback listen failed', e));
