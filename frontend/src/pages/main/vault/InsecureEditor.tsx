// The editor of one insecure password (or a new one): name, trigger and
// password required, the auto-login options or an advanced step sequence,
// and the entry's own enable switch.
import { Eye, EyeOff, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useStore } from '../store';
import { insecureArgs, insecureFormError, insecureFormOf, kEmptyInsecureForm, type InsecureForm } from './insecureLogic';
import { deleteInsecure, insecureStore, saveInsecure, selectInsecure } from './insecureStore';
import { AutoLoginFields, Field } from './editorParts';

const kFieldOf: Record<string, keyof InsecureForm> = {
  'Name is required': 'name',
  'Abbreviation is required': 'abbreviation',
  'Password is required': 'password',
};

export function InsecureEditor({ id }: { id: string | null }) {
  const { entries, busy, error } = useStore(insecureStore);
  const entry = id ? entries.find((e) => e.id === id) ?? null : null;
  const [form, setForm] = useState<InsecureForm>(entry ? insecureFormOf(entry) : kEmptyInsecureForm);
  const [problem, setProblem] = useState<string | null>(null);
  const [reveal, setReveal] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  useEffect(() => {
    setForm(entry ? insecureFormOf(entry) : kEmptyInsecureForm);
    setProblem(null);
    setReveal(false);
  }, [id, entry?.updatedAt]); // eslint-disable-line react-hooks/exhaustive-deps
  const set = <K extends keyof InsecureForm>(k: K, v: InsecureForm[K]) => {
    setForm((f) => ({ ...f, [k]: v }));
    setProblem(null);
  };
  const invalid = (k: keyof InsecureForm) => problem !== null && kFieldOf[problem] === k;

  const save = async () => {
    const p = insecureFormError(form);
    setProblem(p);
    if (p) return;
    await saveInsecure(entry ? entry.id : null, insecureArgs(form, entry !== null));
  };

  return (
    <form
      className="vault-editor"
      data-testid="insecure-editor"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <h2>{entry ? entry.name : 'New Insecure Password'}</h2>
      <div className="editor-grid">
        <Field label="Name *">
          <input name="insecure-name" value={form.name} aria-invalid={invalid('name')} onChange={(e) => set('name', e.target.value)} />
        </Field>
        <Field label="Abbreviation (trigger) *">
          <input name="insecure-abbreviation" value={form.abbreviation} aria-invalid={invalid('abbreviation')} onChange={(e) => set('abbreviation', e.target.value)} />
        </Field>
        <Field label="Username">
          <input name="insecure-username" autoComplete="off" value={form.username} onChange={(e) => set('username', e.target.value)} />
        </Field>
        <Field label="Password *">
          <span className="inline-field password-field">
            <input
              name="insecure-password"
              type={reveal ? 'text' : 'password'}
              autoComplete="new-password"
              value={form.password}
              aria-invalid={invalid('password')}
              onChange={(e) => set('password', e.target.value)}
            />
            <button type="button" className="icon" title={reveal ? 'Hide' : 'Show'} aria-label={reveal ? 'Hide password' : 'Show password'} onClick={() => setReveal((r) => !r)}>
              {reveal ? <EyeOff size={16} /> : <Eye size={16} />}
            </button>
          </span>
        </Field>
        <Field label="Website">
          <input name="insecure-website" placeholder="https://" value={form.website} onChange={(e) => set('website', e.target.value)} />
        </Field>
        <Field label="Tags">
          <input name="insecure-tags" placeholder="work, email" value={form.tags} onChange={(e) => set('tags', e.target.value)} />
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
        <p className="field-error" data-testid="insecure-editor-problem">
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
        <button type="submit" className="primary" disabled={busy !== null} data-testid="insecure-save">
          {busy === 'Saving…' ? 'Saving…' : entry ? 'Save Changes' : 'Add Password'}
        </button>
        <button type="button" onClick={() => selectInsecure(null)}>
          Cancel
        </button>
        {entry && (
          <button type="button" className="danger push-right" data-testid="insecure-delete" disabled={busy !== null} onClick={() => setConfirmDelete(true)}>
            <Trash2 size={14} /> Delete
          </button>
        )}
      </div>
      {confirmDelete && entry && (
        <div className="modal-backdrop" role="dialog" aria-modal="true" aria-labelledby="delete-password-title">
          <div className="modal" data-testid="insecure-delete-dialog">
            <h2 id="delete-password-title">Delete Password?</h2>
            <p>“{entry.name}” leaves this list on every device.</p>
            <div className="button-row end">
              <button type="button" onClick={() => setConfirmDelete(false)}>
                Cancel
              </button>
              <button
                type="button"
                className="danger"
                data-testid="insecure-delete-confirm"
                onClick={() => {
                  setConfirmDelete(false);
                  void deleteInsecure(entry.id);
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
