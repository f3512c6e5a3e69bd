// The abstract's preview in the metadata editor: Markdown through
// markdown-it with raw HTML off, then DOMPurify, so an abstract from
// CrossRef or another device can never bring markup or script into the page.
// Everywhere else a paper's texts are shown as plain text.
import DOMPurify from 'dompurify';
import MarkdownIt from 'markdown-it';

const md = new MarkdownIt({ html: false, linkify: true, breaks: false });

export function abstractPreviewHtml(markdown: string): string {
  return DOMPurify.sanitize(md.render(markdown), { USE_PROFILES: { html: true } });
}
