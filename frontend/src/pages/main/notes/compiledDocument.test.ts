// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import {
  compileBaseName,
  compiledHtml,
  compiledMarkdown,
  defaultCompileFileName,
  kPrintStylesheet,
  type CompileInput,
  type ResolvedPaper,
  withoutImageTokens,
} from './compiledDocument';

const ref = (id: string, rawText: string) => ({ id, rawText, createdAt: '' });
const fig = (id: string, bodyMd: string) => ({ id, bodyMd, createdAt: '' });

function input(content: string, extra: Partial<CompileInput> = {}): CompileInput {
  return { title: 'Essay', content, references: [], figures: [], papers: new Map<string, ResolvedPaper>(), baseName: 'Essay', ...extra };
}

describe('the compiled Markdown', () => {
  it('numbers references and library papers with one counter and lists both', () => {
    const md = compiledMarkdown(
      input('A [[ref:a]], B [[lib:p]], again [[ref:a]].', {
        references: [ref('a', 'Doe J. On notes.')],
        papers: new Map([['p', { title: 'Paper P', citation: ' Roe R. Paper P. 2020. ' }]]),
      }),
    );
    expect(md).toBe(
      '# Essay\n\nA [\\[1\\]](#ref-a), B [\\[2\\]](#lib-p), again [\\[1\\]](#ref-a).\n\n## References\n\n' +
        '1. <a id="ref-a"></a> Doe J. On notes.\n2. <a id="lib-p"></a> Roe R. Paper P. 2020.\n',
    );
  });

  it('keeps the number of a deleted reference in the text and leaves a gap in the list', () => {
    const md = compiledMarkdown(input('[[ref:gone]] then [[ref:b]]', { references: [ref('b', 'Kept.')] }));
    expect(md).toContain('[\\[1\\]](#ref-gone) then [\\[2\\]](#ref-b)');
    expect(md).toContain('## References\n\n2. <a id="ref-b"></a> Kept.\n');
    expect(md).not.toContain('1. <a');
  });

  it.each([
    ['a citation', { title: 'P', citation: 'Cited.' }, 'Cited.'],
    ['no citation', { title: 'Title only', citation: '  ' }, 'Title only'],
    ['neither', { title: '', citation: '' }, '(library paper x)'],
  ])('a library paper with %s', (_what, paper, text) => {
    expect(compiledMarkdown(input('[[lib:x]]', { papers: new Map([['x', paper]]) }))).toContain(`1. <a id="lib-x"></a> ${text}\n`);
  });

  it('numbers figures by first citation, lists only cited ones, and links images into the assets folder', () => {
    const md = compiledMarkdown(
      input('See [[fig:f2]] and [[fig:f1]], [[fig:f2]]. ![x] [[img:i1]] [[img:i2|link]]', {
        figures: [fig('f1', 'One'), fig('f2', 'Two'), fig('f3', 'Never cited')],
        baseName: 'out',
      }),
    );
    expect(md).toContain('See [Figure 1](#fig-f2) and [Figure 2](#fig-f1), [Figure 1](#fig-f2).');
    expect(md).toContain('![](./out.assets/i1.png) [Image](./out.assets/i2.png)');
    expect(md).toContain('## Figures\n\n<a id="fig-f2"></a>\n**Figure 1.** Two\n\n<a id="fig-f1"></a>\n**Figure 2.** One\n');
    expect(md).not.toContain('Never cited');
  });

  it.each([
    ['no tokens', 'Essay', 'Just text.', '# Essay\n\nJust text.\n'],
    ['an empty title', '', 'x', '# Untitled\n\nx\n'],
    ['a title of blanks', '   ', 'x', '# \n\nx\n'],
  ])('%s', (_what, title, content, want) => {
    expect(compiledMarkdown(input(content, { title }))).toBe(want);
  });
});

describe('names', () => {
  it.each([
    ['C:\\Notes\\Essay.MD', 'Essay'],
    ['/docs/Report.pdf', 'Report'],
    ['/docs/a.md.pdf', 'a.md'],
    ['/docs/Report.markdown', 'Report.markdown'],
    ['/docs/x.htm', 'x'],
  ])('the base name of %s is %s', (path, want) => expect(compileBaseName(path)).toBe(want));

  it.each([
    ['a/b: c?', 'a_b_ c_'],
    ['', 'Untitled'],
    ['  ', 'note'],
    ['<|>', '___'],
  ])('the file name for the title %j is %j', (title, want) => expect(defaultCompileFileName(title)).toBe(want));
});

describe('the compiled HTML', () => {
  const doc = (content: string, urls: Record<string, string> = {}, extra: Partial<CompileInput> = {}) =>
    compiledHtml(input(content, extra), new Map(Object.entries(urls)));

  it('is a whole document with the A4 page rule, the title and the rendered body', () => {
    const html = doc('Hello **world**', {}, { title: 'Q & A' });
    expect(kPrintStylesheet).toContain('@page { size: A4; margin: 25mm 22mm 25mm 22mm; }');
    expect(html.startsWith('<!doctype html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n<title>Q &amp; A</title>\n<style>@page')).toBe(true);
    expect(html).toContain('<body class="notes-preview">\n<h1 class="note-title">Q &amp; A</h1>\n<p>Hello <strong>world</strong></p>');
    expect(html).not.toContain('<section class="md-fig-list"');
    expect(html).not.toContain('<section class="md-ref-list"');
    expect(html.endsWith('</body>\n</html>')).toBe(true);
  });

  it('inlines each image it has and names the ones it has not', () => {
    const html = doc('[[img:a]] [[img:b]] [[img:a|link]]', { a: 'data:image/png;base64,AAAA' });
    expect(html).toContain('data-image-id="a" alt="[Image]" src="data:image/png;base64,AAAA">');
    expect(html).toContain('<span>[Image missing: b]</span>');
    expect(html).toContain('<span class="md-img-link" data-image-id="a">[Image]</span>');
  });

  it('lists figures and references, the references numbered 1, 2, 3 whatever the gaps', () => {
    const html = doc('[[ref:gone]] [[ref:r<1>]] [[fig:f]]', {}, {
      references: [ref('r<1>', 'Smith & <Jones>')],
      figures: [fig('f', 'A [[img:z]] here')],
    });
    expect(html).toContain('<section class="md-fig-list"><h2>Figures</h2><figure id="fig-f"><figcaption>Figure 1</figcaption>');
    expect(html).toContain('[Image missing: z]');
    expect(html).toContain('<section class="md-ref-list"><h2>References</h2><ol><li id="ref-r<1>">Smith &amp; &lt;Jones&gt;</li></ol></section>');
  });

  it("prints a citation's Markdown italics as italics, not as asterisks", () => {
    const citation = 'Roe, R. (2020). Spacing. *Journal of Memory <Studies>*, *12*(3), 1-9.';
    const html = doc('[[lib:p]]', {}, { papers: new Map([['p', { title: 'Spacing', citation }]]) });
    expect(html).toContain('<li id="lib-p">Roe, R. (2020). Spacing. <i>Journal of Memory &lt;Studies&gt;</i>, <i>12</i>(3), 1-9.</li>');
  });
});

describe('taking an image out of the text', () => {
  it.each([
    ['every display form of that image', 'a [[img:i1]] b [[img:i1|link]] c [[img:i1|inline]]', 'a  b  c '],
    ['other images and tokens kept', '[[img:i2]][[img:i1]][[fig:i1]] [[img:i10]]', '[[img:i2]][[fig:i1]] [[img:i10]]'],
    ['a text without it unchanged', 'plain [[img:x]]', 'plain [[img:x]]'],
  ])('%s', (_what, text, want) => expect(withoutImageTokens(text, 'i1')).toBe(want));
});
