import { describe, expect, it } from 'vitest';
import { savePlan, tagCompletion, type SnippetFields } from './editorRules';
import { blockProblem, blocksFromSegments, blocksPreview, normalizeBlocks, readsBack, serializeBlocks, type Block, type Segment } from './geniusBlocks';
import { buildTree, displayName, duplicateTooltips, filterItems, firstLine, kStashFolderId, orderAfterDrop, rowTitle, snippetItem, sortItems, sortTree, type Snippet } from './items';
import recorded from './recordedParses.json';
import { composeToken, initialChoice, type TokenChoice } from './tokenBuilder';
import { auditorHeader, clampThreshold, deleteLeechesQuestion, kDayMs, leeches, undoRecord } from './undoAndAudit';

describe('date and time tokens', () => {
  const date = (over: Partial<TokenChoice>) => composeToken({ ...initialChoice('date'), ...over });
  const time = (over: Partial<TokenChoice>) => composeToken({ ...initialChoice('time'), ...over });
  it.each([
    ['nothing chosen', date({}), '{{date}}'],
    ['ISO with an offset', date({ offset: 1, unit: 'mo' }), '{{date:iso|+1mo}}'],
    ['offset, snap and capital', date({ offset: 1, unit: 'mo', snap: 'eom', cap: true }), '{{date:iso|+1mo|eom|cap}}'],
    ['a named format alone', date({ format: 'long' }), '{{date:long}}'],
    ['a negative offset in weeks', date({ format: 'short', offset: -2, unit: 'w' }), '{{date:short|-2w}}'],
    ['an offset of 0 is no offset', date({ offset: 0 }), '{{date}}'],
    ['a custom format', date({ custom: '%d/%m/%Y', snap: 'sow' }), '{{date:%d/%m/%Y|sow}}'],
    ['time, nothing chosen', time({}), '{{time}}'],
    ['time 12h', time({ format: '12h' }), '{{time:12h}}'],
    ['time with seconds and hours ahead', time({ format: '12hs', offset: 3, unit: 'h' }), '{{time:12hs|+3h}}'],
    ['time 24h in 30 minutes', time({ offset: 30 }), '{{time:iso|+30min}}'],
    ['time never snaps', time({ format: 'short', snap: 'eom' }), '{{time:short}}'],
  ])('%s', (_, token, expected) => expect(token).toBe(expected));
});

describe('genius blocks', () => {
  const cases = recorded as Array<{ name: string; template: string; blocks: Block[]; parsed: { segments: Segment[] } }>;

  it.each(cases.map((c) => [c.name, c] as const))('%s: serialises and parses back to the same blocks', (_, c) => {
    expect(serializeBlocks(c.blocks)).toBe(c.template);
    expect(blockProblem(c.blocks)).toBeNull();
    expect(blocksFromSegments(c.parsed.segments)).toEqual(c.blocks);
    expect(readsBack(c.blocks, c.parsed.segments)).toBe(true);
  });

  it('normalises what a save cannot keep: empty blocks, keyless options, neighbouring texts', () => {
    expect(
      normalizeBlocks([
        { type: 'text', content: 'a' },
        { type: 'choice', options: [{ key: '', value: 'lost', isDefault: false }] },
        { type: 'text', content: 'b' },
        { type: 'input', label: 'N', validation: 'text', regex: 'stale' },
      ]),
    ).toEqual([{ type: 'text', content: 'a b' }, { type: 'input', label: 'N', validation: 'text', regex: '' }]);
    // A text that the parser reads as a field does not read back.
    expect(readsBack([{ type: 'text', content: 'x' }], [{ type: 'input', label: 'x', validation: 'text' }])).toBe(false);
  });

  it('drops empty blocks and a calculation without variables', () => {
    const blocks: Block[] = [
      { type: 'text', content: 'Total' },
      { type: 'text', content: '' },
      { type: 'calculate', label: 'T', variables: [' ', ''], formula: '1+1', decimals: 2 },
      { type: 'choice', options: [{ key: 'a', value: 'x', isDefault: false }] },
    ];
    expect(serializeBlocks(blocks)).toBe('Total (a: x)');
  });

  it.each<[string, Block, string]>([
    ['an option key with "-"', { type: 'choice', options: [{ key: 'x-large', value: 'XL', isDefault: false }] }, 'option key "x-large"'],
    ['a value that starts another option', { type: 'choice', options: [{ key: 'a', value: 'x/ b: y', isDefault: false }] }, 'value of option "a"'],
    ['an input label with ":"', { type: 'input', label: 'a:b', validation: 'text', regex: '' }, 'input label'],
    ['a regex with ")"', { type: 'input', label: 'Code', validation: 'regex', regex: '(a)' }, 'regex pattern'],
    ['a variable name with a space', { type: 'calculate', label: 'T', variables: ['unit price'], formula: 'x', decimals: 2 }, 'variable name "unit price"'],
    ['a formula with ":"', { type: 'calculate', label: 'T', variables: ['a'], formula: 'a:2', decimals: 2 }, 'formula'],
    ['text that reads as a choice', { type: 'text', content: 'see (note: below)' }, 'would read as a form field'],
  ])('refuses %s, naming the field', (_, block, fragment) => {
    const problem = blockProblem([{ type: 'text', content: 'Hi' }, block]);
    expect(problem).toContain('Block 2');
    expect(problem).toContain(fragment);
  });

  it('reads a segment of an unknown type as text', () => {
    expect(blocksFromSegments([{ type: 'mystery', content: 'odd' }])).toEqual([{ type: 'text', content: 'odd' }]);
  });
});

const snippet = (over: Partial<Snippet>): Snippet => ({ id: 's', name: '', abbreviation: '', content: '', tags: [], ...over });

describe('list rules', () => {
  it.each([
    [{ name: 'N', title: 'T', abbreviation: 'a' }, 'N'],
    [{ name: '', title: 'T', abbreviation: 'a' }, 'T'],
    [{ name: '', title: null, abbreviation: 'a' }, 'a'],
    [{ name: '', title: '', abbreviation: '' }, '(untitled)'],
  ])('display name of %o is %s', (item, expected) => expect(displayName(item)).toBe(expected));

  it('marks duplicates by abbreviation and by trimmed content, naming the others', () => {
    const items = [
      snippet({ id: '1', name: 'One', abbreviation: 'x', content: 'hello' }),
      snippet({ id: '2', name: 'Two', abbreviation: 'x', content: ' hello\n' }),
      snippet({ id: '3', name: '', abbreviation: 'z', content: 'hello' }),
      snippet({ id: '4', name: 'Alone', abbreviation: 'q', content: 'unique' }),
      snippet({ id: '5', name: 'Empty', abbreviation: '', content: '' }),
      snippet({ id: '6', name: 'Empty too', abbreviation: '', content: '  ' }),
    ].map(snippetItem);
    const tips = duplicateTooltips(items);
    expect(tips.get('1')).toBe('Same abbreviation as:\n• Two\nSame content as:\n• Two\n• z');
    expect(tips.get('3')).toBe('Same content as:\n• One\n• Two');
    expect(tips.has('4')).toBe(false);
    expect(tips.has('5')).toBe(false);
    expect(tips.has('6')).toBe(false);
  });

  it('filters by search text without case and by any chosen tag', () => {
    const items = [
      snippet({ id: '1', name: 'Address', abbreviation: 'addr', content: 'Baker Street', tags: ['home'] }),
      snippet({ id: '2', name: 'Sig', abbreviation: 'sig', content: 'Regards', tags: ['mail'] }),
      snippet({ id: '3', name: 'Other', abbreviation: 'oth', content: 'x', tags: ['Work'] }),
    ].map(snippetItem);
    const ids = (search: string, tags: string[] = []) => filterItems(items, search, tags).map((i) => i.id);
    expect(ids('BAKER')).toEqual(['1']);
    expect(ids('work')).toEqual(['3']);
    expect(ids('', ['mail', 'home'])).toEqual(['1', '2']);
    expect(ids('sig', ['home'])).toEqual([]);
  });

  it('nests folders, files items in stored order and leaves orphans unfiled', () => {
    const folders = [
      { id: 'f2', name: 'Sub', parentId: 'f1', sortOrder: 0 },
      { id: 'f1', name: 'Top', parentId: null, sortOrder: 0 },
    ];
    const items = [
      snippet({ id: 'b', folderId: 'f1', sortOrder: 1 }),
      snippet({ id: 'a', folderId: 'f1', sortOrder: 0 }),
      snippet({ id: 'c', folderId: 'gone' }),
      snippet({ id: 'd', folderId: 'f2' }),
    ].map(snippetItem);
    const t = buildTree(folders, items);
    expect(t.roots.map((n) => n.folder.id)).toEqual(['f1']);
    expect(t.roots[0].items.map((i) => i.id)).toEqual(['a', 'b']);
    expect(t.roots[0].children[0].items.map((i) => i.id)).toEqual(['d']);
    expect(t.unfiled.map((i) => i.id)).toEqual(['c']);
  });

  it.each([
    [['a', 'b', 'c'], ['c'], 'a', ['c', 'a', 'b']],
    [['a', 'b', 'c'], ['a', 'b'], null, ['c', 'a', 'b']],
    [['a'], ['x'], 'a', ['x', 'a']],
    [['a', 'b'], ['x'], 'missing', ['a', 'b', 'x']],
  ])('order of %o after dropping %o before %s', (current, moved, before, expected) => {
    expect(orderAfterDrop(current, moved, before)).toEqual(expected);
  });
});

describe('the snippet editor saves', () => {
  const fields = (over: Partial<SnippetFields>): SnippetFields => ({
    abbreviation: '', aliases: [], pendingAlias: '', title: '', content: 'text', isRichText: false, tags: [], folderId: '', ...over,
  });

  it('stashes content alone, never creating a normal snippet', () => {
    const plan = savePlan(fields({}), null);
    expect(plan).toMatchObject({ command: 'stash_snippet', toast: 'Snippet stashed!', args: { content: 'text', isRichText: false } });
    expect(savePlan(fields({ pendingAlias: 'al' }), null)).toMatchObject({ command: 'create_snippet', args: { snippet: { aliases: ['al'], name: '' } } });
  });

  it('refuses empty content, also rich content that is only tags', () => {
    expect(savePlan(fields({ content: '  ' }), null)).toBe('Content is required');
    expect(savePlan(fields({ content: '<p> </p>', isRichText: true, abbreviation: 'x' }), null)).toBe('Content is required');
  });

  it('creates with the abbreviation or title as name, and sends an empty title as null', () => {
    expect(savePlan(fields({ abbreviation: 'addr' }), null)).toMatchObject({ command: 'create_snippet', toast: 'Snippet created!', args: { snippet: { name: 'addr', title: null, folderId: null } } });
    expect(savePlan(fields({ title: 'Home' }), null)).toMatchObject({ args: { snippet: { name: 'Home', title: 'Home' } } });
  });

  it.each([
    ['a stashed snippet that gains a trigger is promoted out of the stash', { folderId: kStashFolderId }, { abbreviation: 'go' }, 'Snippet promoted!', null],
    ['a stashed snippet without trigger stays stashed', { folderId: kStashFolderId }, {}, 'Snippet stashed!', kStashFolderId],
    ['a filed snippet is updated in its new folder', { folderId: 'f1', abbreviation: 'x' }, { abbreviation: 'x', folderId: 'f2' }, 'Snippet updated!', 'f2'],
  ])('%s', (_, stored, edit, toast, folderId) => {
    const plan = savePlan(fields(edit), snippet({ id: 'id1', name: 'old', ...stored }));
    expect(plan).toMatchObject({ command: 'update_snippet', toast, args: { id: 'id1', snippet: { folderId, title: null } } });
  });

  it('keeps the old name when neither abbreviation nor title is left', () => {
    expect(savePlan(fields({ aliases: ['b'] }), snippet({ id: 'i', name: 'Old' }))).toMatchObject({ args: { snippet: { name: 'Old' } } });
  });

  it('completes a tag in use, skipping the chosen ones', () => {
    expect(tagCompletion('wo', ['home', 'work', 'world'], ['work'])).toBe('world');
    expect(tagCompletion('', ['home'], [])).toBeNull();
  });
});

describe('undo and the auditor', () => {
  it('keeps deep copies with the description', () => {
    const items = [snippet({ id: '1', tags: ['a'] }), snippet({ id: '2' })];
    const r = undoRecord('delete', items);
    items[0].tags.push('changed');
    expect(r).toMatchObject({ type: 'delete', description: 'Deleted 2 snippet(s)' });
    expect(r.snippets[0].tags).toEqual(['a']);
    expect(undoRecord('addTags', [items[1]]).description).toBe('Added tags to 1 snippet(s)');
  });

  const now = Date.parse('2026-06-30T12:00:00Z');
  const ago = (days: number) => new Date(now - days * kDayMs).toISOString();
  it('lists unused, enabled items old enough, oldest first', () => {
    const items = [
      { id: 'young', useCount: 0, createdAt: ago(13.9) },
      { id: 'old', useCount: 0, createdAt: ago(30) },
      { id: 'edge', useCount: 0, createdAt: ago(14) },
      { id: 'used', useCount: 1, createdAt: ago(60) },
      { id: 'disabled', useCount: 0, disabled: true, createdAt: ago(90) },
      { id: 'undated', useCount: 0 },
    ];
    expect(leeches(items, 0, 14, now).map((i) => i.id)).toEqual(['old', 'edge']);
    expect(leeches(items, 1, 0, now).map((i) => i.id)).toEqual(['used', 'old', 'edge', 'young']);
  });

  it.each([
    [0, 14, 'Snippets with ≤ 0 triggers and ≥ 14 days old'],
    [1, 1, 'Snippets with ≤ 1 trigger and ≥ 1 day old'],
  ])('header for %d and %d', (max, days, text) => expect(auditorHeader(max, days)).toBe(text));

  it('asks about leeches in the right number and clamps thresholds', () => {
    expect(deleteLeechesQuestion(1)).toBe('Delete 1 leech?');
    expect(deleteLeechesQuestion(3)).toBe('Delete 3 leeches?');
    expect([clampThreshold(-3, 0), clampThreshold(2.7, 0), clampThreshold('x', 14)]).toEqual([0, 2, 14]);
  });
});

describe('a list row', () => {
  it.each([
    [{ name: 'zzaddr', title: null, abbreviation: 'zzaddr' }, ''],
    [{ name: 'zzaddr', title: 'Home address', abbreviation: 'zzaddr' }, 'Home address'],
    [{ name: 'Signature', abbreviation: 'sig' }, 'Signature'],
    [{ title: '  ', abbreviation: 'x' }, ''],
  ])('%j is titled %j, never the abbreviation again', (i, want) => expect(rowTitle(i)).toBe(want));

  it.each([
    ['\n\n  Main Street 1\nSpringfield', false, 'Main Street 1'],
    ['<p><b>Dear</b> Sir &amp; Madam</p><p>second</p>', true, 'Dear Sir & Madam'],
    ['<p></p><p>after an empty one</p>', true, 'after an empty one'],
    ['x'.repeat(130), false, `${'x'.repeat(119)}…`],
    ['', false, ''],
  ])('the first line of %j (rich %s) is %j', (body, rich, want) => expect(firstLine(body, rich)).toBe(want));

  const item = (id: string, over: Partial<Snippet>) => snippetItem({ id, name: '', abbreviation: id, content: '', tags: [], ...over });
  const items = [
    item('b', { title: 'Beta', useCount: 1, createdAt: '2024-01-03T00:00:00Z', sortOrder: 0 }),
    item('a', { title: 'gamma', useCount: 9, createdAt: '2024-01-01T00:00:00Z', sortOrder: 1 }),
    item('c', { title: 'alpha', useCount: 9, createdAt: '2024-01-02T00:00:00Z', sortOrder: 2 }),
  ];
  it.each([
    ['manual', ['b', 'a', 'c']],
    ['name', ['c', 'b', 'a']],
    ['abbreviation', ['a', 'b', 'c']],
    ['used', ['c', 'a', 'b']],
    ['created', ['b', 'c', 'a']],
  ] as const)('sorted by %s: %j', (sort, ids) => expect(sortItems(items, sort).map((i) => i.id)).toEqual(ids));

  it('sorts inside every folder and leaves the folders where they are', () => {
    const folders = [{ id: 'f', name: 'F' }];
    const tree = sortTree(buildTree(folders, [...items, item('d', { title: 'Delta', folderId: 'f' }), item('e', { title: 'Echo', folderId: 'f' })]), 'name');
    expect(tree.roots[0].items.map((i) => i.id)).toEqual(['d', 'e']);
    expect(tree.unfiled.map((i) => i.id)).toEqual(['c', 'b', 'a']);
  });
});

describe('the genius form preview', () => {
  it.each<[string, Block[], string]>([
    ['a field without a label yet', [{ type: 'text', content: 'Dear' }, { type: 'input', label: '', validation: 'text', regex: '' }], 'Dear [field]'],
    ['labelled fields and the default choice, one space apart', [
      { type: 'text', content: 'Size' },
      { type: 'choice', options: [{ key: 'a', value: 'small', isDefault: false }, { key: 'b', value: 'large', isDefault: true }] },
      { type: 'input', label: 'Name', validation: 'text', regex: '' },
    ], 'Size [large] [Name]'],
    ['empty blocks dropped as the template drops them', [{ type: 'text', content: '' }, { type: 'text', content: 'x' }, { type: 'calculate', label: 'T', variables: [], formula: '', decimals: 2 }], 'x'],
  ])('%s', (_what, blocks, want) => {
    expect(blocksPreview(blocks)).toBe(want);
    expect(blocksPreview(blocks)).not.toContain('$(');
  });
});
