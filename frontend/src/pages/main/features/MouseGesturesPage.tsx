// Mouse Gestures: the trigger settings, then the stored gestures (name,
// directions, action, on or off, delete) and a pad where a new gesture is
// drawn with the left button: the stroke is turned into its directions by
// mouse_gestures_quantize (24-pixel segments) and saved with its name and
// action by mouse_gestures_create. The actions are the chords' (a key combo,
// text, a command, a chain) plus the mode activations and a Madness
// sequence. Reads mouse_gestures_get_all; changes with mouse_gestures_update
// and mouse_gestures_delete.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { invoke } from '../../../shared/bridge';
import { KeyControls } from './keyControls';
import { kKeyPages } from './keyPages';
import { useChains } from './chainChoices';
import { type GestureAction, actionError, actionLabel, actionOf, arrows, gestureActionChoiceLabel, kGestureActionNotes, kGestureActions, kGestureRunChainNote, kGestureSequenceNote, pointsPath, sequenceText } from './gesturePad';
import { sequenceKeys } from './madnessBindings';
import { commandChoiceLabel, commandName, commandOnThisPlatform, kChordCommands } from './rules';

const kModifiers = ['Ctrl', 'Shift', 'Alt', 'Cmd'];

interface Gesture {
  id: string;
  name: string;
  directions: string[];
  action: GestureAction;
  enabled: boolean;
}

export default function MouseGesturesPage() {
  const [gestures, setGestures] = useState<Gesture[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [points, setPoints] = useState<Array<[number, number]>>([]);
  const [directions, setDirections] = useState<string[]>([]);
  const [name, setName] = useState('');
  const { chains, problem: chainsProblem } = useChains();
  const [action, setAction] = useState<GestureAction>({ type: kGestureActions[0][0] });
  const [formError, setFormError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const drawing = useRef(false);

  const load = useCallback(async () => {
    try {
      const list = await invoke<Gesture[]>('mouse_gestures_get_all');
      setGestures(Array.isArray(list) ? list : []);
      setError(null);
    } catch (e) {
      console.error('mouse_gestures_get_all failed:', String(e));
      setError(String(e));
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  const at = (e: ReactPointerEvent<SVGSVGElement>): [number, number] => {
    const r = e.currentTarget.getBoundingClientRect();
    return [e.clientX - r.left, e.clientY - r.top];
  };
  const down = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (e.button !== 0) return;
    e.currentTarget.setPointerCapture(e.pointerId);
    drawing.current = true;
    const first = at(e);
    setPoints([first]);
    setDirections([]);
    setFormError(null);
  };
  const move = (e: ReactPointerEvent<SVGSVGElement>) => {
    if (!drawing.current) return;
    const point = at(e); // read now: the event's target is gone once the update runs
    setPoints((p) => [...p, point]);
  };
  const up = async () => {
    if (!drawing.current) return;
    drawing.current = false;
    try {
      const dirs = await invoke<string[]>('mouse_gestures_quantize', { points, minSegmentPx: 24 });
      setDirections(Array.isArray(dirs) ? dirs : []);
      if (!dirs?.length) setFormError('The stroke was too short to read. Draw a longer line.');
    } catch (e) {
      setFormError(`The stroke could not be read: ${String(e)}`);
    }
  };

  const save = async () => {
    if (!directions.length) return setFormError('Draw the gesture on the pad first.');
    const refused = actionError(action);
    if (refused) return setFormError(refused);
    setBusy(true);
    try {
      await invoke('mouse_gestures_create', {
        gesture: { name: name.trim(), directions, rawPoints: points, action, enabled: true },
      });
      setPoints([]);
      setDirections([]);
      setName('');
      setAction(actionOf(String(action.type), kChordCommands[0][0], chains[0]?.id ?? ''));
      setFormError(null);
      await load();
    } catch (e) {
      setFormError(`The gesture was not saved: ${String(e)}`);
    } finally {
      setBusy(false);
    }
  };
  const change = async (run: () => Promise<unknown>, what: string) => {
    try {
      await run();
      await load();
    } catch (e) {
      console.error(`${what} failed:`, String(e));
      setError(`${what} failed: ${String(e)}`);
    }
  };

  return (
    <div className="mouse-gestures-page" data-testid="mouse-gestures-page">
      <KeyControls page={kKeyPages.MouseGesturesSettings} />
      <section className="panel">
        <div className="panel-head">
          <h3>New gesture</h3>
        </div>
        <svg
          className="gesture-pad"
          data-testid="gesture-pad"
          width="360"
          height="220"
          role="img"
          aria-label="Drawing pad: hold the left button and draw the gesture"
          onPointerDown={down}
          onPointerMove={move}
          onPointerUp={() => void up()}
        >
          <rect x="0.5" y="0.5" width="359" height="219" rx="8" className="pad-frame" />
          {points.length > 1 ? (
            <path d={pointsPath(points)} className="pad-stroke" />
          ) : (
            <text x="180" y="114" textAnchor="middle" className="pad-hint">Hold the left button and draw</text>
          )}
        </svg>
        <p data-testid="gesture-directions" className="gesture-directions">
          {directions.length ? `Directions: ${arrows(directions)} (${directions.join(', ')})` : 'No stroke yet.'}
        </p>
        <div className="gesture-form">
          <label>
            Name <input data-testid="gesture-name" value={name} placeholder="e.g. Power user" onChange={(e) => setName(e.target.value)} />
          </label>
          <label>
            Action{' '}
            <select data-testid="gesture-action" value={String(action.type)}
              onChange={(e) => setAction(actionOf(e.target.value, kChordCommands[0][0], chains[0]?.id ?? ''))}>
              {kGestureActions.map(([v, l]) => (
                <option key={v} value={v}>{gestureActionChoiceLabel(v, l)}</option>
              ))}
            </select>
          </label>
          {action.type === 'text' && (
            <label>
              Text <input data-testid="gesture-text" value={String(action.content ?? '')} onChange={(e) => setAction({ ...action, content: e.target.value })} />
            </label>
          )}
          {action.type === 'combo' && (
            <span className="combo-edit" data-testid="gesture-combo">
              {kModifiers.map((m) => {
                const mods = Array.isArray(action.modifiers) ? (action.modifiers as string[]) : [];
                return (
                  <label key={m} className="pick-row inline">
                    <input type="checkbox" checked={mods.includes(m)}
                      onChange={() => setAction({ ...action, modifiers: mods.includes(m) ? mods.filter((x) => x !== m) : [...mods, m] })} />
                    {m}
                  </label>
                );
              })}
              <input type="text" aria-label="Key" placeholder="Key, e.g. T" value={String(action.key ?? '')} onChange={(e) => setAction({ ...action, key: e.target.value })} />
            </span>
          )}
          {action.type === 'command' && (
            <span className="command-pick">
              <select aria-label="Command" data-testid="gesture-command" value={commandName(action.command)} onChange={(e) => setAction({ ...action, command: e.target.value })}>
                {kChordCommands.map(([v, l]) => <option key={v} value={v}>{commandChoiceLabel(v, l)}</option>)}
              </select>
              {commandOnThisPlatform(String(action.command ?? '')) && (
                <span className="notice warn small" data-testid="gesture-note">{commandOnThisPlatform(String(action.command ?? ''))!.gesture}</span>
              )}
            </span>
          )}
          {kGestureActionNotes[String(action.type)] && <span className="notice warn small" data-testid="gesture-note">{kGestureActionNotes[String(action.type)]}</span>}
          {action.type === 'run_chain' && (
            <span className="chain-pick">
              {chainsProblem ? (
                <span className="error small">The chains could not be read: {chainsProblem}</span>
              ) : chains.length === 0 ? (
                <span className="muted small">No chains yet: make one in the Chains tab first.</span>
              ) : (
                <select aria-label="Chain" data-testid="gesture-chain" value={String(action.chainId ?? '')} onChange={(e) => setAction({ ...action, chainId: e.target.value })}>
                  {!chains.some((c) => c.id === action.chainId) && <option value="">Choose a chain…</option>}
                  {chains.map((c) => <option key={c.id} value={c.id}>{c.name}</option>)}
                </select>
              )}
              <span className="notice warn small" data-testid="gesture-note">{kGestureRunChainNote}</span>
            </span>
          )}
          {action.type === 'madness_sequence' && (
            <span className="chain-pick">
              <label>
                Keys <input data-testid="gesture-sequence" placeholder="e.g. dW" value={sequenceText(action.keys)}
                  onChange={(e) => setAction({ ...action, keys: sequenceKeys(e.target.value) })} />
              </label>
              <span className="notice warn small" data-testid="gesture-note">{kGestureSequenceNote}</span>
            </span>
          )}
          <button type="button" data-testid="gesture-save" disabled={busy} onClick={() => void save()}>Save gesture</button>
          <button type="button" className="link" onClick={() => { setPoints([]); setDirections([]); setFormError(null); }}>Clear</button>
        </div>
        {formError && <p className="error" data-testid="gesture-form-error">{formError}</p>}
      </section>
      <section className="panel">
        <div className="panel-head">
          <h3>Your gestures</h3>
        </div>
        {error && <p className="error" data-testid="gestures-error">{error}</p>}
        {gestures === null ? (
          !error && <p className="muted">Loading gestures…</p>
        ) : gestures.length === 0 ? (
          <p className="empty-state" data-testid="gestures-empty">No gestures yet. Draw one on the pad above.</p>
        ) : (
          <ul className="gesture-list" data-testid="gesture-list">
            {gestures.map((g) => (
              <li key={g.id} className="gesture-row" data-testid="gesture-row">
                <span className="name">{g.name.trim() || g.directions.join(' ')}</span>
                <span className="arrows" aria-label={`Directions ${g.directions.join(', ')}`}>{arrows(g.directions)}</span>
                <span className="muted small">{actionLabel(g.action, chains)}</span>
                <span className="spacer" />
                <label className="small">
                  <input
                    type="checkbox"
                    checked={g.enabled}
                    onChange={(e) => void change(() => invoke('mouse_gestures_update', { id: g.id, gesture: { enabled: e.target.checked } }), 'Switching')}
                  />{' '}
                  On
                </label>
                <button type="button" className="danger" onClick={() => void change(() => invoke('mouse_gestures_delete', { id: g.id }), 'Deleting')}>
                  Delete
                </button>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}
