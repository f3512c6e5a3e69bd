// The rows of the settings sections. Every control writes through the
// settings store at once, and stays disabled until the settings have loaded.
import { useEffect, useState, type ReactNode } from 'react';
import { settingsStore, toggleSetting, updateSettings } from '../settingsStore';
import { useStore } from '../store';

export function useSettings() {
  return useStore(settingsStore);
}

export function Row({ label, hint, children, testId }: { label: string; hint?: string; children: ReactNode; testId?: string }) {
  return (
    <div className="setting-row" data-testid={testId}>
      <div className="setting-label">
        <span>{label}</span>
        {hint && <small>{hint}</small>}
      </div>
      <div className="setting-control">{children}</div>
    </div>
  );
}

export function SwitchRow({ label, settingKey, hint }: { label: string; settingKey: string; hint?: string }) {
  const { settings, loaded } = useSettings();
  const on = settings[settingKey] === true;
  return (
    <Row label={label} hint={hint} testId={`row-${settingKey}`}>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-label={label}
        className={`switch ${on ? 'on' : ''}`}
        disabled={!loaded}
        data-testid={`switch-${settingKey}`}
        onClick={() => void toggleSetting(settingKey)}
      >
        <span className="knob" />
      </button>
    </Row>
  );
}

export interface Choice {
  value: string | number | boolean;
  label: string;
}

export function ChoiceRow({ label, settingKey, choices, fallback }: { label: string; settingKey: string; choices: Choice[]; fallback?: Choice['value'] }) {
  const { settings, loaded } = useSettings();
  const current = settings[settingKey] ?? fallback;
  const index = choices.findIndex((c) => c.value === current);
  return (
    <Row label={label} testId={`row-${settingKey}`}>
      <select
        aria-label={label}
        disabled={!loaded}
        data-testid={`select-${settingKey}`}
        value={index < 0 ? '' : String(index)}
        onChange={(e) => void updateSettings({ [settingKey]: choices[Number(e.target.value)].value })}
      >
        {index < 0 && <option value="">{String(current ?? '')}</option>}
        {choices.map((c, i) => (
          <option key={String(c.value)} value={String(i)}>
            {c.label}
          </option>
        ))}
      </select>
    </Row>
  );
}

// A whole number within [min, max]; an out-of-range or empty entry is shown
// with its reason and never written.
export function NumberRow({ label, settingKey, min, max, step }: { label: string; settingKey: string; min: number; max: number; step: number }) {
  const { settings, loaded } = useSettings();
  const value = typeof settings[settingKey] === 'number' ? (settings[settingKey] as number) : min;
  return (
    <Row label={label} testId={`row-${settingKey}`}>
      <NumberInput key={`${value}`} initial={value} min={min} max={max} step={step} label={label} disabled={!loaded}
        onCommit={(n) => void updateSettings({ [settingKey]: n })} />
    </Row>
  );
}

function NumberInput(props: { initial: number; min: number; max: number; step: number; label: string; disabled: boolean; onCommit: (n: number) => void }) {
  const { initial, min, max, step, label, disabled, onCommit } = props;
  const [text, setText] = useLocal(String(initial));
  const n = Number(text);
  const valid = text.trim() !== '' && Number.isInteger(n) && n >= min && n <= max;
  const commit = () => {
    if (valid && n !== initial) onCommit(n);
  };
  return (
    <span className="number-field">
      <input
        type="number"
        aria-label={label}
        min={min}
        max={max}
        step={step}
        value={text}
        disabled={disabled}
        aria-invalid={!valid}
        onChange={(e) => setText(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => e.key === 'Enter' && commit()}
      />
      {!valid && <small className="field-error">Enter a whole number from {min} to {max}</small>}
    </span>
  );
}

export function SliderRow({ label, settingKey, min, max }: { label: string; settingKey: string; min: number; max: number }) {
  const { settings, loaded } = useSettings();
  const stored = typeof settings[settingKey] === 'number' ? (settings[settingKey] as number) : min;
  const [value, setValue] = useLocal(stored, stored);
  return (
    <Row label={label} testId={`row-${settingKey}`}>
      <input
        type="range"
        aria-label={label}
        min={min}
        max={max}
        value={value}
        disabled={!loaded}
        onChange={(e) => setValue(Number(e.target.value))}
        onPointerUp={() => value !== stored && void updateSettings({ [settingKey]: value })}
        onKeyUp={() => value !== stored && void updateSettings({ [settingKey]: value })}
      />
      <span className="slider-value">{value}%</span>
    </Row>
  );
}

// Local state that follows `reset` whenever it changes.
function useLocal<T>(initial: T, reset?: T): [T, (v: T) => void] {
  const [v, setV] = useState<T>(initial);
  useEffect(() => {
    if (reset !== undefined) setV(reset);
  }, [reset]);
  return [v, setV];
}

export function SectionTitle({ children }: { children: ReactNode }) {
  return <h2 className="section-title">{children}</h2>;
}
