// A shortcut field that captures a key press: a click starts recording,
// every key goes to the recorder (none to the page) and reads back as
// "Ctrl+Shift+K"; Confirm stores a whole combination, Cancel keeps the old.
import { X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { canConfirmShortcut, recordKeyDown, recordKeyUp } from './shortcut';

// The combination being pressed while `recording` is on: every key goes to
// the recorder, none to the page. The setter clears it before a recording.
export function useShortcutCapture(recording: boolean): [string, (text: string) => void] {
  const [text, setText] = useState('');
  useEffect(() => {
    if (!recording) return;
    const down = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      setText(recordKeyDown(e));
    };
    const up = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      setText((t) => recordKeyUp(t, e));
    };
    window.addEventListener('keydown', down, true);
    window.addEventListener('keyup', up, true);
    return () => {
      window.removeEventListener('keydown', down, true);
      window.removeEventListener('keyup', up, true);
    };
  }, [recording]);
  return [text, setText];
}

export function ShortcutRecorder({ value, label, testKey, disabled, clearable, onCommit }: {
  value: string | null;
  label: string;
  // data-testid suffix: shortcut-, recorder- and recording-<testKey>.
  testKey: string;
  disabled: boolean;
  clearable: boolean;
  // The new combination, or null to clear it.
  onCommit: (shortcut: string | null) => void;
}) {
  const [recording, setRecording] = useState(false);
  const [text, setText] = useShortcutCapture(recording);

  const confirm = () => {
    if (!canConfirmShortcut(text)) return;
    setRecording(false);
    onCommit(text);
  };

  if (recording) {
    return (
      <span className="recorder" data-testid={`recorder-${testKey}`}>
        <kbd className="recording" data-testid={`recording-${testKey}`} aria-live="polite">{text || 'Press keys…'}</kbd>
        <button type="button" className="primary" disabled={!canConfirmShortcut(text)} onClick={confirm}>
          Confirm
        </button>
        <button type="button" onClick={() => setRecording(false)}>
          Cancel
        </button>
      </span>
    );
  }
  return (
    <span className="recorder">
      <button
        type="button"
        className="shortcut-button"
        aria-label={`${label}: ${value ?? 'not set'} (click to record)`}
        disabled={disabled}
        data-testid={`shortcut-${testKey}`}
        onClick={() => {
          setText('');
          setRecording(true);
        }}
      >
        {value ?? 'Click to set'}
      </button>
      {clearable && value && (
        <button type="button" disabled={disabled} title="Clear shortcut" aria-label="Clear shortcut" data-testid={`clear-${testKey}`} onClick={() => onCommit(null)}>
          <X size={14} />
        </button>
      )}
    </span>
  );
}
