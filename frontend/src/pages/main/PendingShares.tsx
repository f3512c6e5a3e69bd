// Shares other accounts sent to this one: the count polled for the title bar
// and the settings' Cloud Sync section, and the dialog that previews a share
// and accepts or declines it. Received content is shown as text only: rich
// snippets have their tags stripped and nothing the sender wrote is inserted
// as HTML.
import { Inbox } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../../shared/bridge';
import { countBadge, oneLine, plural, summaryParts, type ShareSummary } from './shareFormat';
import { reloadList, reloadTemplates } from './text/textStore';

export const kTitleBarPollMs = 60_000;
export const kSettingsPollMs = 5 * 60_000;
const kImportedMessageMs = 3000;

export interface PendingShare {
  id: string;
  sender_email: string;
  snippet_summary: ShareSummary;
  message: string | null;
  created_at: string;
  expires_at: string;
}
interface SharedSnippet {
  id: string;
  abbreviation?: string;
  content?: string;
  isRichText?: boolean;
}
interface SharedGenius {
  id: string;
  abbreviation?: string;
  title?: string;
  template?: string;
}
interface SharedTemplate {
  id: string;
  name?: string;
}
interface SharePreview {
  id: string;
  sender_email: string;
  message: string | null;
  created_at: string;
  snippet_data: { snippets: SharedSnippet[]; geniusSnippets: SharedGenius[]; templates: SharedTemplate[] };
}
interface AcceptResult {
  snippets_added: number;
  genius_added: number;
  templates_added: number;
}

// Text of a received snippet: tags stripped, whitespace collapsed, 60 characters.
export function previewText(content: string, rich: boolean): string {
  const plain = rich ? new DOMParser().parseFromString(content, 'text/html').body.textContent ?? '' : content;
  return oneLine(plain);
}

function shareDate(iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return iso;
  return d.toLocaleString(undefined, { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit' });
}

// The pending shares, polled every `intervalMs` while mounted. `error` holds
// the last failure's text; the list keeps its last good value meanwhile.
export function usePendingShares(intervalMs: number, enabled = true) {
  const [shares, setShares] = useState<PendingShare[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const refresh = useCallback(() => {
    invoke<PendingShare[]>('share_list_pending')
      .then((list) => {
        setShares(Array.isArray(list) ? list : []);
        setError(null);
      })
      .catch((e) => setError(String(e)));
  }, []);
  useEffect(() => {
    if (!enabled) return;
    refresh();
    const t = window.setInterval(refresh, intervalMs);
    return () => window.clearInterval(t);
  }, [enabled, intervalMs, refresh]);
  return { shares, error, refresh };
}

export function PendingShareBadge({ count, onOpen }: { count: number; onOpen: () => void }) {
  if (count <= 0) return null;
  return (
    <button type="button" className="icon share-badge" title={`You have ${plural(count, 'pending share request')}`} aria-label="Pending shares" data-testid="share-badge" onClick={onOpen}>
      <Inbox size={15} aria-hidden="true" />
      <span className="badge" data-testid="share-count">{countBadge(count)}</span>
    </button>
  );
}

export function PendingSharesDialog({ onClose, onChanged }: { onClose: () => void; onChanged: () => void }) {
  const { shares, error, refresh } = usePendingShares(kSettingsPollMs);
  const [open, setOpen] = useState<SharePreview | null>(null);
  const [busy, setBusy] = useState<'preview' | 'accept' | 'decline' | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [imported, setImported] = useState<string | null>(null);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && busy === null && onClose();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [busy, onClose]);
  useEffect(() => {
    if (!imported) return;
    const t = window.setTimeout(() => setImported(null), kImportedMessageMs);
    return () => window.clearTimeout(t);
  }, [imported]);

  const preview = async (id: string) => {
    setBusy('preview');
    setActionError(null);
    try {
      setOpen(await invoke<SharePreview>('share_get_preview', { shareId: id }));
    } catch (e) {
      setActionError(String(e));
    } finally {
      setBusy(null);
    }
  };
  const finish = () => {
    setOpen(null);
    refresh();
    onChanged();
  };
  const accept = async (id: string) => {
    setBusy('accept');
    setActionError(null);
    try {
      const r = await invoke<AcceptResult>('share_accept', { shareId: id });
      setImported(`Successfully imported ${r.snippets_added + r.genius_added + r.templates_added} items!`);
      await Promise.all([reloadList('snippet'), reloadList('genius'), reloadTemplates()]);
      finish();
    } catch (e) {
      setActionError(String(e));
    } finally {
      setBusy(null);
    }
  };
  const decline = async (id: string) => {
    setBusy('decline');
    setActionError(null);
    try {
      await invoke('share_decline', { shareId: id });
      finish();
    } catch (e) {
      setActionError(String(e));
    } finally {
      setBusy(null);
    }
  };

  const list = shares ?? [];
  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal wide" role="dialog" aria-modal="true" aria-label="Pending Shares" data-testid="pending-shares-dialog">
        <h2>Pending Shares</h2>
        {imported && <p className="notice success" role="status" data-testid="share-imported">{imported}</p>}
        {(error || actionError) && <p className="field-error" role="alert" data-testid="share-action-error">{actionError ?? error}</p>}
        {open ? (
          <div data-testid="share-preview">
            <p><strong>From: </strong>{open.sender_email}</p>
            {open.message && <blockquote className="muted">{open.message}</blockquote>}
            <h3>Items to receive:</h3>
            {open.snippet_data.snippets.length > 0 && (
              <>
                <h4>Snippets ({open.snippet_data.snippets.length})</h4>
                <ul className="share-items">
                  {open.snippet_data.snippets.map((s) => (
                    <li key={s.id}><code>{s.abbreviation ?? ''}</code> {previewText(s.content ?? '', s.isRichText === true)}</li>
                  ))}
                </ul>
              </>
            )}
            {open.snippet_data.geniusSnippets.length > 0 && (
              <>
                <h4>Genius Snippets ({open.snippet_data.geniusSnippets.length})</h4>
                <ul className="share-items">
                  {open.snippet_data.geniusSnippets.map((g) => (
                    <li key={g.id}><code>{g.abbreviation ?? ''}</code> {previewText(g.title ?? g.template ?? '', false)}</li>
                  ))}
                </ul>
              </>
            )}
            {open.snippet_data.templates.length > 0 && (
              <>
                <h4>Templates ({open.snippet_data.templates.length})</h4>
                <ul className="share-items">
                  {open.snippet_data.templates.map((t) => <li key={t.id}>{t.name || 'Untitled'}</li>)}
                </ul>
              </>
            )}
            <div className="button-row end">
              <button type="button" onClick={() => setOpen(null)} disabled={busy !== null}>Back</button>
              <button type="button" className="danger" data-testid="share-decline" disabled={busy !== null} onClick={() => void decline(open.id)}>
                {busy === 'decline' ? 'Declining...' : 'Decline'}
              </button>
              <button type="button" className="primary" data-testid="share-accept" disabled={busy !== null} onClick={() => void accept(open.id)}>
                {busy === 'accept' ? 'Accepting...' : 'Accept & Import'}
              </button>
            </div>
          </div>
        ) : (
          <>
            {shares === null && !error && <p className="muted">Loading pending shares...</p>}
            {shares !== null && list.length === 0 && <p className="empty-state" data-testid="no-shares">No pending share requests</p>}
            {list.length > 0 && <p className="muted">{plural(list.length, 'pending request')}</p>}
            <ul className="share-list">
              {list.map((s) => (
                <li key={s.id}>
                  <button type="button" className="share-entry" data-testid="share-entry" disabled={busy !== null} onClick={() => void preview(s.id)}>
                    <strong>{s.sender_email}</strong> <span className="muted">{shareDate(s.created_at)}</span>
                    <span> · {plural(s.snippet_summary.totalCount, 'item')}</span>
                    <span className="muted"> ({summaryParts(s.snippet_summary)})</span>
                    {s.message && <span className="muted"> “{s.message}”</span>}
                  </button>
                </li>
              ))}
            </ul>
            <div className="button-row end">
              <button type="button" onClick={onClose} disabled={busy !== null}>Close</button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
