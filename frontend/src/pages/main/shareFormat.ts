// Words and numbers of the pending-shares indicator and dialog.

export interface ShareSummary {
  snippetCount: number;
  geniusCount: number;
  templateCount: number;
  totalCount: number;
}

// "1 item", "2 items".
export const plural = (n: number, word: string, suffix = 's') => `${n} ${word}${n === 1 ? '' : suffix}`;

// The count as the title bar shows it: "9+" above nine.
export const countBadge = (n: number) => (n > 9 ? '9+' : String(n));

// "2 snippets, 1 genius snippet": the kinds a share holds, empty kinds left out.
export function summaryParts(s: ShareSummary): string {
  const parts = [
    [s.snippetCount, 'snippet'],
    [s.geniusCount, 'genius snippet'],
    [s.templateCount, 'template'],
  ] as const;
  return parts.filter(([n]) => n > 0).map(([n, w]) => plural(n, w)).join(', ') || 'empty';
}

// One line of received text: white space collapsed, at most 60 characters.
export function oneLine(text: string, limit = 60): string {
  const one = text.replace(/\s+/g, ' ').trim();
  return one.length > limit ? `${one.slice(0, limit)}…` : one;
}
