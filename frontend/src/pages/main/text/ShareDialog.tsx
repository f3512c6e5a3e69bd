// The share dialog: sends the picked snippets or genius snippets to another
// account with an optional note. The address is trimmed and lower-cased; an
// empty note is sent as none. The service's refusal (unknown address, own
// address) is shown in the dialog as it comes.
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { isValidEmail } from '../validation';

const kCloseAfterMs = 2000;

interface CreateResult {
  success: boolean;
  message: string;
}

export function ShareDialog(props: { snippetIds: string[]; geniusIds: string[]; onClose: () => void }) {
  const [email, setEmail] = useState('');
  const [note, setNote] = useState('');
  const [sending, setSending] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sentTo, setSentTo] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.focus(), []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && !sending && props.onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [props, sending]);
  useEffect(() => {
    if (!sentTo) return;
    const t = window.setTimeout(props.onClose, kCloseAfterMs);
    return () => window.clearTimeout(t);
  }, [sentTo, props]);

  const recipient = email.trim().toLowerCase();
  const shapeOk = isValidEmail(recipient);
  const count = props.snippetIds.length + props.geniusIds.length;

  const send = async () => {
    if (!shapeOk || sending) return;
    setSending(true);
    setError(null);
    try {
      const r = await invoke<CreateResult>('share_create_request', {
        recipientEmail: recipient,
        snippetIds: props.snippetIds,
        geniusIds: props.geniusIds,
        templateIds: [],
        message: note.trim() === '' ? null : note,
      });
      if (r.success) setSentTo(recipient);
      else setError(r.message || 'Failed to create share request');
    } catch (e) {
      setError(typeof e === 'string' && e !== '' ? e : 'Failed to create share request');
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal" role="dialog" aria-modal="true" aria-label="Share Items" data-testid="share-dialog">
        <h2>Share Items</h2>
        {sentTo ? (
          <div data-testid="share-sent">
            <p><strong>Share Request Sent!</strong></p>
            <p className="muted">{sentTo} will receive your shared items</p>
          </div>
        ) : (
          <form
            onSubmit={(e) => {
              e.preventDefault();
              void send();
            }}
          >
            <p className="muted">
              {count} item{count === 1 ? '' : 's'} will be sent. The recipient can preview them before accepting.
            </p>
            <label className="field">
              <span>Recipient e-mail</span>
              <input
                ref={input}
                name="share-recipient"
                type="email"
                value={email}
                placeholder="name@example.com"
                disabled={sending}
                onChange={(e) => setEmail(e.target.value)}
              />
            </label>
            {email.trim() !== '' && !shapeOk && (
              <p className="field-error" data-testid="share-email-invalid">Enter an e-mail address such as name@example.com</p>
            )}
            <label className="field">
              <span>Message (optional)</span>
              <textarea name="share-message" rows={3} value={note} disabled={sending} onChange={(e) => setNote(e.target.value)} />
            </label>
            {error && (
              <p className="field-error" role="alert" data-testid="share-error">
                {error}
              </p>
            )}
            <div className="button-row end">
              <button type="button" onClick={props.onClose} disabled={sending}>Cancel</button>
              <button type="submit" className="primary" disabled={!shapeOk || sending || count === 0} data-testid="share-send">
                {sending ? 'Sending...' : 'Share'}
              </button>
            </div>
          </form>
        )}
      </div>
    </div>
  );
}
