// The settings pages by name, each loaded the first time it is shown. A name
// missing from the table gives an empty page.
import { lazy, Suspense, type ComponentType, type LazyExoticComponent } from 'react';
import { KeyControls } from './keyControls';
import { kKeyPages } from './keyPages';

type Loader = () => Promise<{ default: ComponentType }>;

const keyPage = (name: string): Loader => () => Promise.resolve({ default: () => <KeyControls page={kKeyPages[name]} /> });

const kLoaders: Readonly<Record<string, Loader>> = {
  ...Object.fromEntries(Object.keys(kKeyPages).map((name) => [name, keyPage(name)])),
  WindowRulesSettings: () => import('./WindowRulesPage'),
  ChordsSettings: () => import('./ChordsPage'),
  KeyboardLayersSettings: () => import('./KeyboardLayersPage'),
  EmpoweredAltSettings: () => import('./EmpoweredAltPage'),
  LayoutEnforcerSettings: () => import('./LayoutEnforcerPage'),
  AbsoluteFocusSettings: () => import('./AbsoluteFocusPage'),
  AccountabilitySettings: () => import('./AccountabilityPage'),
  MonitorHandlerSettings: () => import('./MonitorHandlerPage'),
  WorkspacesSettings: () => import('./WorkspacesPage'),
  // Replace the key pages of the same names with the records below their controls.
  MouseMenuSettings: () => import('./MouseMenuPage'),
  MouseGesturesSettings: () => import('./MouseGesturesPage'),
  // Replaces the key page of the same name with the devices below its controls.
  TetherSettings: () => import('./TetherPage'),
  // Replace the key pages of the same names with the records below their controls.
  QuickLaunchSettings: () => import('./QuickLaunchPage'),
  AutorunSettings: () => import('./AutorunPage'),
};

const cache = new Map<string, LazyExoticComponent<ComponentType>>();

export function hasSettingsPage(name: string): boolean {
  return Object.prototype.hasOwnProperty.call(kLoaders, name);
}

// The page component for a name, or null when the table has none.
export function settingsPage(name: string): LazyExoticComponent<ComponentType> | null {
  if (!hasSettingsPage(name)) return null;
  let c = cache.get(name);
  if (!c) {
    c = lazy(kLoaders[name]);
    cache.set(name, c);
  }
  return c;
}

// The "Settings" body of a feature page: its page once loaded, nothing for a
// name the table does not have.
export function SettingsSlot({ name }: { name: string }) {
  const Page = settingsPage(name);
  if (!Page) return null;
  return (
    <Suspense fallback={<p className="muted">Loading settings…</p>}>
      <Page />
    </Suspense>
  );
}
