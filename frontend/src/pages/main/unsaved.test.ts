import { afterEach, describe, expect, it } from 'vitest';
import { answerLeave, leaveEditor, setDirtyEditor, unsavedStore, type LeaveAnswer } from './unsaved';

afterEach(() => unsavedStore.set({ editor: null, pending: null, saving: false }));

describe('leaving an editor', () => {
  it('leaves at once when no editor holds changes', () => {
    let left = 0;
    leaveEditor(() => left++);
    expect(left).toBe(1);
    expect(unsavedStore.get().pending).toBeNull();
  });

  it.each<[LeaveAnswer, boolean, boolean, number, boolean]>([
    // answer, save succeeds, left, saves tried, editor still marked dirty
    ['cancel', true, false, 0, true],
    ['discard', true, true, 0, false],
    ['save', true, true, 1, false],
    ['save', false, false, 1, true],
  ])('asks first; %s (save ok: %s) leaves: %s', async (answer, saveOk, left, saves, stillDirty) => {
    let leaves = 0;
    let tried = 0;
    setDirtyEditor({ save: async () => (tried++, saveOk) });
    leaveEditor(() => leaves++);
    expect(leaves).toBe(0);
    expect(unsavedStore.get().pending).not.toBeNull();
    await answerLeave(answer);
    expect(leaves).toBe(left ? 1 : 0);
    expect(tried).toBe(saves);
    expect(unsavedStore.get().pending).toBeNull();
    expect(unsavedStore.get().editor !== null).toBe(stillDirty);
  });
});
