// The compiled note, assembled in the page: the Markdown file (readable on
// its own and converted by Pandoc, images linked from "<base>.assets/") and
// the self-contained HTML document printed to PDF (A4, images inlined as
// data URLs, figures and numbered references at the end). Both come from the
// note's text with its inline tokens, its References and Figures sub-notes
// and the library papers' formatted citations.
//
// Numbering: ref and lib tokens share one counter by "<kind>:<id>" (a repeat
// keeps its number), figures count by id, images are listed once each, all
// in order of first appearance. A citation whose reference or paper is gone
// keeps its number in the text; the lists skip it. Pure apart from the DOM
// the Markdown renderer's sanitizer uses.
import { citationHtml } from '../references/referencesLogic';
import { renderNoteMarkdown } from './markdown';
import type { Figure, NoteReference } from './notesLogic';

export type TokenKind = 'ref' | 'lib' | 'fig' | 'img';
export interface NoteToken {
  kind: TokenKind;
  id: string;
  start: number;
  end: number;
  display: 'inline' | 'link';
}

const kTokenPattern = /\[\[(ref|lib|fig|img):([^|\]\s]+?)(?:\|(inline|link))?]]/g;

export function scanTokens(text: string): NoteToken[] {
  const out: NoteToken[] = [];
  for (const m of text.matchAll(kTokenPattern)) {
    const start = m.index ?? 0;
    out.push({ kind: m[1] as TokenKind, id: m[2], start, end: start + m[0].length, display: m[3] === 'link' ? 'link' : 'inline' });
  }
  return out;
}

// The text without any token of the image (whatever its display form).
export function withoutImageTokens(text: string, imageId: string): string {
  let out = '';
  let at = 0;
  for (const t of scanTokens(text)) {
    if (t.kind !== 'img' || t.id !== imageId) continue;
    out += text.slice(at, t.start);
    at = t.end;
  }
  return out + text.slice(at);
}

export interface Numbering {
  citations: Map<string, number>; // "<kind>:<id>" → number
  figures: Map<string, number>; // figure id → number
  images: string[]; // image ids, once each
  libIds: string[]; // library paper ids, once each
}

export function numberTokens(tokens: NoteToken[]): Numbering {
  const n: Numbering = { citations: new Map(), figures: new Map(), images: [], libIds: [] };
  for (const t of tokens) {
    if (t.kind === 'ref' || t.kind === 'lib') {
      const key = `${t.kind}:${t.id}`;
      if (!n.citations.has(key)) n.citations.set(key, n.citations.size + 1);
      if (t.kind === 'lib' && !n.libIds.includes(t.id)) n.libIds.push(t.id);
    } else if (t.kind === 'fig') {
      if (!n.figures.has(t.id)) n.figures.set(t.id, n.figures.size + 1);
    } else if (!n.images.includes(t.id)) {
      n.images.push(t.id);
    }
  }
  return n;
}

// A library paper the page's references list holds, with its citation.
export interface ResolvedPaper {
  title: string;
  citation: string;
}

export interface BibEntry {
  number: number;
  anchor: string;
  text: string;
}

export function bibliography(n: Numbering, references: NoteReference[], papers: Map<string, ResolvedPaper>): BibEntry[] {
  const out: BibEntry[] = [];
  for (const [key, number] of n.citations) {
    const colon = key.indexOf(':');
    const kind = key.slice(0, colon);
    const id = key.slice(colon + 1);
    if (kind === 'ref') {
      const r = references.find((x) => x.id === id);
      if (r) out.push({ number, anchor: `ref-${id}`, text: r.rawText });
    } else {
      const p = papers.get(id);
      if (p) out.push({ number, anchor: `lib-${id}`, text: p.citation.trim() || p.title || `(library paper ${id})` });
    }
  }
  return out.sort((a, b) => a.number - b.number);
}

export interface FigureEntry {
  number: number;
  id: string;
  bodyMd: string;
}

export function figureEntries(n: Numbering, figures: Figure[]): FigureEntry[] {
  const out: FigureEntry[] = [];
  for (const [id, number] of n.figures) {
    const f = figures.find((x) => x.id === id);
    if (f) out.push({ number, id, bodyMd: f.bodyMd });
  }
  return out.sort((a, b) => a.number - b.number);
}

export function compileTitle(title: string): string {
  return (title === '' ? 'Untitled' : title).trim();
}

// The chosen path's last part without one ".md", ".pdf", ".html" or ".htm".
export function compileBaseName(chosenPath: string): string {
  const path = chosenPath.replace(/\\/g, '/');
  const last = path.split('/').pop() || path;
  const m = /\.(md|pdf|html|htm)$/i.exec(last);
  return m ? last.slice(0, last.length - m[0].length) : last;
}

// The save dialog's file name for a note title.
export function defaultCompileFileName(title: string): string {
  const name = (title || 'Untitled').replace(/[\\/:*?"<>|]/g, '_').trim();
  return name || 'note';
}

const escapeText = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const escapeId = (s: string) => s.replace(/"/g, '&quot;');

export interface CompileInput {
  title: string;
  content: string;
  references: NoteReference[];
  figures: Figure[];
  papers: Map<string, ResolvedPaper>;
  baseName: string;
}

export function compiledMarkdown(input: CompileInput): string {
  const tokens = scanTokens(input.content);
  const n = numberTokens(tokens);
  let body = '';
  let at = 0;
  for (const t of tokens) {
    body += input.content.slice(at, t.start);
    at = t.end;
    if (t.kind === 'ref' || t.kind === 'lib') {
      body += `[\\[${n.citations.get(`${t.kind}:${t.id}`)}\\]](#${t.kind}-${t.id})`;
    } else if (t.kind === 'fig') {
      body += `[Figure ${n.figures.get(t.id)}](#fig-${t.id})`;
    } else {
      const path = `./${input.baseName}.assets/${t.id}.png`;
      body += t.display === 'link' ? `[Image](${path})` : `![](${path})`;
    }
  }
  body += input.content.slice(at);

  const parts = [`# ${compileTitle(input.title)}`, body];
  const figures = figureEntries(n, input.figures);
  if (figures.length > 0)
    parts.push(`## Figures\n\n${figures.map((f) => `<a id="fig-${f.id}"></a>\n**Figure ${f.number}.** ${f.bodyMd}`).join('\n\n')}`);
  const bib = bibliography(n, input.references, input.papers);
  if (bib.length > 0) parts.push(`## References\n\n${bib.map((b) => `${b.number}. <a id="${b.anchor}"></a> ${b.text}`).join('\n')}`);
  return `${parts.join('\n\n')}\n`;
}

// The print stylesheet: A4 with 25 mm top and bottom and 22 mm side margins.
export const kPrintStylesheet = `@page { size: A4; margin: 25mm 22mm 25mm 22mm; }
html, body { background: #ffffff; color: #111111; }
body.notes-preview { font-family: -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, "Helvetica Neue", Arial, sans-serif; font-size: 11pt; line-height: 1.55; margin: 0; padding: 0; text-rendering: geometricPrecision; -webkit-font-smoothing: antialiased; }
.notes-preview h1.note-title { font-size: 20pt; font-weight: 700; text-align: center; margin: 0 0 1.6em; letter-spacing: 0.01em; }
.notes-preview h1, .notes-preview h2, .notes-preview h3, .notes-preview h4, .notes-preview h5, .notes-preview h6 { font-family: inherit; color: #111; font-weight: 700; page-break-after: avoid; break-after: avoid; margin: 1.4em 0 0.5em; }
.notes-preview h1 { font-size: 16pt; }
.notes-preview h2 { font-size: 13.5pt; border-bottom: 0.5pt solid #888; padding-bottom: 0.15em; }
.notes-preview h3 { font-size: 12pt; font-style: italic; }
.notes-preview h4 { font-size: 11pt; }
.notes-preview p { margin: 0 0 0.75em; text-align: justify; hyphens: auto; -webkit-hyphens: auto; orphans: 3; widows: 3; }
.notes-preview ul, .notes-preview ol { margin: 0.4em 0 0.75em; padding-left: 1.6em; }
.notes-preview li { margin: 0.15em 0; }
.notes-preview li::marker { color: #111; }
.notes-preview blockquote { border-left: 2pt solid #888; padding: 0.1em 0 0.1em 1em; margin: 0.9em 0 0.9em 0.5em; font-style: italic; color: #333; }
.notes-preview a { color: #000; text-decoration: underline; text-decoration-thickness: 0.4pt; text-underline-offset: 1.5pt; }
.notes-preview hr { border: none; border-top: 0.5pt solid #999; margin: 1.5em auto; width: 40%; }
.notes-preview code { font-family: "SF Mono", "Consolas", "Liberation Mono", monospace; font-size: 0.92em; background: #f3f3f3; color: #111; padding: 0.05em 0.3em; border-radius: 2pt; }
.notes-preview pre { font-family: "SF Mono", "Consolas", "Liberation Mono", monospace; background: #f3f3f3; color: #111; border: 0.5pt solid #ddd; padding: 0.7em 0.9em; margin: 0.9em 0; border-radius: 2pt; overflow-x: auto; font-size: 9.5pt; line-height: 1.4; page-break-inside: avoid; }
.notes-preview pre code { background: transparent; padding: 0; }
.notes-preview table { border-collapse: collapse; margin: 1em auto; width: 100%; font-size: 10pt; page-break-inside: avoid; }
.notes-preview th, .notes-preview td { border-top: 0.75pt solid #111; border-bottom: 0.75pt solid #111; padding: 0.35em 0.6em; text-align: left; vertical-align: top; }
.notes-preview th { background: transparent; font-weight: 700; border-bottom: 1pt solid #111; }
.notes-preview tr + tr td { border-top: none; }
.notes-preview img { max-width: 100%; height: auto; display: block; margin: 0.8em auto; }
.notes-preview .md-img-inline { max-height: 540px; border: 0.5pt solid #bbb; border-radius: 0; }
.notes-preview .md-columns { display: flex; gap: 1em; margin: 0.9em 0; }
.notes-preview .md-column { flex: 1 1 0; min-width: 0; }
.notes-preview .md-column > :first-child { margin-top: 0; }
.notes-preview .md-callout { border-left: 2pt solid #666; padding: 0.5em 0.9em; margin: 0.9em 0; background: #f7f7f7; page-break-inside: avoid; }
.notes-preview .md-info { border-left-color: #3b5998; }
.notes-preview .md-warning { border-left-color: #b35900; }
.notes-preview .md-tip { border-left-color: #2a6a32; }
.notes-preview .md-ref { display: inline; padding: 0; margin: 0; background: transparent; color: #000; font-size: 0.85em; font-weight: 600; vertical-align: super; line-height: 0; text-decoration: none; }
.notes-preview .md-ref::before { content: ""; }
.notes-preview .md-fig { display: inline; padding: 0; margin: 0; background: transparent; color: #000; font-weight: 600; font-style: italic; text-decoration: underline; text-decoration-thickness: 0.4pt; }
.notes-preview .md-note-link { color: inherit; text-decoration: none; }
.notes-preview .md-fig-list { margin-top: 2.5em; padding-top: 0.8em; border-top: 0.75pt solid #111; page-break-before: auto; }
.notes-preview .md-fig-list h2, .notes-preview .md-ref-list h2 { font-size: 13pt; text-align: center; border-bottom: none; margin: 0 0 1em; letter-spacing: 0.05em; text-transform: uppercase; }
.notes-preview .md-fig-list figure { margin: 1em 0; padding: 0; background: transparent; border-left: none; page-break-inside: avoid; }
.notes-preview .md-fig-list figcaption { font-weight: 700; font-style: italic; margin-bottom: 0.25em; font-size: 10.5pt; color: #111; }
.notes-preview .md-fig-list figure div > p:first-child { margin-top: 0.2em; }
.notes-preview .md-ref-list { margin-top: 2.5em; padding-top: 0.8em; border-top: 0.75pt solid #111; }
.notes-preview .md-ref-list ol { padding-left: 1.6em; font-size: 10pt; color: #111; }
.notes-preview .md-ref-list li { margin: 0.35em 0; text-align: left; text-indent: -0.6em; padding-left: 0.6em; page-break-inside: avoid; }
.notes-preview .footnotes { margin-top: 2em; padding-top: 0.6em; border-top: 0.5pt solid #aaa; font-size: 9.5pt; color: #222; }
.notes-preview sup a { text-decoration: none; font-weight: 600; }`;

const unescapeAttr = (s: string) => s.replace(/&quot;/g, '"').replace(/&#39;/g, "'").replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');

// Every img tag with a data-image-id gets its data URL as src; one without a
// URL becomes the text "[Image missing: <id>]".
export function inlineImages(html: string, urls: Map<string, string>): string {
  return html.replace(/<img\b([^>]*?)\s*\/?>/g, (tag, attrs: string) => {
    const m = /\sdata-image-id="([^"]*)"/.exec(` ${attrs}`);
    if (!m) return tag;
    const id = unescapeAttr(m[1]);
    const url = urls.get(id);
    if (url === undefined) return `<span>[Image missing: ${escapeText(id)}]</span>`;
    return `<img${attrs} src="${escapeId(url)}">`;
  });
}

// The document printed to PDF; `imageUrls` by image id (absent: missing).
export function compiledHtml(input: CompileInput, imageUrls: Map<string, string>): string {
  const n = numberTokens(scanTokens(input.content));
  const title = escapeText(compileTitle(input.title));
  const body = renderNoteMarkdown(input.content, []);
  const figures = figureEntries(n, input.figures);
  const figureSection =
    figures.length === 0
      ? ''
      : `<section class="md-fig-list"><h2>Figures</h2>${figures
          .map((f) => `<figure id="fig-${escapeId(f.id)}"><figcaption>Figure ${f.number}</figcaption>${renderNoteMarkdown(f.bodyMd, [])}</figure>`)
          .join('')}</section>`;
  const bib = bibliography(n, input.references, input.papers);
  const refSection =
    bib.length === 0
      ? ''
      : `<section class="md-ref-list"><h2>References</h2><ol>${bib.map((b) => `<li id="${escapeId(b.anchor)}">${citationHtml(b.text)}</li>`).join('')}</ol></section>`;
  const doc = [
    '<!doctype html>',
    '<html lang="en">',
    '<head>',
    '<meta charset="utf-8">',
    `<title>${title}</title>`,
    `<style>${kPrintStylesheet}</style>`,
    '</head>',
    '<body class="notes-preview">',
    `<h1 class="note-title">${title}</h1>`,
    body,
    figureSection,
    refSection,
    '</body>',
    '</html>',
  ].join('\n');
  return inlineImages(doc, imageUrls);
}
