import { describe, expect, it } from 'vitest';
import { columns, parseState, sections, statusChip, type PickerRow } from './workspacePicker';

const row = (tag: string, source: string, extra: Partial<PickerRow> = {}): PickerRow => ({
  tag, name: tag, summary: '', isActive: false, state: '', source, ...extra,
});

describe('workspace picker state', () => {
  it('fills defaults and drops malformed rows', () => {
    const s = parseState({ items: [{ tag: 'A', name: 'Home', state: 'on' }, { name: 'no tag' }], flashTag: 3 });
    expect(s.title).toBe('Pick a workspace');
    expect(s.grouped).toBe(false);
    expect(s.flashTag).toBeNull();
    expect(s.items).toEqual([{ tag: 'A', name: 'Home', summary: '', isActive: false, state: 'on', source: '' }]);
    expect(parseState(null).items).toEqual([]);
  });
});

describe('the grouped layout', () => {
  it('sorts rows into sections in their order, the rest under Other', () => {
    const rows = [row('1', 'quick_setting'), row('A', 'app_profile'), row('B', 'chain'), row('C', 'workspace'),
      row('D', 'mystery'), row('E', 'note')];
    expect(sections(rows).map((s) => [s.label, s.rows.map((r) => r.tag).join('')])).toEqual([
      ['Workspaces', 'AC'], ['Chains', 'B'], ['Starred Notes', 'E'], ['Quick Settings', '1'], ['Other', 'D'],
    ]);
  });
  it('puts Quick Settings in the third column and the others in the shorter', () => {
    const rows = [row('A', 'workspace'), row('B', 'workspace'), row('C', 'workspace'), row('D', 'monitor'),
      row('E', 'quicklaunch'), row('1', 'quick_setting')];
    const cols = columns(sections(rows)).map((c) => c.map((s) => s.label));
    expect(cols).toEqual([['Workspaces'], ['Monitors', 'QuickLaunch'], ['Quick Settings']]);
  });
  it('chips by activity and state', () => {
    expect(statusChip(row('A', 'workspace', { isActive: true, state: 'on' }))).toBe('ACTIVE');
    expect(['on', 'off', 'action', ''].map((state) => statusChip(row('1', 'quick_setting', { state })))).toEqual([
      '[ ON]', '[OFF]', '[RUN]', null,
    ]);
  });
});
