// The text-expansion views' places in the main layout: the list in the left
// column and the lazily loaded editor in the right pane, plus the shell's
// reactions that open, edit and refresh these items.
import { lazy, Suspense } from 'react';
import './text.css';
import { invoke } from '../../../shared/bridge';
import { getCurrentWindow } from '../../../shared/window';
import { kRightPaneHints } from '../navigation';
import { leaveEditor } from '../unsaved';
import { useStore } from '../store';
import { ItemList } from './ItemList';
import type { GeniusSnippet, Snippet, Template } from './items';
import { TemplateList } from './TemplateViews';
import { geniusList, reloadList, reloadTemplates, requestView, select, snippetList, templateList } from './textStore';

const SnippetEditor = lazy(() => import('./SnippetEditor'));
const GeniusEditor = lazy(() => import('./GeniusEditor'));
const TemplateEditor = lazy(() => import('./TemplateEditor'));

export type TextView = 'snippets' | 'genius' | 'templates';
export const isTextView = (v: string): v is TextView => v === 'snippets' || v === 'genius' || v === 'templates';

export function TextList({ view }: { view: TextView }) {
  if (view === 'snippets') return <ItemList kind="snippet" />;
  if (view === 'genius') return <ItemList kind="genius" />;
  return <TemplateList />;
}

function Hint({ view }: { view: TextView }) {
  return (
    <div className="right-hint" data-testid="right-hint">
      <p>{kRightPaneHints[view]}</p>
    </div>
  );
}

const loading = <p className="muted editor" data-testid="editor-loading">Loading…</p>;

export function TextPane({ view }: { view: TextView }) {
  const snippets = useStore(snippetList);
  const genius = useStore(geniusList);
  const templates = useStore(templateList);
  const editing = view === 'snippets' ? snippets.editing : view === 'genius' ? genius.editing : templates.editing;
  if (!editing) return <Hint view={view} />;
  const key = JSON.stringify(editing);
  if (view === 'snippets') {
    const s = editing.id === null ? null : ((snippets.items as Snippet[]).find((x) => x.id === editing.id) ?? undefined);
    if (s === undefined) return <Hint view={view} />;
    return <Suspense fallback={loading}><SnippetEditor key={key} snippet={s} initialContent={editing.id === null ? editing.content : undefined} /></Suspense>;
  }
  if (view === 'genius') {
    const g = editing.id === null ? null : ((genius.items as GeniusSnippet[]).find((x) => x.id === editing.id) ?? undefined);
    if (g === undefined) return <Hint view={view} />;
    return <Suspense fallback={loading}><GeniusEditor key={key} snippet={g} /></Suspense>;
  }
  const t = editing.id === null ? null : (templates.items as Template[]).find((x) => x.id === editing.id);
  if (t === undefined) return <Hint view={view} />;
  return <Suspense fallback={loading}><TemplateEditor key={key} template={t} /></Suspense>;
}

function showWindow(focus: boolean): void {
  const w = getCurrentWindow();
  w.show().catch(() => {});
  if (focus) w.setFocus().catch(() => {});
}

// The shell's events for these views, as [event, handler] rows.
export const kTextReactions: Array<[string, (payload: unknown) => void]> = [
  [
    'open-snippet-creator',
    (p) => {
      showWindow(true);
      const content = (p as { content?: unknown } | null)?.content;
      leaveEditor(() => {
        requestView('snippets');
        select('snippet', { id: null, content: typeof content === 'string' ? content : '' });
      });
    },
  ],
  [
    'edit-snippet-from-popup',
    (p) => {
      const { id, type } = (p ?? {}) as { id?: unknown; type?: unknown };
      if (type === 'vault' || typeof id !== 'string') return;
      showWindow(false);
      if (type === 'genius') {
        void invoke<GeniusSnippet>('get_genius_snippet', { id })
          .then(async () => {
            await reloadList('genius');
            leaveEditor(() => {
              requestView('genius');
              select('genius', { id });
            });
          })
          .catch((e) => console.error('Failed to open genius snippet:', String(e)));
      } else if (type === 'template') {
        void reloadTemplates().then(() =>
          leaveEditor(() => {
            requestView('templates');
            templateList.set({ editing: { id } });
          }),
        );
      } else {
        void reloadList('snippet').then(() =>
          leaveEditor(() => {
            requestView('snippets');
            select('snippet', { id });
          }),
        );
      }
    },
  ],
  [
    'open-template-creator',
    () => {
      showWindow(false);
      leaveEditor(() => {
        requestView('templates');
        templateList.set({ editing: { id: null }, captureRequest: templateList.get().captureRequest + 1 });
      });
    },
  ],
  ['refresh-snippets', () => void reloadList('snippet')],
  ['refresh-genius-snippets', () => void reloadList('genius')],
  ['refresh-templates', () => void reloadTemplates()],
];
