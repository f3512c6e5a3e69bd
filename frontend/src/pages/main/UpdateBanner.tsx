// The update banner: 3000 ms after the main layout shows, when automatic
// checks are on, a newer version offers "Update Now".
import { X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { settingsStore } from './settingsStore';
import { useStore } from './store';
import { findUpdate, installUpdate, kAutoCheckDelayMs, kInstallAnswer, type FoundUpdate } from './updates';

export function UpdateBanner() {
  const { settings, loaded } = useStore(settingsStore);
  const [found, setFound] = useState<FoundUpdate | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [percent, setPercent] = useState<number | null>(null);
  const auto = loaded && settings.autoCheckUpdates !== false;

  useEffect(() => {
    if (!auto) return;
    const id = setTimeout(() => {
      findUpdate()
        .then((f) => f.version && setFound(f))
        .catch((e) => console.warn('Update check failed:', String(e)));
    }, kAutoCheckDelayMs);
    return () => clearTimeout(id);
  }, [auto]);

  if (!found?.version || dismissed) return null;
  const install = async () => {
    setPercent(0);
    const ok = await installUpdate(found, setPercent);
    if (!ok) setPercent(null);
  };
  return (
    <div className="update-banner" role="status" data-testid="update-banner">
      <span>Update available: v{found.version}</span>
      {percent === null ? (
        <>
          <button type="button" className="primary" data-testid="update-now" onClick={() => void install()}>
            Update Now
          </button>
          <span className="small" data-testid="update-platform-note">On this computer installing answers “{kInstallAnswer}”.</span>
        </>
      ) : (
        <span data-testid="update-progress">Downloading... {percent}%</span>
      )}
      <button type="button" className="icon" aria-label="Dismiss" title="Dismiss" onClick={() => setDismissed(true)}>
        <X size={15} />
      </button>
    </div>
  );
}
