// The motion of action-feedback pops: launch, gravity, pop-in scale and
// fading. Pure functions of the pop's state and the frame's time step, so the
// page's frame loop only draws what these say.

export interface PopRequest {
  label: string;
  style: string;
  variant: string;
  scale?: number;
  x: number;
  y: number;
}

// A critical pop: the page's own marker is the variant "crit"; the typing-speed
// pop sends it as its style, which counts the same.
export function isCritical(req: PopRequest): boolean {
  return req.variant === 'crit' || req.style === 'crit';
}

export interface Pop {
  req: PopRequest;
  x: number;
  y: number;
  vx: number;
  vy: number;
  tiltDeg: number;
  floor: number | null;
  age: number; // seconds
  resting: boolean;
  restAge: number; // seconds since it came to rest
}

export const kGravity = 760;
export const kMaxStep = 0.05;
export const kMaxLifeMs = 4000;

type Rand = () => number;
const uniform = (rand: Rand, lo: number, hi: number) => lo + (hi - lo) * rand();

export function launch(req: PopRequest, rand: Rand = Math.random): Pop {
  const critical = isCritical(req);
  const sign = rand() < 0.5 ? -1 : 1;
  const vx = sign * uniform(rand, 35, 110) * (critical ? 0.6 : 1);
  const vy = critical ? -uniform(rand, 150, 210) : -uniform(rand, 190, 275);
  const tiltDeg = critical ? 0 : Math.max(-14, Math.min(14, 0.12 * vx));
  const floor = req.style === 'fail' ? req.y + uniform(rand, 34, 52) : null;
  return { req, x: req.x, y: req.y, vx, vy, tiltDeg, floor, age: 0, resting: false, restAge: 0 };
}

export function step(p: Pop, dtIn: number): void {
  const dt = Math.min(dtIn, kMaxStep);
  p.age += dt;
  if (p.resting) {
    p.restAge += dt;
    return;
  }
  p.vy += kGravity * dt;
  p.x += p.vx * dt;
  p.y += p.vy * dt;
  if (p.floor !== null && p.vy > 0 && p.y >= p.floor) {
    p.y = p.floor;
    p.resting = true;
    p.tiltDeg = 0;
  }
}

export function popScale(p: Pop): number {
  const critical = isCritical(p.req);
  let s = 1;
  if (!critical && p.age < 0.14) {
    const r = p.age / 0.14;
    s = 1.5 - 0.62 * r + 0.12 * Math.sin(Math.PI * r);
  } else if (critical && p.age < 0.18) {
    const r = p.age / 0.18;
    s = r < 0.6 ? 2 - (r / 0.6) * 1.1 : 0.9 + ((r - 0.6) / 0.4) * 0.1;
  }
  return s * (typeof p.req.scale === 'number' ? p.req.scale : 1);
}

export function popOpacity(p: Pop): number {
  if (p.resting) {
    const ms = p.restAge * 1000;
    if (ms <= 900) return 1;
    return Math.max(0, 1 - (ms - 900) / 420);
  }
  if (p.req.style === 'fail' || p.vy <= 0) return 1;
  const below = p.y - p.req.y;
  return below <= 0 ? 1 : Math.max(0, 1 - below / 85);
}

export function alive(p: Pop): boolean {
  return popOpacity(p) > 0 && p.age * 1000 < kMaxLifeMs;
}

// The sparks a critical pop throws: 7 to 10 small squares from 8 px above its
// point, upwards in a fan, under the pops' gravity; each lives 0.8 s and
// fades from 0.45 s.
export interface Spark {
  x: number;
  y: number;
  vx: number;
  vy: number;
  size: number;
  colour: string;
  age: number; // seconds
}

export const kSparkPale = '#fff3c4';
export const kSparkAmber = '#ffb000';
export const kSparkLife = 0.8;
export const kSparkFadeFrom = 0.45;

export function launchSparks(req: PopRequest, rand: Rand = Math.random): Spark[] {
  if (!isCritical(req)) return [];
  const n = 7 + Math.min(3, Math.floor(rand() * 4));
  const out: Spark[] = [];
  for (let i = 0; i < n; i++) {
    const angle = uniform(rand, -Math.PI, 0) + uniform(rand, -0.4, 0.4);
    const speed = uniform(rand, 120, 320);
    const size = rand() < 0.5 ? 3 : 4;
    const colour = rand() < 0.3 ? kSparkPale : kSparkAmber;
    out.push({ x: req.x, y: req.y - 8, vx: Math.cos(angle) * speed, vy: Math.sin(angle) * speed, size, colour, age: 0 });
  }
  return out;
}

export function stepSpark(s: Spark, dtIn: number): void {
  const dt = Math.min(dtIn, kMaxStep);
  s.age += dt;
  s.vy += kGravity * dt;
  s.x += s.vx * dt;
  s.y += s.vy * dt;
}

export function sparkOpacity(s: Spark): number {
  if (s.age <= kSparkFadeFrom) return 1;
  return Math.max(0, 1 - (s.age - kSparkFadeFrom) / (kSparkLife - kSparkFadeFrom));
}

export function sparkAlive(s: Spark): boolean {
  return s.age < kSparkLife;
}
