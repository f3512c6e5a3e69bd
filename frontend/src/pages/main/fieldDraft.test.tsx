// @vitest-environment jsdom
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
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
    // The edit goes to the save, which answers what the field shows.
    const save = vi.fn((t: string) => `${t}der`);
    act(() => f.draft().commit(save));
    expect(save.mock.calls).toEqual([['/new/fol']]);
    expect(f.draft().text).toBe('/new/folder');
    // Committed: the blur after Enter saves nothing again.
    act(() => f.draft().commit(save));
    expect(save).toHaveBeenCalledTimes(1);
    f.render('/new/folder');
    f.render('changed on another device');
    expect(f.draft().text).toBe('changed on another device');
  });

  it('shows a change that landed while the field was held, once it is left unedited', () => {
    const f = mount('before');
    act(() => f.draft().focus());
    f.render('after');
    expect(f.draft().text).toBe('before');
    const save = vi.fn((t: string) => t);
    act(() => f.draft().commit(save));
    expect(f.draft().text).toBe('after');
    // Left with nothing missed, the text stays as it is.
    act(() => f.draft().focus());
    act(() => f.draft().commit(save));
    expect(f.draft().text).toBe('after');
    expect(save).not.toHaveBeenCalled();
  });

  it('shows the stored value of another record at once, even over an edit', () => {
    const f = mount('Title A', 'a');
    act(() => f.draft().edit('Title A, half typ'));
    f.render('Title B', 'b');
    expect(f.draft().text).toBe('Title B');
    // The edit of the other record is not saved as this one's.
    const save = vi.fn((t: string) => t);
    act(() => f.draft().commit(save));
    expect(save).not.toHaveBeenCalled();
    f.render('Title B renamed', 'b');
    expect(f.draft().text).toBe('Title B renamed');
  });
});
