// What the snippet editor's Save does with its fields: stash, create,
// promote or update, with the arguments it sends and the toast it shows.
import type { CommandArgs } from '../../../shared/bridge';
import { kStashFolderId, type Snippet } from './items';

export interface SnippetFields {
  abbreviation: string;
  aliases: string[];
  // The further abbreviation still being typed in its input.
  pendingAlias: string;
  title: string;
  content: string;
  isRichText: boolean;
  tags: string[];
  // '' for no folder.
  folderId: string;
}

export type SavePlan =
  | { command: 'stash_snippet'; args: CommandArgs['stash_snippet']; toast: string }
  | { command: 'create_snippet'; args: CommandArgs['create_snippet']; toast: string }
  | { command: 'update_snippet'; args: CommandArgs['update_snippet']; toast: string };

// The text of rich content without its tags.
export function plainOfHtml(html: string): string {
  return html.replace(/<[^>]*>/g, '').replace(/&nbsp;/g, ' ');
}

export function contentIsEmpty(f: Pick<SnippetFields, 'content' | 'isRichText'>): boolean {
  return (f.isRichText ? plainOfHtml(f.content) : f.content).trim() === '';
}

export function aliasesWithPending(f: Pick<SnippetFields, 'aliases' | 'pendingAlias' | 'abbreviation'>): string[] {
  const pending = f.pendingAlias.trim().replace(/,$/, '').trim();
  const out = [...f.aliases];
  if (pending.length > 0 && !out.includes(pending) && pending !== f.abbreviation) out.push(pending);
  return out;
}

// The plan for Save, or the reason it cannot run. `existing` is the snippet
// being edited (null for a new one).
export function savePlan(f: SnippetFields, existing: Snippet | null): SavePlan | string {
  if (contentIsEmpty(f)) return 'Content is required';
  const abbreviation = f.abbreviation.trim();
  const aliases = aliasesWithPending(f);
  const title = f.title.trim();
  const folderId = f.folderId === '' ? null : f.folderId;
  const stash = abbreviation === '' && aliases.length === 0 && title === '';
  if (stash && existing === null)
    return { command: 'stash_snippet', args: { content: f.content, isRichText: f.isRichText }, toast: 'Snippet stashed!' };
  if (existing === null) {
    const snippet: Record<string, unknown> = {
      name: abbreviation || title,
      abbreviation,
      aliases,
      title: title === '' ? null : title,
      content: f.content,
      tags: f.tags,
      folderId,
      isRichText: f.isRichText,
    };
    return { command: 'create_snippet', args: { snippet }, toast: 'Snippet created!' };
  }
  const wasStashed = existing.folderId === kStashFolderId;
  const snippet: Record<string, unknown> = {
    name: abbreviation || title || existing.name,
    abbreviation,
    aliases,
    // null clears a stored title; an absent one would keep it.
    title: title === '' ? null : title,
    content: f.content,
    tags: f.tags,
    isRichText: f.isRichText,
    // A stashed snippet stays in the stash; one that gains a trigger leaves it.
    folderId: stash ? (wasStashed ? kStashFolderId : folderId) : folderId,
  };
  const toast = stash ? 'Snippet stashed!' : wasStashed ? 'Snippet promoted!' : 'Snippet updated!';
  return { command: 'update_snippet', args: { id: existing.id, snippet }, toast };
}

// The first tag in use that starts with the typed text (Tab accepts it).
export function tagCompletion(typed: string, inUse: readonly string[], chosen: readonly string[]): string | null {
  const t = typed.trim().toLowerCase();
  if (t === '') return null;
  return inUse.find((tag) => tag.toLowerCase().startsWith(t) && !chosen.includes(tag)) ?? null;
}
