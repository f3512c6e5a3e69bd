import { describe, expect, it } from 'vitest';
import { readBoxes, readLimits, readStatus, resultLine, runBlocked, spellState, stateLine, watchRun, type RunWatch } from './spellbookRules';

const idle = readStatus({ busy: false, armed: false, armedAgeSecs: 0, capturing: false, last: null });

describe('spellbook rules', () => {
  it('names the spell state and the page state', () => {
    expect(spellState({}, idle)).toBe('off');
    expect(spellState({ textEditorEnabled: true }, idle)).toBe('on');
    expect(spellState({ textEditorEnabled: true }, { ...idle!, armed: true })).toBe('flags shown');
    expect(spellState({ textEditorEnabled: true }, { ...idle!, busy: true, armed: true })).toBe('working\u2026');
    expect(stateLine(idle)).toBe('idle');
    expect(stateLine({ ...idle!, armed: true })).toBe('flags shown');
  });
  it('says why the run button is disabled', () => {
    const on = { textEditorEnabled: true };
    expect(runBlocked({}, idle)).toBe('Switch the Text-Editor on first.');
    expect(runBlocked({ ...on, textEditorConsistency: false, textEditorGrammar: false }, idle)).toBe('Tick an action first.');
    expect(runBlocked({ ...on, textEditorGrammar: false }, idle)).toBeNull();
    expect(runBlocked(on, { ...idle!, capturing: true })).toBe('A box is being drawn.');
    expect(runBlocked(on, { ...idle!, busy: true })).toBe('A run is in progress.');
  });
  it('reads the answers and words the last result', () => {
    const s = readStatus({ busy: false, armed: false, armedAgeSecs: 0, capturing: false, last: { sourceKind: 'ocr', ageSecs: 3, findings: [{ excerpt: 'a', reason: 'b' }] } });
    expect(resultLine(s!.last)).toBe('ocr \u00b7 1 finding');
    expect(resultLine({ sourceKind: 'uia', ageSecs: 0, findings: [] })).toBe('uia \u00b7 0 findings');
    expect(resultLine(null)).toBe('nothing yet');
    expect(readStatus('x')).toBeNull();
    expect(readBoxes([{ exe: 'A', class: 'B', w: 3, h: 4, updatedMs: 1 }, 5])).toEqual([{ exe: 'A', class: 'B', w: 3, h: 4, updatedMs: 1 }]);
    expect(readLimits({ limits: null })).toBeNull();
    expect(readLimits({ limits: { maxDim: 9 } })).toEqual({ maxTextChars: 0, maxDim: 9, maxPixels: 0 });
  });
});

describe('the main window after "Run on a region…"', () => {
  const st = (capturing: boolean, busy = false) => ({ busy, armed: false, armedAgeSecs: 0, capturing, last: null });
  const walk = (statuses: (ReturnType<typeof st> | null)[]) => {
    let w: RunWatch = { phase: 'started', polls: 0 };
    return statuses.map((s) => {
      const r = watchRun(w, s);
      w = r.next;
      return r.showWindow;
    });
  };
  it.each([
    ['a capture seen, then the busy run, then idle', [st(true), st(false, true), st(false), st(false)], [false, false, true, false]],
    ['a capture cancelled before any poll saw it', [st(false), st(false), st(false), st(false)], [false, false, true, false]],
    ['a poll that failed counts for nothing', [null, st(true), null, st(false)], [false, false, false, true]],
  ])('%s', (_what, statuses, shown) => expect(walk(statuses)).toEqual(shown));
  it('does nothing without a run', () => expect(watchRun({ phase: 'none' }, st(false)).showWindow).toBe(false));
});
