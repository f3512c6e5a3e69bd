// Window Rules: the general snippet policy and the per-window rules, both
// kept in the settings record and written whole through updateSettings.
import { useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { useFieldDraft } from '../fieldDraft';
import { Row, useSettings } from '../settings/controls';
import { updateSettings, updateSettingsWith, type Settings } from '../settingsStore';
import { KeyControls } from './keyControls';
import { newId, selectFolder, unselectFolder, type PickerSnippet, type SnippetFolder, type SnippetSelection } from './rules';

interface GeniusSnippet {
  id: string;
  abbreviation: string;
  title?: string | null;
  folderId?: string | null;
}
interface Policy {
  mode: string;
  selection: SnippetSelection;
}
interface Rule {
  id: string;
  matcher: { title: string; className: string; exeName: string; matchType: string };
  policy: Policy;
  chordsEnabled: boolean;
  empoweredMouseEnabled: boolean;
}

export const kPolicyModes: [string, string][] = [
  ['allow_all', 'Allow all snippets'],
  ['block_all', 'Block all snippets'],
  ['only', 'Only selected snippets'],
  ['except', 'All except selected'],
];
export const kMatchTypes: [string, string][] = [
  ['both', 'Title + Class'],
  ['class_only', 'Class Only'],
  ['title_words', 'Title words + Class'],
  ['exe_only', 'Exe Only'],
];

const emptySelection = (): SnippetSelection => ({ snippetIds: [], folderIds: [], tags: [] });

function asPolicy(v: unknown): Policy {
  const p = (v ?? {}) as Partial<Policy>;
  const sel = (p.selection ?? {}) as Partial<SnippetSelection>;
  return {
    mode: typeof p.mode === 'string' ? p.mode : 'allow_all',
    selection: { snippetIds: sel.snippetIds ?? [], folderIds: sel.folderIds ?? [], tags: sel.tags ?? [] },
  };
}

interface Library {
  folders: SnippetFolder[];
  snippets: PickerSnippet[];
  genius: PickerSnippet[];
  errors: string[];
}

function useLibrary(): Library | null {
  const [lib, setLib] = useState<Library | null>(null);
  useEffect(() => {
    let live = true;
    const errors: string[] = [];
    const get = <T,>(cmd: 'get_snippet_folders' | 'get_all_snippets' | 'get_all_genius_snippets', what: string) =>
      invoke<T[]>(cmd).then(
        (v) => (Array.isArray(v) ? v : []),
        (e) => {
          console.error(`${cmd} failed:`, String(e));
          errors.push(`Could not load ${what}: ${String(e)}`);
          return [] as T[];
        },
      );
    void Promise.all([
      get<SnippetFolder>('get_snippet_folders', 'folders'),
      get<PickerSnippet>('get_all_snippets', 'snippets'),
      // A genius snippet is named by its title, else by its abbreviation.
      get<GeniusSnippet>('get_all_genius_snippets', 'genius snippets').then((list) =>
        list.map((g): PickerSnippet => ({ id: g.id, name: g.title || g.abbreviation, abbreviation: g.abbreviation, folderId: g.folderId ?? null })),
      ),
    ]).then(([folders, snippets, genius]) => live && setLib({ folders, snippets, genius, errors }));
    return () => {
      live = false;
    };
  }, []);
  return lib;
}

function SelectionPicker({ selection, onChange, lib, testId }: { selection: SnippetSelection; onChange: (s: SnippetSelection) => void; lib: Library | null; testId: string }) {
  if (!lib) return <p className="muted small">Loading snippets…</p>;
  const toggleSnippet = (id: string) =>
    onChange({ ...selection, snippetIds: selection.snippetIds.includes(id) ? selection.snippetIds.filter((s) => s !== id) : [...selection.snippetIds, id] });
  const depth = (f: SnippetFolder): number => {
    let d = 0;
    for (let p = f.parentId; p && d < 20; d++) p = lib.folders.find((x) => x.id === p)?.parentId;
    return d;
  };
  const ordered: SnippetFolder[] = [];
  const walk = (parent: string | null) => {
    for (const f of lib.folders.filter((x) => (x.parentId ?? null) === parent)) {
      ordered.push(f);
      walk(f.id);
    }
  };
  walk(null);
  const snippetRow = (s: PickerSnippet, genius: boolean) => (
    <label key={s.id} className="pick-row">
      <input type="checkbox" checked={selection.snippetIds.includes(s.id)} onChange={() => toggleSnippet(s.id)} />
      <span>{s.name}</span>
      {s.abbreviation && <code className="muted">{s.abbreviation}</code>}
      {genius && <span className="badge">Genius</span>}
    </label>
  );
  return (
    <div className="selection-picker" data-testid={testId}>
      {lib.errors.map((e) => <p key={e} className="error small">{e}</p>)}
      <div className="pick-columns">
        <div>
          <h5>Folders <small className="muted">(with their subfolders)</small></h5>
          {ordered.length === 0 && <p className="muted small">No folders.</p>}
          {ordered.map((f) => {
            const on = selection.folderIds.includes(f.id);
            return (
              <label key={f.id} className="pick-row" style={{ paddingLeft: depth(f) * 16 }}>
                <input type="checkbox" checked={on} data-testid={`folder-${f.name}`}
                  onChange={() => onChange(on ? unselectFolder(selection, f.id, lib.folders, lib.snippets) : selectFolder(selection, f.id, lib.folders, lib.snippets))} />
                <span>📁 {f.name}</span>
              </label>
            );
          })}
        </div>
        <div>
          <h5>Snippets</h5>
          {lib.snippets.length + lib.genius.length === 0 && <p className="muted small">No snippets yet.</p>}
          {lib.snippets.map((s) => snippetRow(s, false))}
          {lib.genius.map((s) => snippetRow(s, true))}
        </div>
      </div>
      <p className="muted small">{selection.snippetIds.length} snippets and {selection.folderIds.length} folders selected.</p>
    </div>
  );
}

function PolicyEditor({ policy, onChange, lib, testId }: { policy: Policy; onChange: (p: Policy) => void; lib: Library | null; testId: string }) {
  return (
    <div className="policy-editor">
      <Row label="Snippets" testId={`${testId}-mode-row`}>
        <select aria-label="Snippet policy" data-testid={`${testId}-mode`} value={policy.mode} onChange={(e) => onChange({ ...policy, mode: e.target.value })}>
          {kPolicyModes.map(([v, l]) => <option key={v} value={v}>{l}</option>)}
        </select>
      </Row>
      {(policy.mode === 'only' || policy.mode === 'except') && (
        <SelectionPicker selection={policy.selection} lib={lib} testId={`${testId}-picker`} onChange={(selection) => onChange({ ...policy, selection })} />
      )}
    </div>
  );
}

function TitleWords({ title }: { title: string }) {
  const [words, setWords] = useState<string[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    const t = setTimeout(() => {
      invoke<string[]>('window_rule_title_words', { title }).then(
        (w) => live && (setWords(Array.isArray(w) ? w : []), setError(null)),
        (e) => live && (console.error('window_rule_title_words failed:', String(e)), setError(String(e))),
      );
    }, 250);
    return () => {
      live = false;
      clearTimeout(t);
    };
  }, [title]);
  if (error) return <p className="error small">{error}</p>;
  if (words === null) return null;
  if (words.length === 0) return <p className="notice warn" data-testid="no-title-words">No usable words — this rule matches nothing</p>;
  return <p className="muted small" data-testid="title-words">Matches titles with: {words.join(', ')}</p>;
}

function Switch({ label, on, onClick, testId }: { label: string; on: boolean; onClick: () => void; testId: string }) {
  return (
    <button type="button" role="switch" aria-checked={on} aria-label={label} className={`switch ${on ? 'on' : ''}`} data-testid={testId} onClick={onClick}>
      <span className="knob" />
    </button>
  );
}

function Field({ label, value, onCommit, testId }: { label: string; value: string; onCommit: (v: string) => void; testId: string }) {
  const draft = useFieldDraft(value);
  const commit = () => draft.commit((t) => {
    if (t !== value) onCommit(t);
    return t;
  });
  return (
    <label className="field inline">
      <span>{label}</span>
      <input type="text" aria-label={label} value={draft.text} data-testid={testId} onFocus={draft.focus} onChange={(e) => draft.edit(e.target.value)}
        onBlur={commit} onKeyDown={(e) => e.key === 'Enter' && commit()} />
    </label>
  );
}

const rulesOf = (s: Settings): Rule[] => (Array.isArray(s.windowRules) ? (s.windowRules as Rule[]) : []);

export default function WindowRulesPage() {
  const { settings, loaded } = useSettings();
  const lib = useLibrary();
  const general = asPolicy(settings.windowRulesGeneral);
  const rules = rulesOf(settings);
  const editRules = (edit: (rules: Rule[]) => Rule[]) => void updateSettingsWith((fresh) => ({ windowRules: edit(rulesOf(fresh)) }));
  const patch = (id: string, change: (r: Rule) => Rule) => editRules((all) => all.map((r) => (r.id === id ? change(r) : r)));
  const addRule = () =>
    editRules((all) => [...all, { id: newId('rule'), matcher: { title: '', className: '', exeName: '', matchType: 'both' }, policy: { mode: 'block_all', selection: emptySelection() }, chordsEnabled: true, empoweredMouseEnabled: true }]);

  return (
    <div className="window-rules" data-testid="window-rules">
      <KeyControls page={{ controls: [{ kind: 'switch', key: 'disableNearScreenEdges', label: 'Disable Near Screen Edges' }] }} />
      <section className="panel">
        <h3>General policy</h3>
        <p className="muted small">Applies in every window that no rule below matches.</p>
        <PolicyEditor policy={general} lib={lib} testId="general" onChange={(p) => void updateSettings({ windowRulesGeneral: p })} />
      </section>
      <section className="panel">
        <div className="panel-head">
          <h3>Window rules</h3>
          <button type="button" disabled={!loaded} data-testid="add-rule" onClick={addRule}>Add rule</button>
        </div>
        {rules.length === 0 && <p className="empty-state">No window rules yet. Add one to treat a window differently.</p>}
        {rules.map((r, i) => (
          <div key={r.id} className="rule-card" data-testid={`rule-${i}`}>
            <div className="rule-matcher">
              <select aria-label="Match by" data-testid={`rule-${i}-match`} value={r.matcher.matchType}
                onChange={(e) => {
                  const matchType = e.target.value;
                  patch(r.id, (x) => ({ ...x, matcher: { ...x.matcher, matchType } }));
                }}>
                {kMatchTypes.map(([v, l]) => <option key={v} value={v}>{l}</option>)}
              </select>
              {r.matcher.matchType !== 'exe_only' && r.matcher.matchType !== 'class_only' && (
                <Field label="Window title" value={r.matcher.title} testId={`rule-${i}-title`} onCommit={(v) => patch(r.id, (x) => ({ ...x, matcher: { ...x.matcher, title: v } }))} />
              )}
              {r.matcher.matchType !== 'exe_only' && (
                <Field label="Window class" value={r.matcher.className} testId={`rule-${i}-class`} onCommit={(v) => patch(r.id, (x) => ({ ...x, matcher: { ...x.matcher, className: v } }))} />
              )}
              {r.matcher.matchType === 'exe_only' && (
                <Field label="Executable" value={r.matcher.exeName} testId={`rule-${i}-exe`} onCommit={(v) => patch(r.id, (x) => ({ ...x, matcher: { ...x.matcher, exeName: v } }))} />
              )}
            </div>
            {r.matcher.matchType === 'title_words' && <TitleWords title={r.matcher.title} />}
            <PolicyEditor policy={asPolicy(r.policy)} lib={lib} testId={`rule-${i}`} onChange={(p) => patch(r.id, (x) => ({ ...x, policy: p }))} />
            <Row label="Chords">
              <Switch label="Chords" on={r.chordsEnabled !== false} testId={`rule-${i}-chords`} onClick={() => patch(r.id, (x) => ({ ...x, chordsEnabled: !(x.chordsEnabled !== false) }))} />
            </Row>
            <Row label="Empowered Mouse">
              <Switch label="Empowered Mouse" on={r.empoweredMouseEnabled !== false} testId={`rule-${i}-mouse`}
                onClick={() => patch(r.id, (x) => ({ ...x, empoweredMouseEnabled: !(x.empoweredMouseEnabled !== false) }))} />
            </Row>
            <button type="button" className="danger" data-testid={`rule-${i}-remove`} onClick={() => editRules((all) => all.filter((x) => x.id !== r.id))}>Remove rule</button>
          </div>
        ))}
      </section>
    </div>
  );
}
