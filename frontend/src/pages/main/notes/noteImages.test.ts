import { beforeEach, describe, expect, it, vi } from 'vitest';

// The back end as the page sees it: each call recorded, answers by script.
const calls: { cmd: string; args: Record<string, unknown> }[] = [];
let answer: (cmd: string, args: Record<string, unknown>) => unknown = () => null;
vi.mock('../../../shared/bridge', () => ({
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push({ cmd, args });
    return answer(cmd, args);
  },
}));

const { imageDataUrl, libraryCitations } = await import('./noteImages');
const { notesStore, removeImage } = await import('./notesStore');

beforeEach(() => {
  calls.length = 0;
});

describe('library citations', () => {
  it('are fetched once per paper and style, and again for another style', async () => {
    answer = (_cmd, args) => (args.ids as string[]).map((id) => `${args.style} ${id}`);
    expect([...(await libraryCitations(['p1', 'p2'], 'apa'))]).toEqual([['p1', 'apa p1'], ['p2', 'apa p2']]);
    expect([...(await libraryCitations(['p2', 'p3'], 'apa'))]).toEqual([['p2', 'apa p2'], ['p3', 'apa p3']]);
    expect(calls.map((c) => c.args.ids)).toEqual([['p1', 'p2'], ['p3']]);
    await libraryCitations(['p1'], 'ama');
    expect(calls[2].args).toEqual({ ids: ['p1'], style: 'ama' });
  });

  it('are empty when the call fails, and asked for again next time', async () => {
    answer = () => {
      throw 'Not authenticated';
    };
    expect([...(await libraryCitations(['q1'], 'vancouver'))]).toEqual([['q1', '']]);
    answer = () => ['Cited.'];
    expect(await libraryCitations(['q1'], 'vancouver')).toEqual(new Map([['q1', 'Cited.']]));
  });
});

describe('image data URLs', () => {
  it('keep a read that worked and ask again after one that failed', async () => {
    answer = () => {
      throw 'image not available (recent fetch failed)';
    };
    await expect(imageDataUrl('i1')).rejects.toBe('image not available (recent fetch failed)');
    answer = () => 'AAAA';
    expect(await imageDataUrl('i1')).toBe('data:image/png;base64,AAAA');
    expect(await imageDataUrl('i1')).toBe('data:image/png;base64,AAAA');
    expect(calls.filter((c) => c.cmd === 'notes_img_read')).toHaveLength(2);
  });
});

describe('removing an image', () => {
  const note = (content: string) => ({
    id: 'n1', title: 'N', content, noteKind: 'normal', sortOrder: 0, createdAt: '', updatedAt: '', locked: false, starred: false,
    images: [{ id: 'i9' }, { id: 'keep' }],
  });
  const cmds = () => calls.map((c) => c.cmd);

  it('saves the text without the image first, then removes the image', async () => {
    notesStore.set({ notes: [note('a [[img:i9]] b [[img:keep]]') as never], liveContent: {} });
    answer = (cmd, args) => (cmd === 'notes_update' ? { ...note(''), ...(args.note as object) } : null);
    await removeImage('n1', 'i9');
    expect(cmds()).toEqual(['notes_update', 'notes_img_delete']);
    expect(calls[0].args.note).toEqual({ content: 'a  b [[img:keep]]' });
    expect(calls[1].args).toEqual({ noteId: 'n1', imageId: 'i9' });
    expect(notesStore.get().notes[0].images).toEqual([{ id: 'keep' }]);
  });

  it('keeps the image when the text could not be saved', async () => {
    notesStore.set({ notes: [note('[[img:i9]] unsaved edit') as never], liveContent: {} });
    answer = (cmd) => {
      if (cmd === 'notes_update') throw 'Save error: disk full';
      return null;
    };
    await removeImage('n1', 'i9');
    expect(cmds()).toEqual(['notes_update']);
    expect(notesStore.get().liveContent.n1).toBe(' unsaved edit');
  });
});
