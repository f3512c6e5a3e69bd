// Insertion: how snippets are suggested and typed.
import { ChoiceRow, NumberRow, SectionTitle, SliderRow, SwitchRow, useSettings } from './controls';

export function InsertionSection() {
  const { settings, loaded } = useSettings();
  const showVolume = settings.prefixMatchSound === true || (settings.expansionFeedback ?? 'beep') !== 'none';
  return (
    <section className="settings-section" data-testid="section-insertion">
      <SectionTitle>Insertion Settings</SectionTitle>
      {!loaded && <p className="muted" data-testid="settings-loading">Loading settings…</p>}
      <SwitchRow label="Show SmartComplete" settingKey="showIntelliSense" />
      <ChoiceRow label="Min Characters to Suggest" settingKey="minCharsToSuggest" choices={[1, 2, 3, 4, 5].map((n) => ({ value: n, label: String(n) }))} />
      <ChoiceRow
        label="Placement Without Caret Signal"
        settingKey="popupNoCaretPlacement"
        choices={[
          { value: 'mouse', label: 'Mouse position' },
          { value: 'hide', label: 'Hidden' },
          { value: 'corner', label: 'Window corner' },
        ]}
      />
      {settings.popupNoCaretPlacement === 'corner' && (
        <ChoiceRow
          label="Parking Corner"
          settingKey="popupCornerPosition"
          choices={[
            { value: 'top_right', label: 'Top right' },
            { value: 'top_left', label: 'Top left' },
            { value: 'bottom_right', label: 'Bottom right' },
            { value: 'bottom_left', label: 'Bottom left' },
          ]}
        />
      )}
      <ChoiceRow
        label="Suggestion Layout"
        settingKey="smartCompleteCompact"
        choices={[
          { value: false, label: 'Default' },
          { value: true, label: 'Compact' },
        ]}
      />
      <ChoiceRow
        label="Expansion Preview"
        settingKey="smartCompletePreview"
        fallback="always"
        choices={[
          { value: 'always', label: 'Always on' },
          { value: 'hover', label: 'On hover only' },
          { value: 'disabled', label: 'Disabled' },
        ]}
      />
      <ChoiceRow label="Max Suggestions" settingKey="maxSuggestions" choices={[3, 5, 7, 10].map((n) => ({ value: n, label: String(n) }))} />
      <SwitchRow label="Match by Content" settingKey="matchByContent" />
      <NumberRow label="Multiline Emoji Threshold" settingKey="multilineEmojiThreshold" min={2} max={99} step={1} />
      <SwitchRow label="Templates" settingKey="templatesEnabled" hint="Shows the Templates tab" />
      <SwitchRow label="Expand on Type" settingKey="expandOnType" />
      <SwitchRow label="Newline on Trigger" settingKey="newlineOnTrigger" />
      <ChoiceRow
        label="Paste Method"
        settingKey="pasteMethod"
        choices={[
          { value: 'auto', label: 'Automatic' },
          { value: 'ctrl_v', label: 'Ctrl+V' },
          { value: 'shift_insert', label: 'Shift+Insert' },
        ]}
      />
      <NumberRow label="Trigger Delay (ms)" settingKey="triggerDelay" min={0} max={1000} step={50} />
      <SwitchRow label="Play Sound" settingKey="playSound" />
      <SwitchRow label="Prefix Match Tone" settingKey="prefixMatchSound" />
      <ChoiceRow
        label="Expansion Confirmation"
        settingKey="expansionFeedback"
        choices={[
          { value: 'none', label: 'None' },
          { value: 'beep', label: 'Beep' },
          { value: 'speak', label: 'Speak Preview' },
        ]}
      />
      {showVolume && <SliderRow label="Feedback Volume" settingKey="expansionFeedbackVolume" min={0} max={100} />}
      <SwitchRow label="Disable Expansion" settingKey="expansionDisabled" />
      <p className="section-note">
        With “Expand on Type” off, an abbreviation expands when you type it followed by a space. With it on, it expands as
        soon as the abbreviation matches.
      </p>
    </section>
  );
}
