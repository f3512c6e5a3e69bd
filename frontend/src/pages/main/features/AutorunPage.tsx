// Autorun: the sequences of launches, chains, layouts and waits, which one
// runs after signing in on this device (and on the account's other devices),
// "Run now" and "Close now", and the Autologoff controls above them. The
// step pickers list the QuickLaunch apps, chains, workspaces and monitor
// profiles; progress arrives as "autorun-status".
import { useCallback, useEffect, useMemo, useState } from 'react';
import { invoke, type CommandCall } from '../../../shared/bridge';
import { listen } from '../../../shared/event';
import { Row, useSettings } from '../settings/controls';
import {
  autorunStatusText, autorunStepChoiceLabel, autorunStepText, kAutorunStepFailures, kAutorunStepKinds, kCloseChoices, kMaxStartDelayMs, kStartDelayStepMs,
  newAutorunStep, newSequence, sequenceError,
  type AutorunSequence, type AutorunState, type AutorunStatus, type AutorunStep, type CloseOnLogoff,
} from './automationRules';
import { KeyControls } from './keyControls';
import { kKeyPages } from './keyPages';
import '../vault/vault.css';

interface Named {
  id: string;
  name: string;
}
interface Pickers {
  apps: Named[];
  chains: Named[];
  workspaces: Named[];
  monitors: Named[];
}

const named = (list: unknown): Named[] =>
  Array.isArray(list) ? list.filter((x) => x && typeof x.id === 'string').map((x) => ({ id: x.id, name: String(x.name ?? '') || '(no name)' })) : [];

// The pickers' lists; one that cannot be read is empty (its steps show the id).
async function loadPickers(): Promise<Pickers> {
  const read = (call: Promise<unknown>, what: string) =>
    call.then(named, (e) => {
      console.warn(`${what} could not be read:`, String(e));
      return [] as Named[];
    });
  const [apps, chains, workspaces, monitors] = await Promise.all([
    read(invoke('autorun_quicklaunch_apps'), 'QuickLaunch apps'),
    read(invoke('chains_get_all'), 'chains'),
    read(invoke('workspace_get_all_profiles'), 'workspaces'),
    read(invoke('monitor_get_all_profiles'), 'monitor profiles'),
  ]);
  return { apps, chains, workspaces, monitors };
}

function Picker({ value, options, label, onChange, testId }: { value: string; options: Named[]; label: string; onChange: (id: string) => void; testId: string }) {
  const known = options.some((o) => o.id === value);
  return (
    <select aria-label={label} data-testid={testId} value={value} onChange={(e) => onChange(e.target.value)}>
      <option value="">{options.length ? 'Choose…' : 'None yet'}</option>
      {value && !known && <option value={value}>Missing ({value})</option>}
      {options.map((o) => <option key={o.id} value={o.id}>{o.name}</option>)}
    </select>
  );
}

function CloseSelect({ value, onChange, n }: { value: CloseOnLogoff; onChange: (v: CloseOnLogoff) => void; n: number }) {
  return (
    <select aria-label={`Step ${n} at logoff`} value={value} onChange={(e) => onChange(e.target.value as CloseOnLogoff)}>
      {kCloseChoices.map(([v, label]) => <option key={v} value={v}>{label}</option>)}
    </select>
  );
}

function StepFields({ step, pickers, n, onChange }: { step: AutorunStep; pickers: Pickers; n: number; onChange: (s: AutorunStep) => void }) {
  switch (step.type) {
    case 'apply_monitor_profile':
      return <Picker label={`Step ${n} monitor profile`} testId={`autorun-step-${n}-target`} value={step.profileId} options={pickers.monitors} onChange={(profileId) => onChange({ ...step, profileId })} />;
    case 'apply_workspace':
      return <Picker label={`Step ${n} workspace`} testId={`autorun-step-${n}-target`} value={step.profileId} options={pickers.workspaces} onChange={(profileId) => onChange({ ...step, profileId })} />;
    case 'run_chain':
      return <Picker label={`Step ${n} chain`} testId={`autorun-step-${n}-target`} value={step.chainId} options={pickers.chains} onChange={(chainId) => onChange({ ...step, chainId })} />;
    case 'launch_quicklaunch':
      return (
        <>
          <Picker label={`Step ${n} app`} testId={`autorun-step-${n}-target`} value={step.appId} options={pickers.apps} onChange={(appId) => onChange({ ...step, appId })} />
          <CloseSelect n={n} value={step.closeOnLogoff} onChange={(closeOnLogoff) => onChange({ ...step, closeOnLogoff })} />
        </>
      );
    case 'launch_app':
      return (
        <>
          <input type="text" aria-label={`Step ${n} path`} data-testid={`autorun-step-${n}-path`} placeholder="/Applications/Notes.app" value={step.exePath}
            onChange={(e) => onChange({ ...step, exePath: e.target.value })} />
          <input type="text" aria-label={`Step ${n} arguments`} placeholder="Arguments" value={step.args} onChange={(e) => onChange({ ...step, args: e.target.value })} />
          <CloseSelect n={n} value={step.closeOnLogoff} onChange={(closeOnLogoff) => onChange({ ...step, closeOnLogoff })} />
        </>
      );
    case 'wait':
      return (
        <span className="inline-unit">
          <input type="number" aria-label={`Step ${n} wait`} data-testid={`autorun-step-${n}-ms`} min={0} step={100}
            value={Number.isFinite(step.ms) ? step.ms : ''}
            onChange={(e) => onChange({ ...step, ms: e.target.value === '' ? NaN : Number(e.target.value) })} />
          ms
        </span>
      );
  }
}

function SequenceEditor({ draft, pickers, onChange, onCancel, onSaved }: {
  draft: AutorunSequence; pickers: Pickers; onChange: (s: AutorunSequence) => void; onCancel: () => void; onSaved: () => void;
}) {
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [kind, setKind] = useState<AutorunStep['type']>('launch_quicklaunch');
  const problem = sequenceError(draft);
  const change = (d: Partial<AutorunSequence>) => {
    onChange({ ...draft, ...d });
    setError(null);
  };
  const setStep = (i: number, s: AutorunStep) => change({ steps: draft.steps.map((x, j) => (j === i ? s : x)) });
  const move = (i: number, by: number) => {
    const steps = [...draft.steps];
    [steps[i], steps[i + by]] = [steps[i + by], steps[i]];
    change({ steps });
  };
  const save = async () => {
    if (problem) return setError(problem);
    setBusy(true);
    try {
      await invoke('autorun_upsert_sequence', { sequence: { ...draft, name: draft.name.trim() } });
      onSaved();
    } catch (e) {
      console.error('autorun_upsert_sequence failed:', String(e));
      setError(`The sequence could not be saved: ${String(e)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="monitor-editor" data-testid="autorun-editor" noValidate onSubmit={(e) => { e.preventDefault(); void save(); }}>
      <Row label="Name">
        <input type="text" aria-label="Sequence name" data-testid="autorun-name" placeholder="e.g. Morning" value={draft.name} autoFocus
          onChange={(e) => change({ name: e.target.value })} />
      </Row>
      <Row label="Start delay" hint="After signing in, before the first step">
        <span className="inline-unit">
          <input type="range" aria-label="Start delay" data-testid="autorun-delay" min={0} max={kMaxStartDelayMs} step={kStartDelayStepMs}
            value={Number.isFinite(draft.delayMs) ? draft.delayMs : 0} onChange={(e) => change({ delayMs: Number(e.target.value) })} />
          {(draft.delayMs / 1000).toFixed(1)} s
        </span>
      </Row>
      <fieldset className="monitor-displays">
        <legend>Steps, in order</legend>
        {draft.steps.length === 0 && <p className="muted small" data-testid="autorun-no-steps">No steps yet. Add what should happen after signing in.</p>}
        <ol className="autorun-steps">
          {draft.steps.map((s, i) => (
            <li key={i} className="workspace-placement" data-testid={`autorun-step-${i + 1}`}>
              <span className="muted small step-kind">{i + 1}. {kAutorunStepKinds.find((k) => k.type === s.type)?.label}</span>
              <StepFields step={s} pickers={pickers} n={i + 1} onChange={(x) => setStep(i, x)} />
              <span className="spacer" />
              <button type="button" aria-label={`Move step ${i + 1} up`} disabled={i === 0} onClick={() => move(i, -1)}>↑</button>
              <button type="button" aria-label={`Move step ${i + 1} down`} disabled={i === draft.steps.length - 1} onClick={() => move(i, 1)}>↓</button>
              <button type="button" className="danger small" aria-label={`Remove step ${i + 1}`} onClick={() => change({ steps: draft.steps.filter((_, j) => j !== i) })}>Remove</button>
              {kAutorunStepFailures[s.type] && (
                <p className="notice warn small step-platform-note" data-testid={`autorun-step-${i + 1}-platform`}>
                  On this computer this step fails with “{kAutorunStepFailures[s.type]}”; the run counts it and goes on.
                </p>
              )}
            </li>
          ))}
        </ol>
        <div className="add-row">
          <select aria-label="Kind of step" data-testid="autorun-step-kind" value={kind} onChange={(e) => setKind(e.target.value as AutorunStep['type'])}>
            {kAutorunStepKinds.map((k) => <option key={k.type} value={k.type}>{autorunStepChoiceLabel(k)}</option>)}
          </select>
          <button type="button" data-testid="autorun-add-step" onClick={() => change({ steps: [...draft.steps, newAutorunStep(kind)] })}>Add step</button>
        </div>
      </fieldset>
      {(error ?? problem) && <p className="error" role="alert" data-testid="autorun-editor-error">{error ?? problem}</p>}
      <div className="buttons">
        <button type="submit" className="primary" data-testid="autorun-save" disabled={busy || problem !== null}>
          {busy ? 'Saving…' : draft.id === '' ? 'Save sequence' : 'Save changes'}
        </button>
        <button type="button" onClick={onCancel}>Cancel</button>
      </div>
    </form>
  );
}

export default function AutorunPage() {
  const { settings } = useSettings();
  const [state, setState] = useState<AutorunState | null>(null);
  const [pickers, setPickers] = useState<Pickers>({ apps: [], chains: [], workspaces: [], monitors: [] });
  const [loadError, setLoadError] = useState<string | null>(null);
  const [draft, setDraft] = useState<AutorunSequence | null>(null);
  const [notice, setNotice] = useState<{ text: string; error: boolean } | null>(null);
  const [status, setStatus] = useState<AutorunStatus | null>(null);

  const load = useCallback(async () => {
    try {
      const [s, p] = await Promise.all([invoke<AutorunState>('autorun_get_state'), loadPickers()]);
      setState({
        sequences: Array.isArray(s?.sequences) ? s.sequences : [],
        assignments: Array.isArray(s?.assignments) ? s.assignments : [],
        deviceId: s?.deviceId ?? '',
        deviceLabel: s?.deviceLabel ?? '',
      });
      setPickers(p);
      setLoadError(null);
    } catch (e) {
      console.error('autorun_get_state failed:', String(e));
      setLoadError(`The sequences could not be read: ${String(e)}`);
    }
  }, []);

  useEffect(() => {
    void load();
    let live = true;
    let off: (() => void) | null = null;
    listen<AutorunStatus>('autorun-status', (e) => e.payload && setStatus(e.payload))
      .then((un) => (live ? (off = un) : un()))
      .catch((e) => console.warn('listener refused', String(e)));
    return () => {
      live = false;
      off?.();
    };
  }, [load]);

  const names = useMemo(() => {
    const m = new Map<string, string>();
    for (const list of [pickers.apps, pickers.chains, pickers.workspaces, pickers.monitors]) for (const x of list) m.set(x.id, x.name);
    return m;
  }, [pickers]);

  const act = async (call: CommandCall, done: string | null) => {
    try {
      await invoke(...call);
      setNotice(done ? { text: done, error: false } : null);
    } catch (e) {
      console.error(`${call[0]} failed:`, String(e));
      setNotice({ text: String(e), error: true });
    }
    await load();
  };
  const saved = () => {
    setDraft(null);
    setNotice(null);
    void load();
  };

  const sequences = state?.sequences ?? [];
  const mine = state?.assignments.find((a) => a.id === state.deviceId) ?? null;
  const others = (state?.assignments ?? []).filter((a) => a.id !== state?.deviceId);
  const sequenceName = (id: string) => sequences.find((s) => s.id === id)?.name || `a deleted sequence`;

  return (
    <div className="monitor-page autorun-page" data-testid="autorun-page">
      <KeyControls page={kKeyPages.AutorunSettings} />
      <p className="muted small">
        Autologoff closes the apps a sequence launched when you sign out, switch accounts or press “Close now”. On this Mac no app is
        made to quit: each one is checked and left running.
      </p>
      {settings.autorunEnabled !== true && (
        <p className="notice small" data-testid="autorun-off">Autorun is off: no sequence runs, after signing in or with “Run now”, until you switch it on.</p>
      )}
      {loadError && <p className="error" data-testid="autorun-load-error">{loadError}</p>}

      <section className="panel" data-testid="autorun-device">
        <div className="panel-head">
          <h3>This device{state?.deviceLabel ? `: ${state.deviceLabel}` : ''}</h3>
          <span className="spacer" />
          <button type="button" data-testid="autorun-close-now" onClick={() => void act(['autorun_close_now'], 'Closing the apps Autorun launched.')}>Close now</button>
        </div>
        {state === null ? (
          !loadError && <p className="muted">Loading…</p>
        ) : (
          <Row label="After signing in, run">
            <select aria-label="Sequence for this device" data-testid="autorun-assign" value={mine?.sequenceId ?? ''}
              onChange={(e) => void (e.target.value
                ? act(['autorun_set_device_assignment', { sequenceId: e.target.value }], null)
                : act(['autorun_clear_device_assignment', { deviceId: state.deviceId }], null))}>
              <option value="">Nothing</option>
              {mine && !sequences.some((s) => s.id === mine.sequenceId) && <option value={mine.sequenceId}>A deleted sequence</option>}
              {sequences.map((s) => <option key={s.id} value={s.id}>{s.name || '(no name)'}</option>)}
            </select>
          </Row>
        )}
        {others.length > 0 && (
          <ul className="monitor-display-list" data-testid="autorun-other-devices">
            {others.map((a) => (
              <li key={a.id} className="monitor-profile-head">
                <span>{a.deviceLabel || 'Another device'} runs <strong>{sequenceName(a.sequenceId)}</strong></span>
                <button type="button" className="small" onClick={() => void act(['autorun_clear_device_assignment', { deviceId: a.id }], null)}>Clear</button>
              </li>
            ))}
          </ul>
        )}
        {status && <p className="notice" role="status" data-testid="autorun-status">{autorunStatusText(status)}</p>}
        {notice && <p className={notice.error ? 'error' : 'notice'} role={notice.error ? 'alert' : 'status'} data-testid="autorun-notice">{notice.text}</p>}
      </section>

      <section className="panel" data-testid="autorun-sequences">
        <div className="panel-head">
          <h3>Sequences</h3>
          <button type="button" className="primary" data-testid="autorun-add" disabled={draft !== null || state === null}
            onClick={() => setDraft(newSequence())}>New sequence</button>
        </div>
        {state !== null && sequences.length === 0 && !draft && (
          <p className="empty-state" data-testid="autorun-empty">No sequences yet. A sequence opens your apps, runs chains and arranges windows after you sign in.</p>
        )}
        {draft && draft.id === '' && <SequenceEditor draft={draft} pickers={pickers} onChange={setDraft} onCancel={() => setDraft(null)} onSaved={saved} />}
        <ul className="monitor-list">
          {sequences.map((s) => (
            <li key={s.id} className="monitor-profile" data-testid={`autorun-sequence-${s.name}`}>
              {draft?.id === s.id ? (
                <SequenceEditor draft={draft} pickers={pickers} onChange={setDraft} onCancel={() => setDraft(null)} onSaved={saved} />
              ) : (
                <>
                  <div className="monitor-profile-head">
                    <strong>{s.name || '(no name)'}</strong>
                    {mine?.sequenceId === s.id && <span className="badge">This device</span>}
                    <span className="muted small">
                      {s.steps.length} {s.steps.length === 1 ? 'step' : 'steps'} · starts after {(s.delayMs / 1000).toFixed(1)} s
                    </span>
                    <span className="spacer" />
                    <button type="button" className="primary" data-testid="autorun-run" disabled={settings.autorunEnabled !== true}
                      title={settings.autorunEnabled === true ? undefined : 'Switch Autorun on to run a sequence'} onClick={() => void act(['autorun_run_now', { sequenceId: s.id }], null)}>Run now</button>
                    <button type="button" data-testid="autorun-edit" disabled={draft !== null} onClick={() => setDraft(structuredClone(s))}>Edit</button>
                    <button type="button" className="danger" data-testid="autorun-delete" onClick={() => void act(['autorun_delete_sequence', { id: s.id }], `Deleted “${s.name}”.`)}>Delete</button>
                  </div>
                  <ol className="muted small autorun-step-list">
                    {s.steps.map((step, i) => <li key={i}>{autorunStepText(step, names)}</li>)}
                  </ol>
                </>
              )}
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}
