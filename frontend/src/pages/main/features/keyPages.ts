// The controls of every feature page, by settings page name.
import { invoke } from '../../../shared/bridge';
import type { Settings } from '../settingsStore';
import type { Control, KeyPage } from './keyControls';
import { kOcrCaptureAnswer } from './rules';

const sw = (key: string, label: string, hint?: string): Control => ({ kind: 'switch', key, label, hint });
const choice = (key: string, label: string, choices: [string, string][]): Control => ({ kind: 'choice', key, label, choices });
const range = (key: string, label: string, min: number, max: number, step = 1, unit?: string): Control => ({ kind: 'range', key, label, min, max, step, unit });
const text = (key: string, label: string, placeholder?: string, hint?: string): Control => ({ kind: 'text', key, label, placeholder, hint });
// The hint of a setting this platform has no use for.
const kNoEffectHere = 'Has no effect on this computer.';
const shortcut = (key: string, label: string): Control => ({ kind: 'shortcut', key, label });
const heading = (label: string): Control => ({ kind: 'heading', label });
const toggleHold: [string, string][] = [['toggle', 'Toggle'], ['hold', 'Hold']];

const on = (s: Settings, k: string) => s[k] === true;

export const kKeyPages: Readonly<Record<string, KeyPage>> = {
  KeyboardInverterSettings: {
    controls: [
      text('keyboardInverterTriggerKey', 'Trigger Key', 'e.g. Space'),
      choice('keyboardInverterLayout', 'Keyboard Layout', [['QWERTY', 'QWERTY'], ['QWERTZ', 'QWERTZ'], ['AZERTY', 'AZERTY']]),
      { kind: 'keyMap', key: 'keyboardInverterCustomMap', label: 'Custom Mirror Map', hint: 'Keys that mirror to another key than the layout says' },
      sw('keyboardInverterAccentsEnabled', 'Accent on Hold'),
      range('keyboardInverterAccentDelayMs', 'Accent Delay', 100, 800, 50, 'ms'),
      heading('Spacebar'),
      sw('keyboardInverterSpaceTriggerEnabled', 'Spacebar Trigger'),
      sw('keyboardInverterSpaceDisarmOnRightKey', 'Disarm on Right-Hand Key'),
      sw('keyboardInverterSpaceTint', 'Bottom-Border Tint'),
      sw('keyboardInverterSpaceCursorIndicator', 'Cursor Indicator'),
      sw('keyboardInverterSpaceArmSound', 'Arm Sound'),
      sw('keyboardInverterSpaceKeypressSound', 'Keypress Sound'),
      sw('keyboardInverterSpaceHoldArmEnabled', 'Hold Space to Arm'),
      range('keyboardInverterSpaceHoldArmMs', 'Hold Duration', 150, 600, 50, 'ms'),
      sw('keyboardInverterSpaceIdleArmEnabled', 'Re-arm When Idle'),
      range('keyboardInverterSpaceIdleArmMs', 'Idle Time', 1000, 5000, 250, 'ms'),
    ],
  },
  PowerUserSettings: {
    controls: [
      shortcut('powerUserNavShortcut', 'Shortcut'),
      choice('powerUserNavTriggerMode', 'Shortcut Behavior', toggleHold),
      sw('powerUserNavShowLegend', 'Show Hints Overlay'),
      sw('powerUserNavDimBackground', 'Dim Background'),
      sw('powerUserNavCenterCursorOnPick', 'Center Cursor on Pick'),
      sw('powerUserShowWindowNumbers', 'Show Window Numbers'),
      sw('powerUserScrollLayerEnabled', 'Scroll Layer'),
      sw('powerUserNudgeEnabled', 'Pointer Nudge'),
      range('powerUserNudgeDistancePx', 'Nudge distance', 1, 300, 1, 'px'),
      range('powerUserNudgeRepeatMs', 'Repeat interval', 8, 250, 1, 'ms'),
      heading('Mouse keys'),
      shortcut('mouseKeysShortcut', 'Mouse Keys Shortcut'),
      choice('mouseKeysAction', 'Action', [['left_click', 'Left click'], ['right_click', 'Right click'], ['move', 'Move']]),
      sw('mouseKeysCapitalized', 'Capitalized Labels'),
      range('mouseKeysRows', 'Rows', 1, 26),
      range('mouseKeysCols', 'Columns', 1, 26),
      range('mouseKeysDepth', 'Depth', 1, 4),
      heading('Scroll keys'),
      shortcut('scrollKeysShortcut', 'Scroll Keys Shortcut'),
      text('scrollKeysUpKey', 'Scroll Up Key'),
      text('scrollKeysDownKey', 'Scroll Down Key'),
      range('scrollKeysDistance', 'Scroll Distance', 1, 2000),
      sw('scrollKeysSmooth', 'Smooth Scrolling'),
      heading('Element hints'),
      shortcut('elementHintsShortcut', 'Element Hints Shortcut'),
      text('elementHintsAlphabet', 'Hint Alphabet'),
      range('elementHintsAdjacencyRadiusPx', 'Radius', 0, 4000, 50, 'px'),
      range('elementHintsAdjacencyMaxCount', 'Max hints', 0, 200),
      range('elementHintsAdjacencyAncestorDepth', 'Container depth', 0, 10),
      heading('Window picker'),
      shortcut('windowPickerShortcut', 'Window Picker Shortcut'),
      { kind: 'windowPickerBindings', key: 'windowPickerExeBindings', label: 'Application Letters' },
    ],
  },
  MadnessSettings: {
    controls: [
      shortcut('madnessModeShortcut', 'Shortcut'),
      choice('madnessModeTriggerMode', 'Shortcut Behavior', toggleHold),
      sw('madnessOverlayTint', 'Red Tint Overlay'),
      sw('madnessShowBufferLabel', 'Show Buffer Label'),
      sw('madnessLabeledQuery', 'Labeled Query'),
      sw('madnessAutopick', 'Autopick'),
      sw('madnessRemoveOnBackspace', 'Remove on Backspace'),
      sw('madnessJavaFallbackEnabled', 'Java Fallback', kNoEffectHere),
      text('madnessJavaFallbackMethod', 'Java Fallback Method', undefined, kNoEffectHere),
      heading('Key bindings'),
      { kind: 'madnessBindings', key: 'madnessKeyBindings', label: 'Key Bindings' },
    ],
  },
  HighlightSettings: {
    controls: [
      shortcut('highlightModeShortcut', 'Shortcut'),
      choice('highlightModeTriggerMode', 'Shortcut Behavior', [['toggle', 'Toggle'], ['hold', 'Hold to stay (release exits)']]),
      sw('highlightAutopick', 'Autopick'),
      sw('highlightAutoinitQuery', 'Start Query at Once'),
      sw('highlightLabeledQuery', 'Labeled Query'),
    ],
  },
  BrutaloidSettings: {
    controls: [
      choice('brutaloidVariant', 'Variant', [['half', 'Half'], ['full', 'Full']]),
      choice('brutaloidHalfKey', 'Pedal Key', [['right', 'Right Alt'], ['left', 'Left Alt']]),
      choice('brutaloidLeftLayer', 'Left Alt Layer', [['power_user', 'Power User'], ['madness', 'Madness']]),
      choice('brutaloidRightLayer', 'Right Alt Layer', [['power_user', 'Power User'], ['madness', 'Madness']]),
      choice('brutaloidBothLayer', 'Both Alts Layer', [['highlight', 'Highlight'], ['none', 'None']]),
      sw('brutaloidInvertEnabled', 'Invert Pedals'),
    ],
    warnings: (s) => {
      if (!on(s, 'brutaloidEnabled')) return [];
      const out: string[] = [];
      for (const [k, name] of [['powerUserNavEnabled', 'Power User'], ['madnessModeEnabled', 'Madness'], ['highlightModeEnabled', 'Highlight Mode'], ['keyboardInverterEnabled', 'Keyboard Inverter']] as const)
        if (on(s, k)) out.push(`${name} is also on with its own shortcut; the pedals and the shortcut both switch it.`);
      if (on(s, 'empoweredAltEnabled') && (s.brutaloidVariant === 'full' || s.brutaloidHalfKey === 'left'))
        out.push('Empowered Left Alt also uses Left Alt; holding it will act as the pedal.');
      return out;
    },
  },
  ChainsSettings: { controls: [sw('radialMenuIncludeChains', 'Show chains in Radial Menu')] },
  MonitorHandlerSettings: {
    controls: [shortcut('monitorHandlerShortcut', 'Cycle Profiles Shortcut'), sw('monitorHandlerAutoRevert', 'Auto-revert (15s)', kNoEffectHere)],
    warnings: (s) => (on(s, 'radialMenuEnabled') && !on(s, 'radialMenuIncludeMonitors') ? ['Monitor profiles are not shown in the Radial Menu ("Include Monitor Profiles" is off).'] : []),
  },
  WorkspacesSettings: {
    controls: [
      shortcut('workspaceShortcut', 'Cycle Profiles Shortcut'),
      sw('workspaceSnapEnabled', 'Snap Zones', kNoEffectHere),
      range('workspaceSnapGap', 'Window Gap', 0, 32, 2, 'px'),
      sw('workspaceBrowserTabsEnabled', 'Browser Tab Matching'),
      range('workspaceBrowserTabsPort', 'Tab Server Port', 1024, 65535),
    ],
    warnings: (s) => (on(s, 'radialMenuEnabled') && !on(s, 'radialMenuIncludeWorkspaces') ? ['Workspace profiles are not shown in the Radial Menu ("Include Workspace Profiles" is off).'] : []),
  },
  QuickLaunchSettings: {
    controls: [],
    warnings: (s) => (on(s, 'radialMenuEnabled') && !on(s, 'radialMenuIncludeQuicklaunch') ? ['Apps are not shown in the Radial Menu ("Include QuickLaunch Apps" is off).'] : []),
  },
  AutorunSettings: { controls: [sw('autologoffEnabled', 'Autologoff'), range('autologoffForceKillSecs', 'Force-close after', 0, 120, 1, 's')] },
  // The Tether page (TetherPage.tsx) shows these above the devices.
  TetherSettings: {
    controls: [
      shortcut('tetherPushShortcut', 'Push Selection'),
      choice('tetherDropGesture', 'Drop Gesture', [['triple', 'Triple click'], ['double', 'Double click']]),
      sw('tetherRelayEnabled', 'Relay', 'Send text through the server when a device is not on this network'),
      text('tetherFileFolder', 'Receive Folder'),
      range('tetherMaxFileMb', 'Size Limit', 1, 102400, 256, 'MB'),
    ],
  },
  RadialMenuSettings: {
    controls: [
      shortcut('radialMenuShortcut', 'Shortcut'),
      choice('radialMenuTriggerMode', 'Trigger Mode', toggleHold),
      range('radialMenuSubmenuDelayMs', 'Submenu Hover Delay', 0, 2000, 50, 'ms'),
      sw('radialMenuCenterButton', 'Center Button'),
      choice('radialMenuCenterAction', 'Center Button Action', [['bring_to_front', 'Bring main window to front'], ['toggle_expansion', 'Toggle expansion']]),
      heading('Items'),
      sw('radialMenuIncludeWorkspaces', 'Include Workspace Profiles', 'On this computer choosing one answers “Workspaces are only supported on Windows”.'),
      sw('radialMenuIncludeMonitors', 'Include Monitor Profiles', 'On this computer choosing one answers “Monitor handling is only available on Windows”.'),
      sw('radialMenuIncludeQuicklaunch', 'Include QuickLaunch Apps'),
      sw('radialMenuIncludeChains', 'Include Chains'),
      sw('radialMenuShowExpansionToggle', 'Disable/Enable Expansion'),
      sw('radialMenuShowNewlineToggle', 'Newline on Enter'),
      sw('radialMenuShowAddToSnippet', 'New Snippet'),
      sw('radialMenuShowStash', 'Stash'),
      sw('radialMenuShowDidivovuvToggle', 'Didivovuv Mode'),
      sw('radialMenuShowSmartEditorToggle', 'Smart Editor Tools'),
      sw('radialMenuShowOpenNotes', 'Open Notes'),
      sw('radialMenuShowNewNote', 'New Note'),
      sw('radialMenuShowNewHotswap', 'New HS'),
      sw('radialMenuShowHotswapOption', 'HS Option'),
    ],
  },
  MouseMenuSettings: { controls: [shortcut('mouseMenuShortcut', 'Mouse Menu Shortcut'), choice('mouseMenuTriggerMode', 'Trigger Mode', [['hold', 'Hold'], ['toggle', 'Toggle']])] },
  MinatoSettings: {
    controls: [range('minatoDelayMs', 'Minato Delay (ms)', 100, 2000, 50), sw('minatoMouseExitTrigger', 'Trigger on Mouse Exit')],
    disabledWhileOff: 'minatoMode',
  },
  DidivovuvSettings: {
    controls: [
      shortcut('didivovuvShortcut', 'Toggle Shortcut'),
      choice('didivovuvDragTrigger', 'Drag Trigger', [['all', 'All'], ['forward', 'Forward'], ['backward', 'Backward'], ['none', 'None']]),
      choice('didivovuvSmartEditorTrigger', 'Empowered Mouse Handoff', [['whole_line', 'Whole line'], ['all', 'All'], ['none', 'None']]),
      sw('didivovuvSmartEnabled', 'Smart Matching'),
      range('didivovuvSmartMinWordLen', 'Minimum word length', 3, 8),
      range('didivovuvSmartMinSharedWords', 'Shared words required', 2, 6),
      sw('didivovuvContentSearchEnabled', 'Search by content'),
      sw('didivovuvMaxLinesEnabled', 'Ignore long suggestions'),
      range('didivovuvMaxSuggestionLines', 'Maximum lines', 1, 30),
      sw('didivovuvOcrMode', 'OCR Mode', kNoEffectHere),
      sw('didivovuvHotswapsEnabled', 'Hotswappables'),
    ],
  },
  ExpansionUndoerSettings: { controls: [shortcut('expansionUndoerShortcut', 'Undo Shortcut')] },
  ScreenOcrSettings: {
    platformNote: `On this computer the shortcut shows the region selector, but the capture answers “${kOcrCaptureAnswer}” and nothing reaches the clipboard.`,
    controls: [
      shortcut('ocrClipboardShortcut', 'Screen OCR Shortcut'),
      range('ocrAutoBoxWidth', 'Auto-Box Width (px)', 50, 1000, 10),
      range('ocrAutoBoxHeight', 'Auto-Box Height (px)', 20, 500, 10),
    ],
  },
  AutotrimSettings: { controls: [sw('autotrimInsertWhitespace', 'Insert Space After Expansion')] },
  SmartEditorSettings: {
    controls: [
      sw('lineCutEnabled', 'Smart Line Cut (Ctrl+X)'),
      sw('lineCopyEnabled', 'Smart Line Copy (Ctrl+C)'),
      sw('autoCloseBracketsEnabled', 'Auto-close Brackets', kNoEffectHere),
      shortcut('caseCycleShortcut', 'Cycle Case Shortcut'),
      { kind: 'list', key: 'smartEditorToolsExcludedApps', label: 'Excluded Apps', placeholder: 'comma-separated process names' },
    ],
  },
  KeyRemappingSettings: {
    controls: [
      sw('capsLockAsEnter', 'Remap CapsLock to Enter'),
      choice('capsLockToggleMethod', 'Real CapsLock toggle gesture', [['shift_capslock', 'Shift+CapsLock'], ['double_tap_shift', 'Double-tap Shift (same side, within 300 ms)']]),
      sw('pipeAsBackspace', 'Remap Backslash to Backspace'),
    ],
  },
  SelfishSettings: {
    platformNote: 'On this computer the toggle shortcut answers “Selfish Mode is only available on Windows”: no keystroke is forwarded.',
    controls: [
      shortcut('selfishModeShortcut', 'Toggle Shortcut'),
      choice('selfishModeInjectionMethod', 'Injection Method', [['postmessage', 'Post message'], ['focus_switch', 'Focus switch']]),
      sw('selfishModeAutoRecoverFocus', 'Auto-Recover Focus'),
    ],
  },
  MouseThrottleSettings: {
    platformNote: 'On this computer the trigger key answers “Mouse speed control not available on this platform”: the pointer speed never changes.',
    controls: [text('mouseThrottleTriggerKey', 'Trigger Key'), range('mouseThrottleReduction', 'Speed Reduction', 10, 90, 10, '%')],
  },
  MouseGesturesSettings: {
    controls: [
      choice('mouseGesturesTriggerMode', 'Trigger', [['middle', 'Middle button'], ['right', 'Right button'], ['dual', 'Both buttons'], ['key', 'Held key']]),
      text('mouseGesturesTriggerKey', 'Trigger Key'),
      sw('mouseGesturesShowTrail', 'Stroke Trail'),
      sw('mouseGesturesLivePreview', 'Live Match Preview'),
      { kind: 'list', key: 'mouseGesturesExcludedApps', label: 'Excluded Apps', placeholder: 'comma-separated executable names' },
    ],
    warnings: (s) => {
      if (!on(s, 'mouseGesturesEnabled')) return [];
      const out: string[] = [];
      const mode = s.mouseGesturesTriggerMode;
      const remember = on(s, 'rememberEnabled') ? String(s.rememberTriggerMode ?? '') : '';
      if (mode === 'middle' && remember.includes('middle')) out.push('Remember also uses the middle button.');
      if (mode === 'dual' && remember.includes('dual')) out.push('Remember also uses both buttons together.');
      if (on(s, 'createSnippetMiddleClick') && mode === 'middle') out.push('Middle-click snippet creation also uses the middle button.');
      if (on(s, 'mouseThrottleEnabled') && mode === 'key' && s.mouseThrottleTriggerKey === s.mouseGesturesTriggerKey) out.push('Mouse Throttle uses the same trigger key.');
      if (s.mouseGesturesChordDisabled === false && !on(s, 'chordsEnabled')) out.push('The gesture chord does nothing while Chords is off.');
      return out;
    },
  },
  MouseFocuserSettings: {
    platformNote: 'This platform has no mouse focuser: switched on, it focuses nothing.',
    controls: [range('mouseFocuserDelayMs', 'Focus Delay', 50, 500, 50, 'ms')],
  },
  BorderFocuserSettings: {
    platformNote: 'This platform has no border focuser: switched on, it focuses nothing.',
    controls: [range('borderFocuserDelayMs', 'Switch Delay', 0, 500, 50, 'ms')],
  },
  EmpoweredMouseSettings: {
    controls: (['Left', 'Right', 'Middle', 'Dual'] as const).map((b) =>
      choice(`empoweredMouse${b}Action`, `${b === 'Dual' ? 'Left+Right' : b} Click`, [
        ['none', 'None'], ['select_line', 'Select the whole line'], ['select_to_start', 'Select from the line start to the cursor'], ['select_to_end', 'Select from the cursor to the line end'],
      ]),
    ),
    warnings: (s) => (on(s, 'empoweredMouseEnabled') && on(s, 'rememberEnabled') ? ['Remember uses a modifier click too; the two may fire together.'] : []),
  },
  MusicalNotesSettings: { controls: [range('musicalNotesVolume', 'Notes Volume', 0, 100, 1, '%')] },
  ModifierOverlaySettings: {
    controls: [choice('modifierOverlayCorner', 'Position', [['top-left', 'Top left'], ['top-right', 'Top right'], ['bottom-left', 'Bottom left'], ['bottom-right', 'Bottom right']])],
    hiddenWhileOff: 'modifierOverlayEnabled',
    afterChange: (key) => {
      if (key === 'modifierOverlayCorner') invoke('set_modifier_overlay_enabled', { enabled: true }).catch((e) => console.error('set_modifier_overlay_enabled failed:', String(e)));
    },
  },
  AltTabMarkerSettings: { platformNote: 'This platform draws no Alt-Tab marker: switched on, it marks nothing.', controls: [] },
  ActionPopsSettings: {
    controls: [
      sw('actionPopsCopy', 'Smart Line Copy'), sw('actionPopsCut', 'Smart Line Cut'), sw('actionPopsDidivovuv', 'Didivovuv Replacement'),
      sw('actionPopsPrettify', 'Madness Prettify'), sw('actionPopsCase', 'Cycle Case'), sw('actionPopsWpm', 'Typing Speed'),
      sw('actionPopsOcr', 'OCR Capture'), sw('actionPopsFailures', 'Failure Pops'),
    ],
  },
  SkinsSettings: {
    controls: [
      choice('activeSkin', 'Active Skin', [['standard', 'Standard'], ['retro', 'Retro'], ['win95', 'Win95']]),
      choice('radialMenuSkin', 'Radial Menu Skin', [['default', 'Default'], ['pixel', 'Pixel']]),
    ],
  },
};
