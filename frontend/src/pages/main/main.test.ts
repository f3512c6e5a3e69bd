/// <reference types="vite/client" />
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_SETTINGS } from './defaults';
// The back end's settings field table, read as text.
import table from '../../../../src/settings/settings_fields.h?raw';
import { PrefixToneGate, pickSpanishVoice, previewWords, prefixToneHz } from './feedback';
import { resolveLanguage, translator } from './i18n';
import { viewAfterChange, visibleTabs } from './navigation';
import { canConfirmShortcut, recordKeyDown, recordKeyUp, type KeyPress } from './shortcut';
import { emailSuggestions, withEmailRemembered } from './storage';
import { formatTimeSaved } from './timeFormat';
import { isConnectionError, isValidEmail } from './validation';

describe('default settings object', () => {
  // The back end's field table: every key the page starts with must be one
  // the back end reads, with a value of the same kind.
  const kinds = new Map([...table.matchAll(/X\((\w+), (\w+)/g)].map((m) => [m[1], m[2]]));
  const expected: Record<string, (v: unknown) => boolean> = {
    Bool: (v) => typeof v === 'boolean',
    Str: (v) => typeof v === 'string',
    StrList: Array.isArray,
    JsonList: Array.isArray,
    StrMap: (v) => typeof v === 'object' && v !== null && !Array.isArray(v),
    Policy: (v) => typeof v === 'object' && v !== null,
    OptNull: (v) => v === undefined || v === null || typeof v === 'string',
    OptOmit: (v) => v === undefined || typeof v === 'string',
  };
  it('holds only keys the back end knows, each of its kind', () => {
    expect(kinds.size).toBeGreaterThan(300);
    const wrong: string[] = [];
    for (const [key, value] of Object.entries(DEFAULT_SETTINGS)) {
      const kind = kinds.get(key);
      if (!kind) wrong.push(`${key}: unknown`);
      else if (expected[kind] && !expected[kind](value)) wrong.push(`${key}: not ${kind}`);
      else if (/^(U|I|F|Usize)\d*$/.test(kind) && typeof value !== 'number') wrong.push(`${key}: not a number`);
      else if (/List|Rules|Windows|Commands|Layers|Profiles|Chords/.test(kind) && kind !== 'StrList' && !Array.isArray(value)) wrong.push(`${key}: not a list`);
    }
    expect(wrong).toEqual([]);
  });
  it('keeps the page values where they differ from the back end', () => {
    expect(DEFAULT_SETTINGS.duroZivevoAutoparse).toBe(true);
    expect(DEFAULT_SETTINGS.duroZivevoSmartTemplate).toBeNull();
    expect(DEFAULT_SETTINGS.elementHintsAlphabet).toBe('ASDFGHJKLQWERTYUIOP');
    expect(DEFAULT_SETTINGS.windowRulesGeneral).toEqual({ mode: 'allow_all', selection: { snippetIds: [], folderIds: [], tags: [] } });
    expect('quickLaunchAppPath' in DEFAULT_SETTINGS).toBe(false);
    expect(Object.isFrozen(DEFAULT_SETTINGS)).toBe(true);
  });
});

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({ key, ctrlKey: false, altKey: false, shiftKey: false, metaKey: false, ...mods });

describe('shortcut recorder', () => {
  it.each([
    [press('s', { altKey: true, shiftKey: true }), 'Alt+Shift+S'],
    [press('F7'), 'F7'],
    [press(' ', { ctrlKey: true }), 'Ctrl+Space'],
    [press('k', { metaKey: true, ctrlKey: true, altKey: true, shiftKey: true }), 'Ctrl+Alt+Shift+Cmd+K'],
    [press('Shift', { shiftKey: true, ctrlKey: true }), 'Ctrl+Shift+...'],
    [press('Control', { ctrlKey: true }), 'Ctrl+...'],
  ])('records %j as %s', (e, text) => expect(recordKeyDown(e)).toBe(text));

  it('clears an incomplete text once no modifier is held, and keeps a complete one', () => {
    expect(recordKeyUp('Ctrl+...', press('Control'))).toBe('');
    expect(recordKeyUp('Ctrl+Shift+...', press('Shift', { ctrlKey: true }))).toBe('Ctrl+...');
    expect(recordKeyUp('Ctrl+K', press('Control'))).toBe('Ctrl+K');
  });

  it('never confirms "..." or a lone modifier', () => {
    for (const t of ['', 'Ctrl+...', 'Alt+Shift+...', 'Shift', 'Ctrl+Alt', 'Cmd']) expect(canConfirmShortcut(t), t).toBe(false);
    for (const t of ['F3', 'Alt+Shift+S', 'Cmd+Space']) expect(canConfirmShortcut(t), t).toBe(true);
  });
});

describe('time saved', () => {
  it.each([
    [0, '0s'],
    [Number.NaN, '0s'],
    [0.04, '0.1s'],
    [0.4567, '0.4s'],
    [9.99, '9.9s'],
    [10.1, '10s'],
    [59.99, '59s'],
    [61.5, '1m 1s'],
    [3599, '59m 59s'],
    [3600 * 5 + 60 * 7 + 3, '5h 7m'],
  ])('%s seconds read %s, in the title bar as in About', (s, text) => expect(formatTimeSaved(s)).toBe(text));
});

describe('login screen', () => {
  it('remembers five e-mails, newest first, once regardless of case', () => {
    let h: string[] = [];
    for (const e of ['a@x.io', 'b@x.io', 'c@x.io', 'd@x.io', 'e@x.io']) h = withEmailRemembered(h, e);
    expect(h).toEqual(['e@x.io', 'd@x.io', 'c@x.io', 'b@x.io', 'a@x.io']);
    h = withEmailRemembered(h, 'f@x.io');
    expect(h).toEqual(['f@x.io', 'e@x.io', 'd@x.io', 'c@x.io', 'b@x.io']);
    h = withEmailRemembered(h, 'C@X.io');
    expect(h).toEqual(['C@X.io', 'f@x.io', 'e@x.io', 'd@x.io', 'b@x.io']);
    expect(emailSuggestions(h, 'c')).toEqual(['C@X.io']);
    expect(emailSuggestions(h, '')).toHaveLength(5);
    expect(emailSuggestions(h, 'c@x.io')).toEqual([]);
  });

  it.each([
    ['demo@quillon.local', true],
    ['a@b.co', true],
    ['a.b@c.d.e', true],
    ['no-at.example.com', false],
    ['two@@example.com', false],
    ['a@b@c.com', false],
    ['@example.com', false],
    ['user@', false],
    ['user@localhost', false],
    ['user@.com', false],
    ['user@com.', false],
    ['us er@example.com', false],
    ['user@example.com ', false],
  ])('e-mail %s is valid: %s', (email, ok) => expect(isValidEmail(email)).toBe(ok));

  it('offers the proxy only for connection problems', () => {
    for (const m of ['Network error: Could not connect to server', 'Connection REFUSED', 'operation Timeout', 'Failed to fetch', 'host unreachable', 'No Internet'])
      expect(isConnectionError(m), m).toBe(true);
    for (const m of ['Invalid email or password', 'Account locked', '']) expect(isConnectionError(m), m).toBe(false);
  });
});

describe('interface language', () => {
  it.each([
    ['auto', 'es-MX', 'es-CL'],
    ['auto', 'en-US', 'en'],
    [undefined, 'ES', 'es-CL'],
    ['es-CL', 'en-US', 'es-CL'],
    ['en', 'es-CL', 'en'],
    ['fr', 'es-CL', 'en'],
    ['es', 'es-CL', 'en'],
  ])('setting %s with browser %s is %s', (setting, browser, lang) => expect(resolveLanguage(setting, browser)).toBe(lang));

  it('translates by namespace and falls back to English, then the key', () => {
    const es = translator('es-CL');
    expect(es('macPermissions.allSet')).toBe('Todo listo. La expansión al escribir está activa.');
    expect(translator('en')('macPermissions.allSet')).toBe('All set. Typing expansion is on.');
    expect(es('settings:language.label')).toBe('Idioma de la interfaz');
    expect(es('macPermissions.nothing')).toBe('macPermissions.nothing');
  });
});

describe('expansion feedback', () => {
  it('sounds the prefix tone at most every 100 ms and only on a rise above 0.1', () => {
    const g = new PrefixToneGate();
    const played = [
      [0.2, 0],
      [0.9, 50], // too soon
      [0.25, 200], // rose too little
      [0.31, 300],
      [0.41, 400], // exactly 0.1 higher is not enough
      [0.42, 350], // too soon after the last tone (300)
      [0.42, 500],
    ].map(([r, t]) => g.admit(r, t));
    expect(played).toEqual([true, false, false, true, false, false, true]);
    g.reset();
    expect(g.admit(0.05, 600)).toBe(true);
    expect(prefixToneHz(0)).toBe(300);
    expect(prefixToneHz(1)).toBe(800);
  });

  it('speaks the first three words and picks a Latin-American voice', () => {
    expect(previewWords('<p>Hello <b>dear</b> world, how</p>')).toBe('Hello dear world,');
    const v = (lang: string) => ({ lang });
    expect(pickSpanishVoice([v('en-US'), v('es-ES'), v('es-MX')])?.lang).toBe('es-MX');
    expect(pickSpanishVoice([v('es-ES'), v('es-AR')])?.lang).toBe('es-AR');
    expect(pickSpanishVoice([v('es-ES')])?.lang).toBe('es-ES');
    expect(pickSpanishVoice([v('en-GB')])).toBeNull();
  });
});

describe('navigation', () => {
  it('shows optional tabs only while their setting is on', () => {
    const views = (s: Record<string, unknown>, signedIn: boolean) => visibleTabs(s, signedIn).map((t) => t.view);
    expect(views({}, false)).toEqual(['snippets', 'genius', 'vault']);
    expect(views({ templatesEnabled: true, didivovuvEnabled: true, chainsEnabled: true }, true)).toEqual([
      'snippets', 'genius', 'templates', 'hotswaps', 'chains', 'vault', 'spellbook',
    ]);
  });
  it.each([
    ['templates', { templatesEnabled: false }, true, 'snippets'],
    ['templates', { templatesEnabled: true }, true, 'templates'],
    ['hotswaps', { didivovuvEnabled: false }, true, 'snippets'],
    ['chains', {}, true, 'snippets'],
    ['spellbook', {}, false, 'snippets'],
    ['spellbook', {}, true, 'spellbook'],
    ['settings', {}, true, 'settings'],
  ] as const)('%s with %j (signed in: %s) shows %s', (view, s, signedIn, after) => expect(viewAfterChange(view, s, signedIn)).toBe(after));
});

// The settings store never writes from a stale or default copy.
const invoke = vi.fn();
vi.mock('../../shared/bridge', () => ({ invoke: (...a: unknown[]) => invoke(...a) }));

describe('settings store', () => {
  beforeEach(async () => {
    invoke.mockReset();
    (await import('./settingsStore')).resetSettingsStoreForTesting();
  });

  it('writes nothing before the settings have loaded', async () => {
    const { toggleSetting, updateSettings } = await import('./settingsStore');
    expect(await toggleSetting('playSound')).toBe(false);
    expect(await updateSettings({ triggerDelay: 50 })).toBe(false);
    expect(invoke).not.toHaveBeenCalled();
  });

  it('applies each change to a fresh copy read just before the write', async () => {
    const { loadSettings, settingsStore, toggleSetting } = await import('./settingsStore');
    let backEnd: Record<string, unknown> = { playSound: false, expansionDisabled: false, triggerDelay: 100 };
    invoke.mockImplementation(async (cmd: string, args?: { settings: Record<string, unknown> }) => {
      if (cmd === 'get_settings') return { ...backEnd };
      if (cmd === 'update_settings') return (backEnd = { ...args!.settings, settingsUpdatedAt: 'now' });
      throw new Error(cmd);
    });
    await loadSettings();
    backEnd.expansionDisabled = true; // committed by the back end meanwhile
    expect(await toggleSetting('playSound')).toBe(true);
    expect(backEnd).toEqual({ playSound: true, expansionDisabled: true, triggerDelay: 100, settingsUpdatedAt: 'now' });
    expect(settingsStore.get().settings).toEqual(backEnd);
    // A key that is not a flag is never toggled.
    expect(await toggleSetting('triggerDelay')).toBe(false);
    expect(invoke.mock.calls.filter(([c]) => c === 'update_settings')).toHaveLength(1);
  });

  it('computes a list edit from the stored list, and writes nothing when the edit declines', async () => {
    const { loadSettings, updateSettingsWith } = await import('./settingsStore');
    let backEnd: Record<string, unknown> = { chords: [{ id: 'a' }] };
    invoke.mockImplementation(async (cmd: string, args?: { settings: Record<string, unknown> }) => {
      if (cmd === 'get_settings') return structuredClone(backEnd);
      if (cmd === 'update_settings') return (backEnd = structuredClone(args!.settings));
      throw new Error(cmd);
    });
    await loadSettings();
    backEnd.chords = [{ id: 'a' }, { id: 'b' }]; // added elsewhere after the page loaded
    const append = (s: Record<string, unknown>) => ({ chords: [...(s.chords as object[]), { id: 'c' }] });
    expect(await updateSettingsWith(append)).toBe(true);
    expect(backEnd.chords).toEqual([{ id: 'a' }, { id: 'b' }, { id: 'c' }]);
    expect(await updateSettingsWith(() => null)).toBe(false);
    expect(invoke.mock.calls.filter(([c]) => c === 'update_settings')).toHaveLength(1);
  });

  it('names the copy it read as the write\'s base, and reads announced changes in turn, never over a newer answer', async () => {
    const { loadSettings, settingsStore, updateSettings } = await import('./settingsStore');
    let backEnd: Record<string, unknown> = { triggerDelay: 100, maxSuggestions: 5 };
    let release: () => void = () => {};
    const held = new Promise<void>((r) => (release = r));
    const reads: Array<Record<string, unknown>> = [];
    const sent: Array<{ settings: Record<string, unknown>; base?: Record<string, unknown> }> = [];
    invoke.mockImplementation(async (cmd: string, args?: { settings: Record<string, unknown>; base?: Record<string, unknown> }) => {
      if (cmd === 'get_settings') {
        reads.push({ ...backEnd });
        return { ...backEnd };
      }
      if (cmd === 'update_settings') {
        sent.push(args!);
        await held; // the write takes its time
        return (backEnd = { ...args!.settings });
      }
      throw new Error(cmd);
    });
    await loadSettings();
    const writing = updateSettings({ triggerDelay: 50 });
    await Promise.resolve();
    // Three announcements while the write runs make one read, after the write.
    const again = [loadSettings(), loadSettings(), loadSettings()];
    await new Promise((r) => setTimeout(r, 0));
    expect(sent).toHaveLength(1);
    expect(sent[0].base).toEqual({ triggerDelay: 100, maxSuggestions: 5 });
    expect(sent[0].settings).toEqual({ triggerDelay: 50, maxSuggestions: 5 });
    release();
    await writing;
    await Promise.all(again);
    expect(reads).toHaveLength(3); // the first load, the write's fresh read, one announced read
    expect(reads[2]).toEqual({ triggerDelay: 50, maxSuggestions: 5 });
    expect(settingsStore.get().settings).toEqual({ triggerDelay: 50, maxSuggestions: 5 });
  });

  it('writes nothing when the fresh read or the write fails, and logs why', async () => {
    const { loadSettings, settingsStore, updateSettings } = await import('./settingsStore');
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    invoke.mockResolvedValueOnce({ triggerDelay: 100 });
    await loadSettings();
    invoke.mockRejectedValueOnce('Not authenticated');
    expect(await updateSettings({ triggerDelay: 300 })).toBe(false);
    expect(invoke).toHaveBeenCalledTimes(2);
    invoke.mockResolvedValueOnce({ triggerDelay: 100 }).mockRejectedValueOnce('invalid value');
    expect(await updateSettings({ triggerDelay: 300 })).toBe(false);
    expect(settingsStore.get().settings).toEqual({ triggerDelay: 100 });
    expect(errors.mock.calls.map((c) => c[0])).toEqual(['Failed to update settings:', 'Failed to update settings:']);
    errors.mockRestore();
  });
});
