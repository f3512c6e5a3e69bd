// The template editor: a template is a captured pasteboard (text, HTML, RTF
// and image) with a name, an abbreviation and tags. A new template captures
// at once; whenever the window gains focus the page captures again, and
// "Insert clipboard" reads "Already captured" (disabled) while the
// pasteboard still holds what is shown. Tags are added with Enter; Tab takes
// the tag of any template that the typed text begins.
import { ClipboardPaste, X } from 'lucide-react';
import { useCallback, useEffect, useMemo, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { useStore } from '../store';
import { showToast } from '../toastStore';
import { ConfirmDialog } from './dialogs';
import { tagCompletion } from './editorRules';
import { TagChips } from './TagChips';
import type { ClipboardCapture, Template } from './items';
import { reloadTemplates, templateList } from './textStore';
import { leaveEditor, sameFields, useUnsavedChanges } from '../unsaved';
import { UnsavedMarker } from '../UnsavedChanges';

const kParts: Array<keyof ClipboardCapture> = ['plainText', 'html', 'rtf', 'image'];

export function captureIsEmpty(c: ClipboardCapture): boolean {
  return kParts.every((p) => c[p] == null || c[p] === '');
}

// All four parts equal (absent and null count as the same).
export function capturesMatch(a: ClipboardCapture, b: ClipboardCapture): boolean {
  return kParts.every((p) => (a[p] ?? null) === (b[p] ?? null));
}

// The flavours a capture holds, as the editor lists them.
export function captureFlavours(c: ClipboardCapture): string[] {
  const out: string[] = [];
  if (c.plainText) out.push(`Plain text (${[...c.plainText].length} chars)`);
  if (c.html) out.push('HTML formatting');
  if (c.rtf) out.push('RTF formatting');
  if (c.image) out.push('Image');
  return out;
}

// The first 200 characters of the text, with "..." when there is more.
export function capturePreview(text: string): string {
  const chars = [...text];
  return chars.length > 200 ? `${chars.slice(0, 200).join('')}...` : text;
}

const kWordMarks = ['mso-', 'MsoNormal', 'MsoList', 'urn:schemas-microsoft-com:office', 'xmlns:o=', 'xmlns:w=', '<!--[if', 'office:word'];

// Whether the HTML came from Microsoft Word.
export function isWordHtml(html: string | null | undefined): boolean {
  return !!html && kWordMarks.some((m) => html.includes(m));
}

export default function TemplateEditor({ template }: { template: Template | null }) {
  const { captureRequest, items } = useStore(templateList);
  const [name, setName] = useState(template?.name ?? '');
  const [abbreviation, setAbbreviation] = useState(template?.abbreviation ?? '');
  const [tags, setTags] = useState<string[]>(template?.tags ?? []);
  const [tagInput, setTagInput] = useState('');
  const inUse = useMemo(() => [...new Set(items.flatMap((t) => t.tags ?? []))].sort((a, b) => a.localeCompare(b)), [items]);
  const suggestion = tagCompletion(tagInput, inUse, tags);
  const [data, setData] = useState<ClipboardCapture | null>(template?.clipboardData ?? null);
  const [current, setCurrent] = useState<ClipboardCapture | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [askDelete, setAskDelete] = useState(false);

  const capture = useCallback(async (): Promise<ClipboardCapture | null> => {
    try {
      const c = await invoke<ClipboardCapture>('capture_clipboard');
      setCurrent(c);
      return c;
    } catch (e) {
      setProblem(`Failed to capture clipboard: ${String(e)}`);
      return null;
    }
  }, []);

  const takeCapture = useCallback(async () => {
    const c = await capture();
    if (!c) return;
    if (captureIsEmpty(c)) {
      setProblem('Clipboard is empty. Copy some content first!');
      return;
    }
    setProblem(null);
    setData(c);
  }, [capture]);

  // A new template captures at once, and again at each request.
  useEffect(() => {
    if (!template) void takeCapture();
  }, [template, captureRequest, takeCapture]);

  // Each time the window gains focus, compare the pasteboard with the capture.
  useEffect(() => {
    const onFocus = () => void capture();
    window.addEventListener('focus', onFocus);
    if (template) void capture();
    return () => window.removeEventListener('focus', onFocus);
  }, [capture, template]);

  const matches = data && current ? capturesMatch(data, current) : null;
  // A new template is unsaved once something is typed into it (its capture
  // comes by itself); an existing one once a field or the capture differs
  // from what is stored.
  const fields = { name, abbreviation, tags, data };
  const [baseline] = useState(() => ({ name, abbreviation, tags, data }));
  const [savedFields, setSavedFields] = useState<typeof fields | null>(null);
  const dirty =
    template === null
      ? savedFields === null && (`${name}${abbreviation}${tagInput}`.trim() !== '' || tags.length > 0)
      : !sameFields(fields, savedFields ?? baseline) || tagInput.trim() !== '';

  // Resolves true once the template is saved.
  const save = async (): Promise<boolean> => {
    const refuse = (text: string) => {
      setProblem(text);
      return false;
    };
    if (!data || captureIsEmpty(data)) return refuse('Clipboard is empty. Copy some content first!');
    if (name.trim() === '') return refuse('Name is required');
    if (abbreviation.trim() === '') return refuse('Abbreviation is required');
    setProblem(null);
    // A tag still being typed is kept, as Enter would have added it.
    const pending = tagInput.trim();
    const finalTags = pending && !tags.includes(pending) ? [...tags, pending] : tags;
    const saving = { ...fields, tags: finalTags };
    const body = { name: name.trim(), abbreviation: abbreviation.trim(), clipboardData: data, tags: finalTags };
    try {
      const saved = template ? await invoke<Template>('update_template', { id: template.id, template: body }) : await invoke<Template>('create_template', { template: body });
      showToast(template ? 'Template updated!' : 'Template created!');
      setTags(finalTags);
      setTagInput('');
      setSavedFields(saving);
      await reloadTemplates();
      templateList.set({ editing: saved && typeof saved.id === 'string' ? { id: saved.id } : null });
      return true;
    } catch (e) {
      console.error('Failed to save template:', String(e));
      setProblem(String(e));
      return false;
    }
  };
  useUnsavedChanges(dirty, save);
  const close = () => leaveEditor(() => templateList.set({ editing: null }));

  const remove = async () => {
    if (!template) return;
    setAskDelete(false);
    try {
      await invoke('delete_template', { id: template.id });
      showToast('Template deleted!');
      templateList.set({ editing: null });
      await reloadTemplates();
    } catch (e) {
      setProblem(String(e));
    }
  };

  return (
    <div className="editor" data-testid="template-editor">
      <div className="editor-head">
        <div className="editor-title">
          <h2>{template ? 'Edit Template' : 'New Template'}</h2>
          <UnsavedMarker dirty={dirty} />
        </div>
        <button type="button" className="icon" aria-label="Close editor" onClick={close}>
          <X size={16} />
        </button>
      </div>
      <label className="field">
        <span>Name</span>
        <input name="template-name" value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      <label className="field">
        <span>Abbreviation</span>
        <input name="template-abbreviation" value={abbreviation} onChange={(e) => setAbbreviation(e.target.value.trim())} />
        <small className="muted">Type this abbreviation anywhere to expand the template</small>
      </label>
      <div className="field">
        <span>Tags</span>
        <TagChips
          tags={tags}
          setTags={setTags}
          input={tagInput}
          setInput={setTagInput}
          suggestion={suggestion}
          name="template-tag"
          testId="template-tags"
        />
      </div>
      <div className="panel">
        <div className="panel-head">
          <h3>Captured content</h3>
          <button type="button" data-testid="recapture" disabled={matches === true} onClick={() => void takeCapture()}>
            <ClipboardPaste size={14} /> {matches === true ? 'Already captured' : 'Insert clipboard'}
          </button>
        </div>
        {data && !captureIsEmpty(data) ? (
          <div className="capture">
            <ul className="flavours" data-testid="capture-flavours">
              {captureFlavours(data).map((f) => <li key={f}>{f}</li>)}
              {isWordHtml(data.html) && <li className="badge" data-testid="capture-word">Microsoft Word</li>}
            </ul>
            {data.plainText && <pre className="capture-text" data-testid="capture-text">{capturePreview(data.plainText)}</pre>}
            {data.image && <img className="capture-image" alt="Captured" src={`data:image/png;base64,${data.image}`} />}
          </div>
        ) : (
          <p className="muted">Nothing captured yet.</p>
        )}
        <small className="muted" data-testid="template-verbatim">
          A template pastes what was captured exactly as it is: tokens such as {'{{date}}'} stay as written. For text that fills itself in, use a snippet.
        </small>
      </div>
      {problem && <p className="error" role="alert" data-testid="editor-problem">{problem}</p>}
      <div className="button-row">
        <button type="button" className="primary" data-testid="save-template" onClick={() => void save()}>Save</button>
        <button type="button" onClick={close}>Cancel</button>
        {template && <button type="button" className="danger" onClick={() => setAskDelete(true)}>Delete</button>}
      </div>
      {askDelete && <ConfirmDialog title="Delete Template?" confirm="Delete" danger onCancel={() => setAskDelete(false)} onConfirm={() => void remove()} />}
    </div>
  );
}
