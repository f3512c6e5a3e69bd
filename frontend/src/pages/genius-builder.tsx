// The genius builder: a genius snippet's choices, inputs and calculations as
// a keyboard-driven form near the caret. "genius-snippet-triggered" brings the
// request; expand_genius_snippet sends the answers; closing hides the window
// and tells the back end so focus goes back to the application.
import { useEffect, useReducer, useRef } from 'react';
import { createRoot } from 'react-dom/client';
import { installSessionLog, invoke, pageLabel } from '../shared/sessionLog';
import { installSkin } from '../shared/skin';
import { listen } from '../shared/event';
import { getCurrentWindow } from '../shared/window';
import {
  type Answer,
  CalcCache,
  type CalcResult,
  type GeniusRequest,
  type StepSegment,
  allFilled,
  calcErrorWord,
  calcKey,
  choicesFiltered,
  fieldNumber,
  firstUnfilled,
  isPrefixKey,
  numberEditAllowed,
  previewText,
  readRequest,
  resolvePrefix,
  stepFilled,
  stepsOf,
} from './genius/form';
import './genius-builder.css';

installSessionLog(pageLabel);
void installSkin();

const kAutoExpandDelayMs = 50;
const kHint = 'Press key to select • Tab to navigate • Enter to fill defaults • Esc to cancel';

// Tones: a click when a choice is picked, a rising chime on expansion.
let audio: AudioContext | null = null;
function tone(freq: number, start: number, peak: number, rise: number, fall: number): void {
  try {
    audio ??= new AudioContext();
    const t0 = audio.currentTime + start;
    const osc = audio.createOscillator();
    const gain = audio.createGain();
    osc.type = 'sine';
    osc.frequency.value = freq;
    gain.gain.setValueAtTime(rise > 0 ? 0.0001 : peak, t0);
    if (rise > 0) gain.gain.exponentialRampToValueAtTime(peak, t0 + rise);
    gain.gain.exponentialRampToValueAtTime(0.001, t0 + rise + fall);
    osc.connect(gain);
    gain.connect(audio.destination);
    osc.start(t0);
    osc.stop(t0 + rise + fall + 0.02);
  } catch {
    // No sound device: the form works without its tones.
  }
}
const playClick = () => tone(800, 0, 0.03, 0, 0.1);
const playChime = () => [523.25, 659.25, 783.99, 1046.5].forEach((f, i) => tone(f, i * 0.06, 0.05, 0.02, 0.4));

// The form's state, mutated by the handlers and drawn after each change.
interface Form {
  req: GeniusRequest | null;
  steps: StepSegment[];
  answers: Answer[];
  inputText: string[]; // input steps' field text
  calcText: Record<string, string>[]; // calculation steps' field texts
  active: number;
  calcVar: number; // the focused variable of the active calculation
  prefix: string;
  expanding: boolean;
  generation: number; // a new request or a close makes older timers void
}

const calcCache = new CalcCache();
const calcPending = new Set<string>();

function emptyForm(generation: number): Form {
  return { req: null, steps: [], answers: [], inputText: [], calcText: [], active: 0, calcVar: 0, prefix: '', expanding: false, generation };
}

function GeniusBuilder() {
  const form = useRef<Form>(emptyForm(0));
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const focusWanted = useRef(false);

  const f = () => form.current;

  const calcResult = (step: number): CalcResult | undefined => {
    const s = f().steps[step];
    if (!s || s.type !== 'calculate') return undefined;
    const key = calcKey(s, f().answers[step] ?? null);
    return key ? calcCache.get(key) : undefined;
  };

  // Asks for every calculation whose variables all have values and whose
  // result is not known yet.
  const refreshCalcs = () => {
    f().steps.forEach((s, i) => {
      if (s.type !== 'calculate') return;
      const a = f().answers[i] ?? null;
      const key = calcKey(s, a);
      if (!key || calcCache.has(key) || calcPending.has(key)) return;
      calcPending.add(key);
      invoke<unknown>('evaluate_calc_formula', { formula: s.formula, variables: a, decimals: s.decimals })
        .then((v) => calcCache.store(key, { ok: true, text: typeof v === 'string' ? v : String(v) }))
        .catch((e) => calcCache.store(key, { ok: false, text: calcErrorWord(String(e)) }))
        .finally(() => {
          calcPending.delete(key);
          redraw();
        });
    });
  };

  const changed = (moveFocus = false) => {
    if (moveFocus) focusWanted.current = true;
    refreshCalcs();
    redraw();
  };

  const setActive = (i: number, calcVar = 0) => {
    const s = f();
    if (i < 0 || i >= s.steps.length) return;
    if (s.active !== i) s.prefix = '';
    s.active = i;
    s.calcVar = calcVar;
    changed(true);
  };

  const reset = () => {
    form.current = emptyForm(f().generation + 1);
    redraw();
  };

  const close = () => {
    getCurrentWindow().hide().catch((e) => console.warn('genius builder hide failed', e));
    invoke('notify_genius_builder_closed').catch((e) => console.error('notify_genius_builder_closed failed', e));
    reset();
  };

  const expand = () => {
    const s = f();
    if (!s.req || s.expanding || !allFilled(s.steps, s.answers)) return;
    s.expanding = true;
    const generation = s.generation;
    playChime();
    invoke('expand_genius_snippet', { snippetId: s.req.snippet.id, selections: s.answers, charsToDelete: s.req.chars_to_delete })
      .then(() => {
        if (f().generation === generation) close();
      })
      .catch((e) => {
        console.error('expand_genius_snippet failed', e);
        if (f().generation === generation) {
          f().expanding = false;
          redraw();
        }
      });
    redraw();
  };

  const expandLater = () => {
    const generation = f().generation;
    window.setTimeout(() => {
      if (f().generation === generation) expand();
    }, kAutoExpandDelayMs);
  };

  // The next step, or on the last one the expansion.
  const nextOrExpand = () => {
    const s = f();
    if (s.active < s.steps.length - 1) setActive(s.active + 1);
    else expand();
  };

  const choose = (step: number, option: number) => {
    const s = f();
    s.answers[step] = option;
    s.prefix = '';
    playClick();
    if (step < s.steps.length - 1) {
      setActive(step + 1);
    } else if (allFilled(s.steps, s.answers)) {
      changed();
      expandLater();
    } else {
      setActive(Math.max(0, firstUnfilled(s.steps, s.answers)));
    }
  };

  // Enter outside a field: expand, or fill the choice defaults first.
  const enterDefaults = () => {
    const s = f();
    if (allFilled(s.steps, s.answers)) return expand();
    let applied = false;
    s.steps.forEach((st, i) => {
      if (st.type !== 'choice' || stepFilled(st, s.answers[i] ?? null)) return;
      const d = st.group.choices.findIndex((c) => c.isDefault);
      if (d >= 0) {
        s.answers[i] = d;
        applied = true;
      }
    });
    if (!applied) return;
    if (allFilled(s.steps, s.answers)) {
      changed();
      expandLater();
    } else {
      setActive(firstUnfilled(s.steps, s.answers));
    }
  };

  const storeCalcField = (step: number, v: number) => {
    const s = f();
    const st = s.steps[step];
    if (st?.type !== 'calculate') return;
    const name = st.variables[v];
    if (name === undefined) return;
    const text = s.calcText[step]?.[name] ?? '';
    const prev = s.answers[step];
    s.answers[step] = { ...(prev && typeof prev === 'object' ? prev : {}), [name]: fieldNumber(text) };
  };

  // A new request replaces the current one.
  useEffect(() => {
    let off: (() => void) | null = null;
    listen<unknown>('genius-snippet-triggered', (e) => {
      const req = readRequest(e.payload);
      if (!req) {
        console.warn('genius-snippet-triggered without a snippet');
        return;
      }
      const steps = stepsOf(req);
      form.current = {
        ...emptyForm(f().generation + 1),
        req,
        steps,
        answers: steps.map(() => null),
        inputText: steps.map(() => ''),
        calcText: steps.map(() => ({})),
      };
      window.focus();
      changed(true);
    })
      .then((un) => (off = un))
      .catch((e) => console.error('genius-snippet-triggered listener refused', e));
    return () => off?.();
  }, []);

  // Keys are window-wide.
  useEffect(() => {
    const onKey = (ev: KeyboardEvent) => {
      const s = f();
      if (ev.key === 'Escape') {
        ev.preventDefault();
        if (s.req) close();
        return;
      }
      if (!s.req || (s.steps.length === 0 && ev.key !== 'Enter')) return;
      const step = s.steps[s.active];
      const inField = ev.target instanceof HTMLInputElement;
      if (ev.key === 'Tab') {
        ev.preventDefault();
        if (ev.shiftKey) return setActive(s.active - 1);
        if (step?.type === 'calculate') {
          storeCalcField(s.active, s.calcVar);
          if (s.calcVar < step.variables.length - 1) return setActive(s.active, s.calcVar + 1);
        }
        if (s.active < s.steps.length - 1) return setActive(s.active + 1);
        changed();
        if (allFilled(s.steps, s.answers)) expand();
        return;
      }
      if (ev.key === 'Enter') {
        ev.preventDefault();
        if (inField && step?.type === 'input') return nextOrExpand();
        if (inField && step?.type === 'calculate') {
          storeCalcField(s.active, s.calcVar);
          if (stepFilled(step, s.answers[s.active] ?? null)) return nextOrExpand();
          const missing = step.variables.findIndex((v) => typeof (s.answers[s.active] as Record<string, number> | null)?.[v] !== 'number');
          return setActive(s.active, Math.max(0, missing));
        }
        return enterDefaults();
      }
      if (step?.type !== 'choice' || inField || ev.ctrlKey || ev.metaKey || ev.altKey) return;
      if (ev.key === 'Backspace') {
        ev.preventDefault();
        s.prefix = s.prefix.slice(0, -1);
        return changed();
      }
      if (isPrefixKey(ev.key)) {
        ev.preventDefault();
        const prefix = s.prefix + ev.key.toLowerCase();
        const out = resolvePrefix(step.group.choices, prefix);
        if ('pick' in out) return choose(s.active, out.pick);
        if ('keep' in out) s.prefix = prefix;
        changed();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  // Focus follows the active step.
  useEffect(() => {
    if (!focusWanted.current) return;
    focusWanted.current = false;
    const s = f();
    const step = s.steps[s.active];
    let el: HTMLElement | null = null;
    if (step?.type === 'input') el = document.querySelector<HTMLElement>(`[data-step="${s.active}"] input`);
    else if (step?.type === 'calculate') el = document.querySelector<HTMLElement>(`[data-step="${s.active}"] input[data-var="${s.calcVar}"]`);
    el ??= document.querySelector<HTMLElement>('[data-testid=genius-builder]');
    el?.focus();
  });

  const s = f();
  if (!s.req) return <div className="gb-idle" data-testid="genius-builder-idle" />;
  const req = s.req;
  const title = req.snippet.title || req.snippet.abbreviation || 'Genius snippet';
  const ready = allFilled(s.steps, s.answers);

  let k = -1;
  const body = req.parsed.segments.map((seg, si) => {
    if (seg.type === 'text') return <span key={si} className="gb-text">{seg.content}</span>;
    const i = ++k;
    const step = s.steps[i];
    const active = i === s.active;
    const a = s.answers[i] ?? null;
    const activate = () => {
      if (!active) setActive(i);
    };
    if (step.type === 'choice') {
      const chosen = stepFilled(step, a) ? step.group.choices[a as number] : null;
      if (!active)
        return (
          <button key={si} type="button" className="gb-step gb-choice closed" data-step={i} data-testid={`gb-step-${i}`} onClick={activate}>
            {chosen ? chosen.value : '...'}
          </button>
        );
      return (
        <span key={si} className="gb-step gb-choice open" data-step={i} data-testid={`gb-step-${i}`}>
          <span className="gb-choice-button" data-testid={`gb-choice-button-${i}`}>
            {chosen ? (
              <>
                {chosen.value} <kbd>{chosen.key}</kbd>
              </>
            ) : s.prefix ? (
              `${s.prefix}_`
            ) : (
              'Select...'
            )}
          </span>
          <span className="gb-options" role="listbox">
            {choicesFiltered(step.group.choices, s.prefix).map(([c, ci]) => (
              <button key={ci} type="button" role="option" aria-selected={a === ci} className="gb-option" data-testid={`gb-option-${i}-${ci}`} onClick={() => choose(i, ci)}>
                <kbd>{c.key}</kbd> {c.value}
                {c.isDefault && (
                  <span className="gb-default" title="Default (auto-filled on Enter)">
                    ★
                  </span>
                )}
              </button>
            ))}
          </span>
        </span>
      );
    }
    if (step.type === 'input') {
      const numeric = step.validation === 'number';
      return (
        <span key={si} className={`gb-step gb-input${active ? ' open' : ''}`} data-step={i} data-testid={`gb-step-${i}`}>
          <input
            type="text"
            inputMode={numeric ? 'decimal' : undefined}
            placeholder={step.label}
            aria-label={step.label}
            value={s.inputText[i] ?? ''}
            onFocus={() => {
              if (!active) {
                s.prefix = '';
                s.active = i;
                redraw();
              }
            }}
            onChange={(e) => {
              const text = e.target.value;
              if (numeric && !numberEditAllowed(text)) return;
              s.inputText[i] = text;
              s.answers[i] = text === '' ? null : text;
              changed();
            }}
          />
        </span>
      );
    }
    const r = calcResult(i);
    const shown = r ? r.text : null;
    if (!active)
      return (
        <button key={si} type="button" className="gb-step gb-calc closed" data-step={i} data-testid={`gb-step-${i}`} onClick={activate}>
          ∑ {shown ?? '...'}
        </button>
      );
    return (
      <span key={si} className="gb-step gb-calc open" data-step={i} data-testid={`gb-step-${i}`}>
        <span className="gb-calc-label">{step.label}</span>
        {step.variables.map((v, vi) => (
          <label key={v} className="gb-var">
            {v}
            <input
              type="text"
              inputMode="decimal"
              placeholder="0"
              data-var={vi}
              data-testid={`gb-calc-${i}-${v}`}
              value={s.calcText[i]?.[v] ?? ''}
              onFocus={() => {
                s.calcVar = vi;
              }}
              onChange={(e) => {
                const text = e.target.value;
                s.calcText[i] = { ...s.calcText[i], [v]: text };
                const prev = (s.answers[i] as Record<string, number> | null) ?? {};
                const next = { ...prev };
                if (text.trim() === '') delete next[v];
                else next[v] = fieldNumber(text);
                s.answers[i] = next;
                changed();
              }}
            />
          </label>
        ))}
        <span className={`gb-result${r && !r.ok ? ' error' : ''}`} data-testid={`gb-result-${i}`}>
          {shown !== null ? `= ${shown}` : '= ...'}
        </span>
      </span>
    );
  });

  return (
    <div className="gb-panel" data-testid="genius-builder" tabIndex={-1}>
      <header className="gb-head">
        <span className="gb-bolt">⚡</span>
        <span className="gb-title" data-testid="gb-title">
          {title}
        </span>
        <button type="button" className="gb-close" title="Close" aria-label="Close" data-testid="gb-close" onClick={close}>
          ✕
        </button>
      </header>
      <div className="gb-form" data-testid="gb-form">
        {s.steps.length === 0 ? <p className="gb-empty">This snippet has nothing to fill in; press Enter to insert it.</p> : null}
        {body}
      </div>
      <div className="gb-preview">
        <div className="gb-preview-label">Preview:</div>
        <div className="gb-preview-text" data-testid="gb-preview">
          {previewText(req, s.answers, calcResult)}
        </div>
      </div>
      <footer className="gb-foot">
        <span className="gb-hint">{kHint}</span>
        <button type="button" className="gb-expand" data-testid="gb-expand" disabled={!ready || s.expanding} onClick={expand}>
          {s.expanding ? 'Expanding...' : 'Expand (Enter / Tab)'}
        </button>
      </footer>
    </div>
  );
}

createRoot(document.getElementById('root')!).render(<GeniusBuilder />);
