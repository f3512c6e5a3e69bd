// The main window's views, which tabs show, and where a view falls back to
// when its tab goes away.

export type View =
  | 'snippets'
  | 'genius'
  | 'templates'
  | 'hotswaps'
  | 'chains'
  | 'vault'
  | 'spellbook'
  | 'notes'
  | 'features'
  | 'settings'
  | 'about';

export interface Tab {
  view: View;
  // The short word under the tab's icon.
  label: string;
  title: string;
}

type Flags = Readonly<Record<string, unknown>>;

// The tabs at the top of the left column, in order.
export function visibleTabs(settings: Flags, signedIn: boolean): Tab[] {
  const tabs: Tab[] = [
    { view: 'snippets', label: 'Snippets', title: 'Snippets' },
    { view: 'genius', label: 'Genius', title: 'Genius Snippets' },
  ];
  if (settings.templatesEnabled === true) tabs.push({ view: 'templates', label: 'Templates', title: 'Templates' });
  if (settings.didivovuvEnabled === true) tabs.push({ view: 'hotswaps', label: 'Hotswaps', title: 'Didivovuv Hotswappables' });
  if (settings.chainsEnabled === true) tabs.push({ view: 'chains', label: 'Chains', title: 'Chains' });
  tabs.push({ view: 'vault', label: 'Vault', title: 'Vault' });
  if (signedIn) tabs.push({ view: 'spellbook', label: 'Spellbook', title: 'Spellbook' });
  return tabs;
}

// The view to show: the current one, unless the setting that shows its tab
// is off (or, for the spellbook, nobody is signed in); then snippets.
export function viewAfterChange(view: View, settings: Flags, signedIn: boolean): View {
  if (view === 'templates' && settings.templatesEnabled !== true) return 'snippets';
  if (view === 'hotswaps' && settings.didivovuvEnabled !== true) return 'snippets';
  if (view === 'chains' && settings.chainsEnabled !== true) return 'snippets';
  if (view === 'spellbook' && !signedIn) return 'snippets';
  return view;
}

// What the right pane says while nothing is selected.
export const kRightPaneHints: Partial<Record<View, string>> = {
  snippets: 'Select a snippet or create a new one',
  genius: 'Select a genius snippet or create a new one',
  templates: 'Select a template or create a new one',
  hotswaps: 'Select a hotswap or create a new one',
  chains: 'Select a chain or create a new one',
  vault: 'Select a password or create a new one',
  features: 'Select a feature to view details and settings',
  notes: 'Select a note or create a new one',
};

export const kReferencesHint = 'Select a paper from the list or add new PDFs';
