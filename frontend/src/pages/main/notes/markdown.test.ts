// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { buildTitleIndex, headingSlug, renderNoteMarkdown } from './markdown';

const html = (text: string, titles: { id: string; title: string }[] = []) => renderNoteMarkdown(text, titles);

describe('renderNoteMarkdown', () => {
  it.each([
    ['two headings share a text', '# Intro\n\n## Intro', ['<h1 id="intro">Intro</h1>', '<h2 id="intro-2">Intro</h2>']],
    ['a heading of punctuation', '# ?!', ['<h1>?!</h1>']],
    ['formatting and links in a heading', '## The *big* [Plan](x) é', ['<h2 id="the-big-plan-é">']],
  ])('heading ids: %s', (_what, text, parts) => {
    for (const p of parts) expect(html(text)).toContain(p);
  });

  it.each([
    ['a ">" line stays a paragraph', '> not a quote', '<p>&gt; not a quote</p>', '<blockquote'],
    ['"q>" lines are one quote', 'q> first\nq>second', '<blockquote>\n<p>first\nsecond</p>\n</blockquote>', null],
    ['a quote holds blocks', 'q> # Summary\nq> - item', '<h1 id="summary">Summary</h1>\n<ul>\n<li>item</li>', null],
  ])('quotes: %s', (_what, text, want, absent) => {
    const out = html(text);
    expect(out).toContain(want);
    if (absent) expect(out).not.toContain(absent);
  });

  it.each([
    ['columns', '::::columns\n:::column\nA\n:::\n:::{.column width="30%"}\nB\n:::\n::::', [
      '<div class="md-columns">',
      '<div class="md-column">\n<p>A</p>',
      '<div class="md-column" style="flex-basis: 30%; flex-grow: 0;">\n<p>B</p>',
    ]],
    ['a call-out', ':::warning\nCareful\n:::', ['<div class="md-callout md-warning">\n<p>Careful</p>\n</div>']],
    ['an unknown kind', ':::{#x .other key=v}\nText\n:::', ['<div>\n<p>Text</p>\n</div>']],
    ['no closing line', ':::info\nStill text', ['<p>:::info\nStill text</p>']],
  ])('fenced blocks: %s', (_what, text, parts) => {
    const out = html(text);
    for (const p of parts) expect(out).toContain(p);
  });

  it('numbers footnotes by first citation and lists only cited ones', () => {
    const out = html('One[^b] two[^a] again[^b] none[^x]\n\n[^a]: First def\n[^b]: Second def\n    more\n[^c]: Unused');
    expect(out).toMatch(/<sup class="footnote-ref"><a href="#fn1" id="fnref1">\[1\]<\/a><\/sup>/);
    expect(out).toContain('none[^x]');
    expect(out).toContain('<section class="footnotes">');
    expect(out).toContain('<h2 class="sr-only">Footnotes</h2>');
    expect(out).toContain('aria-label="Back to reference b"');
    expect(out).toContain('↩<sup>2</sup>');
    // The repeated citation of b carries b's number, with an id of its own.
    expect(out).toMatch(/again<sup class="footnote-ref"><a href="#fn1" id="fnref1:1">\[1\]<\/a><\/sup>/);
    expect(out).not.toContain('[1:1]');
    expect(out).not.toContain('Unused');
    expect(out.indexOf('Second def')).toBeLessThan(out.indexOf('First def'));
    expect(out).toContain('more');
  });

  it.each([
    ['refs and library papers share numbers', 'See [[ref:r1]], [[lib:p9]], [[ref:r1]] and [[ref:r2]].', [
      '<a href="#ref-r1" class="md-ref" data-ref-id="r1">[1]</a>',
      '<a href="#lib-p9" class="md-ref md-lib" data-lib-id="p9">[2]</a>',
      'and <a href="#ref-r2" class="md-ref" data-ref-id="r2">[3]</a>',
    ]],
    ['figures', '[[fig:f1]] [[fig:f2]] [[fig:f1]]', ['data-fig-id="f2">Figure 2</a>', 'data-fig-id="f1">Figure 1</a>']],
    ['images', '[[img:i1|link]] [[img:i2|inline]] [[img:i3]]', [
      '<span class="md-img-link" data-image-id="i1">[Image]</span>',
      '<img class="md-img-inline" data-image-id="i2" alt="[Image]">',
      'data-image-id="i3"',
    ]],
    ['inside a code block', '```\n[[ref:r1]]\n```', ['&lt;a href="#ref-r1"']],
  ])('note tokens: %s', (_what, text, parts) => {
    const out = html(text);
    for (const p of parts) expect(out).toContain(p);
  });

  it('a figure rendered alone numbers its tokens from 1', () => {
    html('[[ref:a]] [[ref:b]]');
    expect(html('[[ref:b]]')).toContain('[1]');
  });

  it.each([
    ['matches a title case-blind between word boundaries', 'we discussed project alpha today.', [{ id: 'n1', title: 'Project Alpha' }],
      'we discussed <a class="md-note-link" data-note-id="n1">project alpha</a> today.'],
    ['a title two notes share links nothing', 'plan it', [{ id: 'a', title: 'Plan' }, { id: 'b', title: 'plan ' }], '<p>plan it</p>'],
    ['short titles are left out', 'an ox', [{ id: 'a', title: 'ox' }], '<p>an ox</p>'],
    ['the longest title wins', 'the big plan', [{ id: 'a', title: 'plan' }, { id: 'b', title: 'big plan' }],
      'the <a class="md-note-link" data-note-id="b">big plan</a>'],
    ['text inside a link stays as it is', '[the plan](https://x.example)', [{ id: 'a', title: 'plan' }],
      '<a href="https://x.example">the plan</a>'],
  ])('title links: %s', (_what, text, titles, want) => {
    expect(html(text, titles)).toContain(want);
  });

  it.each([
    ['a script element', 'Hi <script>alert(1)</script>', '<script'],
    ['an event attribute', '<img src="x" onerror="alert(1)">', 'onerror'],
    ['a script URL', '<a href="javascript:alert(1)">x</a>', 'javascript:'],
  ])('sanitized: %s', (_what, text, absent) => {
    expect(html(text)).not.toContain(absent);
  });

  it('escapes plain text and drops an id that would shadow a document property', () => {
    expect(html('a < b & c')).toContain('<p>a &lt; b &amp; c</p>');
    expect(html('# Title')).toBe('<h1>Title</h1>\n');
  });

  it('keeps tables, strike-through, autolinks and soft breaks', () => {
    const out = html('| a | b |\n|---|---|\n| 1 | 2 |\n\n~~old~~ https://example.com\nnext');
    expect(out).toContain('<table>');
    expect(out).toContain('<s>old</s>');
    expect(out).toContain('<a href="https://example.com">https://example.com</a>\nnext');
  });
});

describe('helpers', () => {
  it.each([
    ['Hello World', 'hello-world'],
    ['  `code` *and* __more__ ', 'code-and-more'],
    ['Ça va?', 'ça-va'],
    ['!!!', ''],
  ])('slug of %j', (text, slug) => expect(headingSlug(text)).toBe(slug));

  it('an empty list gives no index', () => {
    expect(buildTitleIndex([])).toBeNull();
    expect(buildTitleIndex([{ id: 'a', title: 'ab' }])).toBeNull();
  });
});
