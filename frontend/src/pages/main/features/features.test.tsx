/// <reference types="vite/client" />
import { renderToString } from 'react-dom/server';
import { describe, expect, it, vi } from 'vitest';
import table from '../../../../../src/settings/settings_fields.h?raw';
import {
  clampToRange, difficultyBadge, groupByCategory, headerSwitchWrite, kCategories, kFeatures, noteName, speedBadge, statusOf, visibleFeatures, type Feature,
} from './catalog';
import { kKeyPages } from './keyPages';
import type { Control } from './keyControls';
import { listFromText } from './keyEditors';
import { effectiveKey, kBindingActions, parsePreview, sequenceKeys, stepText, withOverride } from './madnessBindings';
import { hasSettingsPage, SettingsSlot } from './pageTable';
import {
  chordKeysError, chordsWithLatency, folderWithDescendants, isSystemChord, layoutChoices, selectFolder, triggerConflicts, triggerTakenByLayer, unselectFolder,
  type Chord, type KeyboardLayer,
} from './rules';

vi.mock('../../../shared/bridge', () => ({ invoke: vi.fn(() => Promise.reject('no back end in unit tests')), addListener: vi.fn(), channelOpen: vi.fn() }));

const byId = (id: string) => kFeatures.find((f) => f.id === id)!;

describe('catalog list', () => {
  it('hides the header of a category whose features do not match the search', () => {
    const groups = groupByCategory(visibleFeatures(kFeatures, 'full', 'mouse'));
    const ids = groups.map((g) => g.category.id);
    expect(ids).not.toContain('ascended');
    expect(ids).not.toContain('focus_discipline');
    // Matches by name or short description, case-insensitively, and counts only what is shown.
    const pointer = groups.find((g) => g.category.id === 'pointer')!;
    expect(pointer.features.map((f) => f.id)).toEqual(['mouse_throttle', 'mouse_gestures', 'mouse_focuser', 'empowered_mouse']);
    expect(visibleFeatures(kFeatures, 'full', 'PIE MENU').map((f) => f.id)).toEqual(['radial_menu', 'mouse_menu']);
    expect(groupByCategory(visibleFeatures(kFeatures, 'full', 'zzz-nothing'))).toEqual([]);
  });

  it('keeps the categories in table order, each with its features', () => {
    const groups = groupByCategory(visibleFeatures(kFeatures, 'full', ''));
    expect(groups.map((g) => g.category.label)).toEqual(['Ascended', 'Quick Access', 'Typing & Expansion', 'Keyboard', 'Pointer & Cursor', 'Focus & Discipline', 'Other']);
    expect(groups.reduce((n, g) => n + g.features.length, 0)).toBe(kFeatures.length);
    expect(kCategories.map((c) => c.color)).toEqual(['red', 'orange', 'blue', 'purple', 'cyan', 'pink', 'green']);
  });

  it.each(['', 'text', 'Text Commands', 'transform', '   '])('never lists text_commands in the clean variant (search %j)', (search) => {
    expect(visibleFeatures(kFeatures, 'clean', search).some((f) => f.id === 'text_commands')).toBe(false);
  });

  it('lists text_commands in other variants', () => {
    expect(visibleFeatures(kFeatures, 'full', 'transform').map((f) => f.id)).toEqual(['text_commands']);
  });
});

describe('status dot and header switch', () => {
  const minato = byId('minato_mode');
  it.each([
    [{}, null, true],
    [{ minatoMode: 'yes' }, null, true],
    [{ minatoMode: false }, 'off', true],
    [{ minatoMode: true }, 'on', false],
  ] as const)('settings %j: dot %j, the switch writes %j', (settings, dot, written) => {
    expect(statusOf(minato, settings)).toBe(dot);
    expect(headerSwitchWrite(minato, settings)).toEqual({ minatoMode: written });
  });
  it('a feature without a switch has no dot and writes nothing', () => {
    expect(statusOf(byId('skins'), { activeSkin: 'retro' })).toBeNull();
    expect(headerSwitchWrite(byId('key_remapping'), {})).toEqual({});
  });
});

describe('badges and notes', () => {
  it.each([
    ['very_high', '↑↑↑↑'], ['high', '↑↑↑'], ['medium', '↑↑'], ['low', '↑'], ['minimal', null], [undefined, null],
  ] as const)('speed %s reads %j', (s, text) => expect(speedBadge(s)).toBe(text));
  it.each([
    ['very_hard', 'Very Hard'], ['hard', 'Hard'], ['moderate', 'Moderate'], ['easy', 'Easy'], [undefined, null],
  ] as const)('difficulty %s reads %j', (d, text) => expect(difficultyBadge(d)).toBe(text));
  it.each([['A', 'C4'], ['a', 'C4'], ['L', 'B4'], ['M', 'C5'], ['X', 'B5'], ['Z', 'C#6'], ['1', null], ['', null]])('letter %j plays %j', (l, n) =>
    expect(noteName(l)).toBe(n));
});

describe('number controls', () => {
  const control = (key: string) =>
    Object.values(kKeyPages).flatMap((p) => p.controls).find((c): c is Extract<Control, { kind: 'range' }> => c.kind === 'range' && c.key === key)!;
  it.each([
    [50, 100], [100, 100], [120, 100], [130, 150], [800, 800], [5000, 800], [Number.NaN, 100],
  ])('"Accent Delay" turns %d into %d', (entered, stored) => {
    const c = control('keyboardInverterAccentDelayMs');
    expect([c.label, c.min, c.max, c.step]).toEqual(['Accent Delay', 100, 800, 50]);
    expect(clampToRange(entered, c.min, c.max, c.step)).toBe(stored);
  });
  it('keeps a range whose top is off the step grid reachable', () => {
    const c = control('tetherMaxFileMb');
    expect(clampToRange(1e9, c.min, c.max, c.step)).toBe(102400);
  });
});

describe('settings pages', () => {
  it('renders nothing for a page name missing from the table', () => {
    expect(hasSettingsPage('NoSuchSettings')).toBe(false);
    expect(renderToString(<SettingsSlot name="NoSuchSettings" />)).toBe('');
    expect(renderToString(<SettingsSlot name="ChordsSettings" />)).toContain('Loading settings…');
  });
  it('has a page for every feature but text_commands', () => {
    expect(kFeatures.filter((f) => !hasSettingsPage(f.settingsComponent)).map((f) => f.id)).toEqual(['text_commands']);
  });
  it('writes only keys the settings record has', () => {
    const known = new Set([...table.matchAll(/X\((\w+), /g)].map((m) => m[1]));
    const keys = Object.values(kKeyPages).flatMap((p) => p.controls.flatMap((c) => ('key' in c ? [c.key] : [])));
    const switches = kFeatures.flatMap((f: Feature) => (f.enabledKey ? [f.enabledKey] : []));
    expect([...keys, ...switches].filter((k) => !known.has(k))).toEqual([]);
  });
});

describe('chord rules', () => {
  const act = { type: 'combo', modifiers: ['Ctrl'], key: 'T' };
  const chords: Chord[] = [
    { id: 'system:madness-toggle', keys: ['j', 'k'], action: { type: 'activate_madness' } },
    { id: 'c1', keys: ['a', 's', 'd'], action: act },
  ];
  it.each([
    [['a'], null, 'Need at least 2 distinct chord keys.'],
    [['a', 'A', 'a'], null, 'Need at least 2 distinct chord keys.'],
    [['Ctrl', 'a'], null, 'Need at least 2 distinct chord keys.'],
    [['q', 'w', 'e', 'r', 't'], null, 'Max 4 chord keys.'],
    [['d', 'S', 'a'], null, 'These keys are already used by the chord "A+S+D".'],
    [['k', 'j'], 'c1', 'These keys are already used by the chord "J+K".'],
    [['s', 'a', 'd'], 'c1', null],
    [['q', 'w', 'q'], null, null],
    [['1', '2', '3', '4'], null, null],
  ])('keys %j (editing %j): %j', (keys, self, error) => expect(chordKeysError(keys, chords, self)).toBe(error));
  it('knows the locked system chords by action', () => {
    expect(chords.map(isSystemChord)).toEqual([true, false]);
    expect(isSystemChord({ id: 'x', keys: ['d', 'f'], action: { type: 'activate_mouse_gestures' } })).toBe(true);
  });
  it('warns about a chord whose keys are inside another chord', () => {
    const more: Chord[] = [...chords, { id: 'c2', keys: ['a', 's'], action: act }];
    expect(chordsWithLatency(more).map((c) => c.id)).toEqual(['c2']);
    expect(chordsWithLatency(chords)).toEqual([]);
  });
});

describe('layer triggers', () => {
  const layer = (id: string, triggerKey: string): KeyboardLayer => ({ id, name: id, triggerKey, mappings: {}, superchargedMappings: {} });
  const layers = [layer('L1', 'f'), layer('L2', ''), layer('L3', 'space')];
  it.each([
    ['f', 'L2', true], ['F', 'L2', true], ['f', 'L1', false], ['space', 'L1', true], ['j', 'L1', false], ['', 'L1', false],
  ])('trigger %j for %s taken: %j', (key, self, taken) => expect(triggerTakenByLayer(key, layers, self)).toBe(taken));
  it('only warns about keys of other features that are on', () => {
    const s = { keyboardInverterEnabled: true, keyboardInverterTriggerKey: 'space', mouseThrottleEnabled: false, mouseThrottleTriggerKey: 'f' };
    expect(triggerConflicts('space', s)).toEqual(['Keyboard Inverter']);
    expect(triggerConflicts('f', s)).toEqual([]);
  });
});

describe('keyboard layout choices', () => {
  it('offers the first of equal klids and keeps a chosen klid that is not installed', () => {
    const installed = [
      { klid: '00000409', keyboardName: 'US' },
      { klid: '00000407', keyboardName: 'German' },
      { klid: '00000409', keyboardName: 'US (second)' },
      { klid: '0000040C' },
    ];
    expect(layoutChoices(installed, '00000407').map((c) => c.label)).toEqual(['US', 'German', '0000040C']);
    expect(layoutChoices(installed, '00000411').at(-1)).toEqual({ klid: '00000411', label: '00000411 (not installed)', installed: false });
    expect(layoutChoices([], '')).toEqual([]);
  });
});

describe('snippet selection', () => {
  const folders = [
    { id: 'work', name: 'Work' },
    { id: 'mail', name: 'Mail', parentId: 'work' },
    { id: 'replies', name: 'Replies', parentId: 'mail' },
    { id: 'home', name: 'Home' },
  ];
  const snippets = [
    { id: 's1', name: 'Sig', folderId: 'replies' },
    { id: 's2', name: 'Hi', folderId: 'work' },
    { id: 's3', name: 'Shop', folderId: 'home' },
    { id: 's4', name: 'Loose' },
  ];
  it('a folder brings its subfolders and their snippets, and takes them away again', () => {
    expect(folderWithDescendants('work', folders)).toEqual(['work', 'mail', 'replies']);
    const sel = selectFolder({ snippetIds: ['s4'], folderIds: [], tags: [] }, 'work', folders, snippets);
    expect(sel).toEqual({ snippetIds: ['s4', 's1', 's2'], folderIds: ['work', 'mail', 'replies'], tags: [] });
    expect(unselectFolder(sel, 'mail', folders, snippets)).toEqual({ snippetIds: ['s4', 's2'], folderIds: ['work'], tags: [] });
  });
});

describe('header switch follow-ups', () => {
  it('tells the back end when the modifier overlay is switched, and no other feature', async () => {
    const { invoke } = await import('../../../shared/bridge');
    const { kSwitchFollowUps } = await import('./FeaturesView');
    vi.mocked(invoke).mockClear();
    kSwitchFollowUps.modifier_overlay(false);
    kSwitchFollowUps.modifier_overlay(true);
    expect(vi.mocked(invoke).mock.calls).toEqual([
      ['set_modifier_overlay_enabled', { enabled: false }],
      ['set_modifier_overlay_enabled', { enabled: true }],
    ]);
    expect(Object.keys(kSwitchFollowUps)).toEqual(['modifier_overlay']);
  });
});

describe('madness key bindings', () => {
  const left = kBindingActions.find((a) => a.name === 'left')!;
  const redo = kBindingActions.find((a) => a.name === 'space_verb_redo')!;
  it.each([
    [left, undefined, { ch: 's', shift: false }],
    [left, 'k', { ch: 'k', shift: false }],
    [left, 'shift:j', { ch: 'j', shift: true }],
    [left, 'shift:;', { ch: 's', shift: false }],
    [left, 'kk', { ch: 's', shift: false }],
    [left, '   ', null],
    [redo, 'y', { ch: 'y', shift: true }],
    [redo, 'base:.', { ch: '.', shift: false }],
  ] as const)('%s with override %j answers to %j', (action, override, key) => expect(effectiveKey(action, override)).toEqual(key));
  it('sets and drops an override, and reads a typed sequence with Shift for capitals', () => {
    expect(withOverride({ up: 'e' }, 'left', ' k ')).toEqual({ up: 'e', left: 'k' });
    expect(withOverride({ up: 'e', left: 'k' }, 'left', '')).toEqual({ up: 'e' });
    expect(sequenceKeys('cF;')).toEqual([{ ch: 'c', shift: false }, { ch: 'f', shift: true }, { ch: ';', shift: false }]);
    expect(listFromText(' Code, Xcode ,,code\nTerminal ')).toEqual(['Code', 'Xcode', 'code', 'Terminal']);
  });
  it('says what a key does, or why not, from the preview', () => {
    expect(stepText({ key: 's', state: '', action: 'Move left' })).toBe('Move left');
    expect(stepText({ key: 'y', state: '', error: 'does nothing here (unbound key)' })).toBe('does nothing here (unbound key)');
    expect(stepText({ key: 'r', state: 'r' })).toBe('starts a command (r) that waits for its next key');
    expect(parsePreview({ valid: true, steps: [{ key: 's', state: '', action: 'Move left' }, 'junk'] })).toEqual({ valid: true, steps: [{ key: 's', state: '', action: 'Move left' }] });
    expect(parsePreview('nope')).toBeNull();
  });
});

describe('the mouse menu chooser', () => {
  it('lists each snippet by name with its abbreviation once, in name order', async () => {
    const { chooserEntries } = await import('./MouseMenuPage');
    expect(chooserEntries([
      { id: '1', name: 'zzaddr', abbreviation: 'zzaddr' },
      { id: '2', name: 'Signature', abbreviation: 'sig' },
      { id: '3', name: '', abbreviation: '' },
    ]).map((e) => e.text)).toEqual(['(untitled)', 'Signature — sig', 'zzaddr']);
  });
});
