// The vault view's first list: the insecure passwords (kept outside the
// vault, sealed under the account's Z-Crypt key). Search, tick boxes with
// the bulk actions (tags, enable/disable, delete), the export, and the
// locked state while the key is missing.
import { Download, Lock, Plus, RefreshCw, Tag, Trash2 } from 'lucide-react';
import { useState } from 'react';
import { useStore } from '../store';
import { leaveEditor } from '../unsaved';
import { filterInsecure, zcryptLocked } from './insecureLogic';
import {
  bulkDelete,
  bulkTags,
  bulkToggleDisabled,
  cancelExport,
  exportTo,
  insecureStore,
  retryZcrypt,
  selectInsecure,
  setTicked,
  startExport,
  toggleTicked,
} from './insecureStore';
import { parseTags } from './passwordEditorLogic';

function ExportQuestion() {
  const { exportDir } = useStore(insecureStore);
  if (!exportDir) return null;
  return (
    <div className="modal-backdrop" role="dialog" aria-modal="true" aria-labelledby="export-csv-title">
      <div className="modal" data-testid="insecure-export-question">
        <h2 id="export-csv-title">Also write a CSV file?</h2>
        <p>
          The passwords are written in plain text to <code>{exportDir}</code>. A CSV file opens in spreadsheets; delete both files when you are done.
        </p>
        <div className="button-row end">
          <button type="button" onClick={cancelExport}>
            Cancel
          </button>
          <button type="button" data-testid="export-json-only" onClick={() => void exportTo(false)}>
            JSON only
          </button>
          <button type="button" className="primary" data-testid="export-json-csv" onClick={() => void exportTo(true)}>
            JSON + CSV
          </button>
        </div>
      </div>
    </div>
  );
}

function BulkBar() {
  const { ticked, busy } = useStore(insecureStore);
  const [tagMode, setTagMode] = useState<'add' | 'remove' | null>(null);
  const [tags, setTags] = useState('');
  const [confirmDelete, setConfirmDelete] = useState(false);
  if (ticked.length === 0) return null;
  const applyTags = async () => {
    const list = parseTags(tags);
    if (list.length === 0 || !tagMode) return;
    if (await bulkTags(tagMode === 'add', list)) {
      setTags('');
      setTagMode(null);
    }
  };
  return (
    <div className="bulk-bar" data-testid="insecure-bulk">
      <span className="small">{ticked.length} selected</span>
      <button type="button" disabled={busy !== null} onClick={() => setTagMode(tagMode === 'add' ? null : 'add')}>
        <Tag size={13} /> Add tags
      </button>
      <button type="button" disabled={busy !== null} onClick={() => setTagMode(tagMode === 'remove' ? null : 'remove')}>
        Remove tags
      </button>
      <button type="button" disabled={busy !== null} data-testid="insecure-bulk-toggle" onClick={() => void bulkToggleDisabled()}>
        Enable / disable
      </button>
      <button type="button" className="danger" disabled={busy !== null} data-testid="insecure-bulk-delete" onClick={() => setConfirmDelete(true)}>
        <Trash2 size={13} /> Delete
      </button>
      {tagMode && (
        <form
          className="bulk-tags"
          onSubmit={(e) => {
            e.preventDefault();
            void applyTags();
          }}
        >
          <input aria-label={tagMode === 'add' ? 'Tags to add' : 'Tags to remove'} placeholder="work, email" value={tags} onChange={(e) => setTags(e.target.value)} />
          <button type="submit" className="primary" disabled={parseTags(tags).length === 0}>
            {tagMode === 'add' ? 'Add' : 'Remove'}
          </button>
        </form>
      )}
      {confirmDelete && (
        <div className="modal-backdrop" role="dialog" aria-modal="true" aria-labelledby="bulk-delete-title">
          <div className="modal">
            <h2 id="bulk-delete-title">Delete {ticked.length === 1 ? 'Password' : 'Passwords'}?</h2>
            <p>
              {ticked.length} {ticked.length === 1 ? 'password leaves' : 'passwords leave'} this list on every device.
            </p>
            <div className="button-row end">
              <button type="button" onClick={() => setConfirmDelete(false)}>
                Cancel
              </button>
              <button
                type="button"
                className="danger"
                data-testid="insecure-bulk-delete-confirm"
                onClick={() => {
                  setConfirmDelete(false);
                  void bulkDelete();
                }}
              >
                Delete
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}

export function InsecurePasswords({ onOpenProtected }: { onOpenProtected: () => void }) {
  const { entries, loaded, selected, ticked, zcrypt, error, busy } = useStore(insecureStore);
  const [query, setQuery] = useState('');
  const shown = filterInsecure(entries, query);
  const locked = zcryptLocked(zcrypt);
  // While sealing is on, a new entry needs the key.
  const addBlocked = locked && zcrypt.unprotectedSealing;
  const allTicked = shown.length > 0 && shown.every((e) => ticked.includes(e.id));
  return (
    <div className="vault-list" data-testid="vault-insecure">
      <header className="vault-head">
        <h3>Insecure Passwords</h3>
        <span className="head-actions">
          <button type="button" className="icon" title="Export…" aria-label="Export insecure passwords" data-testid="insecure-export" disabled={busy !== null} onClick={() => void startExport()}>
            <Download size={15} />
          </button>
          <button
            type="button"
            className="primary"
            data-testid="insecure-new"
            disabled={addBlocked}
            title={addBlocked ? 'New passwords need the Z-Crypt key' : undefined}
            onClick={() => leaveEditor(() => selectInsecure('new'))}
          >
            <Plus size={14} /> New
          </button>
        </span>
      </header>
      <p className="small muted insecure-note">
        These passwords are encrypted with a key that Z-Crypt holds, so the server can read them. Keep the ones that must stay private in the
        protected vault.
      </p>
      <button type="button" className="primary open-protected" data-testid="open-protected" onClick={onOpenProtected}>
        <Lock size={14} /> Open Protected Vault
      </button>
      {locked && (
        <div className="notice warn insecure-locked" data-testid="insecure-locked" role="status">
          <p>
            <Lock size={13} aria-hidden="true" /> The Z-Crypt key could not be fetched. Sealed passwords stay hidden and new ones cannot be added until
            it arrives.
          </p>
          <button type="button" data-testid="zcrypt-retry" onClick={() => void retryZcrypt()}>
            <RefreshCw size={13} /> Retry now
          </button>
        </div>
      )}
      <div className="vault-toolbar">
        <input type="search" aria-label="Search passwords" placeholder="Search passwords..." value={query} onChange={(e) => setQuery(e.target.value)} />
        {shown.length > 0 && (
          <label className="check-inline" title="Select all shown">
            <input type="checkbox" aria-label="Select all" checked={allTicked} onChange={() => setTicked(allTicked ? [] : shown.map((e) => e.id))} />
            All
          </label>
        )}
      </div>
      <BulkBar />
      <ul className="entry-list" data-testid="insecure-entries">
        {!loaded && <li className="empty-state">Loading…</li>}
        {loaded && entries.length === 0 && (
          <li className="empty-state">{locked ? 'Sealed passwords stay hidden until the Z-Crypt key arrives.' : 'No insecure passwords. Add one with + New.'}</li>
        )}
        {entries.length > 0 && shown.length === 0 && <li className="empty-state">No passwords match “{query}”.</li>}
        {shown.map((e) => (
          <li key={e.id} className="ticked-row">
            <input type="checkbox" aria-label={`Select ${e.name}`} checked={ticked.includes(e.id)} onChange={() => toggleTicked(e.id)} />
            <button type="button" className={selected === e.id ? 'active' : ''} onClick={() => selected !== e.id && leaveEditor(() => selectInsecure(e.id))}>
              <span className="entry-name">
                {e.name}
                {e.disabled && <span className="badge off">disabled</span>}
              </span>
              <span className="entry-meta">
                <code>{e.abbreviation}</code>
                {e.username && <span className="muted">{e.username}</span>}
                {e.tags.length > 0 && <span className="muted">{e.tags.join(', ')}</span>}
                <span className="masked" aria-label="password hidden">
                  ••••••••
                </span>
              </span>
            </button>
          </li>
        ))}
      </ul>
      {error && (
        <p className="error insecure-error" role="alert" data-testid="insecure-error">
          {error}
        </p>
      )}
      <ExportQuestion />
    </div>
  );
}
