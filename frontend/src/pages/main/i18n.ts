// The translation layer of the main window: English and Spanish (Chile), in
// the namespaces "common" and "settings", English as the fall-back. The
// permissions texts, the language setting and the hotswap and chain views
// are translated; the rest of the page is English.
import { createContext, useContext } from 'react';
import { kViewStrings } from './text/viewStrings';

export type Language = 'en' | 'es-CL';
export const kLanguages: readonly Language[] = ['en', 'es-CL'];

type Table = Record<string, string>;
type Namespaces = { common: Table; settings: Table };

const resources: Record<Language, Namespaces> = {
  en: {
    common: {
      ...kViewStrings.en,
      'macPermissions.title': 'Quillon needs two permissions',
      'macPermissions.subtitle': 'Typing expansion watches the keyboard and types for you; macOS asks you to allow both.',
      'macPermissions.accessibility': 'Accessibility',
      'macPermissions.accessibilityWhy': 'Lets Quillon type expansions and read the focused text field.',
      'macPermissions.inputMonitoring': 'Input Monitoring',
      'macPermissions.inputMonitoringWhy': 'Lets Quillon see the abbreviations you type.',
      'macPermissions.granted': 'Allowed',
      'macPermissions.missing': 'Not allowed',
      'macPermissions.open': 'Open System Settings',
      'macPermissions.howTo': 'In System Settings › Privacy & Security, switch Quillon on, then come back here.',
      'macPermissions.waitingTap': 'Allowed — starting up…',
      'macPermissions.allSet': 'All set. Typing expansion is on.',
      'macPermissions.secureInput': 'Another application has turned on secure input, which hides typing from Quillon until it ends.',
      'macPermissions.later': 'Later',
      'macPermissions.done': 'Done',
      'macPermissions.reopenHint': 'You can open this again from the tray menu: Permissions…',
    },
    settings: {
      'language.label': 'Interface Language',
      'language.description': 'The language of the permission texts and of this setting. Auto follows the system.',
      'language.auto': 'Auto',
    },
  },
  'es-CL': {
    common: {
      ...kViewStrings['es-CL'],
      'macPermissions.title': 'Quillon necesita dos permisos',
      'macPermissions.subtitle': 'La expansión al escribir observa el teclado y escribe por ti; macOS te pide permitir ambos.',
      'macPermissions.accessibility': 'Accesibilidad',
      'macPermissions.accessibilityWhy': 'Permite que Quillon escriba las expansiones y lea el campo de texto activo.',
      'macPermissions.inputMonitoring': 'Monitoreo de entrada',
      'macPermissions.inputMonitoringWhy': 'Permite que Quillon vea las abreviaturas que escribes.',
      'macPermissions.granted': 'Permitido',
      'macPermissions.missing': 'No permitido',
      'macPermissions.open': 'Abrir Configuración del Sistema',
      'macPermissions.howTo': 'En Configuración del Sistema › Privacidad y seguridad, activa Quillon y luego vuelve aquí.',
      'macPermissions.waitingTap': 'Permitido — iniciando…',
      'macPermissions.allSet': 'Todo listo. La expansión al escribir está activa.',
      'macPermissions.secureInput': 'Otra aplicación activó la entrada segura, que oculta lo que escribes a Quillon hasta que termine.',
      'macPermissions.later': 'Más tarde',
      'macPermissions.done': 'Listo',
      'macPermissions.reopenHint': 'Puedes abrir esto de nuevo desde el menú de la bandeja: Permisos…',
    },
    settings: {
      'language.label': 'Idioma de la interfaz',
      'language.description': 'El idioma de los textos de permisos y de este ajuste. Automático sigue al sistema.',
      'language.auto': 'Automático',
    },
  },
};

// "auto" follows the browser ("es…" gives Spanish (Chile)); any other value
// than the two languages falls back to English.
export function resolveLanguage(setting: unknown, browserLanguage: string): Language {
  if (setting === undefined || setting === null || setting === 'auto')
    return browserLanguage.toLowerCase().startsWith('es') ? 'es-CL' : 'en';
  return setting === 'es-CL' ? 'es-CL' : 'en';
}

export type Translate = (key: string) => string;

// "ns:key" or "key" (namespace "common"); a key missing in the language
// comes from English, and a key missing there reads as itself.
export function translator(lang: Language): Translate {
  return (full: string) => {
    const colon = full.indexOf(':');
    const ns = (colon > 0 ? full.slice(0, colon) : 'common') as keyof Namespaces;
    const key = colon > 0 ? full.slice(colon + 1) : full;
    return resources[lang][ns]?.[key] ?? resources.en[ns]?.[key] ?? key;
  };
}

export const I18nContext = createContext<{ lang: Language; t: Translate }>({ lang: 'en', t: translator('en') });

export function useT(): Translate {
  return useContext(I18nContext).t;
}
