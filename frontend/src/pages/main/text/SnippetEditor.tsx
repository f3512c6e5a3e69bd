// The snippet editor for an existing or a new snippet: triggers, title and
// folder, content (plain or rich) with the token menu, tags with
// completion; Save stashes, creates, promotes or updates.
import { X } from 'lucide-react';
import { lazy, Suspense, useMemo, useRef, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { useStore } from '../store';
import { showToast } from '../toastStore';
import { ConfirmDialog } from './dialogs';
import { savePlan, tagCompletion, type SnippetFields } from './editorRules';
import { allTags, kStashFolderId, snippetItem, type Snippet } from './items';
import { reloadList, select, snippetList } from './textStore';
import { TagChips } from './TagChips';
import { TokenMenu } from './TokenBuilder';
import { leaveEditor, sameFields, useUnsavedChanges } from '../unsaved';
import { UnsavedMarker } from '../UnsavedChanges';

const RichText = lazy(() => import('./RichText'));

function fieldsOf(s: Snippet | null, content?: string): SnippetFields {
  return {
    abbreviation: s?.abbreviation ?? '',
    aliases: s?.aliases ?? [],
    pendingAlias: '',
    title: s?.title ?? '',
    content: s?.content ?? content ?? '',
    isRichText: s?.isRichText ?? false,
    tags: s?.tags ?? [],
    folderId: s?.folderId && s.folderId !== kStashFolderId ? s.folderId : '',
  };
}

function htmlToPlain(html: string): string {
  const doc = new DOMParser().parseFromString(html.replace(/<\/p>\s*<p>/g, '</p>\n<p>').replace(/<br\s*\/?>/g, '\n'), 'text/html');
  return doc.body.textContent ?? '';
}

function plainToHtml(text: string): string {
  const esc = (t: string) => t.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  return text.split('\n').map((l) => `<p>${esc(l)}</p>`).join('');
}

export default function SnippetEditor({ snippet, initialContent }: { snippet: Snippet | null; initialContent?: string }) {
  const { items, folders } = useStore(snippetList);
  const [f, setF] = useState<SnippetFields>(() => fieldsOf(snippet, initialContent));
  const [baseline, setBaseline] = useState<SnippetFields>(f);
  const [tagInput, setTagInput] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [ask, setAsk] = useState<'plain' | 'delete' | null>(null);
  const area = useRef<HTMLTextAreaElement>(null);
  const richInsert = useRef<((text: string) => void) | null>(null);
  const inUse = useMemo(() => allTags(items.map(snippetItem)), [items]);
  const set = (patch: Partial<SnippetFields>) => setF((prev) => ({ ...prev, ...patch }));
  const visibleFolders = folders.filter((x) => x.id !== kStashFolderId);

  const insert = (token: string) => {
    if (f.isRichText) {
      richInsert.current?.(token);
      return;
    }
    const el = area.current;
    const start = el?.selectionStart ?? f.content.length;
    const end = el?.selectionEnd ?? f.content.length;
    const next = f.content.slice(0, start) + token + f.content.slice(end);
    set({ content: next });
    requestAnimationFrame(() => {
      if (!el) return;
      el.focus();
      el.selectionStart = el.selectionEnd = start + token.length;
    });
  };

  const addAlias = (raw: string) => {
    const a = raw.trim().replace(/,+$/, '').trim();
    if (a === '' || a === f.abbreviation || f.aliases.includes(a)) return set({ pendingAlias: '' });
    set({ aliases: [...f.aliases, a], pendingAlias: '' });
  };


  const dirty = !sameFields(f, baseline) || tagInput.trim() !== '';

  // Resolves true once the snippet is saved.
  const save = async (): Promise<boolean> => {
    const pendingTag = tagInput.trim();
    const fields = pendingTag ? { ...f, tags: f.tags.includes(pendingTag) ? f.tags : [...f.tags, pendingTag] } : f;
    const plan = savePlan(fields, snippet);
    if (typeof plan === 'string') {
      setProblem(plan);
      return false;
    }
    setProblem(null);
    setSaving(true);
    try {
      const saved = (await invoke(plan.command, plan.args)) as Snippet;
      showToast(plan.toast);
      setF(fields);
      setBaseline(fields);
      setTagInput('');
      await reloadList('snippet');
      select('snippet', saved && typeof saved.id === 'string' ? { id: saved.id } : null);
      return true;
    } catch (e) {
      console.error('Failed to save snippet:', String(e));
      setProblem(String(e));
      return false;
    } finally {
      setSaving(false);
    }
  };
  useUnsavedChanges(dirty, save);
  const close = () => leaveEditor(() => select('snippet', null));

  const remove = async () => {
    if (!snippet) return;
    setAsk(null);
    try {
      await invoke('delete_snippet', { id: snippet.id });
      showToast('Snippet deleted!');
      select('snippet', null);
      await reloadList('snippet');
    } catch (e) {
      setProblem(String(e));
    }
  };

  const suggestion = tagCompletion(tagInput, inUse, f.tags);

  return (
    <div className="editor" data-testid="snippet-editor">
      <div className="editor-head">
        <div className="editor-title">
          <h2>{snippet ? 'Edit Snippet' : 'New Snippet'}</h2>
          <UnsavedMarker dirty={dirty} />
        </div>
        <button type="button" className="icon" aria-label="Close editor" onClick={close}>
          <X size={16} />
        </button>
      </div>
      <section>
        <h3>Triggers</h3>
        <div className="chips">
          <input name="abbreviation" placeholder="Abbreviation, e.g. addr" aria-label="Abbreviation" value={f.abbreviation} onChange={(e) => set({ abbreviation: e.target.value.trim() })} />
          {f.aliases.map((a) => (
            <span key={a} className="chip">
              {a}
              <button type="button" className="icon" aria-label={`Remove ${a}`} onClick={() => set({ aliases: f.aliases.filter((x) => x !== a) })}>
                <X size={12} />
              </button>
            </span>
          ))}
          <input
            name="alias"
            placeholder="Add another (Enter or comma)"
            aria-label="Further abbreviation"
            value={f.pendingAlias}
            onChange={(e) => (e.target.value.endsWith(',') ? addAlias(e.target.value) : set({ pendingAlias: e.target.value }))}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                addAlias(f.pendingAlias);
              }
            }}
          />
        </div>
      </section>
      <section>
        <h3>Title &amp; Folder</h3>
        <div className="builder-row">
          <input name="title" placeholder="Title shown in the popup (optional)" aria-label="Title" value={f.title} onChange={(e) => set({ title: e.target.value })} />
          <select name="folder" aria-label="Folder" value={f.folderId} onChange={(e) => set({ folderId: e.target.value })}>
            <option value="">No folder</option>
            {visibleFolders.map((x) => (
              <option key={x.id} value={x.id}>
                {x.name}
              </option>
            ))}
          </select>
        </div>
      </section>
      <section>
        <div className="panel-head">
          <h3>Content</h3>
          <div className="button-row">
            <TokenMenu onInsert={insert} />
            <label className="check-line">
              <input
                type="checkbox"
                name="rich"
                checked={f.isRichText}
                onChange={(e) => (e.target.checked ? set({ isRichText: true, content: plainToHtml(f.content) }) : setAsk('plain'))}
              />
              Rich text
            </label>
          </div>
        </div>
        {f.isRichText ? (
          <Suspense fallback={<p className="muted">Loading…</p>}>
            <RichText html={f.content} onChange={(content) => set({ content })} insertRef={richInsert} />
          </Suspense>
        ) : (
          <textarea ref={area} name="content" rows={9} aria-label="Content" value={f.content} onChange={(e) => set({ content: e.target.value })} />
        )}
      </section>
      <section>
        <h3>Tags</h3>
        <TagChips
          tags={f.tags}
          setTags={(tags) => set({ tags })}
          input={tagInput}
          setInput={setTagInput}
          suggestion={suggestion}
          name="tag"
          commaAdds
        />
      </section>
      {problem && (
        <p className="error" role="alert" data-testid="editor-problem">
          {problem}
        </p>
      )}
      <div className="button-row">
        <button type="button" className="primary" data-testid="save-snippet" disabled={saving} onClick={() => void save()}>
          {saving ? 'Saving…' : 'Save'}
        </button>
        <button type="button" onClick={close}>Cancel</button>
        {snippet && (
          <button type="button" className="danger" data-testid="delete-snippet" onClick={() => setAsk('delete')}>
            Delete
          </button>
        )}
      </div>
      {ask === 'plain' && (
        <ConfirmDialog
          title="Switch to Plain Text?"
          message="The formatting of this snippet will be lost."
          confirm="Switch"
          onCancel={() => setAsk(null)}
          onConfirm={() => {
            setAsk(null);
            set({ isRichText: false, content: htmlToPlain(f.content) });
          }}
        />
      )}
      {ask === 'delete' && <ConfirmDialog title="Delete Snippet?" message="This cannot be undone." confirm="Delete" danger onCancel={() => setAsk(null)} onConfirm={() => void remove()} />}
    </div>
  );
}
