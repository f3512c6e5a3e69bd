// The main layout: the title bar, the update banner, the left column (tabs,
// the current view's list, the bottom buttons) and the right pane.
import { ArrowLeftRight, ClipboardList, Library, Link2, Lock, LogOut, NotebookPen, Play, Settings, Sparkles, TextCursorInput, WandSparkles, X, Zap, type LucideIcon } from 'lucide-react';
import { useEffect, useState } from 'react';
import { invoke } from '../../shared/bridge';
import { getCurrentWindow } from '../../shared/window';
import { accountStore, logout } from './accountStore';
import { enterFeaturesView, FeatureList, FeaturesPane } from './features/FeaturesView';
import { kRightPaneHints, visibleTabs, viewAfterChange, type View } from './navigation';
import { SectionList, SectionView, type Section } from './settings/SettingsNav';
import { settingsStore, updateSettings } from './settingsStore';
import { useStore } from './store';
import { SyncIndicator } from './SyncIndicator';
import { formatTimeSaved } from './timeFormat';
import { showToast } from './toastStore';
import { isTextView, TextList, TextPane } from './text/TextViews';
import { clearTextSelections, textViewRequest } from './text/textStore';
import { kTitleBarPollMs, PendingShareBadge, PendingSharesDialog, usePendingShares } from './PendingShares';
import { ReferencesList } from './references/ReferencesList';
import { ReferencesPane } from './references/ReferencesPane';
import { SpellList, SpellPane } from './spellbook/SpellbookViews';
import { leaveEditor } from './unsaved';
import { UpdateBanner } from './UpdateBanner';
import { NotesIndex } from './notes/NotesIndex';
import { NotesList } from './notes/NotesList';
import { NotesPanes } from './notes/NotesPanes';
import { loadNotes, notesViewRequest } from './notes/notesStore';
import './notes/notes.css';
import { VaultPane } from './vault/VaultEditor';
import { VaultList } from './vault/VaultList';
import { enterVaultView, vaultStore } from './vault/vaultStore';

const kTabIcons: Partial<Record<View, LucideIcon>> = {
  snippets: TextCursorInput,
  genius: Zap,
  templates: ClipboardList,
  hotswaps: ArrowLeftRight,
  chains: Link2,
  vault: Lock,
  spellbook: WandSparkles,
};

function TitleBar({ email, signedIn, timeSaved, pendingShares, onOpenShares }: { email: string | null; signedIn: boolean; timeSaved: number | null; pendingShares: number; onOpenShares: () => void }) {
  return (
    <header className="titlebar" data-testid="titlebar">
      <img src="/icon.png" alt="" width={18} height={18} />
      <span className="title">Zorva Quillon</span>
      {email && <span className="muted" data-testid="titlebar-email">({email})</span>}
      <span className="spacer" />
      <SyncIndicator signedIn={signedIn} />
      <PendingShareBadge count={pendingShares} onOpen={onOpenShares} />
      {timeSaved !== null && (
        <span className="time-saved" data-testid="time-saved">
          Time saved: {formatTimeSaved(timeSaved)}
        </span>
      )}
      <button type="button" className="icon" title="Close to tray" aria-label="Close to tray" data-testid="close-to-tray" onClick={() => getCurrentWindow().hide().catch(() => {})}>
        <X size={16} />
      </button>
    </header>
  );
}

const kListNotes: Partial<Record<View, string>> = {
  snippets: 'snippets',
  genius: 'genius snippets',
  templates: 'templates',
  hotswaps: 'hotswaps',
  chains: 'chains',
  vault: 'passwords',
  spellbook: 'spells',
  features: 'features',
};

type NotesListMode = 'notes' | 'index' | 'collapsed';

function notesListMode(settings: Readonly<Record<string, unknown>>): NotesListMode {
  return settings.notesListMode === 'index' || settings.notesListMode === 'collapsed' ? settings.notesListMode : 'notes';
}

// The narrow strip of the notes sub-view: the notes list or the index in the
// left column, or neither when the active one is pressed again.
function NotesStrip({ mode }: { mode: NotesListMode }) {
  const press = (m: 'notes' | 'index') => void updateSettings({ notesListMode: mode === m ? 'collapsed' : m });
  const label = (m: 'notes' | 'index') => `${mode === m ? 'Hide' : 'Show'} ${m === 'notes' ? 'notes list' : 'index'}`;
  return (
    <nav className="notes-strip" aria-label="Notes list and index">
      {(['notes', 'index'] as const).map((m) => (
        <button key={m} type="button" className={mode === m ? 'active' : ''} title={label(m)} aria-label={label(m)} data-testid={`strip-${m}`} onClick={() => press(m)}>
          {m === 'notes' ? 'Notes' : 'Index'}
        </button>
      ))}
    </nav>
  );
}

function ListSlot({ view, notesSub, listMode }: { view: View; notesSub: string; listMode: NotesListMode }) {
  if (view === 'vault') return <div className="list-slot"><VaultList /></div>;
  if (view === 'notes' && notesSub === 'references') return <div className="list-slot"><ReferencesList /></div>;
  if (view === 'notes' && notesSub === 'notes') return <div className="list-slot">{listMode === 'index' ? <NotesIndex /> : <NotesList />}</div>;
  if (view === 'features') return <FeatureList />;
  if (view === 'spellbook') return <SpellList />;
  if (isTextView(view)) return <div className="list-slot"><TextList view={view} /></div>;
  const what = view === 'notes' ? (notesSub === 'references' ? 'papers' : 'notes') : kListNotes[view];
  return (
    <div className="list-slot" data-testid="list-slot">
      <p className="empty-state">The list of {what} is not available in this version yet.</p>
    </div>
  );
}

function RightPane({ view, notesSub, listMode }: { view: View; notesSub: string; listMode: NotesListMode }) {
  if (view === 'notes' && notesSub === 'references') return <ReferencesPane />;
  const hint = kRightPaneHints[view];
  if (view === 'notes' && notesSub === 'notes')
    return (
      <div className="notes-right">
        <NotesStrip mode={listMode} />
        <NotesPanes />
      </div>
    );
  if (view === 'vault') return <VaultPane hint={hint ?? ''} />;
  if (view === 'features') return <FeaturesPane hint={hint ?? ''} />;
  if (view === 'spellbook') return <SpellPane />;
  if (isTextView(view)) return <TextPane view={view} />;
  return (
    <div className="right-hint" data-testid="right-hint">
      <p>{hint ?? 'Nothing to show here yet.'}</p>
    </div>
  );
}

function tabIcon(view: View) {
  const Icon = kTabIcons[view];
  return Icon ? <Icon size={17} aria-hidden="true" /> : null;
}

export function MainLayout({ timeSaved }: { timeSaved: number | null }) {
  const account = useStore(accountStore);
  const { settings } = useStore(settingsStore);
  const [view, setView] = useState<View>('snippets');
  const [section, setSection] = useState<Section>('insertion');
  const signedIn = account.isAuthenticated;

  // A tab whose setting goes off while its view is open falls back.
  const shown = viewAfterChange(view, settings, signedIn);
  useEffect(() => {
    if (shown !== view) setView(shown);
  }, [shown, view]);

  // The vault view starts on its insecure list each time it is entered; the
  // popup's "Edit" of a vault entry brings the view up on the vault itself.
  const { openRequest } = useStore(vaultStore);
  useEffect(() => {
    if (openRequest === 0) return;
    if (shown === 'vault') vaultStore.set({ openPending: false });
    else setView('vault');
  }, [openRequest]); // eslint-disable-line react-hooks/exhaustive-deps
  // The shell's events ask for a text view (a new snippet, an edit from the popup).
  const textRequest = useStore(textViewRequest);
  useEffect(() => {
    if (textRequest.view) setView(textRequest.view);
  }, [textRequest.serial]); // eslint-disable-line react-hooks/exhaustive-deps
  // Events ask for the notes view (a note to open, a note to create).
  const notesRequest = useStore(notesViewRequest);
  useEffect(() => {
    if (notesRequest.serial === 0) return;
    setView('notes');
    if (settings.notesSubView === 'references') void updateSettings({ notesSubView: 'notes' });
  }, [notesRequest.serial]); // eslint-disable-line react-hooks/exhaustive-deps
  const enteredNotes = shown === 'notes';
  useEffect(() => {
    if (enteredNotes) void loadNotes();
  }, [enteredNotes]);
  const enteredVault = shown === 'vault';
  useEffect(() => {
    if (enteredVault) enterVaultView();
  }, [enteredVault]);

  const notesSub = settings.notesSubView === 'references' ? 'references' : 'notes';
  const listMode = notesListMode(settings);
  const leftCollapsed = shown === 'notes' && notesSub === 'notes' && listMode === 'collapsed';
  const tabs = visibleTabs(settings, signedIn);
  // Another view leaves the editor on screen: asked first when it holds changes.
  const go = (v: View) => {
    if (v === shown) return;
    leaveEditor(() => {
      if (v === 'features') enterFeaturesView();
      clearTextSelections();
      setView(v);
    });
  };
  const inSettings = shown === 'settings' || shown === 'about';
  const pending = usePendingShares(kTitleBarPollMs, signedIn);
  const [sharesOpen, setSharesOpen] = useState(false);

  return (
    <div className="layout" data-testid="main-layout">
      <TitleBar email={account.email} signedIn={signedIn} timeSaved={timeSaved} pendingShares={signedIn ? (pending.shares?.length ?? 0) : 0} onOpenShares={() => setSharesOpen(true)} />
      {sharesOpen && <PendingSharesDialog onClose={() => setSharesOpen(false)} onChanged={pending.refresh} />}
      <UpdateBanner />
      <div className="columns">
        <aside className="left" hidden={leftCollapsed}>
          <nav className="tabs" aria-label="Views">
            {tabs.map((t) => (
              <button
                key={t.view}
                type="button"
                title={t.title}
                className={shown === t.view ? 'active' : ''}
                aria-current={shown === t.view ? 'page' : undefined}
                data-testid={`tab-${t.view}`}
                onClick={() => go(t.view)}
              >
                {tabIcon(t.view)}
                <span className="tab-label">{t.label}</span>
              </button>
            ))}
          </nav>
          {inSettings ? (
            <SectionList
              current={shown === 'about' ? 'about' : section}
              onSelect={(s) => {
                setSection(s);
                setView(s === 'about' ? 'about' : 'settings');
              }}
            />
          ) : (
            <>
              {shown === 'notes' && (
                <nav className="subtabs" aria-label="Notes and references">
                  {(['notes', 'references'] as const).map((s) => (
                    <button key={s} type="button" className={notesSub === s ? 'active' : ''} data-testid={`subtab-${s}`} onClick={() => void updateSettings({ notesSubView: s })}>
                      {s === 'notes' ? 'Notes' : 'References'}
                    </button>
                  ))}
                </nav>
              )}
              <ListSlot view={shown} notesSub={notesSub} listMode={listMode} />
            </>
          )}
          <footer className="bottom-buttons">
            <button type="button" title="Logout" aria-label="Logout" data-testid="logout" onClick={() => leaveEditor(() => void logout())}>
              <LogOut size={18} />
              <span className="tab-label">Logout</span>
            </button>
            <button type="button" title="Quick Launch App (not available on this computer)" aria-label="Quick Launch App" data-testid="quick-launch-app"
              onClick={() => invoke('quick_launch_app').then(() => showToast('App launched'), (e) => showToast(String(e), 'danger'))}>
              <Play size={18} />
              <span className="tab-label">Quick Launch</span>
            </button>
            <button type="button" title="Notes & References" aria-label="Notes & References" data-testid="open-notes" data-icon={notesSub === 'references' ? 'references' : 'notes'} className={shown === 'notes' ? 'active' : ''} onClick={() => go('notes')}>
              {notesSub === 'references' ? <Library size={18} /> : <NotebookPen size={18} />}
              <span className="tab-label">{notesSub === 'references' ? 'References' : 'Notes'}</span>
            </button>
            <button type="button" title="Features" aria-label="Features" data-testid="open-features" className={shown === 'features' ? 'active' : ''} onClick={() => go('features')}>
              <Sparkles size={18} />
              <span className="tab-label">Features</span>
            </button>
            <button type="button" title="Settings" aria-label="Settings" data-testid="open-settings" className={inSettings ? 'active' : ''} onClick={() => go(section === 'about' ? 'about' : 'settings')}>
              <Settings size={18} />
              <span className="tab-label">Settings</span>
            </button>
          </footer>
        </aside>
        <main className="right">
          {inSettings ? <SectionView section={shown === 'about' ? 'about' : section} /> : <RightPane view={shown} notesSub={notesSub} listMode={listMode} />}
        </main>
      </div>
    </div>
  );
}
