// Where the paper files and note images are kept: the media folder (the
// default data folder, a folder of the user's choice, or the older layout
// that moved only the paper files) with its two subfolders; choosing a
// folder (tested first, then the files moved with live progress, or only
// the setting changed when there is nothing to move), and the way back to
// the default.
import { FolderInput, FolderOpen, RotateCcw, TriangleAlert } from 'lucide-react';
import { useState } from 'react';
import { openDialog } from '../../../shared/plugins';
import { useStore } from '../store';
import { existingFilesText, formatBytes, migrateProgressText, type MediaPathTest, type MediaSubdirInfo } from './referencesLogic';
import { dismissMigrate, migrateMedia, referencesStore, resetMediaFolder, testMediaFolder, useMediaFolder } from './referencesStore';

// The folder's own name, "references/" under a media folder.
const folderName = (path: string) => `${path.replace(/\/+$/, '').split('/').pop() ?? path}/`;

function Subdir({ testId, info }: { testId: string; info: MediaSubdirInfo }) {
  const name = folderName(info.path);
  return (
    <li className="media-subdir" data-testid={testId}>
      <span className="media-subdir-name">{name}</span>
      <code className="path" title={info.path}>
        {info.path}
      </code>
      <span className="muted small">
        {info.reachable ? `${info.count} file${info.count === 1 ? '' : 's'} · ${formatBytes(info.sizeBytes)}` : 'not reachable'}
      </span>
    </li>
  );
}

function Progress() {
  const { migrate } = useStore(referencesStore);
  if (!migrate) return null;
  const running = migrate.stage !== 'done' && migrate.stage !== 'error';
  const total = migrate.total ?? 0;
  const current = migrate.current ?? 0;
  return (
    <div className={`media-progress ${migrate.stage}`} data-testid="media-progress" data-stage={migrate.stage} role="status">
      <p>{migrateProgressText(migrate)}</p>
      {running && <progress max={Math.max(total, 1)} value={current} aria-label="Files moved" />}
      {migrate.stage === 'done' && migrate.errors && migrate.errors.length > 0 && (
        <ul className="media-errors">
          {migrate.errors.map((e, i) => (
            <li key={i}>{e}</li>
          ))}
        </ul>
      )}
      {!running && (
        <button type="button" className="link" onClick={dismissMigrate}>
          Close
        </button>
      )}
    </div>
  );
}

interface Pending {
  path: string;
  test: MediaPathTest;
}

export function MediaStoragePanel() {
  const { media, mediaError, migrate } = useStore(referencesStore);
  const [checking, setChecking] = useState(false);
  const [problem, setProblem] = useState<string | null>(null);
  const [pending, setPending] = useState<Pending | null>(null);
  const [confirmReset, setConfirmReset] = useState(false);
  const running = migrate !== null && migrate.stage !== 'done' && migrate.stage !== 'error';
  const filesHere = media ? media.references.count + media.notesImages.count : 0;

  const choose = async () => {
    setProblem(null);
    let answer: string | string[] | null;
    try {
      answer = await openDialog({ title: 'Choose a media folder', directory: true, defaultPath: media?.rootPath });
    } catch (e) {
      setProblem(`Could not open the folder dialog: ${String(e)}`);
      return;
    }
    const path = Array.isArray(answer) ? answer[0] : answer;
    if (!path) return;
    setChecking(true);
    try {
      const test = await testMediaFolder(path);
      if (!test.writable) {
        setProblem(`Cannot use this folder: ${test.error ?? 'it cannot be written'}`);
        return;
      }
      if (filesHere > 0) setPending({ path, test });
      else await useMediaFolder(path);
    } catch (e) {
      setProblem(`Cannot use this folder: ${String(e)}`);
    } finally {
      setChecking(false);
    }
  };

  return (
    <section className="refs-card" data-testid="media-panel" aria-labelledby="media-title">
      <h3 id="media-title">
        <FolderOpen size={16} aria-hidden="true" /> Media folder
      </h3>
      {mediaError && <p className="error">Could not read the media folder: {mediaError}</p>}
      {media && (
        <>
          <p className="media-root">
            <code className="path" data-testid="media-root">
              {media.rootPath}
            </code>
            <span className="badge-line small muted">{media.isCustom ? 'Custom folder' : media.legacyLayout ? 'Older layout: paper files in their own folder' : 'Default (the data folder)'}</span>
          </p>
          <ul className="media-subdirs">
            <Subdir testId="media-references" info={media.references} />
            <Subdir testId="media-notes-images" info={media.notesImages} />
          </ul>
          {!media.writable && (
            <p className="notice warn small">
              <TriangleAlert size={13} /> This folder cannot be written now: new paper files and images will fail until it is back.
            </p>
          )}
        </>
      )}
      <p className="muted small">Note images are stored unencrypted in this folder, also those of locked notes.</p>
      {problem && (
        <p className="error" data-testid="media-problem">
          {problem}
        </p>
      )}
      <Progress />
      <div className="button-row">
        <button type="button" disabled={running || checking || !media} data-testid="media-choose" onClick={() => void choose()}>
          <FolderInput size={14} /> {checking ? 'Testing the folder…' : 'Choose folder…'}
        </button>
        {media && (media.isCustom || media.legacyLayout) && (
          <button type="button" disabled={running} data-testid="media-reset" onClick={() => setConfirmReset(true)}>
            <RotateCcw size={14} /> Reset to default
          </button>
        )}
      </div>

      {pending && media && (
        <div className="modal-backdrop" role="dialog" aria-modal="true" aria-labelledby="media-switch-title">
          <div className="modal" data-testid="media-switch-dialog">
            <h2 id="media-switch-title">Switch media folder?</h2>
            <p>
              {media.references.count} paper file{media.references.count === 1 ? '' : 's'} and {media.notesImages.count} note image
              {media.notesImages.count === 1 ? '' : 's'} move into <code className="path">{pending.path}</code>. Each original is removed once its copy is
              complete.
            </p>
            {existingFilesText(pending.test) && <p className="muted small">{existingFilesText(pending.test)} Files already there are kept.</p>}
            <div className="button-row end">
              <button type="button" onClick={() => setPending(null)}>
                Cancel
              </button>
              <button
                type="button"
                className="primary"
                data-testid="media-switch-confirm"
                onClick={() => {
                  const target = pending.path;
                  setPending(null);
                  void migrateMedia(target);
                }}
              >
                Move files
              </button>
            </div>
          </div>
        </div>
      )}
      {confirmReset && media && (
        <div className="modal-backdrop" role="dialog" aria-modal="true" aria-labelledby="media-reset-title">
          <div className="modal" data-testid="media-reset-dialog">
            <h2 id="media-reset-title">Reset to the default folder?</h2>
            <p>
              New paper files and images go to the data folder (<code className="path">{media.defaultRoot}</code>) again. Files in the current folder stay where
              they are and are not moved.
            </p>
            <div className="button-row end">
              <button type="button" onClick={() => setConfirmReset(false)}>
                Cancel
              </button>
              <button
                type="button"
                className="primary"
                data-testid="media-reset-confirm"
                onClick={() => {
                  setConfirmReset(false);
                  void resetMediaFolder();
                }}
              >
                Reset to default
              </button>
            </div>
          </div>
        </div>
      )}
    </section>
  );
}
