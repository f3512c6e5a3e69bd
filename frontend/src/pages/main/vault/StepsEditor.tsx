// The auto-login steps editor: an ordered list of steps (text, user name,
// password, key, wait, repeat, reset focus) that can be added, changed,
// moved and removed. A step of a kind this version does not know is shown
// read-only, as its kind's name and what happens to it; it can still be
// moved or removed, and is otherwise handed back as it came.
import { ArrowDown, ArrowUp, Plus, Trash2 } from 'lucide-react';
import { isKnownStep, kStepKeys, kStepKinds, kUnknownStepNote, newStep, stepError, type AnyStep, type Step } from './autoLoginSteps';

function KeySelect({ value, onChange, label }: { value: string; onChange: (k: string) => void; label: string }) {
  const known = kStepKeys.some((k) => k.key === value);
  return (
    <select aria-label={label} value={value} onChange={(e) => onChange(e.target.value)}>
      {!known && <option value={value}>{value}</option>}
      {kStepKeys.map((k) => (
        <option key={k.key} value={k.key}>
          {k.label}
        </option>
      ))}
    </select>
  );
}

function StepFields({ step, onChange, index }: { step: Step; onChange: (s: Step) => void; index: number }) {
  const n = index + 1;
  switch (step.type) {
    case 'type_text':
      return (
        <>
          <input aria-label={`Step ${n} text`} placeholder="Text to paste" value={step.text} onChange={(e) => onChange({ ...step, text: e.target.value })} />
          <label className="check-inline">
            <input type="checkbox" checked={step.secret} onChange={(e) => onChange({ ...step, secret: e.target.checked })} />
            Secret
          </label>
        </>
      );
    case 'press_key':
      return <KeySelect label={`Step ${n} key`} value={step.key} onChange={(key) => onChange({ ...step, key })} />;
    case 'wait':
      return (
        <span className="inline-unit">
          <input
            type="number"
            aria-label={`Step ${n} wait`}
            min={0}
            max={600000}
            step={100}
            value={Number.isFinite(step.ms) ? step.ms : ''}
            onChange={(e) => onChange({ ...step, ms: e.target.value === '' ? NaN : Number(e.target.value) })}
          />
          ms
        </span>
      );
    case 'repeat_key':
      return (
        <>
          <KeySelect label={`Step ${n} key`} value={step.key} onChange={(key) => onChange({ ...step, key })} />
          <span className="inline-unit">
            ×
            <input
              type="number"
              aria-label={`Step ${n} count`}
              min={1}
              max={100}
              value={Number.isFinite(step.count) ? step.count : ''}
              onChange={(e) => onChange({ ...step, count: e.target.value === '' ? NaN : Number(e.target.value) })}
            />
          </span>
        </>
      );
    default:
      return null;
  }
}

export function StepsEditor({ steps, onChange }: { steps: AnyStep[]; onChange: (s: AnyStep[]) => void }) {
  const set = (i: number, s: AnyStep) => onChange(steps.map((x, k) => (k === i ? s : x)));
  const move = (i: number, d: number) => {
    const j = i + d;
    if (j < 0 || j >= steps.length) return;
    const next = [...steps];
    [next[i], next[j]] = [next[j], next[i]];
    onChange(next);
  };
  return (
    <div className="steps-editor" data-testid="steps-editor">
      {steps.length === 0 && <p className="muted small">No steps yet. Add the first one below.</p>}
      <ol>
        {steps.map((s, i) => {
          const error = stepError(s);
          return (
            <li key={i} className={isKnownStep(s) ? 'step-row' : 'step-row unknown-step'} data-testid={isKnownStep(s) ? undefined : 'unknown-step'}>
              <span className="step-number">{i + 1}</span>
              {isKnownStep(s) ? (
                <>
                  <select
                    aria-label={`Step ${i + 1} kind`}
                    value={s.type}
                    onChange={(e) => set(i, newStep(e.target.value as Step['type']))}
                  >
                    {kStepKinds.map((k) => (
                      <option key={k.type} value={k.type}>
                        {k.label}
                      </option>
                    ))}
                  </select>
                  <StepFields step={s} index={i} onChange={(x) => set(i, x)} />
                </>
              ) : (
                <span className="unknown-step-text">
                  <code aria-label={`Step ${i + 1} kind`}>{String(s.type)}</code>
                  <span className="muted small">{kUnknownStepNote}</span>
                </span>
              )}
              <span className="step-actions">
                <button type="button" className="icon" title="Move up" aria-label={`Move step ${i + 1} up`} disabled={i === 0} onClick={() => move(i, -1)}>
                  <ArrowUp size={14} />
                </button>
                <button type="button" className="icon" title="Move down" aria-label={`Move step ${i + 1} down`} disabled={i === steps.length - 1} onClick={() => move(i, 1)}>
                  <ArrowDown size={14} />
                </button>
                <button type="button" className="icon" title="Remove" aria-label={`Remove step ${i + 1}`} onClick={() => onChange(steps.filter((_, k) => k !== i))}>
                  <Trash2 size={14} />
                </button>
              </span>
              {error && <span className="field-error step-error">{error}</span>}
            </li>
          );
        })}
      </ol>
      <button type="button" onClick={() => onChange([...steps, newStep(steps.length === 0 ? 'type_username' : 'press_key')])}>
        <Plus size={14} /> Add step
      </button>
    </div>
  );
}
