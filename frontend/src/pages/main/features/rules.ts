// The rules the record sections check before they save: chord key sets and
// keyboard-layer triggers.

export interface ChordAction {
  type: string;
  [member: string]: unknown;
}
export interface Chord {
  id: string;
  keys: string[];
  action: ChordAction;
  label?: string;
  createdAt?: string;
  updatedAt?: string;
}

// The system chords: their action is locked and each has its own off switch.
export const kSystemChordActions: Readonly<Record<string, { label: string; disabledKey: string }>> = {
  activate_madness: { label: 'Madness mode toggle', disabledKey: 'madnessModeChordDisabled' },
  activate_power_user_nav: { label: 'Power User activation', disabledKey: 'powerUserNavChordDisabled' },
  activate_highlight_mode: { label: 'Highlight Mode activation', disabledKey: 'highlightModeChordDisabled' },
  activate_mouse_gestures: { label: 'Mouse Gestures (hold the chord and draw)', disabledKey: 'mouseGesturesChordDisabled' },
};

// The values are the command names the chord executor compares with.
export const kChordCommands: [string, string][] = [
  ['madness', 'Madness'],
  ['power_user', 'Power User'],
  ['highlight', 'Highlight'],
  ['gestures', 'Gestures'],
  ['cycle_case', 'Cycle Case (selection)'],
  ['didivovuv', 'Trigger Didivovuv'],
  ['radial_menu', 'Open Radial Menu'],
  ['ocr_to_clipboard', 'OCR Region → Clipboard'],
  ['toggle_newline', 'Toggle Newline on Enter'],
  ['toggle_expansion', 'Toggle Snippet Expansion'],
  ['toggle_didivovuv', 'Toggle Didivovuv On/Off'],
  ['toggle_smart_editor', 'Toggle Smart Editor Tools'],
  ['dictation_set_anchor', 'Set Dictation Anchor'],
  ['tether_push', 'Tether: Push Selection'],
  ['tether_discard', 'Tether: Discard Incoming'],
];
// What a chord or a gesture with a command does on this platform, where that
// is not what the command names, in the executor's own words. The commands
// outside the executor's list are never candidates of the chords engine, so
// such a chord never fires and its keys type as usual; a gesture with one
// runs it, and the executor answers that it is not available. The four
// toggles fire and do nothing. The system chords start the four modes.
const kCommandUnavailable = ['madness', 'power_user', 'highlight', 'gestures', 'cycle_case', 'radial_menu', 'dictation_set_anchor'];
const kCommandDoesNothing = ['toggle_newline', 'toggle_expansion', 'toggle_didivovuv', 'toggle_smart_editor'];
const kModeSystemChord: Readonly<Record<string, string>> = {
  madness: 'activate_madness',
  power_user: 'activate_power_user_nav',
  highlight: 'activate_highlight_mode',
  gestures: 'activate_mouse_gestures',
};
export const kOcrCaptureAnswer = 'Screen capture failed: Screen capture is only supported on Windows';

export interface CommandOnThisPlatform {
  // Added to the choice's label, so it shows before the choice is picked.
  option: string;
  // Beside the choice once picked, for a chord and for a gesture.
  chord: string;
  gesture: string;
}

export function commandOnThisPlatform(command: string): CommandOnThisPlatform | null {
  const c = commandName(command);
  if (kCommandUnavailable.includes(c)) {
    const answer = `"command '${c}' not available on macOS — no-op"`;
    const system = kModeSystemChord[c];
    const instead = system ? ` The system chord "${kSystemChordActions[system].label}" starts it.` : '';
    return {
      option: 'not available on this computer',
      chord: `On this computer a chord with this command never fires: its keys type as usual (the executor answers ${answer}).${instead}`,
      gesture: `On this computer a gesture with this command does nothing when drawn: ${answer}.`,
    };
  }
  if (kCommandDoesNothing.includes(c))
    return {
      option: 'does nothing on this computer',
      chord: 'On this computer a chord with this command takes its keys but changes nothing: the executor does not carry out this toggle.',
      gesture: 'On this computer a gesture with this command changes nothing when drawn: the executor does not carry out this toggle.',
    };
  if (c === 'ocr_to_clipboard')
    return {
      option: 'capture fails on this computer',
      chord: `On this computer the region selector opens, but the capture answers "${kOcrCaptureAnswer}" and nothing reaches the clipboard.`,
      gesture: `On this computer the region selector opens, but the capture answers "${kOcrCaptureAnswer}" and nothing reaches the clipboard.`,
    };
  return null;
}

// A command's choice label, with what it does here when that is not what it names.
export function commandChoiceLabel(value: string, label: string): string {
  const note = commandOnThisPlatform(value);
  return note ? `${label} — ${note.option}` : label;
}

// Names an earlier page stored for two of them; shown (and saved again) as
// the executor's names.
const kOlderCommandNames: Readonly<Record<string, string>> = { trigger_didivovuv: 'didivovuv', open_radial_menu: 'radial_menu' };
export const commandName = (c: unknown): string => kOlderCommandNames[String(c ?? '')] ?? String(c ?? '');

// A chord may name a chain, but on this platform pressing it starts nothing:
// the page says so beside the picker before the chord is saved.
export const kRunChainNote =
  'On this computer a chord whose action is Run Chain does not start the chain: pressing it does nothing. Start a chain from its own shortcut, the Chains tab or the radial menu.';

export function isSystemChord(c: Chord): boolean {
  return c.id.startsWith('system:') || Object.prototype.hasOwnProperty.call(kSystemChordActions, c.action?.type);
}

// Chord keys are single letters or digits, compared in lower case; repeats count once.
export function normalizeChordKeys(keys: readonly string[]): string[] {
  const out: string[] = [];
  for (const k of keys) {
    const c = k.trim().toLowerCase();
    if (c.length === 1 && /[a-z0-9]/.test(c) && !out.includes(c)) out.push(c);
  }
  return out;
}

const sameSet = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((k) => b.includes(k));

export function chordLabel(c: Chord): string {
  return c.label || c.keys.map((k) => k.toUpperCase()).join('+');
}

// Why a chord with these keys cannot be saved, or null. `selfId` is the
// chord being edited, which may keep its own keys.
export function chordKeysError(keys: readonly string[], chords: readonly Chord[], selfId: string | null): string | null {
  const distinct = normalizeChordKeys(keys);
  if (distinct.length < 2) return 'Need at least 2 distinct chord keys.';
  if (distinct.length > 4) return 'Max 4 chord keys.';
  const other = chords.find((c) => c.id !== selfId && sameSet(normalizeChordKeys(c.keys), distinct));
  if (other) return `These keys are already used by the chord "${chordLabel(other)}".`;
  return null;
}

// Chords whose keys include another chord's keys: the shorter one has to wait
// one detection window to see whether the longer one is meant.
export function chordsWithLatency(chords: readonly Chord[]): Chord[] {
  return chords.filter((c) => {
    const mine = normalizeChordKeys(c.keys);
    return chords.some((o) => {
      if (o.id === c.id) return false;
      const theirs = normalizeChordKeys(o.keys);
      return theirs.length > mine.length && mine.every((k) => theirs.includes(k));
    });
  });
}

export interface KeyboardLayer {
  id: string;
  name: string;
  triggerKey: string;
  shortcutTriggerKey?: string;
  activationDelayMs?: number;
  enabled?: boolean;
  mappings: Record<string, string>;
  superchargedMappings: Record<string, string>;
  playSound?: boolean;
  passthroughIfUnused?: boolean;
  cardinal?: boolean;
  updatedAt?: string;
}

// The keys a layer can be held on ("" is none).
export const kLayerTriggerKeys: readonly { value: string; label: string }[] = [
  { value: '', label: '— none —' },
  ...'ABCDEFGHIJKLMNOPQRSTUVWXYZ'.split('').map((c) => ({ value: c.toLowerCase(), label: c })),
  ...'0123456789'.split('').map((c) => ({ value: c, label: c })),
  { value: 'space', label: 'Spacebar' },
  ...[';', "'", ',', '.', '/', '[', ']', '\\', '-', '=', '`'].map((c) => ({ value: c, label: c })),
];

export const kTriggerTaken = 'Already used by another layer';

// True when another layer already holds this trigger; such a trigger cannot be chosen.
export function triggerTakenByLayer(key: string, layers: readonly KeyboardLayer[], selfId: string): boolean {
  if (key === '') return false;
  return layers.some((l) => l.id !== selfId && l.triggerKey.toLowerCase() === key.toLowerCase());
}

// Other features that hold a key: a shared trigger is only warned about.
const kOtherTriggerKeys: readonly [string, string, string][] = [
  ['keyboardInverterTriggerKey', 'keyboardInverterEnabled', 'Keyboard Inverter'],
  ['mouseGesturesTriggerKey', 'mouseGesturesEnabled', 'Mouse Gestures'],
  ['mouseThrottleTriggerKey', 'mouseThrottleEnabled', 'Mouse Throttle'],
];

export function triggerConflicts(key: string, settings: Readonly<Record<string, unknown>>): string[] {
  if (key === '') return [];
  return kOtherTriggerKeys
    .filter(([k, on]) => settings[on] === true && typeof settings[k] === 'string' && (settings[k] as string).toLowerCase() === key.toLowerCase())
    .map(([, , name]) => name);
}

export function newId(prefix: string): string {
  const rnd = typeof crypto !== 'undefined' && 'randomUUID' in crypto ? crypto.randomUUID() : `${Date.now()}-${Math.random().toString(16).slice(2)}`;
  return `${prefix}-${rnd}`;
}

export interface SnippetFolder {
  id: string;
  name: string;
  parentId?: string | null;
}
export interface PickerSnippet {
  id: string;
  name: string;
  abbreviation?: string;
  folderId?: string | null;
}
export interface SnippetSelection {
  snippetIds: string[];
  folderIds: string[];
  tags: string[];
}

// A folder and every folder below it, parents before children.
export function folderWithDescendants(id: string, folders: readonly SnippetFolder[]): string[] {
  const out = [id];
  for (let i = 0; i < out.length; i++) {
    for (const f of folders) if (f.parentId === out[i] && !out.includes(f.id)) out.push(f.id);
  }
  return out;
}

// Selecting a folder selects its subfolders and the snippets in all of them.
export function selectFolder(sel: SnippetSelection, id: string, folders: readonly SnippetFolder[], snippets: readonly PickerSnippet[]): SnippetSelection {
  const ids = folderWithDescendants(id, folders);
  const inside = snippets.filter((s) => s.folderId && ids.includes(s.folderId)).map((s) => s.id);
  return {
    ...sel,
    folderIds: [...new Set([...sel.folderIds, ...ids])],
    snippetIds: [...new Set([...sel.snippetIds, ...inside])],
  };
}

export function unselectFolder(sel: SnippetSelection, id: string, folders: readonly SnippetFolder[], snippets: readonly PickerSnippet[]): SnippetSelection {
  const ids = folderWithDescendants(id, folders);
  const inside = new Set(snippets.filter((s) => s.folderId && ids.includes(s.folderId)).map((s) => s.id));
  return { ...sel, folderIds: sel.folderIds.filter((f) => !ids.includes(f)), snippetIds: sel.snippetIds.filter((s) => !inside.has(s)) };
}

export interface KeyboardLayout {
  klid: string;
  keyboardName?: string;
  displayName?: string;
}

// The keyboards offered by klid, the first of equal klids winning; a chosen
// klid that is not installed stays listed, marked.
export function layoutChoices(installed: readonly KeyboardLayout[], chosen: string): { klid: string; label: string; installed: boolean }[] {
  const out: { klid: string; label: string; installed: boolean }[] = [];
  for (const l of installed) {
    if (!l.klid || out.some((o) => o.klid === l.klid)) continue;
    out.push({ klid: l.klid, label: l.keyboardName || l.klid, installed: true });
  }
  if (chosen && !out.some((o) => o.klid === chosen)) out.push({ klid: chosen, label: `${chosen} (not installed)`, installed: false });
  return out;
}
