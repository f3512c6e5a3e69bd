import { describe, expect, it } from 'vitest';
import { emptyState, hasWindow, menuEntries } from './contextMenuEntries';

const editor = { ...emptyState, window_title: 'notes.txt', window_class: 'com.example.editor', exe_name: 'Editor' };

describe('context menu entries', () => {
  it('lists the entries the flags allow, in order, with their commands', () => {
    const cases = [
      { state: editor, ids: ['expansion', 'ignore'], labels: ['Disable Expansion', 'Add to ignore windows'] },
      {
        state: { ...editor, expansion_disabled: true, templates_enabled: true, is_window_ignored: true, chords_enabled: true, empowered_mouse_enabled: true },
        ids: ['expansion', 'template', 'ignore', 'chords', 'empowered-mouse'],
        labels: ['Enable Expansion', 'Add page to Templates', 'Remove from ignored windows', 'Disable chords here', 'Disable Empowered Mouse here'],
      },
      {
        state: { ...editor, chords_enabled: true, chords_disabled_here: true, empowered_mouse_enabled: true, empowered_mouse_disabled_here: true },
        ids: ['expansion', 'ignore', 'chords', 'empowered-mouse'],
        labels: ['Disable Expansion', 'Add to ignore windows', 'Enable chords here', 'Enable Empowered Mouse here'],
      },
    ];
    for (const c of cases) {
      const entries = menuEntries(c.state);
      expect(entries.map((e) => e.id)).toEqual(c.ids);
      expect(entries.map((e) => e.label)).toEqual(c.labels);
    }
  });

  it('passes the window and the switch to turn on or off', () => {
    const entries = menuEntries({ ...editor, is_window_ignored: true, chords_enabled: true, chords_disabled_here: true });
    expect(entries.find((e) => e.id === 'ignore')).toMatchObject({
      command: 'remove_ignored_window',
      args: { title: 'notes.txt', className: 'com.example.editor', exeName: 'Editor' },
    });
    expect(entries.find((e) => e.id === 'chords')).toMatchObject({ command: 'set_window_chords', args: { enabled: true } });
    expect(menuEntries({ ...editor, templates_enabled: true }).find((e) => e.id === 'template')?.hideFirstMs).toBe(100);
  });

  it('knows when there is no window to act on', () => {
    expect(hasWindow(editor)).toBe(true);
    expect(hasWindow(emptyState)).toBe(false);
    expect(hasWindow({ ...emptyState, exe_name: 'Editor' })).toBe(true);
  });
});
