// The user's skin for the pages built with the component library: read once
// from the settings and followed through "skin-changed".
import { invoke } from './bridge';
import { listen } from './event';

export function applySkinName(name: string): void {
  if (!name || name === 'standard') document.documentElement.removeAttribute('data-skin');
  else document.documentElement.setAttribute('data-skin', name);
}

export async function installSkin(): Promise<void> {
  try {
    const settings = await invoke<{ activeSkin?: string }>('get_settings');
    applySkinName(settings?.activeSkin ?? 'standard');
  } catch {
    applySkinName('standard');
  }
  try {
    await listen<string>('skin-changed', (e) => applySkinName(typeof e.payload === 'string' ? e.payload : 'standard'));
  } catch (e) {
    console.warn('skin-changed listener refused', e);
  }
}
