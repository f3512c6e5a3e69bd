// The text-expansion views' places in the main layout: the list in the left
// column and the lazily loaded editor in the right pane, plus the shell's
// reactions that open, edit and refresh these items and report chain runs.
import { lazy, Suspense } from 'react';
import './text.css';
import { invoke } from '../../../shared/bridge';
import { getCurrentWindow } from '../../../shared/window';
import { kRightPaneHints } from '../navigation';
import { leaveEditor } from '../unsaved';
import { settingsStore } from '../settingsStore';
import { useStore } from '../store';
import { showToast } from '../toastStore';
import { resolveLanguage, translator } from '../i18n';
import { readStatus, statusToast, type Chain } from './chainRules';
import type { Hotswap } from './hotswapRules';
import { ItemList } from './ItemList';
import { ChainList, HotswapList } from './SwapChainViews';
import { chainList, hotswapList, newItem, reloadHotswaps, selectHotswap } from './swapChainStore';
import type { GeniusSnippet, Snippet, Template } from './items';
import { TemplateList } from './TemplateViews';
import { geniusList, reloadList, reloadTemplates, requestView, select, snippetList, templateList } from './textStore';

const SnippetEditor = lazy(() => import('./SnippetEditor'));
const GeniusEditor = lazy(() => import('./GeniusEditor'));
const TemplateEditor = lazy(() => import('./TemplateEditor'));
const HotswapEditor = lazy(() => import('./HotswapEditor'));
const ChainEditor = lazy(() => import('./ChainEditor'));

export type TextView = 'snippets' | 'genius' | 'templates' | 'hotswaps' | 'chains';
const kTextViews: readonly string[] = ['snippets', 'genius', 'templates', 'hotswaps', 'chains'];
export const isTextView = (v: string): v is TextView => kTextViews.includes(v);

export function TextList({ view }: { view: TextView }) {
  if (view === 'snippets') return <ItemList kind="snippet" />;
  if (view === 'genius') return <ItemList kind="genius" />;
  if (view === 'hotswaps') return <HotswapList />;
  if (view === 'chains') return <ChainList />;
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

function SwapChainPane({ view }: { view: 'hotswaps' | 'chains' }) {
  const hotswaps = useStore(hotswapList);
  const chains = useStore(chainList);
  const editing = view === 'hotswaps' ? hotswaps.editing : chains.editing;
  if (!editing) return <Hint view={view} />;
  if (view === 'hotswaps') {
    const h = editing.id === null ? null : hotswaps.items.find((x) => x.id === editing.id);
    if (h === undefined) return <Hint view={view} />;
    const trigger = editing.id === null ? editing.trigger : undefined;
    return <Suspense fallback={loading}><HotswapEditor key={JSON.stringify(editing)} hotswap={h as Hotswap | null} initialTrigger={trigger} /></Suspense>;
  }
  const c = editing.id === null ? null : chains.items.find((x) => x.id === editing.id);
  if (c === undefined) return <Hint view={view} />;
  const newId = editing.id === null ? editing.newId : undefined;
  return <Suspense fallback={loading}><ChainEditor key={editing.id ?? newId ?? JSON.stringify(editing)} chain={c as Chain | null} newId={newId} /></Suspense>;
}

export function TextPane({ view }: { view: TextView }) {
  if (view === 'hotswaps' || view === 'chains') return <SwapChainPane view={view} />;
  return <ItemPane view={view} />;
}

function ItemPane({ view }: { view: 'snippets' | 'genius' | 'templates' }) {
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
  [
    'open-hotswap-creator',
    (p) => {
      showWindow(false);
      const trigger = (p as { trigger?: unknown } | null)?.trigger;
      leaveEditor(() => {
        requestView('hotswaps');
        selectHotswap(newItem(typeof trigger === 'string' ? trigger : ''));
      });
    },
  ],
  [
    'chain-status',
    (p) => {
      const s = readStatus(p);
      if (!s) return;
      // Outside any component: the language comes from the settings.
      const t = translator(resolveLanguage(settingsStore.get().settings.uiLanguage, navigator.language));
      const toast = statusToast(s, t);
      if (toast) showToast(toast.text, toast.danger ? 'danger' : 'default');
    },
  ],
  ['hotswaps-changed', () => void reloadHotswaps()],
  ['refresh-snippets', () => void reloadList('snippet')],
  ['refresh-genius-snippets', () => void reloadList('genius')],
  ['refresh-templates', () => void reloadTemplates()],
];
