// The text a field shows while a person edits it. It follows the stored
// value, except while the field is held: from its focus, or from an edit,
// until the edit is committed or the field is left. A settings load or a
// synced change that lands while a person types (or between selecting the
// text and typing over it) must not overwrite what they typed; a change that
// landed meanwhile shows when the field is left unedited. A new `scope`
// (another record shown in the same field) always takes the stored value.
import { useEffect, useRef, useState } from 'react';

export interface FieldDraft {
  text: string;
  // The field took the focus: it keeps its text from here.
  focus: () => void;
  // What the person typed.
  edit: (text: string) => void;
  // Enter, or the field left: an edit goes to `save`, which answers what the
  // field shows now; a field left unedited saves nothing and shows the stored
  // value if it changed meanwhile. Either way it follows the stored value again.
  commit: (save: (text: string) => string) => void;
  // Shows `text` and follows the stored value again (a refused save shows the stored one).
  settle: (text: string) => void;
}

export function useFieldDraft(value: string, scope?: unknown): FieldDraft {
  const [text, setText] = useState(value);
  const held = useRef(false);
  const edited = useRef(false);
  const stale = useRef(false);
  const latest = useRef(value);
  const shownScope = useRef(scope);
  useEffect(() => {
    latest.current = value;
    if (shownScope.current !== scope) {
      shownScope.current = scope;
      held.current = edited.current = false;
    }
    if (held.current) stale.current = true;
    else setText(value);
  }, [value, scope]);
  const settle = (t: string) => {
    held.current = edited.current = stale.current = false;
    setText(t);
  };
  return {
    text,
    focus: () => {
      held.current = true;
    },
    edit: (t) => {
      held.current = edited.current = true;
      setText(t);
    },
    commit: (save) => {
      if (edited.current) return settle(save(text));
      const missed = stale.current;
      held.current = stale.current = false;
      if (missed) setText(latest.current);
    },
    settle,
  };
}
