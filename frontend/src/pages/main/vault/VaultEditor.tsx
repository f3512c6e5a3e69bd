// The vault's right pane: the editor of the selected entry (or a new one)
// with its auto-login options and steps, or the hint while nothing is
// selected. The stored password is never sent to the page: the field starts
// empty for an existing entry and an empty field keeps it.
import { useStore } from '../store';
import { InsecureEditor } from './InsecureEditor';
import { insecureStore } from './insecureStore';
import { PasswordEditor, type PasswordEditorKind } from './PasswordEditor';
import { createArgs, entryFormError, formOf, kEmptyForm, updateArgs } from './vaultLogic';
import { deleteEntry, saveEntry, select, vaultStore } from './vaultStore';

const kVault: PasswordEditorKind = {
  testPrefix: 'vault',
  fieldPrefix: 'entry',
  newTitle: 'New Password',
  addLabel: 'Add to Vault',
  passwordRequired: false,
  keptPasswordHint: 'Unchanged — type to replace',
  generate: true,
  deleteTitle: 'Delete Entry?',
  deleteText: (name) => `“${name}” and its password leave the vault for good.`,
  formError: entryFormError,
};

function Editor({ id }: { id: string | null }) {
  const { entries, busy, error } = useStore(vaultStore);
  const entry = id ? entries.find((e) => e.id === id) ?? null : null;
  return (
    <PasswordEditor
      kind={kVault}
      entry={entry}
      stored={entry ? formOf(entry) : kEmptyForm}
      version={`${id}/${entry?.updatedAt ?? ''}`}
      busy={busy}
      error={error}
      onSave={(form) => saveEntry(id, id ? updateArgs(form) : createArgs(form))}
      onClose={() => select(null)}
      onDelete={() => entry && void deleteEntry(entry.id)}
    />
  );
}

export function VaultPane({ hint }: { hint: string }) {
  const { protectedOpen, status, selected } = useStore(vaultStore);
  const insecure = useStore(insecureStore);
  if (protectedOpen && status.unlocked && selected) return <Editor id={selected === 'new' ? null : selected} key={selected} />;
  if (!protectedOpen && insecure.selected)
    return <InsecureEditor id={insecure.selected === 'new' ? null : insecure.selected} key={insecure.selected} />;
  let text = hint;
  if (protectedOpen) text = status.unlocked ? 'Select a protected password or create a new one' : 'Unlock the vault to access protected passwords';
  return (
    <div className="right-hint" data-testid="right-hint">
      <p>{text}</p>
    </div>
  );
}
