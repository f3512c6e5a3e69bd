import { beforeEach, describe, expect, it, vi } from 'vitest';

const calls: Array<[string, Record<string, unknown>]> = [];
let failing = new Set<string>();
let items: Array<{ id: string; tags: string[] }> = [];

vi.mock('../../../shared/bridge', () => ({
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push([cmd, args]);
    if (failing.has(cmd)) throw `${cmd} failed`;
    if (cmd === 'get_all_snippets') return items;
    if (cmd === 'get_snippet_folders') return [];
    if (cmd === 'bulk_delete_snippets') items = items.filter((i) => !(args.ids as string[]).includes(i.id));
    if (cmd === 'bulk_restore_snippets') items = [...items, ...(args.snippets as typeof items)];
    return null;
  },
}));

const { reloadList, runUndoable, snippetList, undoLast } = await import('./textStore');

describe('undo of a bulk change', () => {
  beforeEach(async () => {
    calls.length = 0;
    failing = new Set();
    items = [{ id: 'a', tags: [] }, { id: 'b', tags: [] }, { id: 'c', tags: [] }];
    snippetList.set({ undo: null, error: null });
    await reloadList('snippet');
  });

  it('restores the copies taken before a delete and forgets the record', async () => {
    expect(await runUndoable('snippet', 'delete', ['a', 'c'], 'bulk_delete_snippets', { ids: ['a', 'c'] })).toBeNull();
    expect(snippetList.get().items.map((i) => i.id)).toEqual(['b']);
    expect(snippetList.get().undo?.description).toBe('Deleted 2 snippet(s)');
    expect(await undoLast('snippet')).toBe(true);
    expect(calls.find(([c]) => c === 'bulk_restore_snippets')?.[1]).toEqual({ snippets: [{ id: 'a', tags: [] }, { id: 'c', tags: [] }] });
    expect(snippetList.get().items.map((i) => i.id).sort()).toEqual(['a', 'b', 'c']);
    expect(snippetList.get().undo).toBeNull();
  });

  it('keeps the record when the restore fails, and records nothing for a failed change', async () => {
    await runUndoable('snippet', 'delete', ['a'], 'bulk_delete_snippets', { ids: ['a'] });
    failing.add('bulk_restore_snippets');
    expect(await undoLast('snippet')).toBe(false);
    expect(snippetList.get().undo?.snippets).toEqual([{ id: 'a', tags: [] }]);
    expect(snippetList.get().error).toBe('bulk_restore_snippets failed');

    snippetList.set({ undo: null });
    failing.add('bulk_add_tags_snippets');
    expect(await runUndoable('snippet', 'addTags', ['b'], 'bulk_add_tags_snippets', { ids: ['b'], tags: ['x'] })).toBe('bulk_add_tags_snippets failed');
    expect(snippetList.get().undo).toBeNull();
  });
});
