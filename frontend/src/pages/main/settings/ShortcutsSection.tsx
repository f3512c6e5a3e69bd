// Shortcuts: the shortcut recorder fields and the middle-click switch.
import { ShortcutRecorder } from '../ShortcutRecorder';
import { updateSettings } from '../settingsStore';
import { Row, SectionTitle, SwitchRow, useSettings } from './controls';

function ShortcutField({ label, settingKey, clearable }: { label: string; settingKey: string; clearable: boolean }) {
  const { settings, loaded } = useSettings();
  const stored = typeof settings[settingKey] === 'string' && settings[settingKey] !== '' ? (settings[settingKey] as string) : null;
  return (
    <Row label={label} testId={`row-${settingKey}`}>
      <ShortcutRecorder value={stored} label={label} testKey={settingKey} disabled={!loaded} clearable={clearable}
        onCommit={(text) => void updateSettings({ [settingKey]: text ?? undefined })} />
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
