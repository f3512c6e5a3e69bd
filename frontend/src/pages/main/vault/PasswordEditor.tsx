// The one editor of the vault's two password lists (protected entries and
// insecure passwords): name, trigger, user name, password, web address,
// tags, the automatic-login options, the unsaved marker and the question
// before leaving with changes. What differs between the lists comes in
// `PasswordEditorKind`.
import { Eye, EyeOff, RefreshCw, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { leaveEditor, sameFields, useUnsavedChanges } from '../unsaved';
import { UnsavedMarker } from '../UnsavedChanges';
import { AutoLoginFields, Field } from './editorParts';
import { kProblemField, type PasswordForm } from './passwordEditorLogic';
import { generatePassword } from './vaultLogic';

export interface PasswordEditorKind {
  // The prefix of the editor's test ids ("vault" → "vault-editor", "vault-save", …).
  testPrefix: string;
  // The prefix of the inputs' names ("entry" → "entry-name", …).
  fieldPrefix: string;
  newTitle: string;
  addLabel: string;
  passwordRequired: boolean;
  // The placeholder of an existing record's password field.
  keptPasswordHint?: string;
  generate: boolean;
  deleteTitle: string;
  deleteText: (name: string) => string;
  formError: (f: PasswordForm) => string | null;
}

export interface PasswordEditorRecord {
  name: string;
  useCount: number;
  updatedAt: string;
  disabled?: boolean;
}

export interface PasswordEditorProps {
  kind: PasswordEditorKind;
  entry: PasswordEditorRecord | null;
  // The form of the record as stored (or the empty form of a new one);
  // `version` moves on when the stored record changes.
  stored: PasswordForm;
  version: string;
  busy: string | null;
  error: string | null;
  onSave: (form: PasswordForm) => Promise<boolean>;
  onClose: () => void;
  onDelete: () => void;
}

export function PasswordEditor({ kind, entry, stored, version, busy, error, onSave, onClose, onDelete }: PasswordEditorProps) {
  const [form, setForm] = useState<PasswordForm>(stored);
  const [baseline, setBaseline] = useState<PasswordForm>(stored);
  const [problem, setProblem] = useState<string | null>(null);
  const [reveal, setReveal] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  useEffect(() => {
    setForm(stored);
    setBaseline(stored);
    setProblem(null);
    setReveal(false);
  }, [version]); // eslint-disable-line react-hooks/exhaustive-deps
  const dirty = !sameFields(form, baseline);

  const patch = (p: Partial<PasswordForm>) => {
    setForm((f) => ({ ...f, ...p }));
    setProblem(null);
  };
  const invalid = (k: keyof PasswordForm) => problem !== null && kProblemField[problem] === k;

  const save = async (): Promise<boolean> => {
    const p = kind.formError(form);
    setProblem(p);
    if (p) return false;
    const ok = await onSave(form);
    if (ok) setBaseline(form);
    return ok;
  };
  useUnsavedChanges(dirty, save);

  const id = (suffix: string) => `${kind.testPrefix}-${suffix}`;
  const name = (field: string) => `${kind.fieldPrefix}-${field}`;

  return (
    <form
      className="vault-editor"
      data-testid={id('editor')}
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <div className="editor-title">
        <h2>{entry ? entry.name : kind.newTitle}</h2>
        <UnsavedMarker dirty={dirty} />
      </div>
      <div className="editor-grid">
        <Field label="Name *">
          <input name={name('name')} value={form.name} aria-invalid={invalid('name')} onChange={(e) => patch({ name: e.target.value })} />
        </Field>
        <Field label="Abbreviation (trigger) *">
          <input name={name('abbreviation')} value={form.abbreviation} aria-invalid={invalid('abbreviation')} onChange={(e) => patch({ abbreviation: e.target.value })} />
        </Field>
        <Field label="Username">
          <input name={name('username')} autoComplete="off" value={form.username} onChange={(e) => patch({ username: e.target.value })} />
        </Field>
        <Field label={kind.passwordRequired ? 'Password *' : 'Password'}>
          <span className="inline-field password-field">
            <input
              name={name('password')}
              type={reveal ? 'text' : 'password'}
              autoComplete="new-password"
              placeholder={entry ? kind.keptPasswordHint ?? '' : ''}
              value={form.password}
              aria-invalid={invalid('password')}
              onChange={(e) => patch({ password: e.target.value })}
            />
            <button type="button" className="icon" title={reveal ? 'Hide' : 'Show'} aria-label={reveal ? 'Hide password' : 'Show password'} onClick={() => setReveal((r) => !r)}>
              {reveal ? <EyeOff size={16} /> : <Eye size={16} />}
            </button>
            {kind.generate && (
              <button type="button" data-testid={id('generate')} onClick={() => patch({ password: generatePassword() })}>
                <RefreshCw size={14} /> Generate
              </button>
            )}
          </span>
        </Field>
        <Field label="Website">
          <input name={name('website')} placeholder="https://" value={form.website} onChange={(e) => patch({ website: e.target.value })} />
        </Field>
        <Field label="Tags">
          <input name={name('tags')} placeholder="work, email" value={form.tags} onChange={(e) => patch({ tags: e.target.value })} />
        </Field>
      </div>
      <AutoLoginFields form={form} onChange={patch} />
      {problem && (
        <p className="field-error" data-testid={id('editor-problem')}>
          {problem}
        </p>
      )}
      {error && (
        <p className="error" role="alert">
          {error}
        </p>
      )}
      {entry && (
        <p className="muted small">
          {entry.disabled ? 'Disabled · ' : ''}Used {entry.useCount} {entry.useCount === 1 ? 'time' : 'times'} · changed {new Date(entry.updatedAt).toLocaleString()}
        </p>
      )}
      <div className="button-row">
        <button type="submit" className="primary" disabled={busy !== null} data-testid={id('save')}>
          {busy === 'Saving…' ? 'Saving…' : entry ? 'Save Changes' : kind.addLabel}
        </button>
        <button type="button" onClick={() => leaveEditor(onClose)}>
          Cancel
        </button>
        {entry && (
          <button type="button" className="danger push-right" data-testid={id('delete')} disabled={busy !== null} onClick={() => setConfirmDelete(true)}>
            <Trash2 size={14} /> Delete
          </button>
        )}
      </div>
      {confirmDelete && entry && (
        <div className="modal-backdrop" role="dialog" aria-modal="true" aria-labelledby={id('delete-title')}>
          <div className="modal" data-testid={id('delete-dialog')}>
            <h2 id={id('delete-title')}>{kind.deleteTitle}</h2>
            <p>{kind.deleteText(entry.name)}</p>
            <div className="button-row end">
              <button type="button" onClick={() => setConfirmDelete(false)}>
                Cancel
              </button>
              <button
                type="button"
                className="danger"
                data-testid={id('delete-confirm')}
                onClick={() => {
                  setConfirmDelete(false);
                  onDelete();
                }}
              >
                Delete
              </button>
            </div>
          </div>
        </div>
      )}
    </form>
  );
}
