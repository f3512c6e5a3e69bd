// The genius snippet editor: the form as a row of blocks (text, input,
// choice group, calculation), stored as template text, with a preview of
// what the template parser reads from it.
import { ArrowDown, ArrowUp, Plus, Trash2, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { showToast } from '../toastStore';
import { useStore } from '../store';
import { ConfirmDialog } from './dialogs';
import { blockProblem, blocksFromSegments, blocksPreview, kDefaultDecimals, readsBack, serializeBlocks, type Block, type Segment } from './geniusBlocks';
import { kStashFolderId, type GeniusSnippet } from './items';
import { geniusList, reloadList, select } from './textStore';
import { leaveEditor, sameFields, useUnsavedChanges } from '../unsaved';
import { UnsavedMarker } from '../UnsavedChanges';

const kNewBlocks: Record<Block['type'], () => Block> = {
  text: () => ({ type: 'text', content: '' }),
  input: () => ({ type: 'input', label: '', validation: 'text', regex: '' }),
  choice: () => ({ type: 'choice', options: [{ key: 'a', value: '', isDefault: true }, { key: 'b', value: '', isDefault: false }] }),
  calculate: () => ({ type: 'calculate', label: '', variables: [], formula: '', decimals: kDefaultDecimals }),
};
const kBlockNames: Record<Block['type'], string> = { text: 'Text', input: 'Input', choice: 'Choice group', calculate: 'Calculate' };

export default function GeniusEditor({ snippet }: { snippet: GeniusSnippet | null }) {
  const { folders } = useStore(geniusList);
  const [abbreviation, setAbbreviation] = useState(snippet?.abbreviation ?? '');
  const [title, setTitle] = useState(snippet?.title ?? '');
  const [tags, setTags] = useState((snippet?.tags ?? []).join(', '));
  const [folderId, setFolderId] = useState(snippet?.folderId && snippet.folderId !== kStashFolderId ? snippet.folderId : '');
  const [blocks, setBlocks] = useState<Block[] | null>(snippet ? null : [kNewBlocks.text()]);
  const [problem, setProblem] = useState<string | null>(null);
  const [askDelete, setAskDelete] = useState(false);

  // An existing form opens as the blocks its template parses into.
  useEffect(() => {
    if (!snippet) return;
    invoke<{ segments?: Segment[] }>('parse_genius_template', { template: snippet.template })
      .then((p) => setBlocks(blocksFromSegments(p?.segments ?? [])))
      .catch((e) => {
        console.warn('[GeniusEditor] parse failed:', String(e));
        setBlocks([{ type: 'text', content: snippet.template }]);
      });
  }, [snippet]);

  const template = blocks ? serializeBlocks(blocks) : '';
  const preview = blocks ? blocksPreview(blocks) : '';
  // What the editor holds, against what it opened with (once the blocks are read).
  const current = { abbreviation, title, tags, folderId, template };
  const [baseline, setBaseline] = useState<typeof current | null>(null);
  useEffect(() => {
    if (blocks && baseline === null) setBaseline(current);
  }, [blocks]); // eslint-disable-line react-hooks/exhaustive-deps
  const dirty = baseline !== null && !sameFields(current, baseline);


  // Resolves true once the form is saved.
  const save = async (): Promise<boolean> => {
    if (!blocks) return false;
    const refuse = (text: string) => {
      setProblem(text);
      return false;
    };
    if (abbreviation.trim() === '' && title.trim() === '') return refuse('An abbreviation or a title is required');
    if (template.trim() === '') return refuse('The form is empty');
    const bad = blockProblem(blocks);
    if (bad) return refuse(bad);
    // The form must reopen as these blocks: the parser reads the text back.
    try {
      const parsed = await invoke<{ segments?: Segment[] }>('parse_genius_template', { template });
      if (!readsBack(blocks, parsed?.segments ?? []))
        return refuse('The form would not reopen as these blocks: a text block holds something that reads as a field');
    } catch (e) {
      return refuse(String(e));
    }
    setProblem(null);
    const savedFields = current;
    const body = {
      abbreviation: abbreviation.trim(),
      title: title.trim() === '' ? null : title.trim(),
      template,
      tags: tags.split(',').map((t) => t.trim()).filter((t) => t),
      folderId: folderId === '' ? null : folderId,
    };
    try {
      const saved = snippet
        ? await invoke<GeniusSnippet>('update_genius_snippet', { id: snippet.id, snippet: body })
        : await invoke<GeniusSnippet>('create_genius_snippet', { snippet: body });
      showToast(snippet ? 'Genius snippet updated!' : 'Genius snippet created!');
      setBaseline(savedFields);
      await reloadList('genius');
      if (saved && typeof saved.id === 'string') select('genius', { id: saved.id });
      return true;
    } catch (e) {
      console.error('Failed to save genius snippet:', String(e));
      setProblem(String(e));
      return false;
    }
  };
  useUnsavedChanges(dirty, save);

  if (!blocks) return <p className="muted editor">Loading…</p>;

  const change = (i: number, b: Block) => setBlocks(blocks.map((x, j) => (j === i ? b : x)));
  const move = (i: number, d: number) => {
    const j = i + d;
    if (j < 0 || j >= blocks.length) return;
    const next = [...blocks];
    [next[i], next[j]] = [next[j], next[i]];
    setBlocks(next);
  };
  const close = () => leaveEditor(() => select('genius', null));

  const remove = async () => {
    if (!snippet) return;
    setAskDelete(false);
    try {
      await invoke('delete_genius_snippet', { id: snippet.id });
      showToast('Genius snippet deleted!');
      select('genius', null);
      await reloadList('genius');
    } catch (e) {
      setProblem(String(e));
    }
  };

  return (
    <div className="editor" data-testid="genius-editor">
      <div className="editor-head">
        <div className="editor-title">
          <h2>{snippet ? 'Edit Genius Snippet' : 'New Genius Snippet'}</h2>
          <UnsavedMarker dirty={dirty} />
        </div>
        <button type="button" className="icon" aria-label="Close editor" onClick={close}>
          <X size={16} />
        </button>
      </div>
      <div className="builder-row">
        <label className="field">
          <span>Abbreviation</span>
          <input name="genius-abbreviation" value={abbreviation} onChange={(e) => setAbbreviation(e.target.value.trim())} />
        </label>
        <label className="field">
          <span>Title</span>
          <input name="genius-title" value={title} onChange={(e) => setTitle(e.target.value)} />
        </label>
        <label className="field">
          <span>Folder</span>
          <select name="genius-folder" value={folderId} onChange={(e) => setFolderId(e.target.value)}>
            <option value="">No folder</option>
            {folders.map((x) => (
              <option key={x.id} value={x.id}>
                {x.name}
              </option>
            ))}
          </select>
        </label>
      </div>
      <label className="field">
        <span>Tags (comma-separated)</span>
        <input name="genius-tags" value={tags} onChange={(e) => setTags(e.target.value)} />
      </label>
      <h3>Form</h3>
      <p className="muted small" data-testid="blocks-joined">The blocks are typed in this order, one space between each two.</p>
      <ol className="blocks">
        {blocks.map((b, i) => (
          <li key={i} className={`block block-${b.type}`} data-testid="block">
            <div className="block-head">
              <strong>{kBlockNames[b.type]}</strong>
              <span className="spacer" />
              <button type="button" className="icon" aria-label="Move up" onClick={() => move(i, -1)}><ArrowUp size={13} /></button>
              <button type="button" className="icon" aria-label="Move down" onClick={() => move(i, 1)}><ArrowDown size={13} /></button>
              <button type="button" className="icon" aria-label="Remove block" onClick={() => setBlocks(blocks.filter((_, j) => j !== i))}><Trash2 size={13} /></button>
            </div>
            <BlockFields block={b} onChange={(nb) => change(i, nb)} />
          </li>
        ))}
      </ol>
      <div className="button-row">
        {(Object.keys(kNewBlocks) as Block['type'][]).map((t) => (
          <button key={t} type="button" data-testid={`add-${t}`} onClick={() => setBlocks([...blocks, kNewBlocks[t]()])}>
            <Plus size={13} /> {kBlockNames[t]}
          </button>
        ))}
      </div>
      <div className="panel">
        <h3>Template</h3>
        <pre className="template-text" data-testid="genius-template">{template || '(empty)'}</pre>
        <h3>Preview</h3>
        <p data-testid="genius-preview">{preview || <span className="muted">Nothing to preview yet</span>}</p>
      </div>
      {problem && (
        <p className="error" role="alert" data-testid="editor-problem">
          {problem}
        </p>
      )}
      <div className="button-row">
        <button type="button" className="primary" data-testid="save-genius" onClick={() => void save()}>Save</button>
        <button type="button" onClick={close}>Cancel</button>
        {snippet && <button type="button" className="danger" onClick={() => setAskDelete(true)}>Delete</button>}
      </div>
      {askDelete && <ConfirmDialog title="Delete Genius Snippet?" confirm="Delete" danger onCancel={() => setAskDelete(false)} onConfirm={() => void remove()} />}
    </div>
  );
}

function BlockFields({ block: b, onChange }: { block: Block; onChange: (b: Block) => void }) {
  switch (b.type) {
    case 'text':
      return <textarea name="block-text" rows={2} aria-label="Text" value={b.content} onChange={(e) => onChange({ ...b, content: e.target.value })} />;
    case 'input':
      return (
        <div className="builder-row">
          <input name="block-label" placeholder="Label" aria-label="Label" value={b.label} onChange={(e) => onChange({ ...b, label: e.target.value })} />
          <select name="block-validation" aria-label="Validation" value={b.validation} onChange={(e) => onChange({ ...b, validation: e.target.value as typeof b.validation })}>
            <option value="text">Any Text</option>
            <option value="number">Numbers Only</option>
            <option value="regex">Custom Regex</option>
          </select>
          {b.validation === 'regex' && <input name="block-regex" placeholder="Pattern" aria-label="Pattern" value={b.regex} onChange={(e) => onChange({ ...b, regex: e.target.value })} />}
        </div>
      );
    case 'choice':
      return (
        <div className="options">
          {b.options.map((o, i) => (
            <div key={i} className="builder-row">
              <input name="option-key" placeholder="key" aria-label="Option key" className="short" value={o.key} onChange={(e) => onChange({ ...b, options: b.options.map((x, j) => (j === i ? { ...x, key: e.target.value } : x)) })} />
              <input name="option-value" placeholder="Value" aria-label="Option value" value={o.value} onChange={(e) => onChange({ ...b, options: b.options.map((x, j) => (j === i ? { ...x, value: e.target.value } : x)) })} />
              <label className="check-line small">
                <input type="radio" checked={o.isDefault} onChange={() => onChange({ ...b, options: b.options.map((x, j) => ({ ...x, isDefault: j === i })) })} /> default
              </label>
              <button type="button" className="icon" aria-label="Remove option" onClick={() => onChange({ ...b, options: b.options.filter((_, j) => j !== i) })}><X size={12} /></button>
            </div>
          ))}
          <button type="button" className="link" onClick={() => onChange({ ...b, options: [...b.options, { key: '', value: '', isDefault: false }] })}>+ Option</button>
        </div>
      );
    case 'calculate':
      return (
        <div className="builder-row">
          <input name="calc-label" placeholder="Label" aria-label="Label" value={b.label} onChange={(e) => onChange({ ...b, label: e.target.value })} />
          <input name="calc-variables" placeholder="Variables: a, b" aria-label="Variables" value={b.variables.join(', ')} onChange={(e) => onChange({ ...b, variables: e.target.value.split(',').map((v) => v.trim()) })} />
          <input name="calc-formula" placeholder="Formula: a * b" aria-label="Formula" value={b.formula} onChange={(e) => onChange({ ...b, formula: e.target.value })} />
          <input name="calc-decimals" type="number" min={0} max={255} aria-label="Decimal places" className="short" value={b.decimals} onChange={(e) => onChange({ ...b, decimals: Math.trunc(Number(e.target.value)) })} />
        </div>
      );
  }
}
