// The feature pages' editors of settings keys that hold more than one value:
// a list of names (one per entry), a map of key names to key names, and the
// modal-editing key bindings, each written through the settings store at once.
// The bindings editor shows what a key does with the bindings as stored, by
// madness_sequence_preview, and a field to try a whole key sequence.
import { useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { useFieldDraft } from '../fieldDraft';
import { useSettings } from '../settings/controls';
import { updateSettingsChecked } from '../settingsStore';
import {
  effectiveKey, kBindingActions, keyCap, overridesOf, parsePreview, sequenceKeys, stepText, withOverride,
  type BindingAction, type SeqKey, type SequencePreview,
} from './madnessBindings';

// The entries of a text list, from the comma- or line-separated text typed.
export function listFromText(text: string): string[] {
  const out: string[] = [];
  for (const part of text.split(/[,\n]/)) {
    const t = part.trim();
    if (t !== '' && !out.includes(t)) out.push(t);
  }
  return out;
}

export function ListInput({ settingKey, label, placeholder, disabled }: { settingKey: string; label: string; placeholder?: string; disabled: boolean }) {
  const { settings } = useSettings();
  const stored = Array.isArray(settings[settingKey]) ? (settings[settingKey] as unknown[]).filter((x): x is string => typeof x === 'string') : [];
  const joined = stored.join(', ');
  const draft = useFieldDraft(joined);
  const commit = () => draft.commit((t) => {
    const next = listFromText(t);
    if (next.join('\u0000') !== stored.join('\u0000')) void updateSettingsChecked(() => ({ [settingKey]: next }));
    return next.join(', ');
  });
  return (
    <input type="text" aria-label={label} placeholder={placeholder} value={draft.text} disabled={disabled} data-testid={`control-${settingKey}`}
      onFocus={draft.focus} onChange={(e) => draft.edit(e.target.value)} onBlur={commit} onKeyDown={(e) => e.key === 'Enter' && commit()} />
  );
}

function mapOf(v: unknown): Record<string, string> {
  return overridesOf(v);
}

// Pairs "from → to"; a pair is added when both sides are filled.
export function KeyMapEditor({ settingKey, disabled }: { settingKey: string; disabled: boolean }) {
  const { settings } = useSettings();
  const map = mapOf(settings[settingKey]);
  const [from, setFrom] = useState('');
  const [to, setTo] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const write = async (change: (m: Record<string, string>) => Record<string, string>) => {
    const refused = await updateSettingsChecked((fresh) => ({ [settingKey]: change(mapOf(fresh[settingKey])) }));
    setProblem(refused);
    return refused === null;
  };
  const add = async () => {
    const a = from.trim(), b = to.trim();
    if (a === '' || b === '') return setProblem('Enter both keys, e.g. Q and P.');
    if (await write((m) => ({ ...m, [a]: b }))) {
      setFrom('');
      setTo('');
    }
  };
  const entries = Object.entries(map);
  return (
    <div className="key-map" data-testid={`control-${settingKey}`}>
      {entries.length === 0 ? (
        <p className="muted small">No overrides: every key mirrors by the layout.</p>
      ) : (
        <ul className="key-map-list">
          {entries.map(([a, b]) => (
            <li key={a}>
              <kbd>{a}</kbd> → <kbd>{b}</kbd>
              <button type="button" className="link" disabled={disabled} aria-label={`Remove ${a}`}
                onClick={() => void write((m) => Object.fromEntries(Object.entries(m).filter(([k]) => k !== a)))}>Remove</button>
            </li>
          ))}
        </ul>
      )}
      <span className="key-map-add">
        <input type="text" aria-label="Key" placeholder="Key, e.g. Q" value={from} disabled={disabled} onChange={(e) => setFrom(e.target.value)} />
        →
        <input type="text" aria-label="Mirrored to" placeholder="Types, e.g. P" value={to} disabled={disabled} onChange={(e) => setTo(e.target.value)}
          onKeyDown={(e) => e.key === 'Enter' && void add()} />
        <button type="button" disabled={disabled} onClick={() => void add()}>Add</button>
      </span>
      {problem && <p className="error small" role="alert">{problem}</p>}
    </div>
  );
}

async function preview(keys: SeqKey[]): Promise<SequencePreview | string> {
  try {
    return parsePreview(await invoke('madness_sequence_preview', { keys })) ?? 'The preview answered nothing readable.';
  } catch (e) {
    return String(e);
  }
}

function BindingRow({ action, primary, secondary, disabled }: { action: BindingAction; primary: string | undefined; secondary: string | undefined; disabled: boolean }) {
  const p = useFieldDraft(primary ?? '');
  const s = useFieldDraft(secondary ?? '');
  const [note, setNote] = useState<{ text: string; bad: boolean } | null>(null);

  // Writes one of the two maps, then asks what the action's key does now.
  const save = async (which: 'madnessKeyBindings' | 'madnessKeyBindingsSecondary', value: string) => {
    const [field, stored] = which === 'madnessKeyBindings' ? [p, primary] : [s, secondary];
    if (value.trim() === (stored ?? '').trim()) return;
    const refused = await updateSettingsChecked((fresh) => ({ [which]: withOverride(overridesOf(fresh[which]), action.name, value) }));
    if (refused !== null) {
      setNote({ text: `Not saved: ${refused}`, bad: true });
      field.settle(stored ?? '');
      return;
    }
    const key = which === 'madnessKeyBindings' ? effectiveKey(action, value.trim() === '' ? undefined : value) : effectiveKey({ ...action, defaultKey: null }, value.trim() === '' ? undefined : value);
    if (!key) return setNote({ text: value.trim() === '' ? 'Back to the default.' : 'No key: this action is unbound.', bad: false });
    const answer = await preview([key]);
    if (typeof answer === 'string') return setNote({ text: `Preview failed: ${answer}`, bad: true });
    const step = answer.steps[0];
    setNote({ text: `${keyCap(key)}: ${stepText(step)}`, bad: step?.error !== undefined });
  };

  const commit = (which: 'madnessKeyBindings' | 'madnessKeyBindingsSecondary') =>
    (which === 'madnessKeyBindings' ? p : s).commit((t) => {
      void save(which, t);
      return t;
    });

  return (
    <tr data-testid={`binding-${action.name}`}>
      <td>{action.label}</td>
      <td><kbd>{keyCap(action.defaultKey === null ? null : { ch: action.defaultKey, shift: action.shiftLayer })}</kbd></td>
      <td>
        <input type="text" className="binding-key" aria-label={`${action.label} key`} placeholder={action.defaultKey ?? '—'} value={p.text} disabled={disabled} onFocus={p.focus}
          onChange={(e) => p.edit(e.target.value)} onBlur={() => commit('madnessKeyBindings')}
          onKeyDown={(e) => e.key === 'Enter' && commit('madnessKeyBindings')} />
      </td>
      <td>
        <input type="text" className="binding-key" aria-label={`${action.label} second key`} value={s.text} disabled={disabled} onFocus={s.focus}
          onChange={(e) => s.edit(e.target.value)} onBlur={() => commit('madnessKeyBindingsSecondary')}
          onKeyDown={(e) => e.key === 'Enter' && commit('madnessKeyBindingsSecondary')} />
      </td>
      <td className={note?.bad ? 'error small' : 'muted small'} data-testid="binding-note">{note?.text ?? ''}</td>
    </tr>
  );
}

function SequenceTry({ disabled }: { disabled: boolean }) {
  const [text, setText] = useState('');
  const [result, setResult] = useState<SequencePreview | string | null>(null);
  const run = async () => setResult(await preview(sequenceKeys(text)));
  return (
    <div className="sequence-try">
      <span className="key-map-add">
        <input type="text" aria-label="Key sequence" placeholder="Keys as typed, e.g. cf (Shift: capital letter)" value={text} disabled={disabled}
          onChange={(e) => setText(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && void run()} />
        <button type="button" disabled={disabled} data-testid="try-sequence" onClick={() => void run()}>Check</button>
      </span>
      {typeof result === 'string' && <p className="error small" role="alert">{result}</p>}
      {result && typeof result !== 'string' && (
        <div data-testid="sequence-result">
          <p className={result.valid ? 'notice' : 'error small'}>{result.valid ? 'Valid sequence.' : result.error}</p>
          <ol className="sequence-steps">
            {result.steps.map((st, i) => (
              <li key={i}><kbd>{st.key}</kbd> {stepText(st)}</li>
            ))}
          </ol>
        </div>
      )}
    </div>
  );
}

export function MadnessBindingsEditor({ disabled }: { disabled: boolean }) {
  const { settings } = useSettings();
  const primary = overridesOf(settings.madnessKeyBindings);
  const secondary = overridesOf(settings.madnessKeyBindingsSecondary);
  return (
    <div className="bindings-editor" data-testid="madness-bindings">
      <p className="muted small">
        A key is one letter, "0" or a punctuation mark; "shift:" before a letter puts it on the Shift layer, "base:" on the plain one. A blank
        field keeps the default. Each change is checked by previewing what the key now does.
      </p>
      <table className="bindings-table">
        <thead>
          <tr><th>Action</th><th>Default</th><th>Key</th><th>Second key</th><th>Now</th></tr>
        </thead>
        <tbody>
          {kBindingActions.map((a) => (
            <BindingRow key={a.name} action={a} primary={primary[a.name]} secondary={secondary[a.name]} disabled={disabled} />
          ))}
        </tbody>
      </table>
      <h5>Try a sequence</h5>
      <SequenceTry disabled={disabled} />
    </div>
  );
}
