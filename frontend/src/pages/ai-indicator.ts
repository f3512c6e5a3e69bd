// The AI activity indicator beside the pointer: a recycling triangle that
// turns while a cloud text service works ("running"), then shows the outcome
// in green ("done") or red ("failed") and blinks out; "hidden" hides it. The
// back end shows, moves and hides the window; "ai-indicator-state" {state,
// tint} says what to draw. A repeated "running" leaves the turning alone;
// any other state restarts its animation.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { announceReady } from '../shared/ready';
import { buildFrame, frameSvg, kFrames, kTints, tintColours } from './aiIndicatorFrames';
import './ai-indicator.css';

installSessionLog(pageLabel);

const kFrameMs = 95;
const kDone: readonly [string, string, string] = kTints.grammarify;
const kFailed: readonly [string, string, string] = ['#990000', '#ee2222', '#ff9999'];

const frames = Array.from({ length: kFrames }, (_, k) => buildFrame(k));
const badge = document.getElementById('badge')!;
const reducedMotion = window.matchMedia('(prefers-reduced-motion: reduce)');

let state = 'hidden';
let tint = 'default';
let frameIndex = 0;
let timer: number | undefined;

function draw(k: number, colours: readonly [string, string, string]): void {
  badge.innerHTML = frameSvg(frames[k], colours);
  badge.dataset.frame = String(k);
}

function stopTurning(): void {
  if (timer !== undefined) window.clearInterval(timer);
  timer = undefined;
}

function startTurning(): void {
  stopTurning();
  frameIndex = 0;
  draw(0, tintColours(tint));
  if (reducedMotion.matches) return;
  timer = window.setInterval(() => {
    frameIndex = (frameIndex + 1) % kFrames;
    draw(frameIndex, tintColours(tint));
  }, kFrameMs);
}

// Replays a state's animation: the class goes, a layout happens, it comes back.
function setStateClass(name: string): void {
  badge.classList.remove('running', 'done', 'failed');
  void badge.offsetWidth;
  if (name !== 'hidden') badge.classList.add(name);
  badge.dataset.state = name;
}

function apply(nextState: string, nextTint: string): void {
  const tintChanged = nextTint !== tint;
  tint = nextTint;
  if (nextState === 'running') {
    if (state === 'running') {
      // Keep turning; only the colours follow a new tint.
      if (tintChanged) draw(frameIndex, tintColours(tint));
      return;
    }
    setStateClass('running');
    startTurning();
  } else if (nextState === 'done' || nextState === 'failed') {
    stopTurning();
    draw(0, nextState === 'done' ? kDone : kFailed);
    setStateClass(nextState);
  } else {
    stopTurning();
    badge.innerHTML = '';
    setStateClass('hidden');
    nextState = 'hidden';
  }
  badge.dataset.tint = tint;
  state = nextState;
}

interface StatePayload {
  state?: unknown;
  tint?: unknown;
}

listen<StatePayload>('ai-indicator-state', (e) => {
  const p = e.payload ?? {};
  const s = typeof p.state === 'string' ? p.state : 'hidden';
  const t = typeof p.tint === 'string' ? p.tint : 'default';
  apply(s, t);
})
  .then(() => announceReady())
  .catch((e) => console.warn('ai-indicator-state listener refused', e));
