// Action-feedback pops: each "action-feedback-pop" spawns a text pop at the
// pointer's position inside the window. Placing and showing the window is the
// back end's; the page only draws.
import { installBitmapFonts } from '../shared/ibmFont';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { alive, isCritical, launch, launchSparks, Pop, PopRequest, popOpacity, popScale, Spark, sparkAlive, sparkOpacity, step, stepSpark } from './actionFeedbackPops';
import './action-feedback.css';

installSessionLog(pageLabel);
installBitmapFonts();

const stage = document.getElementById('stage')!;
const live = new Map<Pop, HTMLElement>();
const sparks = new Map<Spark, HTMLElement>();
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
  for (const [s, el] of sparks) {
    stepSpark(s, dt);
    if (!sparkAlive(s)) {
      el.remove();
      sparks.delete(s);
      continue;
    }
    el.style.left = `${s.x}px`;
    el.style.top = `${s.y}px`;
    el.style.opacity = String(sparkOpacity(s));
  }
  if (live.size + sparks.size > 0) requestAnimationFrame(frame);
  else {
    running = false;
    last = 0;
  }
}

function spawn(req: PopRequest): void {
  const el = document.createElement('div');
  el.className = `pop pop-${req.style}${isCritical(req) ? ' pop-crit' : ''}`;
  el.textContent = req.label;
  stage.appendChild(el);
  live.set(launch(req), el);
  for (const s of launchSparks(req)) {
    const dot = document.createElement('div');
    dot.className = 'spark';
    dot.style.width = dot.style.height = `${s.size}px`;
    dot.style.background = s.colour;
    dot.style.left = `${s.x}px`;
    dot.style.top = `${s.y}px`;
    stage.appendChild(dot);
    sparks.set(s, dot);
  }
  if (!running) {
    running = true;
    requestAnimationFrame(frame);
  }
}

listen<PopRequest>('action-feedback-pop', (e) => spawn(e.payload))
  .then(() => console.log('action-feedback overlay ready'))
  .catch((e) => console.warn('action-feedback listen failed', e));
