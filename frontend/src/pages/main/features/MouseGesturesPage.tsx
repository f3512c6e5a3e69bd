// Mouse Gestures: the trigger settings, then the stored gestures (name,
// directions, action, on or off, delete) and a pad where a new gesture is
// drawn with the left button: the stroke is turned into its directions by
// mouse_gestures_quantize (24-pixel segments) and saved with its name and
// action by mouse_gestures_create. Reads mouse_gestures_get_all; changes with
// mouse_gestures_update and mouse_gestures_delete.
import { useCallback, useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { invoke } from '../../../shared/bridge';
import { KeyControls } from './keyControls';
import { kKeyPages } from './keyPages';
import { actionLabel, actionOf, arrows, kGestureActions, pointsPath } from './gesturePad';

interface Gesture {
  id: string;
  name: string;
  directions: string[];
  action: { type?: string };
  enabled: boolean;
}

export default function MouseGesturesPage() {
  const [gestures, setGestures] = useState<Gesture[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [points, setPoints] = useState<Array<[number, number]>>([]);
  const [directions, setDirections] = useState<string[]>([]);
  const [name, setName] = useState('');
  const [actionType, setActionType] = useState(kGestureActions[0][0]);
  const [content, setContent] = useState('');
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
    if (actionType === 'text' && !content.trim()) return setFormError('Enter the text the gesture types.');
    setBusy(true);
    try {
      await invoke('mouse_gestures_create', {
        gesture: { name: name.trim(), directions, rawPoints: points, action: actionOf(actionType, content), enabled: true },
      });
      setPoints([]);
      setDirections([]);
      setName('');
      setContent('');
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
            <select data-testid="gesture-action" value={actionType} onChange={(e) => setActionType(e.target.value)}>
              {kGestureActions.map(([v, l]) => (
                <option key={v} value={v}>{l}</option>
              ))}
            </select>
          </label>
          {actionType === 'text' && (
            <label>
              Text <input data-testid="gesture-text" value={content} onChange={(e) => setContent(e.target.value)} />
            </label>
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
                <span className="muted small">{actionLabel(g.action)}</span>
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
