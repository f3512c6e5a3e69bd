// The note Markdown renderer: a note's text (or one figure's body) to
// sanitized HTML, for the editor's preview and the compiled document.
//
// GitHub-flavoured Markdown (tables, strike-through, autolinks, raw HTML;
// single line breaks stay soft) with footnotes, and the notes' own additions:
//   - inline tokens [[ref:<id>]], [[lib:<id>]], [[fig:<id>]] and
//     [[img:<id>]] (optionally "|inline" or "|link"), replaced before any
//     parsing (so inside code too): references and library papers share one
//     numbering "[n]", figures read "Figure n", images become placeholders;
//   - "q>" block quotes (a plain ">" line is ordinary text);
//   - fenced blocks of three or more colons: columns, column (with a width),
//     info, warning and tip call-outs, or a plain div;
//   - heading ids from their text, unique within the render;
//   - words that match another note's title link to it.
// The result passes an allow-list sanitizer (scripts, event attributes and
// script URLs removed). Pure apart from the DOM the sanitizer uses.
import DOMPurify from 'dompurify';
import MarkdownIt from 'markdown-it';
import footnote from 'markdown-it-footnote';
import type StateBlock from 'markdown-it/lib/rules_block/state_block.mjs';
import type Token from 'markdown-it/lib/token.mjs';

export interface NoteTitle {
  id: string;
  title: string;
}

const kTokenPattern = /\[\[(ref|lib|fig|img):([^|\]\s]+?)(?:\|(inline|link))?]]/g;

function escapeHtml(s: string): string {
  return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;');
}

// The tokens of the raw text as HTML; numbers start at 1 for each call.
export function replaceNoteTokens(text: string): string {
  const refNumbers = new Map<string, number>();
  const figNumbers = new Map<string, number>();
  return text.replace(kTokenPattern, (_all, kind: string, rawId: string, display?: string) => {
    const id = escapeHtml(rawId);
    if (kind === 'ref' || kind === 'lib') {
      const key = `${kind}:${rawId}`;
      if (!refNumbers.has(key)) refNumbers.set(key, refNumbers.size + 1);
      const n = refNumbers.get(key);
      return kind === 'ref'
        ? `<a href="#ref-${id}" class="md-ref" data-ref-id="${id}">[${n}]</a>`
        : `<a href="#lib-${id}" class="md-ref md-lib" data-lib-id="${id}">[${n}]</a>`;
    }
    if (kind === 'fig') {
      if (!figNumbers.has(rawId)) figNumbers.set(rawId, figNumbers.size + 1);
      return `<a href="#fig-${id}" class="md-fig" data-fig-id="${id}">Figure ${figNumbers.get(rawId)}</a>`;
    }
    if (display === 'link') return `<span class="md-img-link" data-image-id="${id}">[Image]</span>`;
    return `<img class="md-img-inline" data-image-id="${id}" alt="[Image]">`;
  });
}

// The slug of a heading's text (before it is made unique).
export function headingSlug(text: string): string {
  return text
    .toLowerCase()
    .replace(/\[([^\]]*)\]\([^)]*\)/g, '$1')
    .replace(/[`*_]/g, '')
    .replace(/[^a-z0-9\u00c0-\u024f\s-]/g, '')
    .trim()
    .replace(/\s+/g, '-');
}

// The title index: one case-blind pattern over the titles of three or more
// characters that no two notes share, longest first.
export interface TitleIndex {
  pattern: RegExp;
  ids: Map<string, string>;
}

export function buildTitleIndex(titles: NoteTitle[]): TitleIndex | null {
  const counts = new Map<string, number>();
  const ids = new Map<string, string>();
  for (const t of titles) {
    const key = t.title.trim().toLowerCase();
    if ([...key].length < 3) continue;
    counts.set(key, (counts.get(key) ?? 0) + 1);
    ids.set(key, t.id);
  }
  const keys = [...counts.keys()].filter((k) => counts.get(k) === 1);
  if (keys.length === 0) return null;
  for (const k of [...ids.keys()]) if (counts.get(k) !== 1) ids.delete(k);
  keys.sort((a, b) => b.length - a.length);
  const escaped = keys.map((k) => k.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
  return { pattern: new RegExp(`\\b(?:${escaped.join('|')})\\b`, 'giu'), ids };
}

function linkTitles(escaped: string, index: TitleIndex | null): string {
  if (!index) return escaped;
  return escaped.replace(index.pattern, (words) => {
    const id = index.ids.get(words.toLowerCase());
    return id ? `<a class="md-note-link" data-note-id="${escapeHtml(id)}">${words}</a>` : words;
  });
}

// "q>" block quotes: a run of lines that each begin with "q>".
function qQuote(state: StateBlock, startLine: number, endLine: number, silent: boolean): boolean {
  const lineText = (line: number) => state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]);
  if (state.sCount[startLine] - state.blkIndent >= 4) return false;
  if (!lineText(startLine).startsWith('q>')) return false;
  if (silent) return true;
  let line = startLine;
  const inner: string[] = [];
  while (line < endLine && lineText(line).startsWith('q>')) {
    inner.push(lineText(line).slice(2).replace(/^ /, ''));
    line++;
  }
  const open = state.push('blockquote_open', 'blockquote', 1);
  open.markup = 'q>';
  open.map = [startLine, line];
  const body = inner.join('\n').replace(/\n+$/, '');
  const child: Token[] = [];
  state.md.block.parse(body, state.md, state.env, child);
  state.tokens.push(...child);
  state.push('blockquote_close', 'blockquote', -1).markup = 'q>';
  state.line = line;
  return true;
}

interface FenceInfo {
  name: string;
  classes: string[];
  attrs: Map<string, string>;
}

function parseFenceInfo(info: string): FenceInfo {
  const empty: FenceInfo = { name: '', classes: [], attrs: new Map() };
  const m = /^([A-Za-z][A-Za-z0-9_-]*)?\s*(?:\{([^}]*)\})?$/.exec(info.trim());
  if (!m) return empty;
  const out: FenceInfo = { name: m[1] ?? '', classes: [], attrs: new Map() };
  const items = (m[2] ?? '').match(/\.[^\s.#]+|#[^\s.#]+|[A-Za-z_][\w-]*=(?:"[^"]*"|'[^']*'|\S+)/g) ?? [];
  for (const item of items) {
    if (item.startsWith('.')) out.classes.push(item.slice(1));
    else if (item.startsWith('#')) continue;
    else {
      const eq = item.indexOf('=');
      let value = item.slice(eq + 1);
      if ((value.startsWith('"') && value.endsWith('"')) || (value.startsWith("'") && value.endsWith("'"))) value = value.slice(1, -1);
      out.attrs.set(item.slice(0, eq), value);
    }
  }
  return out;
}

// Fenced ":::" blocks: an opening line of three or more colons and an info
// string, up to a line of exactly as many colons.
function colonFence(state: StateBlock, startLine: number, endLine: number, silent: boolean): boolean {
  const start = state.bMarks[startLine] + state.tShift[startLine];
  const max = state.eMarks[startLine];
  if (state.sCount[startLine] - state.blkIndent >= 4) return false;
  let colons = 0;
  while (start + colons < max && state.src.charCodeAt(start + colons) === 0x3a) colons++;
  if (colons < 3) return false;
  const info = state.src.slice(start + colons, max);
  let close = -1;
  let depth = 0;
  for (let line = startLine + 1; line < endLine; line++) {
    const text = state.src.slice(state.bMarks[line] + state.tShift[line], state.eMarks[line]);
    const m = /^(:{3,})(.*)$/.exec(text);
    if (!m) continue;
    if (m[1].length === colons && /^[ \t]*$/.test(m[2])) {
      if (depth === 0) {
        close = line;
        break;
      }
      depth--;
    } else if (m[1].length === colons && m[2].trim() !== '') {
      depth++;
    }
  }
  if (close < 0) return false;
  if (silent) return true;
  const fence = parseFenceInfo(info);
  const is = (kind: string) => fence.name === kind || fence.classes.includes(kind);
  const open = state.push('colon_fence_open', 'div', 1);
  open.map = [startLine, close + 1];
  if (is('columns')) open.attrSet('class', 'md-columns');
  else if (is('column')) {
    open.attrSet('class', 'md-column');
    const width = fence.attrs.get('width');
    if (width) open.attrSet('style', `flex-basis: ${width}; flex-grow: 0;`);
  } else {
    const callout = ['info', 'warning', 'tip'].find(is);
    if (callout) open.attrSet('class', `md-callout md-${callout}`);
  }
  const oldParent = state.parentType;
  const oldLineMax = state.lineMax;
  state.parentType = 'container' as typeof state.parentType;
  state.lineMax = close;
  state.md.block.tokenize(state, startLine + 1, close);
  state.parentType = oldParent;
  state.lineMax = oldLineMax;
  state.push('colon_fence_close', 'div', -1);
  state.line = close + 1;
  return true;
}

function createRenderer(): MarkdownIt {
  const md = new MarkdownIt({ html: true, linkify: true, breaks: false });
  md.disable('blockquote');
  md.block.ruler.before('paragraph', 'q_quote', qQuote, { alt: ['paragraph', 'reference', 'list'] });
  md.block.ruler.before('fence', 'colon_fence', colonFence, { alt: ['paragraph', 'reference', 'list'] });
  md.use(footnote as unknown as Parameters<typeof md.use>[0]);

  // Footnotes: a section headed for screen readers, back links labelled.
  md.renderer.rules.footnote_block_open = () => '<section class="footnotes">\n<h2 class="sr-only">Footnotes</h2>\n<ol>\n';
  md.renderer.rules.footnote_block_close = () => '</ol>\n</section>\n';
  // Every citation shows its footnote's number, a repeated one too (not "1:1").
  md.renderer.rules.footnote_caption = (tokens, idx) => `[${(tokens[idx].meta as { id: number }).id + 1}]`;
  md.renderer.rules.footnote_anchor = (tokens, idx) => {
    const meta = tokens[idx].meta as { id: number; subId: number; label?: string };
    const label = meta.label ?? String(meta.id + 1);
    const sub = meta.subId > 0 ? `<sup>${meta.subId + 1}</sup>` : '';
    const href = `#fnref${meta.id + 1}${meta.subId > 0 ? `:${meta.subId}` : ''}`;
    return ` <a href="${href}" class="footnote-backref" aria-label="Back to reference ${escapeHtml(label)}">\u21a9${sub}</a>`;
  };

  // Headings carry the slug of their text, unique within the render.
  md.core.ruler.push('heading_ids', (state) => {
    const used = new Map<string, number>();
    const tokens = state.tokens;
    for (let i = 0; i < tokens.length; i++) {
      if (tokens[i].type !== 'heading_open') continue;
      const slug = headingSlug(tokens[i + 1]?.content ?? '');
      if (!slug) continue;
      const count = (used.get(slug) ?? 0) + 1;
      used.set(slug, count);
      tokens[i].attrSet('id', count === 1 ? slug : `${slug}-${count}`);
    }
  });
  // Text inside links is never linked again to a note.
  md.core.ruler.push('link_depth', (state) => {
    for (const block of state.tokens) {
      if (block.type !== 'inline' || !block.children) continue;
      let depth = 0;
      for (const t of block.children as Token[]) {
        if (t.type === 'link_open') depth++;
        else if (t.type === 'link_close') depth--;
        else if (t.type === 'text' && depth > 0) t.meta = { ...(t.meta ?? {}), inLink: true };
      }
    }
  });
  md.renderer.rules.text = (tokens, idx, _options, env) => {
    const t = tokens[idx];
    const escaped = escapeHtml(t.content);
    if ((t.meta as { inLink?: boolean } | null)?.inLink) return escaped;
    return linkTitles(escaped, (env as { titleIndex?: TitleIndex | null }).titleIndex ?? null);
  };
  return md;
}

let renderer: MarkdownIt | null = null;

const kSanitize = {
  ADD_ATTR: ['id', 'class', 'style', 'data-ref-id', 'data-lib-id', 'data-fig-id', 'data-image-id', 'data-note-id'],
  ADD_TAGS: ['section'],
};

export function renderNoteMarkdown(text: string | null | undefined, titles: NoteTitle[] = []): string {
  renderer ??= createRenderer();
  const env = { titleIndex: buildTitleIndex(titles) };
  const html = renderer.render(replaceNoteTokens(text ?? ''), env);
  return DOMPurify.sanitize(html, kSanitize) as string;
}
