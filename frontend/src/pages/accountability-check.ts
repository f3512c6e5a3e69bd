// The check-in prompt. "accountability-prompt" carries the interval in
// minutes; the page asks what was done in it and sends the trimmed answer to
// `accountability_submit_response` (the button, Ctrl+Enter or a quick
// answer). With no answer for five minutes it sends "AFK" by itself. Showing
// and hiding the window is the back end's.
import { installSessionLog, invoke, pageLabel } from '../shared/sessionLog';
import { listen } from '../shared/event';
import { coverAllMonitors } from './coverMonitors';
import './accountability-check.css';

installSessionLog(pageLabel);

const kAfkAfterMs = 5 * 60 * 1000;

const question = document.getElementById('question')!;
const answer = document.getElementById('answer') as HTMLTextAreaElement;
const submitButton = document.getElementById('submit') as HTMLButtonElement;

let afkTimer: ReturnType<typeof setTimeout> | undefined;

function syncButton(): void {
  submitButton.disabled = answer.value.trim().length === 0;
}

async function send(text: string, failure: string): Promise<void> {
  const response = text.trim();
  if (response.length === 0) return;
  clearTimeout(afkTimer);
  afkTimer = undefined;
  submitButton.disabled = true;
  try {
    await invoke('accountability_submit_response', { response });
  } catch (e) {
    console.error(failure, e);
  }
  answer.value = '';
  syncButton();
}

function prompt(minutes: unknown): void {
  question.textContent = `What have you done in the last ${String(minutes)} minutes?`;
  answer.value = '';
  submitButton.disabled = true;
  coverAllMonitors().catch((e) => console.warn('[Accountability] Could not cover the monitors:', e));
  answer.focus();
  clearTimeout(afkTimer);
  afkTimer = setTimeout(() => {
    afkTimer = undefined;
    void send('AFK', '[Accountability] Failed to auto-submit AFK:');
  }, kAfkAfterMs);
}

const submitTyped = () => void send(answer.value, '[Accountability] Failed to submit response:');

answer.addEventListener('input', syncButton);
answer.addEventListener('keydown', (e) => {
  if (e.key === 'Enter' && e.ctrlKey) {
    e.preventDefault();
    submitTyped();
  }
});
submitButton.addEventListener('click', submitTyped);
for (const b of document.querySelectorAll<HTMLButtonElement>('.quick-answer')) {
  b.addEventListener('click', () => {
    answer.value = b.textContent ?? '';
    submitTyped();
  });
}

listen<number>('accountability-prompt', (e) => prompt(e.payload)).catch((e) => console.warn('[Accountability] listen failed:', e));
