// The main window's page: settings, data and the account.
//
// Start-up, in this order: console mirroring and the skin, the "hq-diag" key
// log, the translation layer (the language from get_settings), then the
// application inside its error boundary.
import { StrictMode, useEffect, useMemo, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { invoke } from '../shared/bridge';
import { emit, listen } from '../shared/event';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { applySkinName, installSkin } from '../shared/skin';
import { App } from './main/App';
import { ErrorBoundary } from './main/ErrorBoundary';
import { I18nContext, resolveLanguage, translator, type Language } from './main/i18n';
import { onSettingsChanged } from './main/settingsStore';
import { kHqDiagKey, readText } from './main/storage';
import './main.css';
import './skins.css';

installSessionLog(pageLabel);
void installSkin();

// A changed skin applies here first, then reaches the other pages.
onSettingsChanged((next, previous) => {
  if (next.activeSkin !== previous.activeSkin && typeof next.activeSkin === 'string') {
    applySkinName(next.activeSkin);
    emit('skin-changed', next.activeSkin).catch((e) => console.warn('skin-changed not sent', String(e)));
  }
});

if (readText(kHqDiagKey) === '1') {
  window.addEventListener(
    'keydown',
    (e) => {
      const target = e.target as HTMLElement | null;
      if (target instanceof HTMLInputElement && target.type === 'password') return;
      if (e.key.length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey) return;
      console.log(
        `[HQ-diag-fe] key='${e.key}' code='${e.code}' repeat=${e.repeat} shift=${e.shiftKey} ctrl=${e.ctrlKey} alt=${e.altKey} meta=${e.metaKey} target=${target?.tagName ?? ''}`,
      );
    },
    true,
  );
}

function Root({ initial }: { initial: Language }) {
  const [lang, setLang] = useState<Language>(initial);
  useEffect(() => {
    let un: (() => void) | null = null;
    listen<{ uiLanguage?: string }>('language-changed', (e) => {
      const next = resolveLanguage(e.payload?.uiLanguage, navigator.language);
      setLang((cur) => (cur === next ? cur : next));
    })
      .then((u) => (un = u))
      .catch((e) => console.warn('language-changed listener refused', String(e)));
    return () => un?.();
  }, []);
  useEffect(() => {
    document.documentElement.lang = lang;
  }, [lang]);
  const value = useMemo(() => ({ lang, t: translator(lang) }), [lang]);
  return (
    <I18nContext.Provider value={value}>
      <ErrorBoundary label="App">
        <App />
      </ErrorBoundary>
    </I18nContext.Provider>
  );
}

async function start(): Promise<void> {
  let setting: unknown = 'auto';
  try {
    setting = (await invoke<{ uiLanguage?: string }>('get_settings'))?.uiLanguage ?? 'auto';
  } catch {
    setting = 'auto';
  }
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <Root initial={resolveLanguage(setting, navigator.language)} />
    </StrictMode>,
  );
}

void start();
