// Unsaved edits in the main window's editors. The editor on screen reports
// whether it holds changes and how to save them; every way of leaving it
// (another item, a new one, Cancel, another tab) goes through leaveEditor,
// which asks "Discard changes?" (Save / Discard / Cancel) while there are
// changes and runs the leave at once otherwise.
import { useEffect, useRef } from 'react';
import { Store } from './store';

export interface DirtyEditor {
  // Saves the editor's changes; resolves true when they were saved.
  save: () => Promise<boolean>;
}

export interface UnsavedState {
  editor: DirtyEditor | null;
  // The leave waiting for an answer, while the question is shown.
  pending: (() => void) | null;
  saving: boolean;
}

export const unsavedStore = new Store<UnsavedState>({ editor: null, pending: null, saving: false });

export function setDirtyEditor(editor: DirtyEditor | null): void {
  unsavedStore.set({ editor });
}

// Runs `leave` now, or once the user has answered the question.
export function leaveEditor(leave: () => void): void {
  if (!unsavedStore.get().editor) {
    leave();
    return;
  }
  unsavedStore.set({ pending: leave });
}

export type LeaveAnswer = 'save' | 'discard' | 'cancel';

// The answer to the question. Save leaves only when the save succeeded (the
// editor then shows why it did not); Discard drops the changes and leaves.
export async function answerLeave(answer: LeaveAnswer): Promise<void> {
  const { editor, pending } = unsavedStore.get();
  if (!pending) return;
  if (answer === 'cancel') {
    unsavedStore.set({ pending: null });
    return;
  }
  if (answer === 'save' && editor) {
    unsavedStore.set({ saving: true });
    let saved = false;
    try {
      saved = await editor.save();
    } finally {
      unsavedStore.set({ saving: false });
    }
    if (!saved) {
      unsavedStore.set({ pending: null });
      return;
    }
  }
  unsavedStore.set({ editor: null, pending: null });
  pending();
}

// Registers the mounted editor while `dirty`; `save` may change between
// renders (the latest one is called).
export function useUnsavedChanges(dirty: boolean, save: () => Promise<boolean>): void {
  const latest = useRef(save);
  latest.current = save;
  useEffect(() => {
    if (!dirty) return;
    const editor: DirtyEditor = { save: () => latest.current() };
    setDirtyEditor(editor);
    return () => {
      if (unsavedStore.get().editor === editor) setDirtyEditor(null);
    };
  }, [dirty]);
}

// Whether two plain values (the editors' field records) hold the same data.
export function sameFields(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}
