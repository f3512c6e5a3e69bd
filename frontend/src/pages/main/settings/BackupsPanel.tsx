// The backups panel of Cloud Sync: "Back up now" takes a server snapshot of
// the cloud copies, "View snapshots" lists them, and a snapshot opened offers
// its known files to restore by merge ("Recover deleted items") or by
// roll-back ("Roll back contents"), after a confirmation; the result lists
// what each file brought back and every warning.
import { Archive, History } from 'lucide-react';
import { useState } from 'react';
import { invoke } from '../../../shared/bridge';
import {
  backupToast,
  fileLabel,
  filesToSend,
  formatSize,
  kModes,
  kRollBackOnly,
  offeredFiles,
  restoreButtonText,
  restoredLine,
  restoredToast,
  restoreHeadline,
  snapshotSummary,
  snapshotTitle,
  type RestoreMode,
  type RestoreReport,
  type Snapshot,
} from '../backups';
import { showToast } from '../toastStore';

function when(text: string): string {
  if (!text) return '';
  const d = new Date(text);
  return Number.isNaN(d.getTime()) ? text : d.toLocaleString();
}

function SnapshotRow({ s, open, onOpen }: { s: Snapshot; open: boolean; onOpen: () => void }) {
  return (
    <button type="button" className={`snapshot-row${open ? ' open' : ''}`} aria-expanded={open} data-testid="snapshot-row" data-folder={s.folder} onClick={onOpen}>
        <span className="snapshot-name">
          {snapshotTitle(s)}
          {s.kind === 'pre_restore' && <span className="tag">auto</span>}
          {s.pinned && <span className="tag pinned">pinned</span>}
        </span>
        <span className="muted small">{when(s.createdAt)}</span>
      <span className="muted small snapshot-size">{snapshotSummary(s)}</span>
    </button>
  );
}

function RestoreResult({ report }: { report: RestoreReport }) {
  return (
    <div className="restore-result" data-testid="restore-result" role="status">
      <strong>{restoreHeadline(report)}</strong>
      <ul>
        {report.files.map((f) => (
          <li key={f.file} data-testid="restore-result-file">
            {fileLabel(f.file)}: {restoredLine(f)}
          </li>
        ))}
      </ul>
      {report.preRestoreFolder && <p className="muted small">The data as it was before is kept as a pre-restore copy.</p>}
      {report.warnings.length > 0 && (
        <ul className="restore-warnings" data-testid="restore-warnings">
          {report.warnings.map((w, i) => (
            <li key={i}>{w}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

function RestoreForm({ s, onRestored }: { s: Snapshot; onRestored: () => void }) {
  const [mode, setMode] = useState<RestoreMode>('merge');
  const [ticked, setTicked] = useState<Set<string>>(new Set());
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [report, setReport] = useState<RestoreReport | null>(null);
  const files = offeredFiles(s);
  const send = filesToSend(ticked, mode);
  const title = snapshotTitle(s);

  const toggle = (name: string) => {
    const next = new Set(ticked);
    if (next.has(name)) next.delete(name);
    else next.add(name);
    setTicked(next);
  };
  const choose = (m: RestoreMode) => {
    setMode(m);
    if (m === 'merge') setTicked(new Set([...ticked].filter((n) => !kRollBackOnly.has(n))));
  };
  const restore = async () => {
    setConfirming(false);
    setBusy(true);
    setError(null);
    setReport(null);
    try {
      const r = await invoke<RestoreReport>('backup_restore', { folder: s.folder, files: send, mode });
      setReport(r);
      showToast(restoredToast(r.files.length, r.snapshot), 'highlight');
      onRestored();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="subpanel" data-testid="restore-form">
      <h4>Restore from {title}</h4>
      {files.length === 0 ? (
        <p className="empty-state">This snapshot holds no file that can be restored.</p>
      ) : (
        <>
          <div className="restore-modes" role="radiogroup" aria-label="Restore mode">
            {kModes.map((m) => (
              <label key={m.mode} className={`restore-mode${mode === m.mode ? ' chosen' : ''}`}>
                <input type="radio" name={`mode-${s.folder}`} value={m.mode} checked={mode === m.mode} data-testid={`restore-mode-${m.mode}`} onChange={() => choose(m.mode)} />
                <span>
                  <strong>{m.title}</strong>
                  <small>{m.detail}</small>
                </span>
              </label>
            ))}
          </div>
          <ul className="restore-files">
            {files.map((f) => {
              const locked = mode === 'merge' && kRollBackOnly.has(f.name);
              return (
                <li key={f.name}>
                  <label className={locked ? 'disabled' : undefined}>
                    <input type="checkbox" data-testid="restore-file" data-file={f.name} disabled={locked || busy} checked={!locked && ticked.has(f.name)} onChange={() => toggle(f.name)} />
                    {f.label}
                    {kRollBackOnly.has(f.name) && <span className="muted small"> (roll back only)</span>}
                    <span className="muted small"> · {formatSize(f.size)}</span>
                  </label>
                </li>
              );
            })}
          </ul>
          <div className="button-row">
            <button type="button" className="primary" data-testid="restore-start" disabled={send.length === 0 || busy} onClick={() => setConfirming(true)}>
              {busy ? 'Restoring…' : restoreButtonText(send.length)}
            </button>
            {busy && <span className="muted small">Taking a pre-restore copy, restoring and syncing…</span>}
          </div>
        </>
      )}
      {error && (
        <p className="error" role="alert" data-testid="restore-error">
          Restore failed: {error}
        </p>
      )}
      {report && <RestoreResult report={report} />}
      {confirming && (
        <div className="modal-backdrop" role="presentation">
          <div className="modal" role="dialog" aria-modal="true" aria-labelledby="restore-confirm-title" data-testid="restore-confirm">
            <h2 id="restore-confirm-title">
              {restoreButtonText(send.length).replace('...', '')} from {title}?
            </h2>
            <p>{kModes.find((m) => m.mode === mode)?.detail}</p>
            <ul className="restore-files">
              {send.map((n) => (
                <li key={n}>{fileLabel(n)}</li>
              ))}
            </ul>
            <p className="muted small">The restored data then syncs to your other devices.</p>
            <div className="button-row end">
              <button type="button" onClick={() => setConfirming(false)}>
                Cancel
              </button>
              <button type="button" className={mode === 'replace' ? 'danger' : 'primary'} data-testid="restore-confirm-yes" onClick={() => void restore()}>
                {mode === 'replace' ? 'Roll back' : 'Restore'}
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}

export function BackupsPanel() {
  const [backingUp, setBackingUp] = useState(false);
  const [viewing, setViewing] = useState(false);
  const [snapshots, setSnapshots] = useState<Snapshot[] | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [backupError, setBackupError] = useState<string | null>(null);
  const [open, setOpen] = useState<string | null>(null);

  const load = async () => {
    setListError(null);
    try {
      setSnapshots(await invoke<Snapshot[]>('backup_list_snapshots'));
    } catch (e) {
      setSnapshots(null);
      setListError(String(e));
    }
  };
  const backUp = async () => {
    setBackingUp(true);
    setBackupError(null);
    try {
      const answer = await invoke<{ skipped?: boolean; files?: number }>('backup_run_snapshot_now');
      showToast(backupToast(answer), answer?.skipped === true ? 'default' : 'highlight');
      if (viewing) await load();
    } catch (e) {
      setBackupError(String(e));
    } finally {
      setBackingUp(false);
    }
  };
  const toggleView = () => {
    if (viewing) {
      setViewing(false);
      setOpen(null);
      return;
    }
    setViewing(true);
    setSnapshots(null);
    void load();
  };

  return (
    <div className="panel" data-testid="backups-panel">
      <div className="panel-head">
        <h3>Backups</h3>
        <div className="button-row">
          <button type="button" data-testid="backup-now" disabled={backingUp} onClick={() => void backUp()}>
            <Archive size={14} aria-hidden="true" /> {backingUp ? 'Backing up…' : 'Back up now'}
          </button>
          <button type="button" data-testid="view-snapshots" aria-expanded={viewing} onClick={toggleView}>
            <History size={14} aria-hidden="true" /> {viewing ? 'Hide snapshots' : 'View snapshots'}
          </button>
        </div>
      </div>
      <p className="muted small">The server keeps a daily snapshot of your cloud data. Restore brings chosen files back into this device.</p>
      {backupError && (
        <p className="error" role="alert" data-testid="backup-error">
          Could not back up: {backupError}
        </p>
      )}
      {viewing && (
        <div data-testid="snapshot-list">
          {listError ? (
            <div className="error" role="alert" data-testid="snapshot-list-error">
              Could not list the snapshots: {listError}{' '}
              <button type="button" onClick={() => void load()}>
                Retry
              </button>
            </div>
          ) : snapshots === null ? (
            <p className="muted">Loading snapshots…</p>
          ) : snapshots.length === 0 ? (
            <p className="empty-state" data-testid="snapshots-empty">
              No snapshots yet. The first one is made automatically after a sync, or now with "Back up now".
            </p>
          ) : (
            <ul className="snapshot-list">
              {snapshots.map((s) => (
                <li key={s.folder}>
                  <SnapshotRow s={s} open={open === s.folder} onOpen={() => setOpen(open === s.folder ? null : s.folder)} />
                  {open === s.folder && <RestoreForm s={s} onRestored={() => void load()} />}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </div>
  );
}
