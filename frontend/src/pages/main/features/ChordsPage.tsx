// Chords: the `chords` list of the settings record, its timing keys and the
// system chords' off switches. A chord the rules refuse is never saved.
import { useState } from 'react';
import { Row, useSettings } from '../settings/controls';
import { updateSettingsWith, type Settings } from '../settingsStore';
import { type ChainChoice, useChains } from './chainChoices';
import { KeyControls } from './keyControls';
import { chordKeysError, chordLabel, chordsWithLatency, commandChoiceLabel, commandName, commandOnThisPlatform, isSystemChord, kChordCommands, kRunChainNote, kSystemChordActions, newId, normalizeChordKeys, type Chord, type ChordAction } from './rules';

// Run Chain is marked before it is picked: such a chord starts nothing here.
const kActionKinds: [string, string][] = [['combo', 'Key Combo'], ['text', 'Text'], ['command', 'Command'], ['run_chain', 'Run Chain — does nothing on this computer']];
const kModifiers = ['Ctrl', 'Shift', 'Alt', 'Cmd'];

function describe(a: ChordAction, chains: ChainChoice[] = []): string {
  const sys = kSystemChordActions[a.type];
  if (sys) return sys.label;
  if (a.type === 'combo') return [...((a.modifiers as string[]) ?? []), String(a.key ?? '')].filter(Boolean).join('+');
  if (a.type === 'text') return `Text: ${String(a.content ?? '')}`;
  if (a.type === 'command') return kChordCommands.find(([v]) => v === commandName(a.command))?.[1] ?? String(a.command ?? '');
  if (a.type === 'run_chain') {
    const chain = chains.find((c) => c.id === a.chainId);
    return `Run Chain: ${chain ? chain.name : String(a.chainId ?? '')}`;
  }
  return a.type;
}

interface Draft {
  id: string | null;
  keys: string;
  action: ChordAction;
  system: boolean;
}

function ActionEditor({ action, onChange }: { action: ChordAction; onChange: (a: ChordAction) => void }) {
  const { chains, problem } = useChains();
  return (
    <div className="action-editor">
      <select aria-label="Action" data-testid="chord-action-kind" value={action.type}
        onChange={(e) => {
          const t = e.target.value;
          onChange(
            t === 'combo' ? { type: t, modifiers: [], key: '' }
              : t === 'text' ? { type: t, content: '' }
                : t === 'run_chain' ? { type: t, chainId: chains[0]?.id ?? '' }
                  : { type: t, command: kChordCommands[0][0] },
          );
        }}>
        {kActionKinds.map(([v, l]) => <option key={v} value={v}>{l}</option>)}
      </select>
      {action.type === 'combo' && (
        <span className="combo-edit">
          {kModifiers.map((m) => {
            const mods = (action.modifiers as string[]) ?? [];
            return (
              <label key={m} className="pick-row inline">
                <input type="checkbox" checked={mods.includes(m)} onChange={() => onChange({ ...action, modifiers: mods.includes(m) ? mods.filter((x) => x !== m) : [...mods, m] })} />
                {m}
              </label>
            );
          })}
          <input type="text" aria-label="Key" placeholder="Key, e.g. T" value={String(action.key ?? '')} onChange={(e) => onChange({ ...action, key: e.target.value })} />
        </span>
      )}
      {action.type === 'text' && <input type="text" aria-label="Text" placeholder="Text to type" value={String(action.content ?? '')} onChange={(e) => onChange({ ...action, content: e.target.value })} />}
      {action.type === 'command' && (
        <span className="command-pick">
          <select aria-label="Command" data-testid="chord-command" value={commandName(action.command)} onChange={(e) => onChange({ ...action, command: e.target.value })}>
            {kChordCommands.map(([v, l]) => <option key={v} value={v}>{commandChoiceLabel(v, l)}</option>)}
          </select>
          {commandOnThisPlatform(String(action.command ?? '')) && (
            <span className="notice warn small" data-testid="chord-command-note">{commandOnThisPlatform(String(action.command ?? ''))!.chord}</span>
          )}
        </span>
      )}
      {action.type === 'run_chain' && (
        <span className="chain-pick">
          {problem ? (
            <span className="error small">The chains could not be read: {problem}</span>
          ) : chains.length === 0 ? (
            <span className="muted small">No chains yet: make one in the Chains tab first.</span>
          ) : (
            <select aria-label="Chain" data-testid="chord-chain" value={String(action.chainId ?? '')} onChange={(e) => onChange({ ...action, chainId: e.target.value })}>
              {!chains.some((c) => c.id === action.chainId) && <option value="">Choose a chain…</option>}
              {chains.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
            </select>
          )}
          <span className="notice warn small" data-testid="run-chain-note">{kRunChainNote}</span>
        </span>
      )}
    </div>
  );
}

function actionError(a: ChordAction): string | null {
  if (a.type === 'combo' && String(a.key ?? '').trim() === '') return 'Enter the key of the combination.';
  if (a.type === 'text' && String(a.content ?? '') === '') return 'Enter the text to type.';
  if (a.type === 'run_chain' && String(a.chainId ?? '') === '') return 'Choose a chain.';
  return null;
}

const chordsOf = (s: Settings): Chord[] => (Array.isArray(s.chords) ? (s.chords as Chord[]) : []);

export default function ChordsPage() {
  const { settings, loaded } = useSettings();
  const chords = chordsOf(settings);
  const [draft, setDraft] = useState<Draft | null>(null);
  const { chains } = useChains();
  const [error, setError] = useState<string | null>(null);
  const slow = chordsWithLatency(chords);

  const save = async () => {
    if (!draft) return;
    const keys = draft.keys.split(/[\s+,]+/).filter(Boolean).flatMap((k) => (k.length > 1 && /^[a-z0-9]+$/i.test(k) ? k.split('') : [k]));
    const problem = chordKeysError(keys, chords, draft.id) ?? (draft.system ? null : actionError(draft.action));
    if (problem) {
      setError(problem);
      return;
    }
    const now = new Date().toISOString();
    let refused: string | null = null;
    const written = await updateSettingsWith((fresh) => {
      // The rules again over the list as stored.
      const all = chordsOf(fresh);
      refused = chordKeysError(keys, all, draft.id);
      if (refused) return null;
      const existing = all.find((c) => c.id === draft.id);
      // A system chord keeps its action: only its keys are rebound.
      const chord: Chord = existing
        ? { ...existing, keys: normalizeChordKeys(keys), action: isSystemChord(existing) ? existing.action : draft.action, updatedAt: now }
        : { id: newId('chord'), keys: normalizeChordKeys(keys), action: draft.action, createdAt: now, updatedAt: now };
      return { chords: existing ? all.map((c) => (c.id === chord.id ? chord : c)) : [...all, chord] };
    });
    if (written) {
      setDraft(null);
      setError(null);
    } else setError(refused ?? 'The chord could not be saved; see the log.');
  };

  const systemSwitches = Object.values(kSystemChordActions).map((s) => ({ kind: 'switch' as const, key: s.disabledKey, label: `Disable: ${s.label}` }));
  return (
    <div className="chords-page" data-testid="chords-page">
      <KeyControls page={{
        controls: [
          { kind: 'range', key: 'chordsPriorIdleMs', label: 'Prior-Idle Threshold', min: 50, max: 300, step: 10, unit: 'ms' },
          { kind: 'range', key: 'chordsWindowMs', label: 'Detection Window', min: 30, max: 200, step: 5, unit: 'ms' },
          { kind: 'switch', key: 'chordsFrenzyGuard', label: 'Typing-Flow Guard' },
          { kind: 'range', key: 'chordsFrenzyRearmMs', label: 'Re-arm Pause', min: 200, max: 1500, step: 50, unit: 'ms' },
          { kind: 'switch', key: 'chordsSoundEnabled', label: 'Chord Sound' },
          { kind: 'heading', label: 'System chords' },
          ...systemSwitches,
        ],
      }} />
      <section className="panel">
        <div className="panel-head">
          <h3>Chords</h3>
          <button type="button" disabled={!loaded || draft !== null} data-testid="add-chord"
            onClick={() => { setError(null); setDraft({ id: null, keys: '', action: { type: 'combo', modifiers: [], key: '' }, system: false }); }}>
            Add chord
          </button>
        </div>
        {slow.length > 0 && (
          <p className="notice warn" data-testid="latency-warning">
            {slow.map(chordLabel).join(', ')}: another chord uses these keys and more, so {slow.length === 1 ? 'it waits' : 'they wait'} one detection window before firing.
          </p>
        )}
        {chords.length === 0 && !draft && <p className="empty-state">No chords yet. Add one: two to four keys pressed together.</p>}
        <ul className="chord-list">
          {chords.map((c) => {
            const sys = isSystemChord(c);
            return (
              <li key={c.id} className="chord-row" data-testid={`chord-${c.id}`}>
                <span className="chord-keys">{c.keys.map((k) => <kbd key={k}>{k.toUpperCase()}</kbd>)}</span>
                <span className="chord-action">{describe(c.action, chains)}</span>
                {sys && <span className="badge" title="The action of a system chord is fixed">System chord</span>}
                <span className="spacer" />
                <button type="button" data-testid="edit-chord" disabled={draft !== null}
                  onClick={() => { setError(null); setDraft({ id: c.id, keys: c.keys.join(' '), action: c.action, system: sys }); }}>
                  Edit
                </button>
                {!sys && <button type="button" className="danger" onClick={() => void updateSettingsWith((fresh) => ({ chords: chordsOf(fresh).filter((x) => x.id !== c.id) }))}>Delete</button>}
              </li>
            );
          })}
        </ul>
        {draft && (
          <div className="chord-editor" data-testid="chord-editor">
            <Row label="Keys" hint="2 to 4 letters or digits, e.g. J K">
              <input type="text" aria-label="Chord keys" data-testid="chord-keys" value={draft.keys} onChange={(e) => setDraft({ ...draft, keys: e.target.value })} />
            </Row>
            <Row label="Action">
              {draft.system ? (
                <span className="muted" data-testid="locked-action">{describe(draft.action)} — System chord</span>
              ) : (
                <ActionEditor action={draft.action} onChange={(action) => setDraft({ ...draft, action })} />
              )}
            </Row>
            {error && <p className="error" data-testid="chord-error">{error}</p>}
            <div className="buttons">
              <button type="button" className="primary" data-testid="save-chord" onClick={() => void save()}>Save chord</button>
              <button type="button" onClick={() => { setDraft(null); setError(null); }}>Cancel</button>
            </div>
          </div>
        )}
        {settings.chordsEnabled !== true && chords.length > 0 && <p className="muted small">Chords is off: none of these fire until it is switched on.</p>}
      </section>
    </div>
  );
}
