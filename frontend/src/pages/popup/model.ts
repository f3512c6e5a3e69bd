// The completion popup's data: a match as "show-SmartComplete" sends it, its
// kinds, the texts a row and the preview show, and the commands a row menu
// calls for each kind. Pure functions.
import type { CommandRequest } from '../../shared/bridge';

export interface PopupMatch {
  id: string;
  name?: string;
  abbreviation: string;
  title?: string;
  content?: string;
  template?: string;
  type?: string;
  tags?: string[];
  username?: string;
  matchedByContent?: boolean;
  matchedBySmart?: boolean;
  smartSharedWords?: number;
  matchedWordCount?: number;
  lineCount?: number;
  folderId?: string;
}

export interface MatchEvent {
  matches: PopupMatch[];
  input: string;
  caret_x?: number;
  caret_y?: number;
  multiline_emoji_threshold?: number;
  is_didivovuv?: boolean;
  preview_side?: string;
  flipped?: boolean;
}

export type Kind = 'hotswap' | 'smart' | 'content' | 'genius' | 'vault' | 'password' | 'template' | 'snippet';

export interface Kinds {
  hotswap: boolean;
  smart: boolean;
  content: boolean;
  genius: boolean;
  vault: boolean;
  password: boolean;
  template: boolean;
  secret: boolean;
}

export function kindsOf(m: PopupMatch): Kinds {
  const vault = m.type === 'vault';
  const password = m.type === 'unprotected_password';
  return {
    hotswap: m.type === 'hotswap',
    smart: m.matchedBySmart === true,
    content: m.matchedByContent === true || (m.matchedWordCount ?? 0) >= 2,
    genius: m.type === 'genius' || (m.template !== undefined && m.template !== null && m.type !== 'template'),
    vault,
    password,
    template: m.type === 'template',
    secret: vault || password,
  };
}

// The first kind that applies, in display priority.
export function mainKind(m: PopupMatch): Kind {
  const k = kindsOf(m);
  if (k.hotswap) return 'hotswap';
  if (k.smart) return 'smart';
  if (k.content) return 'content';
  if (k.genius) return 'genius';
  if (k.vault) return 'vault';
  if (k.password) return 'password';
  if (k.template) return 'template';
  return 'snippet';
}

const kLabels: Record<Kind, string> = {
  hotswap: 'Hotswap',
  smart: 'Smart match',
  content: 'Snippet',
  genius: 'Genius',
  vault: 'Vault',
  password: 'Password',
  template: 'Template',
  snippet: 'Snippet',
};

// The preview's class word: content matches are named by what they are.
export function kindLabel(m: PopupMatch): string {
  const k = kindsOf(m);
  if (k.hotswap) return kLabels.hotswap;
  if (k.smart) return kLabels.smart;
  if (k.genius) return kLabels.genius;
  if (k.vault) return kLabels.vault;
  if (k.password) return kLabels.password;
  if (k.template) return kLabels.template;
  return kLabels.snippet;
}

const hasTags = (t: string) => /<[^>]+>/.test(t);
const decode = (t: string) => t.replace(/&nbsp;/g, ' ').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');

// One line: tags out, white space collapsed, at most 50 characters.
export function oneLine(text: string | undefined): string {
  let t = text ?? '';
  if (hasTags(t)) t = decode(t.replace(/<\/p>|<\/div>|<br\s*\/?>/gi, ' ').replace(/<[^>]*>/g, ''));
  t = t.replace(/\s+/g, ' ').trim();
  const chars = Array.from(t);
  return chars.length > 50 ? chars.slice(0, 50).join('') + '...' : t;
}

// The multi-line text of the preview.
export function plainText(text: string | undefined): string {
  let t = text ?? '';
  if (hasTags(t)) {
    t = decode(t.replace(/<br\s*\/?>|<\/p>|<\/div>|<\/li>/gi, '\n').replace(/<[^>]*>/g, ''));
    return t.replace(/\n{3,}/g, '\n\n').trim();
  }
  return t.replace(/\r\n/g, '\n').trim();
}

export function bodyText(m: PopupMatch): string {
  return m.content ?? m.template ?? '';
}

// Placeholders other than {{cursor}}.
export function placeholderCount(text: string): number {
  return (text.match(/\{\{[^{}]*\}\}/g) ?? []).filter((p) => p !== '{{cursor}}').length;
}

export function displayName(m: PopupMatch, compact: boolean): string {
  const abbr = (m.abbreviation ?? '').trim();
  const named = (m.title ?? '').trim() || (m.name ?? '').trim();
  if (named && named.toLowerCase() !== abbr.toLowerCase()) return named;
  if (compact && !kindsOf(m).secret) return oneLine(bodyText(m));
  return abbr;
}

export function badge(m: PopupMatch): string {
  if (m.matchedBySmart && m.smartSharedWords !== undefined) return `${m.smartSharedWords} words`;
  return m.abbreviation;
}

// The second line of a row.
export function summary(m: PopupMatch): string {
  if (kindsOf(m).secret) return m.username ? `User: ${m.username}` : '••••••••';
  return oneLine(bodyText(m));
}

export const plural = (n: number, one: string, many: string) => `${n} ${n === 1 ? one : many}`;

// What a pick calls.
export function pickCall(m: PopupMatch, selectionOnly: boolean): CommandRequest {
  if (m.type === 'hotswap') {
    const scope = m.id.split(':')[1] === 'line' ? 'line' : 'trigger';
    return { cmd: 'trigger_hotswap_expansion', args: { content: m.content ?? '', scope } };
  }
  return { cmd: 'trigger_expansion', args: selectionOnly ? { snippetId: m.id, selectionOnly: true } : { snippetId: m.id } };
}

export function disableCall(m: PopupMatch): (CommandRequest & { refresh: string }) | null {
  const k = kindsOf(m);
  if (k.vault) return null;
  if (k.genius) return { cmd: 'update_genius_snippet', args: { id: m.id, snippet: { disabled: true } }, refresh: 'refresh-genius-snippets' };
  if (k.password) return { cmd: 'update_unprotected_password', args: { id: m.id, data: { disabled: true } }, refresh: 'refresh-unprotected-passwords' };
  if (k.template) return { cmd: 'update_template', args: { id: m.id, template: { disabled: true } }, refresh: 'refresh-templates' };
  return { cmd: 'update_snippet', args: { id: m.id, snippet: { disabled: true } }, refresh: 'refresh-snippets' };
}

export function deleteCall(m: PopupMatch): {
  cmd: 'delete_genius_snippet' | 'vault_delete_entry' | 'delete_unprotected_password' | 'delete_template' | 'delete_snippet';
  refresh: string;
} {
  const k = kindsOf(m);
  if (k.genius) return { cmd: 'delete_genius_snippet', refresh: 'refresh-genius-snippets' };
  if (k.vault) return { cmd: 'vault_delete_entry', refresh: 'refresh-vault' };
  if (k.password) return { cmd: 'delete_unprotected_password', refresh: 'refresh-unprotected-passwords' };
  if (k.template) return { cmd: 'delete_template', refresh: 'refresh-templates' };
  return { cmd: 'delete_snippet', refresh: 'refresh-snippets' };
}

// A rectangle as the back end reads it: [left, top, width, height] in
// device pixels, rounded outwards, plus 1 on the panels.
export function pixelRect(r: { left: number; top: number; width: number; height: number }, dpr: number, grow: number): number[] {
  return [Math.floor(r.left * dpr), Math.floor(r.top * dpr), Math.ceil(r.width * dpr) + grow, Math.ceil(r.height * dpr) + grow];
}

// The two polygons of a w × h rectangle on each side of the line through
// (x1, y1) and (x2, y2), as CSS clip-path polygons.
export function slashHalves(w: number, h: number, x1: number, y1: number, x2: number, y2: number): [string, string] {
  const corners: [number, number][] = [[0, 0], [w, 0], [w, h], [0, h]];
  const side = (p: [number, number]) => (x2 - x1) * (p[1] - y1) - (y2 - y1) * (p[0] - x1);
  const a: [number, number][] = [];
  const b: [number, number][] = [];
  for (let i = 0; i < 4; i++) {
    const p = corners[i];
    const q = corners[(i + 1) % 4];
    const sp = side(p);
    const sq = side(q);
    (sp >= 0 ? a : b).push(p);
    if ((sp >= 0) !== (sq >= 0)) {
      const t = sp / (sp - sq);
      const cut: [number, number] = [p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])];
      a.push(cut);
      b.push(cut);
    }
  }
  const poly = (pts: [number, number][]) => `polygon(${pts.map(([x, y]) => `${x.toFixed(1)}px ${y.toFixed(1)}px`).join(', ')})`;
  return [poly(a), poly(b)];
}
