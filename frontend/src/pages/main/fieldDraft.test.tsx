// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { useFieldDraft, type FieldDraft } from './fieldDraft';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: ReturnType<typeof createRoot> | null = null;
afterEach(() => act(() => root?.unmount()));

// Renders the hook with a stored value and scope; answers the latest draft and a way to re-render.
function mount(value: string, scope?: string) {
  let draft: FieldDraft | null = null;
  const Probe = (props: { value: string; scope?: string }) => {
    draft = useFieldDraft(props.value, props.scope);
    return null;
  };
  root = createRoot(document.createElement('div'));
  const render = (v: string, s?: string) => act(() => root!.render(createElement(Probe, { value: v, scope: s })));
  render(value, scope);
  return { render, draft: () => draft! };
}

describe('a field draft', () => {
  it('keeps what the person typed over loads that land from the focus to the commit, then follows the stored value', () => {
    const f = mount('old');
    f.render('loaded');
    expect(f.draft().text).toBe('loaded');
    act(() => f.draft().focus());
    // Between selecting the text and typing over it.
    f.render('elsewhere');
    expect(f.draft().text).toBe('loaded');
    act(() => f.draft().edit('/new/fol'));
    f.render('elsewhere again');
    expect(f.draft().text).toBe('/new/fol');
    expect(f.draft().edited()).toBe(true);
    act(() => f.draft().settle('/new/folder'));
    expect([f.draft().text, f.draft().edited()]).toEqual(['/new/folder', false]);
    f.render('/new/folder');
    f.render('changed on another device');
    expect(f.draft().text).toBe('changed on another device');
  });

  it('shows a change that landed while the field was held, once it is left unedited', () => {
    const f = mount('before');
    act(() => f.draft().focus());
    f.render('after');
    expect(f.draft().text).toBe('before');
    expect(f.draft().edited()).toBe(false);
    act(() => f.draft().release());
    expect(f.draft().text).toBe('after');
    // Left with nothing missed, the text stays as it is.
    act(() => f.draft().focus());
    act(() => f.draft().release());
    expect(f.draft().text).toBe('after');
  });

  it('shows the stored value of another record at once, even over an edit', () => {
    const f = mount('Title A', 'a');
    act(() => f.draft().edit('Title A, half typ'));
    f.render('Title B', 'b');
    expect([f.draft().text, f.draft().edited()]).toEqual(['Title B', false]);
    f.render('Title B renamed', 'b');
    expect(f.draft().text).toBe('Title B renamed');
  });
});
