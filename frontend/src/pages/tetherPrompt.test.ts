import { describe, expect, it } from 'vitest';
import { answerForKey, pairText, pickText, queuedText, targetWhere, type KeyInfo, type PickView } from './tetherPrompt';

const key = (k: string, extra: Partial<KeyInfo> = {}): KeyInfo => ({ key: k, ctrlKey: false, altKey: false, metaKey: false, repeat: false, ...extra });
const pair = { kind: 'pair' as const, deviceFingerprint: 'fp-a', label: 'Work Mac', os: 'macos', queued: 0, changed: false };
// A push of text waiting for its target, as the push side fills the slot.
const pick: PickView = {
  kind: 'pick',
  chars: 5,
  relay: true,
  files: null,
  targets: [
    { letter: 'a', deviceFingerprint: 'fp-a', label: 'Work Mac', os: 'macos', onLan: true },
    { letter: 'b', deviceFingerprint: 'fp-b', label: '', os: 'linux', onLan: false },
  ],
};

describe('tether prompt texts', () => {
  it('names the device and its system, and says when it changed', () => {
    expect(pairText(pair)).toBe('Zorva on Work Mac (macOS) detected — tether?');
    expect(pairText({ ...pair, label: '', os: '', changed: true })).toBe('Zorva on a device changed (reinstalled or reset?) — tether again?');
    expect(pairText({ ...pair, os: 'plan9' })).toBe('Zorva on Work Mac (plan9) detected — tether?');
    expect(queuedText(0)).toBeNull();
    expect(queuedText(2)).toBe('2 more waiting');
  });
  it('describes a push and where each target is', () => {
    expect(pickText(pick)).toBe('Push 5 chars to…');
    expect(pickText({ ...pick, chars: 1 })).toBe('Push 1 char to…');
    expect(pickText({ ...pick, chars: 0, files: '3 items', relay: false })).toBe('Push 3 items to…');
    expect(targetWhere(pick.targets[0], true)).toEqual({ text: 'macOS', offline: false });
    expect(targetWhere(pick.targets[1], true)).toEqual({ text: 'Linux · relay', offline: false });
    expect(targetWhere(pick.targets[1], false)).toEqual({ text: 'not on this network', offline: true });
  });
});

describe('tether prompt keys', () => {
  it('answers a pair prompt with y, n, Escape and v once the guard has passed', () => {
    const cases: [string, string | null][] = [['y', 'yes'], ['Y', 'yes'], ['n', 'no'], ['Escape', 'no'], ['v', 'never'], ['x', null]];
    for (const [k, want] of cases) {
      const a = answerForKey(pair, key(k), 900);
      expect(a && a.kind === 'pair' ? a.answer : null, k).toBe(want);
    }
    expect(answerForKey(pair, key('y'), 799)).toBeNull();
  });
  it('ignores modifiers, auto-repeat and an empty prompt', () => {
    for (const extra of [{ ctrlKey: true }, { altKey: true }, { metaKey: true }, { repeat: true }])
      expect(answerForKey(pair, key('y', extra), 5000)).toBeNull();
    expect(answerForKey(null, key('y'), 5000)).toBeNull();
  });
  it('picks a target by its letter in either case, Escape picking nobody, even one out of reach', () => {
    expect(answerForKey(pick, key('B'), 0)).toEqual({ kind: 'pick', deviceFingerprint: 'fp-b' });
    expect(answerForKey(pick, key('Escape'), 0)).toEqual({ kind: 'pick', deviceFingerprint: null });
    expect(answerForKey(pick, key('y'), 0)).toBeNull();
  });
});
