// The chain editor: the name, the trigger shortcut, "Show in Radial Menu"
// and the steps (added, removed, moved, or changed to another kind, which
// resets the step to that kind's defaults). "▶ Run" saves what is shown and
// runs it; while the last "chain-status" of this chain says running, the
// button reads "Abort". A secret text is typed into a password field and
// never logged.
import { ArrowDown, ArrowUp, Plus, Trash2, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { listen } from '../../../shared/event';
import { useT, type Translate } from '../i18n';
import { canConfirmShortcut } from '../shortcut';
import { useShortcutCapture } from '../ShortcutRecorder';
import { showToast } from '../toastStore';
import { UnsavedMarker } from '../UnsavedChanges';
import { leaveEditor, sameFields, useUnsavedChanges } from '../unsaved';
import {
  changeKind, chainPayload, defaultStep, isProblem, kClicks, kKeys, kMatchModes, kPlatformFailures, kStepKinds, maskSecrets, moveStep, newChain, readStatus, removeStep,
  type Chain, type ChainFields, type ChainStatus, type ChainStep, type StepKind,
} from './chainRules';
import { ConfirmDialog } from './dialogs';
import { deleteChain, runChainMasked, saveChainMasked, selectChain } from './swapChainStore';
import { fill } from './viewStrings';

// The step pickers' commands, and the field each fills.
type PickerCommand = 'workspace_get_all_profiles' | 'monitor_get_all_profiles' | 'focus_get_all_profiles' | 'quicklaunch_get_all_apps';
const kPickers: Partial<Record<StepKind, { command: PickerCommand; field: string; label: string }>> = {
  launch_quicklaunch: { command: 'quicklaunch_get_all_apps', field: 'appId', label: 'chains.field.appId' },
  apply_workspace: { command: 'workspace_get_all_profiles', field: 'profileId', label: 'chains.field.workspace' },
  apply_monitor_profile: { command: 'monitor_get_all_profiles', field: 'profileId', label: 'chains.field.monitor' },
  activate_focus_profile: { command: 'focus_get_all_profiles', field: 'profileId', label: 'chains.field.focus' },
};

type Choices = { state: 'loading' } | { state: 'ready'; items: Array<{ id: string; name: string }> } | { state: 'failed'; error: string };

// Each picker's choices, loaded once per editor when a step first needs them.
function usePickers(kinds: readonly StepKind[]): Partial<Record<PickerCommand, Choices>> {
  const [choices, setChoices] = useState<Partial<Record<PickerCommand, Choices>>>({});
  const asked = useRef(new Set<PickerCommand>());
  const needed = [...new Set(kinds.map((k) => kPickers[k]?.command).filter((c): c is PickerCommand => !!c))];
  useEffect(() => {
    for (const command of needed) {
      if (asked.current.has(command)) continue;
      asked.current.add(command);
      setChoices((c) => ({ ...c, [command]: { state: 'loading' } }));
      invoke<unknown>(command)
        .then((v) => {
          const items = (Array.isArray(v) ? v : [])
            .filter((x): x is { id: string; name?: unknown } => !!x && typeof x.id === 'string')
            .map((x) => ({ id: x.id, name: typeof x.name === 'string' && x.name !== '' ? x.name : x.id }));
          setChoices((c) => ({ ...c, [command]: { state: 'ready', items } }));
        })
        .catch((e) => setChoices((c) => ({ ...c, [command]: { state: 'failed', error: String(e) } })));
    }
  }, [needed.join(',')]); // eslint-disable-line react-hooks/exhaustive-deps
  return choices;
}

function ShortcutField({ value, onChange, t }: { value: string | null; onChange: (v: string | null) => void; t: Translate }) {
  const [recording, setRecording] = useState(false);
  const [text, setText] = useShortcutCapture(recording);
  return (
    <div className="field">
      <span>{t('chains.shortcut')}</span>
      {recording ? (
        <span className="recorder-line" data-testid="chain-recorder">
          <kbd className="recording">{text || t('chains.shortcutPress')}</kbd>
          <button
            type="button"
            className="primary"
            disabled={!canConfirmShortcut(text)}
            onClick={() => {
              setRecording(false);
              onChange(text);
            }}
          >
            {t('chains.shortcutConfirm')}
          </button>
          <button type="button" onClick={() => setRecording(false)}>
            {t('chains.shortcutCancel')}
          </button>
        </span>
      ) : (
        <span className="recorder-line">
          <button
            type="button"
            className="shortcut-button"
            data-testid="chain-shortcut"
            onClick={() => {
              setText('');
              setRecording(true);
            }}
          >
            {value ?? t('chains.shortcutNone')}
          </button>
          {value && (
            <button type="button" className="icon" title={t('chains.shortcutClear')} aria-label={t('chains.shortcutClear')} onClick={() => onChange(null)}>
              <X size={14} />
            </button>
          )}
        </span>
      )}
    </div>
  );
}

interface Row {
  k: number;
  s: ChainStep;
}

function StepFields({ step, index, set, choices, t }: { step: ChainStep; index: number; set: (patch: Record<string, unknown>) => void; choices: Partial<Record<PickerCommand, Choices>>; t: Translate }) {
  const name = (f: string) => `step-${index}-${f}`;
  const str = (f: string) => (typeof step[f] === 'string' ? (step[f] as string) : '');
  const text = (f: string, label: string, extra: { placeholder?: string } = {}) => (
    <label className="field" key={f}>
      <span>{t(label)}</span>
      <input name={name(f)} value={str(f)} placeholder={extra.placeholder} spellCheck={false} onChange={(e) => set({ [f]: e.target.value })} />
    </label>
  );
  const number = (f: string, label: string) => {
    const v = step[f];
    return (
      <label className="field narrow" key={f}>
        <span>{t(label)}</span>
        <input
          type="number"
          name={name(f)}
          min={f === 'occurrence' ? 1 : 0}
          step={1}
          value={typeof v === 'number' && Number.isFinite(v) ? v : ''}
          onChange={(e) => set({ [f]: e.target.value === '' ? Number.NaN : Number(e.target.value) })}
        />
      </label>
    );
  };
  const select = (f: string, label: string, options: readonly string[], optionLabel: (o: string) => string) => (
    <label className="field narrow" key={f}>
      <span>{t(label)}</span>
      <select name={name(f)} value={str(f)} onChange={(e) => set({ [f]: e.target.value })}>
        {!options.includes(str(f)) && <option value={str(f)}>{str(f)}</option>}
        {options.map((o) => (
          <option key={o} value={o}>
            {optionLabel(o)}
          </option>
        ))}
      </select>
    </label>
  );
  const check = (f: string, label: string) => (
    <label className="check-line" key={f}>
      <input type="checkbox" name={name(f)} checked={step[f] === true} onChange={(e) => set({ [f]: e.target.checked })} />
      {t(label)}
    </label>
  );
  const picker = () => {
    const p = kPickers[step.type]!;
    const c = choices[p.command] ?? { state: 'loading' };
    const current = str(p.field);
    return (
      <label className="field" key={p.field}>
        <span>{t(p.label)}</span>
        {c.state === 'failed' ? (
          <span className="field-error" role="alert" data-testid="picker-error">
            {c.error}
          </span>
        ) : (
          <select name={name(p.field)} value={current} disabled={c.state === 'loading'} onChange={(e) => set({ [p.field]: e.target.value })}>
            <option value="">{c.state === 'loading' ? t('chains.loadingChoices') : c.items.length === 0 ? t('chains.noChoices') : t('chains.choose')}</option>
            {c.state === 'ready' && current !== '' && !c.items.some((i) => i.id === current) && <option value={current}>{current}</option>}
            {c.state === 'ready' &&
              c.items.map((i) => (
                <option key={i.id} value={i.id}>
                  {i.name}
                </option>
              ))}
          </select>
        )}
      </label>
    );
  };
  switch (step.type) {
    case 'launch_app':
      return <>{[text('exePath', 'chains.field.exePath'), text('args', 'chains.field.args')]}</>;
    case 'launch_quicklaunch':
      return <>{[picker(), check('runAutologin', 'chains.field.runAutologin')]}</>;
    case 'focus_window':
      return <>{[text('exeName', 'chains.field.exeName'), text('titleContains', 'chains.field.titleContains')]}</>;
    case 'ocr_click':
      return (
        <>
          {[
            text('query', 'chains.field.query'),
            select('click', 'chains.field.click', kClicks, (o) => t(`chains.click.${o}`)),
            select('matchMode', 'chains.field.matchMode', kMatchModes, (o) => t(`chains.match.${o}`)),
            number('occurrence', 'chains.field.occurrence'),
            number('timeoutMs', 'chains.field.timeoutMs'),
          ]}
        </>
      );
    case 'ocr_wait':
      return (
        <>
          {[text('query', 'chains.field.query'), select('matchMode', 'chains.field.matchMode', kMatchModes, (o) => t(`chains.match.${o}`)), number('timeoutMs', 'chains.field.timeoutMs')]}
        </>
      );
    case 'type_text':
      return (
        <>
          <label className="field">
            <span>{t('chains.field.text')}</span>
            {step.secret === true ? (
              <input type="password" name={name('text')} autoComplete="new-password" value={str('text')} onChange={(e) => set({ text: e.target.value })} />
            ) : (
              <textarea name={name('text')} rows={2} value={str('text')} onChange={(e) => set({ text: e.target.value })} />
            )}
          </label>
          {check('secret', 'chains.field.secret')}
        </>
      );
    case 'press_key':
      return <>{select('key', 'chains.field.key', kKeys, (o) => o)}</>;
    case 'key_combo':
      return <>{text('combo', 'chains.field.combo', { placeholder: t('chains.field.comboPlaceholder') })}</>;
    case 'wait':
      return <>{number('ms', 'chains.field.ms')}</>;
    case 'apply_workspace':
    case 'apply_monitor_profile':
    case 'activate_focus_profile':
      return picker();
    case 'clipboard_set':
      return (
        <label className="field">
          <span>{t('chains.field.text')}</span>
          <textarea name={name('text')} rows={2} value={str('text')} onChange={(e) => set({ text: e.target.value })} />
          <small className="muted">{t('chains.field.clipboardHelp')}</small>
        </label>
      );
    default:
      return null;
  }
}

function statusLine(s: ChainStatus, t: Translate): string {
  if (s.state === 'running') return fill(t('chains.status.running'), { i: s.stepIndex + 1, n: s.totalSteps });
  if (s.state === 'done') return t('chains.status.done');
  if (s.state === 'failed') return fill(t('chains.status.failed'), { message: s.message });
  if (s.state === 'aborted') return fill(t('chains.status.aborted'), { message: s.message });
  return s.state;
}

let rowKey = 0;
const rowsOf = (steps: readonly ChainStep[]): Row[] => steps.map((s) => ({ k: ++rowKey, s }));

export default function ChainEditor({ chain, newId }: { chain: Chain | null; newId?: string }) {
  const t = useT();
  const [start] = useState(() => chain ?? newChain(newId ?? crypto.randomUUID()));
  const id = start.id;
  const [name, setName] = useState(start.name);
  const [shortcut, setShortcut] = useState<string | null>(start.shortcut ?? null);
  const [showInRadial, setShowInRadial] = useState(start.showInRadial === true);
  const [rows, setRows] = useState<Row[]>(() => rowsOf(start.steps));
  const [problem, setProblem] = useState<string | null>(null);
  const [status, setStatus] = useState<ChainStatus | null>(null);
  const [askDelete, setAskDelete] = useState(false);
  const [busy, setBusy] = useState(false);
  const steps = rows.map((r) => r.s);
  const fields: ChainFields = { name, shortcut, showInRadial, steps };
  const [baseline] = useState(fields);
  const [savedFields, setSavedFields] = useState<ChainFields | null>(null);
  const [stored, setStored] = useState(chain !== null);
  const dirty = !sameFields(fields, savedFields ?? baseline);
  const running = status?.state === 'running';

  // The last status of this chain, while it is shown.
  useEffect(() => {
    let un: (() => void) | null = null;
    let gone = false;
    listen('chain-status', (e) => {
      const s = readStatus(e.payload);
      if (s && s.chainId === id) setStatus(s);
    })
      .then((u) => (gone ? u() : (un = u)))
      .catch((e) => console.warn('chain-status listener refused', String(e)));
    return () => {
      gone = true;
      un?.();
    };
  }, [id]);

  const edit = (f: () => void) => {
    setProblem(null);
    f();
  };
  const setStep = (i: number, patch: Record<string, unknown>) => edit(() => setRows((rs) => rs.map((r, j) => (j === i ? { ...r, s: { ...r.s, ...patch } } : r))));

  // Resolves true once the chain is saved.
  const save = async (): Promise<boolean> => {
    const payload = chainPayload(id, fields);
    if (isProblem(payload)) {
      setProblem(payload.key === 'badNumber' ? fill(t('chains.badNumber'), { n: payload.step, field: t(`chains.field.${payload.field}`) }) : t(`chains.${payload.key}`));
      return false;
    }
    const saving = fields;
    const r = await saveChainMasked(payload);
    if ('error' in r) {
      setProblem(r.error);
      return false;
    }
    showToast(t(stored ? 'chains.updated' : 'chains.created'));
    setSavedFields(saving);
    setStored(true);
    if (chain === null) selectChain({ id });
    return true;
  };
  useUnsavedChanges(dirty, save);
  const close = () => leaveEditor(() => selectChain(null));

  // Run saves what is shown first, so the run is the chain on screen.
  const runOrAbort = async () => {
    if (busy) return;
    setBusy(true);
    try {
      if (running) {
        const err = await runChainMasked({ ...start, steps }, true);
        if (err) setProblem(err);
        return;
      }
      if ((dirty || !stored) && !(await save())) return;
      setProblem(null);
      const err = await runChainMasked({ ...start, steps }, false);
      if (err) setProblem(err);
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    setAskDelete(false);
    try {
      await deleteChain(id);
      showToast(t('chains.deleted'));
      selectChain(null);
    } catch (e) {
      setProblem(maskSecrets(String(e), steps));
    }
  };

  const choices = usePickers(steps.map((s) => s.type));
  const current = running ? status!.stepIndex : -1;

  return (
    <div className="editor" data-testid="chain-editor">
      <div className="editor-head">
        <div className="editor-title">
          <h2>{t(stored ? 'chains.editTitle' : 'chains.newTitle')}</h2>
          <UnsavedMarker dirty={dirty} />
        </div>
        <button type="button" className="icon" aria-label={t('chains.close')} title={t('chains.close')} onClick={close}>
          <X size={16} />
        </button>
      </div>
      <label className="field">
        <span>{t('chains.name')}</span>
        <input name="chain-name" value={name} onChange={(e) => edit(() => setName(e.target.value))} />
      </label>
      <ShortcutField value={shortcut} onChange={(v) => edit(() => setShortcut(v))} t={t} />
      <label className="check-line">
        <input type="checkbox" name="chain-radial" checked={showInRadial} onChange={(e) => edit(() => setShowInRadial(e.target.checked))} />
        {t('chains.showInRadial')}
      </label>
      <h3>{t('chains.steps')}</h3>
      <small className="muted">{t('chains.stepsHelp')}</small>
      <ol className="steps">
        {rows.map((r, i) => (
          <li key={r.k} className={`step${i === current ? ' current' : ''}`} data-testid="chain-step" data-kind={r.s.type}>
            <div className="step-head">
              <span className="step-no">{i + 1}.</span>
              <select
                name={`step-${i}-kind`}
                aria-label={t('chains.stepKind')}
                value={r.s.type}
                onChange={(e) => edit(() => setRows((rs) => rs.map((x, j) => (j === i ? { ...x, s: changeKind([x.s], 0, e.target.value as StepKind)[0] } : x))))}
              >
                {kStepKinds.map((k) => (
                  <option key={k} value={k}>
                    {kPlatformFailures[k] ? `${t(`chains.kind.${k}`)} — ${t('chains.failsHereShort')}` : t(`chains.kind.${k}`)}
                  </option>
                ))}
              </select>
              <span className="spacer" />
              <button type="button" className="icon" title={t('chains.moveUp')} aria-label={t('chains.moveUp')} disabled={i === 0} onClick={() => edit(() => setRows((rs) => moveStep(rs, i, -1)))}>
                <ArrowUp size={14} />
              </button>
              <button type="button" className="icon" title={t('chains.moveDown')} aria-label={t('chains.moveDown')} disabled={i === rows.length - 1} onClick={() => edit(() => setRows((rs) => moveStep(rs, i, 1)))}>
                <ArrowDown size={14} />
              </button>
              <button type="button" className="icon" title={t('chains.removeStep')} aria-label={t('chains.removeStep')} onClick={() => edit(() => setRows((rs) => removeStep(rs, i)))}>
                <Trash2 size={14} />
              </button>
            </div>
            {kPlatformFailures[r.s.type] && (
              <p className="notice warn small" data-testid="step-platform-note">
                {t('chains.failsHere')} “{kPlatformFailures[r.s.type]}”
              </p>
            )}
            <div className="step-fields">
              <StepFields step={r.s} index={i} set={(patch) => setStep(i, patch)} choices={choices} t={t} />
            </div>
          </li>
        ))}
      </ol>
      <button type="button" data-testid="add-step" style={{ width: 'fit-content' }} onClick={() => edit(() => setRows((rs) => [...rs, ...rowsOf([defaultStep('wait')])]))}>
        <Plus size={14} /> {t('chains.addStep')}
      </button>
      {status && (
        <p className={`chain-status ${status.state}`} role="status" data-testid="chain-status" data-state={status.state}>
          {statusLine(status, t)}
        </p>
      )}
      {problem && (
        <p className="error" role="alert" data-testid="editor-problem">
          {problem}
        </p>
      )}
      <div className="button-row">
        <button type="button" className="primary" data-testid="save-chain" onClick={() => void save()}>
          {t('chains.save')}
        </button>
        <button type="button" className={running ? 'danger' : ''} data-testid="run-chain" disabled={busy} onClick={() => void runOrAbort()}>
          {t(running ? 'chains.abort' : 'chains.run')}
        </button>
        <button type="button" onClick={close}>
          {t('chains.cancel')}
        </button>
        {stored && (
          <button type="button" className="danger" data-testid="delete-chain" onClick={() => setAskDelete(true)}>
            {t('chains.delete')}
          </button>
        )}
      </div>
      {askDelete && (
        <ConfirmDialog title={t('chains.deleteQuestion')} confirm={t('chains.delete')} cancel={t('chains.cancel')} danger onCancel={() => setAskDelete(false)} onConfirm={() => void remove()} />
      )}
    </div>
  );
}
