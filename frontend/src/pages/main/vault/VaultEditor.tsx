// The vault's right pane: the editor of the selected entry (or a new one)
// with its auto-login options and steps, or the hint while nothing is
// selected. The stored password is never sent to the page: the field starts
// empty for an existing entry and an empty field keeps it.
import { Eye, EyeOff, RefreshCw, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useStore } from '../store';
import { InsecureEditor } from './InsecureEditor';
import { insecureStore } from './insecureStore';
import { AutoLoginFields, Field } from './editorParts';
import { createArgs, entryFormError, formOf, generatePassword, kEmptyForm, updateArgs, type EntryForm } from './vaultLogic';
import { deleteEntry, saveEntry, select, vaultStore } from './vaultStore';

function DeleteDialog({ name, onCancel, onConfirm }: { name: string; onCancel: () => void; onConfirm: () => void }) {
  return (
    <div className="modal-backdrop" role="dialog" aria-modal="true" aria-labelledby="delete-entry-title">
      <div className="modal" data-testid="vault-delete-dialog">
        <h2 id="delete-entry-title">Delete Entry?</h2>
        <p>“{name}” and its password leave the vault for good.</p>
        <div className="button-row end">
          <button type="button" onClick={onCancel}>
            Cancel
          </button>
          <button type="button" className="danger" data-testid="vault-delete-confirm" onClick={onConfirm}>
            Delete
          </button>
        </div>
      </div>
    </div>
  );
}

function Editor({ id }: { id: string | null }) {
  const { entries, busy, error } = useStore(vaultStore);
  const entry = id ? entries.find((e) => e.id === id) ?? null : null;
  const [form, setForm] = useState<EntryForm>(entry ? formOf(entry) : kEmptyForm);
  const [problem, setProblem] = useState<string | null>(null);
  const [reveal, setReveal] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  useEffect(() => {
    setForm(entry ? formOf(entry) : kEmptyForm);
    setProblem(null);
    setReveal(false);
  }, [id, entry?.updatedAt]); // eslint-disable-line react-hooks/exhaustive-deps
  const set = <K extends keyof EntryForm>(k: K, v: EntryForm[K]) => {
    setForm((f) => ({ ...f, [k]: v }));
    setProblem(null);
  };

  const save = async () => {
    const p = entryFormError(form);
    setProblem(p);
    if (p) return;
    await saveEntry(id, id ? updateArgs(form) : createArgs(form));
  };

  return (
    <form
      className="vault-editor"
      data-testid="vault-editor"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <h2>{entry ? entry.name : 'New Password'}</h2>
      <div className="editor-grid">
        <Field label="Name *">
          <input name="entry-name" value={form.name} aria-invalid={problem === 'Name is required'} onChange={(e) => set('name', e.target.value)} />
        </Field>
        <Field label="Abbreviation (trigger) *">
          <input name="entry-abbreviation" value={form.abbreviation} aria-invalid={problem === 'Abbreviation is required'} onChange={(e) => set('abbreviation', e.target.value)} />
        </Field>
        <Field label="Username">
          <input name="entry-username" autoComplete="off" value={form.username} onChange={(e) => set('username', e.target.value)} />
        </Field>
        <Field label="Password">
          <span className="inline-field password-field">
            <input
              name="entry-password"
              type={reveal ? 'text' : 'password'}
              autoComplete="new-password"
              placeholder={entry ? 'Unchanged — type to replace' : ''}
              value={form.password}
              onChange={(e) => set('password', e.target.value)}
            />
            <button type="button" className="icon" title={reveal ? 'Hide' : 'Show'} aria-label={reveal ? 'Hide password' : 'Show password'} onClick={() => setReveal((r) => !r)}>
              {reveal ? <EyeOff size={16} /> : <Eye size={16} />}
            </button>
            <button type="button" data-testid="vault-generate" onClick={() => set('password', generatePassword())}>
              <RefreshCw size={14} /> Generate
            </button>
          </span>
        </Field>
        <Field label="Website">
          <input name="entry-website" placeholder="https://" value={form.website} onChange={(e) => set('website', e.target.value)} />
        </Field>
        <Field label="Tags">
          <input name="entry-tags" placeholder="work, email" value={form.tags} onChange={(e) => set('tags', e.target.value)} />
        </Field>
      </div>
      <AutoLoginFields
        form={form}
        onChange={(patch) => {
          setForm((f) => ({ ...f, ...patch }));
          setProblem(null);
        }}
      />
      {problem && (
        <p className="field-error" data-testid="vault-editor-problem">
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
          Used {entry.useCount} {entry.useCount === 1 ? 'time' : 'times'} · changed {new Date(entry.updatedAt).toLocaleString()}
        </p>
      )}
      <div className="button-row">
        <button type="submit" className="primary" disabled={busy !== null} data-testid="vault-save">
          {busy === 'Saving…' ? 'Saving…' : entry ? 'Save Changes' : 'Add to Vault'}
        </button>
        <button type="button" onClick={() => select(null)}>
          Cancel
        </button>
        {entry && (
          <button type="button" className="danger push-right" data-testid="vault-delete" disabled={busy !== null} onClick={() => setConfirmDelete(true)}>
            <Trash2 size={14} /> Delete
          </button>
        )}
      </div>
      {confirmDelete && entry && (
        <DeleteDialog
          name={entry.name}
          onCancel={() => setConfirmDelete(false)}
          onConfirm={() => {
            setConfirmDelete(false);
            void deleteEntry(entry.id);
          }}
        />
      )}
    </form>
  );
}

export function VaultPane({ hint }: { hint: string }) {
  const { protectedOpen, status, selected } = useStore(vaultStore);
  const insecure = useStore(insecureStore);
  if (protectedOpen && status.unlocked && selected) return <Editor id={selected === 'new' ? null : selected} key={selected} />;
  if (!protectedOpen && insecure.selected)
    return <InsecureEditor id={insecure.selected === 'new' ? null : insecure.selected} key={insecure.selected} />;
  let text = hint;
  if (protectedOpen && !status.exists) text = 'Create your vault to keep passwords here';
  else if (protectedOpen && !status.unlocked) text = 'Unlock the vault to see your passwords';
  return (
    <div className="right-hint" data-testid="right-hint">
      <p>{text}</p>
    </div>
  );
}
