// The question asked when leaving an editor that holds changes, and the
// marker an editor shows while it holds them (see unsaved.ts).
import { useEffect } from 'react';
import { useStore } from './store';
import { answerLeave, unsavedStore } from './unsaved';

export function UnsavedChangesDialog() {
  const { pending, saving } = useStore(unsavedStore);
  useEffect(() => {
    if (!pending) return;
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && void answerLeave('cancel');
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [pending]);
  if (!pending) return null;
  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal" role="dialog" aria-modal="true" aria-labelledby="unsaved-title" data-testid="unsaved-dialog">
        <h2 id="unsaved-title">Discard changes?</h2>
        <p className="muted">This editor has changes that are not saved yet.</p>
        <div className="button-row end">
          <button type="button" data-testid="unsaved-cancel" disabled={saving} onClick={() => void answerLeave('cancel')}>
            Cancel
          </button>
          <button type="button" className="danger" data-testid="unsaved-discard" disabled={saving} onClick={() => void answerLeave('discard')}>
            Discard
          </button>
          <button type="button" className="primary" data-testid="unsaved-save" disabled={saving} onClick={() => void answerLeave('save')}>
            {saving ? 'Saving…' : 'Save'}
          </button>
        </div>
      </div>
    </div>
  );
}

export function UnsavedMarker({ dirty }: { dirty: boolean }) {
  if (!dirty) return null;
  return (
    <span className="unsaved-marker" data-testid="unsaved-marker" title="This editor has changes that are not saved yet">
      Unsaved changes
    </span>
  );
}
