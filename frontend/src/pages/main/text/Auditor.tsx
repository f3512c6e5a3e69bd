// The auditor: the items nobody uses ("leeches"), by two thresholds saved
// as settings, each deletable alone or all together.
import { Trash2, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { settingsStore, updateSettings } from '../settingsStore';
import { useStore } from '../store';
import { ConfirmDialog } from './dialogs';
import { displayName } from './items';
import { kKinds, type ListKind } from './listKinds';
import { listStore, reloadList } from './textStore';
import { auditorHeader, clampThreshold, deleteLeechesQuestion, kDayMs, leeches } from './undoAndAudit';

export function Auditor({ kind, onClose }: { kind: ListKind; onClose: () => void }) {
  const k = kKinds[kind];
  const { settings } = useStore(settingsStore);
  const list = useStore(listStore(kind));
  const [error, setError] = useState<string | null>(null);
  const [confirmAll, setConfirmAll] = useState(false);
  const maxTriggers = clampThreshold(settings.auditorMaxTriggers, 0);
  const minAgeDays = clampThreshold(settings.auditorMinAgeDays, 14);

  // The genius auditor reads the list afresh, as the back end holds it.
  useEffect(() => {
    if (kind === 'genius') invoke(k.getAll).then((items) => Array.isArray(items) && listStore(kind).set({ items }), (e) => setError(String(e)));
  }, [kind, k]);

  // Escape closes it, as every dialog of the page does.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape' && !confirmAll) onClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onClose, confirmAll]);

  const now = Date.now();
  const found = leeches(list.items.map((raw) => k.toItem(raw as never)), maxTriggers, minAgeDays, now);

  const remove = async (ids: string[]) => {
    setError(null);
    try {
      if (ids.length === 1) await invoke(k.deleteOne, { id: ids[0] });
      else await invoke(k.bulkDelete, { ids });
    } catch (e) {
      setError(String(e));
    }
    await reloadList(kind);
  };

  const threshold = (key: 'auditorMaxTriggers' | 'auditorMinAgeDays', raw: string) => {
    if (raw.trim() === '') return;
    void updateSettings({ [key]: clampThreshold(Number(raw), 0) });
  };

  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal wide auditor" role="dialog" aria-modal="true" aria-label={k.auditorTitle} data-testid="auditor">
        <div className="panel-head">
          <h2>{k.auditorTitle}</h2>
          <button type="button" className="icon" aria-label="Close" onClick={onClose}>
            <X size={16} />
          </button>
        </div>
        <p className="muted" data-testid="auditor-header">
          {auditorHeader(maxTriggers, minAgeDays)}
        </p>
        <div className="auditor-thresholds">
          <label className="field">
            <span>Max triggers</span>
            <input type="number" min={0} step={1} name="auditor-max" defaultValue={maxTriggers} key={`m${maxTriggers}`} onBlur={(e) => threshold('auditorMaxTriggers', e.target.value)} onKeyDown={(e) => e.key === 'Enter' && threshold('auditorMaxTriggers', e.currentTarget.value)} />
          </label>
          <label className="field">
            <span>Minimum age (days)</span>
            <input type="number" min={0} step={1} name="auditor-days" defaultValue={minAgeDays} key={`d${minAgeDays}`} onBlur={(e) => threshold('auditorMinAgeDays', e.target.value)} onKeyDown={(e) => e.key === 'Enter' && threshold('auditorMinAgeDays', e.currentTarget.value)} />
          </label>
        </div>
        {error && <p className="error" role="alert">{error}</p>}
        {found.length === 0 ? (
          <p className="empty-state" data-testid="auditor-empty">
            No {kind === 'snippet' ? 'snippets' : 'genius snippets'} match the current thresholds. Your collection is healthy.
          </p>
        ) : (
          <>
            <ul className="leeches" data-testid="leeches">
              {found.map((i) => (
                <li key={i.id}>
                  <span className="item-name">{displayName(i)}</span>
                  <span className="muted small">
                    used {i.useCount ?? 0}× · {Math.floor((now - Date.parse(i.createdAt ?? '')) / kDayMs)} days old
                  </span>
                  <button type="button" className="icon" aria-label={`Delete ${displayName(i)}`} onClick={() => void remove([i.id])}>
                    <Trash2 size={14} />
                  </button>
                </li>
              ))}
            </ul>
            <div className="button-row end">
              <button type="button" className="danger" data-testid="delete-leeches" onClick={() => setConfirmAll(true)}>
                Delete all leeches
              </button>
            </div>
          </>
        )}
        {confirmAll && (
          <ConfirmDialog
            title={deleteLeechesQuestion(found.length)}
            confirm="Delete"
            danger
            onCancel={() => setConfirmAll(false)}
            onConfirm={() => {
              setConfirmAll(false);
              void remove(found.map((i) => i.id));
            }}
          />
        )}
      </div>
    </div>
  );
}
