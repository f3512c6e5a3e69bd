import { describe, expect, it } from 'vitest';
import { badge, deleteCall, disableCall, displayName, mainKind, oneLine, pickCall, placeholderCount, plainText, summary } from './model';

describe('popup matches', () => {
  it('classifies by display priority', () => {
    const cases: [object, string][] = [
      [{ type: 'hotswap', matchedBySmart: true }, 'hotswap'],
      [{ type: 'text', matchedBySmart: true, matchedByContent: true }, 'smart'],
      [{ type: 'text', matchedWordCount: 2 }, 'content'],
      [{ type: 'text', template: 'x' }, 'genius'],
      [{ type: 'template', template: 'x' }, 'template'],
      [{ type: 'vault' }, 'vault'],
      [{ type: 'unprotected_password' }, 'password'],
      [{ type: 'other' }, 'snippet'],
    ];
    for (const [m, kind] of cases) expect(mainKind({ id: 'i', abbreviation: 'a', ...m })).toBe(kind);
  });

  it('never shows a secret', () => {
    const vault = { id: 'v', abbreviation: 'vp', type: 'vault', content: 'hunter2', username: 'ann' };
    expect(summary(vault)).toBe('User: ann');
    expect(summary({ ...vault, username: undefined })).toBe('••••••••');
    expect(displayName(vault, true)).toBe('vp');
    expect(disableCall(vault)).toBeNull();
    expect(deleteCall(vault).cmd).toBe('vault_delete_entry');
  });

  it('writes names, badges and previews', () => {
    expect(displayName({ id: 's', abbreviation: 'sig', name: ' SIG ', content: 'Kind regards' }, true)).toBe('Kind regards');
    expect(displayName({ id: 's', abbreviation: 'sig', name: 'Signature' }, false)).toBe('Signature');
    expect(badge({ id: 's', abbreviation: 'sig', matchedBySmart: true, smartSharedWords: 3 })).toBe('3 words');
    expect(oneLine('<p>Hello&nbsp;<b>there</b></p><div>x &amp; y</div>')).toBe('Hello there x & y');
    expect(oneLine('a'.repeat(60))).toBe('a'.repeat(50) + '...');
    expect(plainText('<p>One</p><br><br><br><p>Two</p>')).toBe('One\n\nTwo');
    expect(placeholderCount('{{date}} {{cursor}} {{time}}')).toBe(2);
  });

  it('picks hotswaps by their scope', () => {
    expect(pickCall({ id: 'hotswap:line:0', abbreviation: 'x', type: 'hotswap', content: 'c' }, false)).toEqual({ cmd: 'trigger_hotswap_expansion', args: { content: 'c', scope: 'line' } });
    expect(pickCall({ id: 'hotswap:trigger:1', abbreviation: 'x', type: 'hotswap' }, true).args).toEqual({ content: '', scope: 'trigger' });
    expect(pickCall({ id: 's', abbreviation: 'x' }, true)).toEqual({ cmd: 'trigger_expansion', args: { snippetId: 's', selectionOnly: true } });
  });
});
