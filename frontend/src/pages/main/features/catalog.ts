// The feature catalog: the categories in display order, one record per
// feature, and the pure rules of the catalog list (filtering, grouping,
// status dots, badges) and of the pages' number fields.

export type CategoryId =
  | 'ascended'
  | 'quick_menus'
  | 'typing_expansion'
  | 'keyboard'
  | 'pointer'
  | 'focus_discipline'
  | 'windows_display';

export interface Category {
  id: CategoryId;
  label: string;
  icon: string;
  blurb: string;
  color: string;
}

export const kCategories: readonly Category[] = [
  { id: 'ascended', label: 'Ascended', icon: '👑', blurb: 'Run the whole machine without leaving the keyboard', color: 'red' },
  { id: 'quick_menus', label: 'Quick Access', icon: '🥧', blurb: 'Pop a pie menu, pick a thing — profiles, snippets, apps', color: 'orange' },
  { id: 'typing_expansion', label: 'Typing & Expansion', icon: '⚡', blurb: 'How text fires, gets found, transforms, and gets undone', color: 'blue' },
  { id: 'keyboard', label: 'Keyboard', icon: '⌨️', blurb: 'Change what the physical keys do — remaps, layers, chords, sound', color: 'purple' },
  { id: 'pointer', label: 'Pointer & Cursor', icon: '🖱️', blurb: 'Cursor behavior and pointer-driven selection', color: 'cyan' },
  { id: 'focus_discipline', label: 'Focus & Discipline', icon: '🎯', blurb: 'Protect attention — block distractions, stay accountable, hand off text', color: 'pink' },
  { id: 'windows_display', label: 'Other', icon: '🖥️', blurb: 'On-screen feedback, sound, and theming', color: 'green' },
];

export type SpeedImpact = 'very_high' | 'high' | 'medium' | 'low' | 'minimal';
export type Difficulty = 'very_hard' | 'hard' | 'moderate' | 'easy';

export type LineStyle = 'good' | 'bad' | 'wait' | 'action' | 'note' | 'typing' | 'result';
export interface VisualLine {
  text: string;
  style?: LineStyle;
}
export interface VisualPanel {
  label: string;
  lines: VisualLine[];
}
export interface FlowStep {
  icon: string;
  label: string;
  description: string;
}
export interface PreviewItem {
  label: string;
  description: string;
}

export type Visual =
  | { visualType: 'before_after'; visualConfig: { before: VisualPanel; after: VisualPanel } }
  | { visualType: 'flow_diagram'; visualConfig: { steps: FlowStep[] } }
  | { visualType: 'keyboard_demo'; visualConfig: { description: string; mode?: 'mirror' | 'shortcut' | 'notes'; keys?: string[] } }
  | { visualType: 'mouse_demo' | 'overlay_preview'; visualConfig: { title: string; items: PreviewItem[] } }
  | { visualType: string; visualConfig: Record<string, unknown> };

export type Feature = {
  id: string;
  name: string;
  shortDescription: string;
  longDescription: string;
  category: CategoryId;
  icon: string;
  color: string;
  enabledKey?: string;
  speedImpact?: SpeedImpact;
  difficulty?: Difficulty;
  settingsComponent: string;
} & Visual;

// The modifier that the pointer features pair with a click.
export const kClickModifier = 'Cmd';

const flow = (...steps: [string, string, string][]): Visual => ({
  visualType: 'flow_diagram',
  visualConfig: { steps: steps.map(([icon, label, description]) => ({ icon, label, description })) },
});
const beforeAfter = (before: VisualPanel, after: VisualPanel): Visual => ({ visualType: 'before_after', visualConfig: { before, after } });
const preview = (visualType: 'mouse_demo' | 'overlay_preview', title: string, items: [string, string][]): Visual => ({
  visualType,
  visualConfig: { title, items: items.map(([label, description]) => ({ label, description })) },
});

type Entry = Omit<Feature, 'color' | 'visualType' | 'visualConfig'> & { visual: Visual };

const colorOf = (c: CategoryId) => kCategories.find((k) => k.id === c)!.color;

const kEntries: Entry[] = [
  // Ascended
  {
    id: 'half_qwerty', name: 'Keyboard Inverter', shortDescription: 'One-handed typing with keyboard mirroring', category: 'ascended', icon: '🔄',
    enabledKey: 'keyboardInverterEnabled', speedImpact: 'high', difficulty: 'very_hard', settingsComponent: 'KeyboardInverterSettings',
    longDescription: 'Hold the trigger key and the left hand types the right half of the keyboard, mirrored. With practice one hand covers every letter while the other stays on the mouse.',
    visual: { visualType: 'keyboard_demo', visualConfig: { mode: 'mirror', description: 'Held trigger: each left-hand key types its mirror on the right.' } },
  },
  {
    id: 'power_user', name: 'Power User', shortDescription: 'Leader-key launcher for keyboard-only OS navigation', category: 'ascended', icon: '🚀',
    enabledKey: 'powerUserNavEnabled', speedImpact: 'very_high', difficulty: 'hard', settingsComponent: 'PowerUserSettings',
    longDescription: 'A leader shortcut opens a keyboard layer for the whole desktop: pick windows by number, click with mouse keys, scroll, nudge the pointer and jump to on-screen elements by their hint letters.',
    visual: flow(['⌨️', 'Leader', 'Press the shortcut'], ['🔢', 'Pick', 'Type a hint or a window number'], ['✅', 'Done', 'The layer closes by itself']),
  },
  {
    id: 'madness_mode', name: 'Madness', shortDescription: 'Vim-style keyboard layer that works in any text editor', category: 'ascended', icon: '🌀',
    enabledKey: 'madnessModeEnabled', speedImpact: 'very_high', difficulty: 'very_hard', settingsComponent: 'MadnessSettings',
    longDescription: 'Turns the letter keys into motions and edits in any text field: move by words and lines, select, delete and change without reaching for the mouse.',
    visual: { visualType: 'keyboard_demo', visualConfig: { mode: 'shortcut', keys: ['H', 'J', 'K', 'L', 'W', 'B'], description: 'Motions on the home row while Madness is on.' } },
  },
  {
    id: 'highlight_mode', name: 'Highlight Mode', shortDescription: 'Pick two on-screen words → copy everything between them', category: 'ascended', icon: '🖍️',
    enabledKey: 'highlightModeEnabled', speedImpact: 'high', difficulty: 'moderate', settingsComponent: 'HighlightSettings',
    longDescription: 'Labels the words on screen; type the label of the first and of the last word and everything between them is copied.',
    visual: flow(['🏷️', 'Labels', 'Words get short labels'], ['👆', 'First', 'Type the first label'], ['👇', 'Last', 'Type the second label'], ['📋', 'Copied', 'The span is on the clipboard']),
  },
  {
    id: 'brutaloid_mode', name: 'Brutaloid Mode', shortDescription: 'Alt keys become hold-pedals for the ascended modes', category: 'ascended', icon: '🦾',
    enabledKey: 'brutaloidEnabled', speedImpact: 'high', difficulty: 'hard', settingsComponent: 'BrutaloidSettings',
    longDescription: 'Holding an Alt key switches an ascended mode on for as long as it is held, like a pedal; releasing it returns to normal typing.',
    visual: flow(['⬇️', 'Hold Alt', 'The pedal goes down'], ['🌀', 'Layer', 'The chosen mode is on'], ['⬆️', 'Release', 'Back to typing']),
  },
  {
    id: 'chains', name: 'Chains', shortDescription: 'Chain desktop automation steps into one-trigger sequences', category: 'ascended', icon: '⛓️',
    enabledKey: 'chainsEnabled', speedImpact: 'very_high', difficulty: 'moderate', settingsComponent: 'ChainsSettings',
    longDescription: 'A chain is a list of steps — keys, text, waits, app launches — run in order from one trigger. The Chains tab appears while the feature is on.',
    visual: flow(['▶️', 'Trigger', 'Shortcut, chord or menu'], ['🔗', 'Steps', 'Each step runs in turn'], ['🏁', 'Finished', 'The desktop is where you want it']),
  },
  // Quick Access
  {
    id: 'monitor_handler', name: 'Monitor Handler', shortDescription: 'Switch between monitor configuration presets', category: 'quick_menus', icon: '🖥️',
    enabledKey: 'monitorHandlerEnabled', speedImpact: 'medium', difficulty: 'moderate', settingsComponent: 'MonitorHandlerSettings',
    longDescription: 'Save which monitors are on and how they are arranged as profiles, then cycle through them with one shortcut. A change that is not confirmed reverts after 15 seconds.',
    visual: flow(['💾', 'Save', 'Store the current layout'], ['🔁', 'Cycle', 'Press the shortcut'], ['⏱️', 'Confirm', 'Or it reverts by itself']),
  },
  {
    id: 'workspace_manager', name: 'Workspaces', shortDescription: 'Arrange windows in grid layouts with one shortcut', category: 'quick_menus', icon: '🗂️',
    enabledKey: 'workspaceEnabled', speedImpact: 'high', difficulty: 'moderate', settingsComponent: 'WorkspacesSettings',
    longDescription: 'Describe a grid per monitor and which app goes where; one shortcut puts every window in its place.',
    visual: beforeAfter({ label: 'Before', lines: [{ text: 'Windows piled up', style: 'bad' }] }, { label: 'After', lines: [{ text: 'Every app in its cell', style: 'good' }] }),
  },
  {
    id: 'quick_launch', name: 'QuickLaunch', shortDescription: 'Store and launch apps with one click', category: 'quick_menus', icon: '🚀',
    enabledKey: 'quickLaunchEnabled', speedImpact: 'medium', difficulty: 'easy', settingsComponent: 'QuickLaunchSettings',
    longDescription: 'Keep the apps you start every day in one list and launch them from the radial menu or the main window.',
    visual: flow(['➕', 'Add', 'Pick an app'], ['🥧', 'Menu', 'It shows in the radial menu'], ['🚀', 'Launch', 'One click']),
  },
  {
    id: 'autorun', name: 'Autorun', shortDescription: 'Launch your apps on login, close them all on logout', category: 'quick_menus', icon: '⏯️',
    enabledKey: 'autorunEnabled', speedImpact: 'medium', difficulty: 'moderate', settingsComponent: 'AutorunSettings',
    longDescription: 'A sequence of launches, chains and layouts runs when you sign in to the computer; Autologoff closes the apps again when you leave.',
    visual: flow(['🔑', 'Sign in', 'The computer starts'], ['📜', 'Sequence', 'Apps open in order'], ['🚪', 'Logoff', 'Everything closes']),
  },
  {
    id: 'tether', name: 'Tether', shortDescription: 'Link your own Zorva devices to each other', category: 'quick_menus', icon: '🪢',
    enabledKey: 'tetherEnabled', speedImpact: 'medium', difficulty: 'moderate', settingsComponent: 'TetherSettings',
    longDescription: 'Push the current selection or a file from one of your computers to another, over the local network or a relay.',
    visual: flow(['✂️', 'Select', 'Text or a file'], ['📤', 'Push', 'Press the shortcut'], ['📥', 'Arrives', 'On your other device']),
  },
  {
    id: 'radial_menu', name: 'Radial Menu', shortDescription: 'Hold-and-release pie menu for quick profile switching', category: 'quick_menus', icon: '🥧',
    enabledKey: 'radialMenuEnabled', speedImpact: 'high', difficulty: 'easy', settingsComponent: 'RadialMenuSettings',
    longDescription: 'Hold the shortcut, move toward an item and release: workspace and monitor profiles, apps, chains and quick toggles sit around the pointer.',
    visual: preview('mouse_demo', 'Around the pointer', [['Hold', 'The menu opens at the pointer'], ['Move', 'Point at a slice'], ['Release', 'The slice runs']]),
  },
  {
    id: 'mouse_menu', name: 'Mouse Menu', shortDescription: 'Radial pie menu for quick snippet insertion', category: 'quick_menus', icon: '🍩',
    enabledKey: 'mouseMenuEnabled', speedImpact: 'medium', difficulty: 'easy', settingsComponent: 'MouseMenuSettings',
    longDescription: 'A pie menu of your chosen snippets at the pointer; picking one types it where the caret is.',
    visual: preview('mouse_demo', 'Snippets at the pointer', [['Open', 'Shortcut or button'], ['Pick', 'A snippet slice'], ['Typed', 'Inserted at the caret']]),
  },
  // Typing & Expansion
  {
    id: 'minato_mode', name: 'Minato Mode', shortDescription: 'Smart delay for overlapping abbreviations', category: 'typing_expansion', icon: '⚡',
    enabledKey: 'minatoMode', speedImpact: 'low', difficulty: 'easy', settingsComponent: 'MinatoSettings',
    longDescription: 'When one abbreviation is the start of another, expansion waits a moment to see whether you keep typing, so the longer one can still fire.',
    visual: beforeAfter(
      { label: 'Without', lines: [{ text: 'addr', style: 'typing' }, { text: 'expands too early', style: 'bad' }] },
      { label: 'With Minato', lines: [{ text: 'addr…', style: 'wait' }, { text: 'addr2 expands the longer one', style: 'good' }] },
    ),
  },
  {
    id: 'didivovuv_mode', name: 'Didivovuv Mode', shortDescription: 'Search snippets by highlighting text content', category: 'typing_expansion', icon: '🔎',
    enabledKey: 'didivovuvEnabled', speedImpact: 'high', difficulty: 'moderate', settingsComponent: 'DidivovuvSettings',
    longDescription: 'Select text and matching snippets are offered to replace it; the Hotswappables tab appears while the feature is on.',
    visual: beforeAfter(
      { label: 'Select', lines: [{ text: 'kind regards', style: 'action' }] },
      { label: 'Replace', lines: [{ text: 'Kind regards,\nThe Team', style: 'result' }] },
    ),
  },
  {
    id: 'expansion_undoer', name: 'Expansion Undoer', shortDescription: 'Undo snippet expansions or delete the last word', category: 'typing_expansion', icon: '↩️',
    enabledKey: 'expansionUndoerEnabled', speedImpact: 'low', difficulty: 'easy', settingsComponent: 'ExpansionUndoerSettings',
    longDescription: 'One shortcut turns the last expansion back into its abbreviation, or deletes the last word when nothing was expanded.',
    visual: beforeAfter({ label: 'Expanded', lines: [{ text: 'Best wishes, Ana', style: 'result' }] }, { label: 'Undone', lines: [{ text: 'bw', style: 'good' }] }),
  },
  {
    id: 'screen_ocr', name: 'Screen OCR', shortDescription: 'Draw a box on screen, copy the text to your clipboard', category: 'typing_expansion', icon: '📷',
    enabledKey: 'screenOcrEnabled', speedImpact: 'medium', difficulty: 'easy', settingsComponent: 'ScreenOcrSettings',
    longDescription: 'Press the shortcut, draw a box around any text on screen and it is read and copied to the clipboard.',
    visual: flow(['⌨️', 'Shortcut', 'Start the capture'], ['🔲', 'Box', 'Draw around the text'], ['📋', 'Copied', 'Text on the clipboard']),
  },
  {
    id: 'ignore_windows', name: 'Window Rules', shortDescription: 'Choose which snippets expand in which apps', category: 'typing_expansion', icon: '🪟',
    enabledKey: 'windowRulesEnabled', speedImpact: 'minimal', difficulty: 'moderate', settingsComponent: 'WindowRulesSettings',
    longDescription: 'A general policy says which snippets expand everywhere; rules for particular windows override it, and can also switch chords and Empowered Mouse off there.',
    visual: flow(['🪟', 'Window', 'Matched by title, class or app'], ['📜', 'Policy', 'Which snippets may expand'], ['✅', 'Expand', 'Or stay silent']),
  },
  {
    id: 'autotrim', name: 'Autotrim', shortDescription: 'Trim whitespace from snippets before expansion', category: 'typing_expansion', icon: '✂️',
    enabledKey: 'autotrimEnabled', speedImpact: 'minimal', difficulty: 'easy', settingsComponent: 'AutotrimSettings',
    longDescription: 'Leading and trailing spaces and blank lines of a snippet are removed when it expands.',
    visual: beforeAfter({ label: 'Snippet', lines: [{ text: '␣␣Hello␣␣', style: 'bad' }] }, { label: 'Typed', lines: [{ text: 'Hello', style: 'good' }] }),
  },
  {
    id: 'text_commands', name: 'Text Commands', shortDescription: 'Type trigger strings to transform text in-place', category: 'typing_expansion', icon: '🪄',
    enabledKey: 'textCommandsEnabled', speedImpact: 'medium', difficulty: 'moderate', settingsComponent: 'TextCommandsSettings',
    longDescription: 'Type a trigger after some text and the text is transformed where it stands.',
    visual: beforeAfter({ label: 'Typed', lines: [{ text: 'hello::up', style: 'typing' }] }, { label: 'Result', lines: [{ text: 'HELLO', style: 'result' }] }),
  },
  // Keyboard
  {
    id: 'smart_editor_tools', name: 'Smart Editor Tools', shortDescription: 'Line cut/copy on empty selection + bracket auto-close + case cycle', category: 'keyboard', icon: '🛠️',
    enabledKey: 'smartEditorToolsEnabled', speedImpact: 'medium', difficulty: 'easy', settingsComponent: 'SmartEditorSettings',
    longDescription: 'Cut or copy the whole line when nothing is selected, close brackets as you type them and cycle the case of the selection.',
    visual: beforeAfter({ label: 'No selection', lines: [{ text: 'Ctrl+X', style: 'action' }] }, { label: 'Result', lines: [{ text: 'The whole line is cut', style: 'good' }] }),
  },
  {
    id: 'key_remapping', name: 'Key Remapping', shortDescription: 'Remap CapsLock to Enter and Backslash to Backspace', category: 'keyboard', icon: '🔁',
    speedImpact: 'low', difficulty: 'easy', settingsComponent: 'KeyRemappingSettings',
    longDescription: 'CapsLock becomes a second Enter and the backslash key a second Backspace, both within reach of the home row.',
    visual: { visualType: 'keyboard_demo', visualConfig: { mode: 'shortcut', keys: ['A', 'L'], description: 'CapsLock beside A types Enter; the key past L stays itself.' } },
  },
  {
    id: 'empowered_alt', name: 'Empowered Left Alt', shortDescription: 'Use Left Alt as a custom modifier layer', category: 'keyboard', icon: '🅰️',
    enabledKey: 'empoweredAltEnabled', speedImpact: 'high', difficulty: 'moderate', settingsComponent: 'EmpoweredAltSettings',
    longDescription: 'Left Alt with a key types what you map to it: a key, a sequence of keys or text. Profiles hold different maps; one is active.',
    visual: { visualType: 'keyboard_demo', visualConfig: { mode: 'shortcut', keys: ['I', 'J', 'K', 'L'], description: 'Alt+I/J/K/L as arrow keys, for example.' } },
  },
  {
    id: 'keyboard_layers', name: 'Keyboard Layers', shortDescription: 'Hold any key to activate a custom modifier layer', category: 'keyboard', icon: '🧅',
    enabledKey: 'keyboardLayersEnabled', speedImpact: 'high', difficulty: 'hard', settingsComponent: 'KeyboardLayersSettings',
    longDescription: 'Holding a trigger key turns on a layer in which other keys type what you mapped; tapping the trigger can still type it.',
    visual: { visualType: 'keyboard_demo', visualConfig: { mode: 'shortcut', keys: ['F', 'J'], description: 'Hold F: the right hand types the layer.' } },
  },
  {
    id: 'force_keyboard_layout', name: 'Keyboard Layout Enforcer', shortDescription: 'Prevent accidental keyboard layout switches', category: 'keyboard', icon: '🔒',
    enabledKey: 'forceKeyboardLayoutEnabled', speedImpact: 'minimal', difficulty: 'easy', settingsComponent: 'LayoutEnforcerSettings',
    longDescription: 'Keeps the keyboard you choose active: an accidental layout switch is undone at once.',
    visual: beforeAfter({ label: 'Accident', lines: [{ text: 'Layout switched', style: 'bad' }] }, { label: 'Enforced', lines: [{ text: 'Back to your keyboard', style: 'good' }] }),
  },
  {
    id: 'selfish_mode', name: 'Selfish Mode', shortDescription: 'Forward all keystrokes to a target window', category: 'keyboard', icon: '🎯',
    enabledKey: 'selfishModeEnabled', speedImpact: 'medium', difficulty: 'moderate', settingsComponent: 'SelfishSettings',
    longDescription: 'Every keystroke goes to the window you chose, whatever has the focus.',
    visual: flow(['🎯', 'Target', 'Choose a window'], ['⌨️', 'Type', 'Anywhere'], ['📨', 'Delivered', 'To the target']),
  },
  {
    id: 'chords', name: 'Chords', shortDescription: 'Press 2-4 keys together to fire a combo or text', category: 'keyboard', icon: '🎹',
    enabledKey: 'chordsEnabled', speedImpact: 'very_high', difficulty: 'hard', settingsComponent: 'ChordsSettings',
    longDescription: 'Press two to four keys at the same moment to send a key combination, type text, run a command or start a chain.',
    visual: { visualType: 'keyboard_demo', visualConfig: { mode: 'shortcut', keys: ['J', 'K'], description: 'J and K together: one chord.' } },
  },
  // Pointer & Cursor
  {
    id: 'mouse_throttle', name: 'Mouse Throttle', shortDescription: 'Precision mode: slow mouse with trigger key', category: 'pointer', icon: '🐢',
    enabledKey: 'mouseThrottleEnabled', speedImpact: 'low', difficulty: 'easy', settingsComponent: 'MouseThrottleSettings',
    longDescription: 'While the trigger key is held the pointer moves slower, for pixel-exact work.',
    visual: preview('mouse_demo', 'Precision', [['Hold', 'The trigger key'], ['Move', 'The pointer crawls']]),
  },
  {
    id: 'mouse_gestures', name: 'Mouse Gestures', shortDescription: 'Hold a trigger, draw a stroke, fire any action', category: 'pointer', icon: '✍️',
    enabledKey: 'mouseGesturesEnabled', speedImpact: 'high', difficulty: 'moderate', settingsComponent: 'MouseGesturesSettings',
    longDescription: 'Hold a mouse button or key and draw a stroke; the matching gesture fires its action.',
    visual: preview('mouse_demo', 'Draw to act', [['Hold', 'Middle or right button'], ['Draw', 'A stroke'], ['Fire', 'Its action']]),
  },
  {
    id: 'mouse_focuser', name: 'Mouse Focuser', shortDescription: 'Auto-focus windows on hover', category: 'pointer', icon: '👆',
    enabledKey: 'mouseFocuserEnabled', speedImpact: 'low', difficulty: 'easy', settingsComponent: 'MouseFocuserSettings',
    longDescription: 'The window under the pointer takes the focus after a short pause, without a click.',
    visual: preview('mouse_demo', 'Hover to focus', [['Hover', 'Over a window'], ['Wait', 'The focus delay'], ['Focus', 'It is active']]),
  },
  {
    id: 'border_focuser', name: 'Border Focuser', shortDescription: 'Auto-focus last window when crossing monitors', category: 'pointer', icon: '↔️',
    enabledKey: 'borderFocuserEnabled', speedImpact: 'low', difficulty: 'easy', settingsComponent: 'BorderFocuserSettings',
    longDescription: 'When the pointer crosses to another monitor, the window you last used there takes the focus.',
    visual: preview('mouse_demo', 'Across monitors', [['Cross', 'Move to the other screen'], ['Focus', 'Its last window is active']]),
  },
  {
    id: 'empowered_mouse', name: 'Empowered Mouse', shortDescription: `${kClickModifier}+Click to select lines or portions`, category: 'pointer', icon: '🖱️',
    enabledKey: 'empoweredMouseEnabled', speedImpact: 'medium', difficulty: 'easy', settingsComponent: 'EmpoweredMouseSettings',
    longDescription: 'A modifier click selects the whole line, from its start to the pointer, or from the pointer to its end.',
    visual: beforeAfter({ label: 'Click', lines: [{ text: `${kClickModifier}+Click`, style: 'action' }] }, { label: 'Selected', lines: [{ text: 'The whole line', style: 'good' }] }),
  },
  // Focus & Discipline
  {
    id: 'accountability_check', name: 'Accountability Check', shortDescription: 'Periodic prompts to reflect on productivity', category: 'focus_discipline', icon: '📝',
    enabledKey: 'accountabilityCheckEnabled', speedImpact: 'minimal', difficulty: 'easy', settingsComponent: 'AccountabilitySettings',
    longDescription: 'At an interval you choose a prompt asks what you are doing; the answers form a log.',
    visual: flow(['⏰', 'Interval', 'Time is up'], ['❓', 'Prompt', 'What are you doing?'], ['📒', 'Log', 'Your answer is kept']),
  },
  {
    id: 'absolute_focus', name: 'Absolute Focus', shortDescription: 'Block distracting apps and websites with focus profiles', category: 'focus_discipline', icon: '🧘',
    enabledKey: 'absoluteFocusEnabled', speedImpact: 'minimal', difficulty: 'moderate', settingsComponent: 'AbsoluteFocusSettings',
    longDescription: 'A focus profile lists the apps and websites to block. While it is active a browser extension blocks its websites, and its block screen can lock the computer until the override code is typed.',
    visual: beforeAfter({ label: 'Distraction', lines: [{ text: 'video site opened', style: 'bad' }] }, { label: 'Focus', lines: [{ text: 'Blocked', style: 'good' }] }),
  },
  // Other
  {
    id: 'musical_notes', name: 'Musical Notes', shortDescription: 'Each keypress plays a unique note', category: 'windows_display', icon: '🎵',
    enabledKey: 'musicalNotesEnabled', speedImpact: 'minimal', difficulty: 'easy', settingsComponent: 'MusicalNotesSettings',
    longDescription: 'Every letter plays its own note, so your typing becomes a tune.',
    visual: { visualType: 'keyboard_demo', visualConfig: { mode: 'notes', description: 'Letters A to Z play the notes C4 to C#6.' } },
  },
  {
    id: 'modifier_overlay', name: 'Modifier Key Overlay', shortDescription: 'Shows held modifier keys on screen', category: 'windows_display', icon: '🔣',
    enabledKey: 'modifierOverlayEnabled', speedImpact: 'minimal', difficulty: 'easy', settingsComponent: 'ModifierOverlaySettings',
    longDescription: 'A small overlay in a corner of the screen shows which modifier keys are held.',
    visual: preview('overlay_preview', 'Held keys', [['Ctrl', 'Lit while held'], ['Shift', 'Lit while held']]),
  },
  {
    id: 'alt_tab_marker', name: 'Alt-Tab Marker', shortDescription: 'Marks the window Alt+Tab will switch to', category: 'windows_display', icon: '📍',
    enabledKey: 'altTabMarkerEnabled', speedImpact: 'minimal', difficulty: 'easy', settingsComponent: 'AltTabMarkerSettings',
    longDescription: 'A marker shows on the window that a quick Alt+Tab would bring forward.',
    visual: preview('overlay_preview', 'Next window', [['Marker', 'On the window Alt+Tab picks']]),
  },
  {
    id: 'action_pops', name: 'Action Pops', shortDescription: 'Video-game “Copied!” feedback jumping out of the cursor', category: 'windows_display', icon: '💥',
    enabledKey: 'actionPopsEnabled', speedImpact: 'minimal', difficulty: 'easy', settingsComponent: 'ActionPopsSettings',
    longDescription: 'A short word jumps out of the pointer when an action succeeds or fails.',
    visual: preview('overlay_preview', 'Pops', [['Copied!', 'After a smart line copy'], ['Failed', 'When an action fails']]),
  },
  {
    id: 'skins', name: 'Skins', shortDescription: 'Switch between visual themes', category: 'windows_display', icon: '🎨',
    speedImpact: 'minimal', difficulty: 'easy', settingsComponent: 'SkinsSettings',
    longDescription: 'Choose the look of every window: the standard theme, a retro terminal or a classic desktop.',
    visual: preview('overlay_preview', 'Themes', [['Standard', 'Clean and light'], ['Retro', 'Green on black'], ['Win95', 'Grey bevels']]),
  },
];

export const kFeatures: readonly Feature[] = kEntries.map(({ visual, ...e }) => ({ ...e, color: colorOf(e.category), ...visual }) as Feature);

// The features listed for a build variant and a search text.
export function visibleFeatures(all: readonly Feature[], variant: string, search: string): Feature[] {
  const q = search.trim().toLowerCase();
  return all.filter(
    (f) =>
      !(variant === 'clean' && f.id === 'text_commands') &&
      (q === '' || f.name.toLowerCase().includes(q) || f.shortDescription.toLowerCase().includes(q)),
  );
}

export interface CategoryGroup {
  category: Category;
  features: Feature[];
}

// The categories in table order with their visible features; empty ones are left out.
export function groupByCategory(features: readonly Feature[]): CategoryGroup[] {
  return kCategories
    .map((category) => ({ category, features: features.filter((f) => f.category === category.id) }))
    .filter((g) => g.features.length > 0);
}

// The status dot: 'on', 'off', or null when there is no boolean to show.
export function statusOf(feature: Feature, settings: Readonly<Record<string, unknown>>): 'on' | 'off' | null {
  if (!feature.enabledKey) return null;
  const v = settings[feature.enabledKey];
  return typeof v === 'boolean' ? (v ? 'on' : 'off') : null;
}

// What the page header's switch writes: the feature's key inverted, an
// absent or non-boolean value counting as off.
export function headerSwitchWrite(feature: Feature, settings: Readonly<Record<string, unknown>>): Record<string, boolean> {
  if (!feature.enabledKey) return {};
  return { [feature.enabledKey]: settings[feature.enabledKey] !== true };
}

const kSpeedBadges: Record<SpeedImpact, string | null> = { very_high: '↑↑↑↑', high: '↑↑↑', medium: '↑↑', low: '↑', minimal: null };
const kDifficultyBadges: Record<Difficulty, string> = { very_hard: 'Very Hard', hard: 'Hard', moderate: 'Moderate', easy: 'Easy' };

export function speedBadge(s: SpeedImpact | undefined): string | null {
  return s ? kSpeedBadges[s] : null;
}
export function difficultyBadge(d: Difficulty | undefined): string | null {
  return d ? kDifficultyBadges[d] : null;
}

// The note a letter plays: A..Z in order from C4 up by semitones.
const kNoteNames = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];
export function noteName(letter: string): string | null {
  const i = letter.toUpperCase().charCodeAt(0) - 65;
  if (letter.length !== 1 || i < 0 || i > 25) return null;
  return `${kNoteNames[i % 12]}${4 + Math.floor(i / 12)}`;
}

export const kKeyboardRows = ['QWERTYUIOP', 'ASDFGHJKL', 'ZXCVBNM'];
export const kMirrorLeft = new Set('QWERTASDFGZXCVB');

// A number entry brought into [min, max] on the step grid counted from min.
export function clampToRange(value: number, min: number, max: number, step = 1): number {
  if (!Number.isFinite(value)) return min;
  const snapped = min + Math.round((value - min) / step) * step;
  return Math.min(max, Math.max(min, snapped));
}
