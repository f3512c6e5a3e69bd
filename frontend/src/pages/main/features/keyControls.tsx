// The settings-key controls of the feature pages: a page is a list of
// control specs, each writing its key through updateSettings at once.
import { updateSettings, type Settings } from '../settingsStore';
import { Row, useSettings } from '../settings/controls';
import { useFieldDraft } from '../fieldDraft';
import { KeyMapEditor, ListInput, MadnessBindingsEditor } from './keyEditors';
import { WindowPickerBindings } from './WindowPickerBindings';
import { clampToRange } from './catalog';
import { ShortcutRecorder } from '../ShortcutRecorder';

export type Control =
  | { kind: 'switch'; key: string; label: string; hint?: string }
  | { kind: 'choice'; key: string; label: string; choices: [string, string][] }
  | { kind: 'range'; key: string; label: string; min: number; max: number; step?: number; unit?: string }
  | { kind: 'text'; key: string; label: string; placeholder?: string; hint?: string }
  // A key combination, captured from a key press.
  | { kind: 'shortcut'; key: string; label: string; hint?: string }
  | { kind: 'heading'; label: string }
  | { kind: 'windowPickerBindings'; key: string; label: string }
  // A text list, typed comma-separated.
  | { kind: 'list'; key: string; label: string; placeholder?: string }
  // A map of key names to key names.
  | { kind: 'keyMap'; key: string; label: string; hint?: string }
  // madnessKeyBindings and madnessKeyBindingsSecondary together.
  | { kind: 'madnessBindings'; key: string; label: string };

export interface KeyPage {
  controls: Control[];
  // Controls are greyed out while the feature's own switch is off.
  disabledWhileOff?: string;
  // Controls are shown only while the feature's own switch is on.
  hiddenWhileOff?: string;
  // Advisory texts shown above the controls; they never block a change.
  warnings?: (s: Settings) => string[];
  // What the feature does on this platform when that is not what it names
  // (the answer of its shortcut or command), shown above the controls.
  platformNote?: string;
  // Runs after a control's write succeeded.
  afterChange?: (key: string, value: unknown) => void;
}

function numberOf(v: unknown, fallback: number): number {
  return typeof v === 'number' && Number.isFinite(v) ? v : fallback;
}

// A number field that brings any entry into its range and step on commit.
export function RangeInput({ label, value, min, max, step = 1, unit, disabled, onCommit, testId }: {
  label: string; value: number; min: number; max: number; step?: number; unit?: string; disabled: boolean;
  onCommit: (n: number) => void; testId?: string;
}) {
  const draft = useFieldDraft(String(value));
  const commit = () => draft.commit((t) => {
    const n = clampToRange(t.trim() === '' ? value : Number(t), min, max, step);
    if (n !== value) onCommit(n);
    return String(n);
  });
  return (
    <span className="number-field">
      <input type="number" aria-label={label} min={min} max={max} step={step} value={draft.text} disabled={disabled} data-testid={testId}
        onFocus={draft.focus} onChange={(e) => draft.edit(e.target.value)} onBlur={commit} onKeyDown={(e) => e.key === 'Enter' && commit()} />
      <small className="muted">{min}–{max}{unit ? ` ${unit}` : ''}{step !== 1 ? `, step ${step}` : ''}</small>
    </span>
  );
}

function TextInput({ label, value, placeholder, disabled, onCommit, testId }: {
  label: string; value: string; placeholder?: string; disabled: boolean; onCommit: (s: string) => void; testId?: string;
}) {
  const draft = useFieldDraft(value);
  const commit = () => draft.commit((t) => {
    if (t !== value) onCommit(t.trim());
    return t;
  });
  return <input type="text" aria-label={label} value={draft.text} placeholder={placeholder} disabled={disabled} data-testid={testId}
    onFocus={draft.focus} onChange={(e) => draft.edit(e.target.value)} onBlur={commit} onKeyDown={(e) => e.key === 'Enter' && commit()} />;
}

export function KeyControls({ page }: { page: KeyPage }) {
  const { settings, loaded } = useSettings();
  const off = page.disabledWhileOff !== undefined && settings[page.disabledWhileOff] !== true;
  const disabled = !loaded || off;
  const write = async (key: string, value: unknown) => {
    if (await updateSettings({ [key]: value })) page.afterChange?.(key, value);
  };
  const warnings = page.warnings?.(settings) ?? [];
  if (page.hiddenWhileOff !== undefined && settings[page.hiddenWhileOff] !== true) {
    return <p className="muted small" data-testid="controls-off-note">Switch the feature on to change its settings.</p>;
  }
  return (
    <div className="key-controls">
      {page.platformNote && <p className="notice warn" data-testid="feature-platform-note">{page.platformNote}</p>}
      {warnings.map((w) => (
        <p key={w} className="notice warn" data-testid="feature-warning">{w}</p>
      ))}
      {page.controls.length === 0 && warnings.length === 0 && <p className="muted">This feature has no settings besides its switch.</p>}
      {off && <p className="muted small" data-testid="controls-off-note">Switch the feature on to change these settings.</p>}
      {page.controls.map((c, i) => {
        if (c.kind === 'heading') return <h4 key={`h${i}`} className="controls-heading">{c.label}</h4>;
        if (c.kind === 'windowPickerBindings') {
          return (
            <Row key={c.key} label={c.label} testId={`row-${c.key}`}>
              <WindowPickerBindings disabled={disabled} />
            </Row>
          );
        }
        if (c.kind === 'list') {
          return (
            <Row key={c.key} label={c.label} testId={`row-${c.key}`}>
              <ListInput settingKey={c.key} label={c.label} placeholder={c.placeholder} disabled={disabled} />
            </Row>
          );
        }
        if (c.kind === 'keyMap') {
          return (
            <Row key={c.key} label={c.label} hint={c.hint} testId={`row-${c.key}`}>
              <KeyMapEditor settingKey={c.key} disabled={disabled} />
            </Row>
          );
        }
        if (c.kind === 'madnessBindings') {
          return (
            <div key={c.key} className="setting-block" data-testid={`row-${c.key}`}>
              <MadnessBindingsEditor disabled={disabled} />
            </div>
          );
        }
        if (c.kind === 'shortcut') {
          const v = settings[c.key];
          return (
            <Row key={c.key} label={c.label} hint={c.hint} testId={`row-${c.key}`}>
              <ShortcutRecorder value={typeof v === 'string' && v !== '' ? v : null} label={c.label} testKey={c.key} disabled={disabled} clearable
                onCommit={(text) => void write(c.key, text ?? '')} />
            </Row>
          );
        }
        const testId = `control-${c.key}`;
        if (c.kind === 'switch') {
          const on = settings[c.key] === true;
          return (
            <Row key={c.key} label={c.label} hint={c.hint} testId={`row-${c.key}`}>
              <button type="button" role="switch" aria-checked={on} aria-label={c.label} className={`switch ${on ? 'on' : ''}`}
                disabled={disabled} data-testid={testId} onClick={() => void write(c.key, !on)}>
                <span className="knob" />
              </button>
            </Row>
          );
        }
        if (c.kind === 'choice') {
          const current = settings[c.key];
          const known = c.choices.some(([v]) => v === current);
          return (
            <Row key={c.key} label={c.label} testId={`row-${c.key}`}>
              <select aria-label={c.label} disabled={disabled} data-testid={testId} value={known ? String(current) : ''}
                onChange={(e) => void write(c.key, e.target.value)}>
                {!known && <option value="">{typeof current === 'string' && current ? current : 'Choose…'}</option>}
                {c.choices.map(([v, l]) => <option key={v} value={v}>{l}</option>)}
              </select>
            </Row>
          );
        }
        if (c.kind === 'range') {
          return (
            <Row key={c.key} label={c.label} testId={`row-${c.key}`}>
              <RangeInput label={c.label} value={numberOf(settings[c.key], c.min)} min={c.min} max={c.max} step={c.step} unit={c.unit}
                disabled={disabled} testId={testId} onCommit={(n) => void write(c.key, n)} />
            </Row>
          );
        }
        return (
          <Row key={c.key} label={c.label} hint={c.hint} testId={`row-${c.key}`}>
            <TextInput label={c.label} value={typeof settings[c.key] === 'string' ? (settings[c.key] as string) : ''} placeholder={c.placeholder}
              disabled={disabled} testId={testId} onCommit={(s) => void write(c.key, s)} />
          </Row>
        );
      })}
    </div>
  );
}
