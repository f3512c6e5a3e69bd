// The window picker's letter bindings: the applications running now (from
// window_picker_list_running_exes), each with the letter its windows get in
// the picker. A letter is one of A–Z except I (I closes the picker); an
// empty field removes the binding. Bindings of applications that are not
// running stay as they are and are listed below.
import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { updateSettings } from '../settingsStore';
import { useSettings } from '../settings/controls';
import { bindingError, bindingsWith, type RunningExe } from './windowPickerBindings';

export function WindowPickerBindings({ disabled }: { disabled: boolean }) {
  const { settings, loaded } = useSettings();
  const [exes, setExes] = useState<RunningExe[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [fieldError, setFieldError] = useState<Record<string, string>>({});
  const bindings = (settings.windowPickerExeBindings ?? {}) as Record<string, string>;

  const refresh = useCallback(() => {
    setLoadError(null);
    setExes(null);
    invoke<RunningExe[]>('window_picker_list_running_exes')
      .then((list) => setExes(Array.isArray(list) ? list : []))
      .catch((e) => setLoadError(String(e)));
  }, []);
  useEffect(refresh, [refresh]);

  const commit = async (exe: string, value: string) => {
    const err = bindingError(value);
    setFieldError((f) => ({ ...f, [exe]: err ?? '' }));
    if (err) return;
    await updateSettings({ windowPickerExeBindings: bindingsWith(bindings, exe, value) });
  };

  const notRunning = Object.keys(bindings).filter((k) => !(exes ?? []).some((e) => e.exe_name === k));
  return (
    <div className="picker-bindings" data-testid="window-picker-bindings">
      <div className="row-head">
        <span className="muted small">Letters for the applications running now</span>
        <button type="button" className="link" onClick={refresh} disabled={exes === null && loadError === null}>Refresh</button>
      </div>
      {loadError && <p className="notice error" role="alert">Could not list the running applications: {loadError}</p>}
      {exes === null && !loadError && <p className="muted small">Listing running applications…</p>}
      {exes !== null && exes.length === 0 && <p className="muted small">No other application has a window open.</p>}
      {exes !== null && exes.length > 0 && (
        <ul className="bindings-list">
          {exes.map((e) => (
            <li key={e.exe_name} className="binding-row">
              {e.icon ? <img className="binding-icon" src={e.icon} alt="" /> : <span className="binding-icon" />}
              <span className="binding-name">{e.display_name}</span>
              <input type="text" maxLength={1} aria-label={`Letter for ${e.display_name}`} className="binding-letter"
                disabled={disabled || !loaded} defaultValue={bindings[e.exe_name] ?? ''} placeholder="auto"
                onBlur={(ev) => void commit(e.exe_name, ev.target.value)}
                onKeyDown={(ev) => ev.key === 'Enter' && (ev.target as HTMLInputElement).blur()} />
              {fieldError[e.exe_name] && <span className="field-error" role="alert">{fieldError[e.exe_name]}</span>}
            </li>
          ))}
        </ul>
      )}
      {notRunning.length > 0 && (
        <p className="muted small">Also bound: {notRunning.map((k) => `${k} → ${bindings[k]}`).join(', ')}</p>
      )}
    </div>
  );
}
