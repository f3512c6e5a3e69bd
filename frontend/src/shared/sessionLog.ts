// The command bridge and the page's session logging: every console.log,
// info, warn and error line and every uncaught error of the page also goes to
// the session log under its label (console.debug stays in the page).
import { invoke } from './bridge';

export { invoke, pageLabel } from './bridge';

type Level = 'log' | 'info' | 'warn' | 'error';

function render(value: unknown): string {
  if (typeof value === 'string') return value;
  try {
    const json = JSON.stringify(value);
    return json === undefined ? String(value) : json;
  } catch {
    return String(value);
  }
}

function send(level: string, msg: string, windowLabel: string): void {
  // Failures are ignored: a page never stops because its logging failed.
  invoke('session_log_write', { level, msg, windowLabel }).catch(() => {});
}

let installed = false;

export function installSessionLog(windowLabel: string): void {
  if (installed) return;
  installed = true;
  const levels: Level[] = ['log', 'info', 'warn', 'error'];
  for (const level of levels) {
    const original = console[level].bind(console);
    console[level] = (...args: unknown[]) => {
      original(...args);
      send(level, args.map(render).join(' '), windowLabel);
    };
  }
  window.addEventListener('error', (ev: ErrorEvent) => {
    const stack = ev.error && ev.error.stack ? String(ev.error.stack) : '';
    send('uncaught', [ev.message, ev.filename, String(ev.lineno), stack].join(' '), windowLabel);
  });
  window.addEventListener('unhandledrejection', (ev: PromiseRejectionEvent) => {
    const r = ev.reason;
    const msg = r instanceof Error ? `${r.message}\n${r.stack ?? ''}` : String(r);
    send('unhandledrejection', msg, windowLabel);
  });
}
