// Shortcuts: the shortcut recorder fields and the middle-click switch.
import { X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { canConfirmShortcut, recordKeyDown, recordKeyUp } from '../shortcut';
import { updateSettings } from '../settingsStore';
import { Row, SectionTitle, SwitchRow, useSettings } from './controls';

function ShortcutField({ label, settingKey, clearable }: { label: string; settingKey: string; clearable: boolean }) {
  const { settings, loaded } = useSettings();
  const [recording, setRecording] = useState(false);
  const [text, setText] = useState('');
  const stored = typeof settings[settingKey] === 'string' && settings[settingKey] !== '' ? (settings[settingKey] as string) : null;

  useEffect(() => {
    if (!recording) return;
    // Every key goes to the recorder while it records, none to the page.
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

  const confirm = () => {
    if (!canConfirmShortcut(text)) return;
    setRecording(false);
    void updateSettings({ [settingKey]: text });
  };

  return (
    <Row label={label} testId={`row-${settingKey}`}>
      {recording ? (
        <span className="recorder" data-testid={`recorder-${settingKey}`}>
          <kbd className="recording" data-testid={`recording-${settingKey}`}>{text || 'Press keys…'}</kbd>
          <button type="button" className="primary" disabled={!canConfirmShortcut(text)} onClick={confirm}>
            Confirm
          </button>
          <button type="button" onClick={() => setRecording(false)}>
            Cancel
          </button>
        </span>
      ) : (
        <span className="recorder">
          <button
            type="button"
            className="shortcut-button"
            disabled={!loaded}
            data-testid={`shortcut-${settingKey}`}
            onClick={() => {
              setText('');
              setRecording(true);
            }}
          >
            {stored ?? 'Click to set'}
          </button>
          {clearable && stored && (
            <button type="button" disabled={!loaded} title="Clear shortcut" aria-label="Clear shortcut" onClick={() => void updateSettings({ [settingKey]: undefined })}>
              <X size={14} />
            </button>
          )}
        </span>
      )}
    </Row>
  );
}

export function ShortcutsSection() {
  return (
    <section className="settings-section" data-testid="section-shortcuts">
      <SectionTitle>Keyboard Shortcuts</SectionTitle>
      <ShortcutField label="Create Snippet Shortcut" settingKey="createSnippetShortcut" clearable={false} />
      <SwitchRow label="Middle Click to Create Snippet" settingKey="createSnippetMiddleClick" />
      <ShortcutField label="Toggle Expansion Shortcut" settingKey="toggleExpansionShortcut" clearable />
    </section>
  );
}
