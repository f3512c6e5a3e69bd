// Accountability Check: the interval and the tray countdown, and, while the
// feature is on, the log of answers, newest first, with "Refresh" and
// "Clear Log".
import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { useSettings } from '../settings/controls';
import { KeyControls } from './keyControls';
import { localTime, newestFirst, type CheckInEntry } from './focusRules';

export default function AccountabilityPage() {
  const { settings } = useSettings();
  const on = settings.accountabilityCheckEnabled === true;
  const [entries, setEntries] = useState<CheckInEntry[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const load = useCallback(async () => {
    setBusy(true);
    try {
      const log = await invoke<CheckInEntry[]>('accountability_get_log');
      setEntries(newestFirst(Array.isArray(log) ? log : []));
      setError(null);
    } catch (e) {
      console.error('accountability_get_log failed:', String(e));
      setError(String(e));
    } finally {
      setBusy(false);
    }
  }, []);

  useEffect(() => {
    if (on) void load();
  }, [on, load]);

  const clear = async () => {
    try {
      await invoke('accountability_clear_log');
      await load();
    } catch (e) {
      console.error('accountability_clear_log failed:', String(e));
      setError(String(e));
    }
  };

  return (
    <div className="accountability-page" data-testid="accountability-page">
      <KeyControls page={{
        controls: [
          { kind: 'range', key: 'accountabilityCheckIntervalMins', label: 'Check Interval', min: 5, max: 120, step: 5, unit: 'min' },
          { kind: 'switch', key: 'accountabilityCheckTrayCountdown', label: 'Tray Countdown', hint: 'Minutes left in the tray icon tooltip' },
        ],
      }} />
      {on && (
        <section className="panel">
          <div className="panel-head">
            <h3>Check-in log</h3>
            <span className="spacer" />
            <button type="button" data-testid="log-refresh" disabled={busy} onClick={() => void load()}>Refresh</button>
            <button type="button" className="danger" data-testid="log-clear" disabled={busy || !entries?.length} onClick={() => void clear()}>Clear Log</button>
          </div>
          {error ? (
            <p className="error" data-testid="log-error">{error}</p>
          ) : entries === null ? (
            <p className="muted">Loading the log…</p>
          ) : entries.length === 0 ? (
            <p className="empty-state" data-testid="log-empty">No check-ins yet. Your answers appear here after each prompt.</p>
          ) : (
            <ul className="checkin-list" data-testid="log-list">
              {entries.map((e) => (
                <li key={e.id} className="checkin">
                  <span className="checkin-time">{localTime(e.timestamp)}</span>
                  <span className="muted small">({e.interval_mins}min interval)</span>
                  <span className="checkin-response">{e.response}</span>
                </li>
              ))}
            </ul>
          )}
        </section>
      )}
      {!on && <p className="muted small">Switch the feature on to see the log of your answers.</p>}
    </div>
  );
}
