// The tick played when the hovered segment changes: a triangle tone falling
// from 1800 Hz to 700 Hz over 18 ms through a low-pass at 4200 Hz, plus a
// 2 ms noise burst through a band-pass at 1500 Hz. One audio context,
// created on first use and reused; a page without audio stays silent.
let ctx: AudioContext | null = null;

export function playTick(): void {
  try {
    ctx ??= new AudioContext();
  } catch {
    return;
  }
  const t = ctx.currentTime;
  const osc = ctx.createOscillator();
  osc.type = 'triangle';
  osc.frequency.setValueAtTime(1800, t);
  osc.frequency.exponentialRampToValueAtTime(700, t + 0.018);
  const low = ctx.createBiquadFilter();
  low.type = 'lowpass';
  low.frequency.value = 4200;
  low.Q.value = 0.7;
  const gain = ctx.createGain();
  gain.gain.setValueAtTime(0, t);
  gain.gain.linearRampToValueAtTime(0.1, t + 0.0008);
  gain.gain.exponentialRampToValueAtTime(0.0001, t + 0.018);
  osc.connect(low).connect(gain).connect(ctx.destination);
  osc.start(t);
  osc.stop(t + 0.02);

  const frames = Math.max(1, Math.floor(ctx.sampleRate * 0.002));
  const buffer = ctx.createBuffer(1, frames, ctx.sampleRate);
  const data = buffer.getChannelData(0);
  for (let i = 0; i < frames; i++) data[i] = Math.random() * 2 - 1;
  const noise = ctx.createBufferSource();
  noise.buffer = buffer;
  const band = ctx.createBiquadFilter();
  band.type = 'bandpass';
  band.frequency.value = 1500;
  band.Q.value = 3;
  const ng = ctx.createGain();
  ng.gain.setValueAtTime(0.04, t);
  ng.gain.exponentialRampToValueAtTime(0.0001, t + 0.002);
  noise.connect(band).connect(ng).connect(ctx.destination);
  noise.start(t);
}
