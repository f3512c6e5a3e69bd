// Expansion feedback played by the page: the confirmation beep, the rising
// prefix tone while a trigger is being typed, and spoken previews.

export const kBeepHz = 600;
export const kBeepSeconds = 0.1;
export const kPrefixToneSeconds = 0.08;
export const kPrefixToneMinGapMs = 100;
export const kPrefixToneMinRise = 0.1;

// The prefix tone sounds at most once per 100 ms, and only when the match
// ratio rose by more than 0.1 over the last tone; reset() (an expansion, a
// genius trigger, the popup hiding) lets the next one play at any ratio.
export class PrefixToneGate {
  private lastAt = Number.NEGATIVE_INFINITY;
  private lastRatio: number | null = null;

  admit(ratio: number, nowMs: number): boolean {
    if (nowMs - this.lastAt < kPrefixToneMinGapMs) return false;
    if (this.lastRatio !== null && ratio <= this.lastRatio + kPrefixToneMinRise) return false;
    this.lastAt = nowMs;
    this.lastRatio = ratio;
    return true;
  }

  reset(): void {
    this.lastRatio = null;
  }
}

export function prefixToneHz(ratio: number): number {
  return 300 + 500 * Math.min(1, Math.max(0, ratio));
}

let audio: AudioContext | null = null;

// A sine tone whose gain starts at volume / 100 × 0.05 and falls
// exponentially to 0.001.
export function playTone(hz: number, seconds: number, volume: number): void {
  try {
    const Ctor = window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
    if (!Ctor) return;
    audio ??= new Ctor();
    const ctx = audio;
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = 'sine';
    osc.frequency.value = hz;
    const start = Math.max(0.0001, (Math.min(100, Math.max(0, volume)) / 100) * 0.05);
    gain.gain.setValueAtTime(start, ctx.currentTime);
    gain.gain.exponentialRampToValueAtTime(0.001, ctx.currentTime + seconds);
    osc.connect(gain);
    gain.connect(ctx.destination);
    osc.start();
    osc.stop(ctx.currentTime + seconds);
  } catch (e) {
    console.warn('tone failed', String(e));
  }
}

export function beep(volume: number): void {
  playTone(kBeepHz, kBeepSeconds, volume);
}

// The voice for Latin-American Spanish: "es-419" or "es-MX", else any "es-"
// but "es-ES", else any "es".
export function pickSpanishVoice<V extends { lang: string }>(voices: readonly V[]): V | null {
  return (
    voices.find((v) => v.lang === 'es-419' || v.lang === 'es-MX') ??
    voices.find((v) => v.lang.startsWith('es-') && v.lang !== 'es-ES') ??
    voices.find((v) => v.lang.startsWith('es')) ??
    null
  );
}

// The first three words of a snippet's text, without its HTML tags.
export function previewWords(content: string): string {
  return content
    .replace(/<[^>]*>/g, ' ')
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 3)
    .join(' ');
}

let voice: SpeechSynthesisVoice | null = null;
let voiceWatch = false;

function chooseVoice(): void {
  if (!('speechSynthesis' in window)) return;
  voice = pickSpanishVoice(window.speechSynthesis.getVoices());
  if (!voiceWatch) {
    voiceWatch = true;
    window.speechSynthesis.addEventListener?.('voiceschanged', () => {
      voice = pickSpanishVoice(window.speechSynthesis.getVoices());
    });
  }
}

export function speak(text: string, rate: number, volume: number): void {
  if (!('speechSynthesis' in window) || !text) return;
  chooseVoice();
  window.speechSynthesis.cancel();
  const u = new SpeechSynthesisUtterance(text);
  u.rate = rate;
  u.volume = volume;
  u.lang = 'es-419';
  if (voice) u.voice = voice;
  window.speechSynthesis.speak(u);
}

export function speakPreview(content: string): void {
  speak(previewWords(content), 2, 0.8);
}
