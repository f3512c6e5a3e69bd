// The list's undo record and the auditor's selection.
import type { ListItem } from './items';

export type UndoType = 'delete' | 'addTags' | 'removeTags' | 'toggle' | 'enableOnly' | 'disableTag' | 'enableTag' | 'enableAll';

export interface UndoRecord<T> {
  type: UndoType;
  // Copies of the affected items taken before the change.
  snippets: T[];
  description: string;
}

const kUndoVerbs: Record<UndoType, string> = {
  delete: 'Deleted',
  addTags: 'Added tags to',
  removeTags: 'Removed tags from',
  toggle: 'Toggled',
  enableOnly: 'Changed',
  disableTag: 'Disabled',
  enableTag: 'Enabled',
  enableAll: 'Enabled',
};

export function undoRecord<T>(type: UndoType, copies: readonly T[], noun = 'snippet'): UndoRecord<T> {
  return { type, snippets: copies.map((c) => structuredClone(c)), description: `${kUndoVerbs[type]} ${copies.length} ${noun}(s)` };
}

export const kDayMs = 86_400_000;

// Thresholds floored to whole numbers and clamped at 0.
export function clampThreshold(v: unknown, fallback: number): number {
  const n = typeof v === 'number' ? v : Number(v);
  if (!Number.isFinite(n)) return fallback;
  return Math.max(0, Math.floor(n));
}

// Items not disabled, used at most `maxTriggers` times and at least
// `minAgeDays` whole days old, oldest first.
export function leeches<T extends Pick<ListItem, 'disabled' | 'useCount' | 'createdAt'>>(items: readonly T[], maxTriggers: number, minAgeDays: number, now: number): T[] {
  const created = (i: T) => {
    const t = Date.parse(i.createdAt ?? '');
    return Number.isNaN(t) ? null : t;
  };
  return items
    .filter((i) => {
      if (i.disabled === true) return false;
      if ((i.useCount ?? 0) > maxTriggers) return false;
      const t = created(i);
      if (t === null) return false;
      return Math.floor((now - t) / kDayMs) >= minAgeDays;
    })
    .sort((a, b) => created(a)! - created(b)!);
}

const plural = (n: number, word: string, suffix = 's') => (n === 1 ? word : word + suffix);

export function auditorHeader(maxTriggers: number, minAgeDays: number): string {
  return `Snippets with ≤ ${maxTriggers} ${plural(maxTriggers, 'trigger')} and ≥ ${minAgeDays} ${plural(minAgeDays, 'day')} old`;
}

export function deleteLeechesQuestion(n: number): string {
  return `Delete ${n} ${plural(n, 'leech', 'es')}?`;
}
