// Keyboard Layout Enforcer: pick the keyboard to keep. While the feature is on
// and this page is shown, the installed keyboards are read once and the
// current one every second.
import { useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { Row, useSettings } from '../settings/controls';
import { updateSettings } from '../settingsStore';
import { layoutChoices, type KeyboardLayout } from './rules';

export const kLayoutPollMs = 1000;

export default function LayoutEnforcerPage() {
  const { settings, loaded } = useSettings();
  const on = settings.forceKeyboardLayoutEnabled === true;
  const chosen = typeof settings.forcedKeyboardKlid === 'string' ? settings.forcedKeyboardKlid : '';
  const [installed, setInstalled] = useState<KeyboardLayout[] | null>(null);
  const [installedError, setInstalledError] = useState<string | null>(null);
  const [current, setCurrent] = useState<KeyboardLayout | null>(null);
  const [currentError, setCurrentError] = useState<string | null>(null);

  useEffect(() => {
    if (!on) return;
    let live = true;
    invoke<KeyboardLayout[]>('get_installed_keyboard_layouts').then(
      (l) => live && (setInstalled(Array.isArray(l) ? l : []), setInstalledError(null)),
      (e) => live && (console.error('get_installed_keyboard_layouts failed:', String(e)), setInstalledError(String(e))),
    );
    const poll = () =>
      invoke<KeyboardLayout>('get_current_keyboard_layout').then(
        (l) => live && (setCurrent(l ?? null), setCurrentError(null)),
        (e) => live && (console.error('get_current_keyboard_layout failed:', String(e)), setCurrentError(String(e))),
      );
    void poll();
    const t = setInterval(() => void poll(), kLayoutPollMs);
    return () => {
      live = false;
      clearInterval(t);
    };
  }, [on]);

  if (!on) return <p className="muted" data-testid="layout-off">Switch the feature on to choose the keyboard to enforce.</p>;
  const choices = layoutChoices(installed ?? [], chosen);
  const missing = choices.find((c) => c.klid === chosen && !c.installed);
  return (
    <div className="layout-page" data-testid="layout-page">
      <Row label="Enforced Keyboard">
        {installedError ? (
          <span className="error small" data-testid="layouts-error">{installedError}</span>
        ) : installed === null ? (
          <span className="muted small">Loading keyboards…</span>
        ) : (
          <select aria-label="Enforced Keyboard" data-testid="layout-select" disabled={!loaded} value={chosen}
            onChange={(e) => void updateSettings({ forcedKeyboardKlid: e.target.value })}>
            <option value="">Select a keyboard...</option>
            {choices.map((c) => <option key={c.klid} value={c.klid}>{c.label}</option>)}
          </select>
        )}
      </Row>
      {missing && <p className="notice warn" data-testid="layout-missing">{missing.klid} is not installed on this computer: nothing is enforced until it is installed or another keyboard is chosen.</p>}
      <Row label="Current Keyboard">
        {currentError ? <span className="error small">{currentError}</span> : <span data-testid="layout-current">{current ? current.keyboardName || current.klid : '…'}</span>}
      </Row>
    </div>
  );
}
