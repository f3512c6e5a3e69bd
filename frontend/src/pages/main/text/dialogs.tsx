// Small modal dialogs of the text views: a question with two answers and a
// one-line text prompt. Escape cancels; Enter confirms a prompt.
import { useEffect, useRef, useState } from 'react';

export function ConfirmDialog(props: { title: string; message?: string; confirm: string; cancel?: string; danger?: boolean; onConfirm: () => void; onCancel: () => void }) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && props.onCancel();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [props]);
  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal" role="dialog" aria-modal="true" aria-label={props.title} data-testid="confirm-dialog">
        <h2>{props.title}</h2>
        {props.message && <p className="muted">{props.message}</p>}
        <div className="button-row end">
          <button type="button" onClick={props.onCancel}>{props.cancel ?? 'Cancel'}</button>
          <button type="button" className={props.danger ? 'danger' : 'primary'} data-testid="confirm-ok" onClick={props.onConfirm}>
            {props.confirm}
          </button>
        </div>
      </div>
    </div>
  );
}

export function PromptDialog(props: { title: string; label: string; initial?: string; placeholder?: string; confirm: string; onSubmit: (value: string) => void; onCancel: () => void }) {
  const [value, setValue] = useState(props.initial ?? '');
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  const empty = value.trim() === '';
  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal" role="dialog" aria-modal="true" aria-label={props.title} data-testid="prompt-dialog">
        <h2>{props.title}</h2>
        <form
          onSubmit={(e) => {
            e.preventDefault();
            if (!empty) props.onSubmit(value.trim());
          }}
        >
          <label className="field">
            <span>{props.label}</span>
            <input
              ref={input}
              name="prompt-value"
              value={value}
              placeholder={props.placeholder}
              onChange={(e) => setValue(e.target.value)}
              onKeyDown={(e) => e.key === 'Escape' && props.onCancel()}
            />
          </label>
          <div className="button-row end">
            <button type="button" onClick={props.onCancel}>Cancel</button>
            <button type="submit" className="primary" disabled={empty} data-testid="prompt-ok">
              {props.confirm}
            </button>
          </div>
        </form>
      </div>
    </div>
  );
}
