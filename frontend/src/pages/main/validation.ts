// The login form's checks.

// One at-sign with text on both sides, a dot in the part after it (with text
// around the dot), and no white space anywhere.
export function isValidEmail(email: string): boolean {
  if (/\s/.test(email)) return false;
  const parts = email.split('@');
  if (parts.length !== 2) return false;
  const [local, domain] = parts;
  if (!local || !domain) return false;
  const dot = domain.indexOf('.');
  return dot > 0 && dot < domain.length - 1;
}

const kConnectionWords = [
  'connect',
  'network',
  'timeout',
  'refused',
  'could not',
  'failed to fetch',
  'failed to send',
  'no internet',
  'unreachable',
];

// True when a sign-in error reads like a connection problem, so that the
// proxy may help.
export function isConnectionError(message: string): boolean {
  const m = message.toLowerCase();
  return kConnectionWords.some((w) => m.includes(w));
}
