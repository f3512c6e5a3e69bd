// The editor of one insecure password (or a new one): the shared password
// editor with the password required and the entry's enable state shown.
import { useStore } from '../store';
import { insecureArgs, insecureFormError, insecureFormOf, kEmptyInsecureForm } from './insecureLogic';
import { deleteInsecure, insecureStore, saveInsecure, selectInsecure } from './insecureStore';
import { PasswordEditor, type PasswordEditorKind } from './PasswordEditor';

const kInsecure: PasswordEditorKind = {
  testPrefix: 'insecure',
  fieldPrefix: 'insecure',
  newTitle: 'New Insecure Password',
  addLabel: 'Add Password',
  passwordRequired: true,
  generate: false,
  deleteTitle: 'Delete Password?',
  deleteText: (name) => `“${name}” leaves this list on every device.`,
  formError: insecureFormError,
};

export function InsecureEditor({ id }: { id: string | null }) {
  const { entries, busy, error } = useStore(insecureStore);
  const entry = id ? entries.find((e) => e.id === id) ?? null : null;
  return (
    <PasswordEditor
      kind={kInsecure}
      entry={entry}
      stored={entry ? insecureFormOf(entry) : kEmptyInsecureForm}
      version={`${id}/${entry?.updatedAt ?? ''}`}
      busy={busy}
      error={error}
      onSave={(form) => saveInsecure(entry ? entry.id : null, insecureArgs(form, entry !== null))}
      onClose={() => selectInsecure(null)}
      onDelete={() => entry && void deleteInsecure(entry.id)}
    />
  );
}
