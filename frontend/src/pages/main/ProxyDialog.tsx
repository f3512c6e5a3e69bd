// The Network Proxy dialog. It keeps a stored user name and password: the
// back end only ever shows the password's mask, and sending the mask back
// keeps it.
import { useEffect, useState } from 'react';
import { invoke } from '../../shared/bridge';

interface ProxyConfig {
  enabled: boolean;
  url: string;
  username?: string;
  password?: string;
}

export function ProxyDialog({ onClose, onSaved, enableOnOpen = false }: { onClose: () => void; onSaved?: () => void; enableOnOpen?: boolean }) {
  const [config, setConfig] = useState<ProxyConfig | null>(null);
  const [enabled, setEnabled] = useState(enableOnOpen);
  const [url, setUrl] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    invoke<ProxyConfig>('get_proxy_config')
      .then((c) => {
        setConfig(c);
        setEnabled(enableOnOpen || c.enabled === true);
        setUrl(typeof c.url === 'string' ? c.url : '');
      })
      .catch((e) => {
        setConfig({ enabled: false, url: '' });
        setError(String(e));
      });
  }, [enableOnOpen]);

  const save = async () => {
    setSaving(true);
    setError(null);
    const next: ProxyConfig = { enabled, url: url.trim() };
    if (config?.username !== undefined) next.username = config.username;
    if (config?.password !== undefined) next.password = config.password;
    try {
      await invoke('set_proxy_config', { config: next });
      onClose();
      onSaved?.();
    } catch (e) {
      setError(String(e));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal" role="dialog" aria-modal="true" aria-labelledby="proxy-title" data-testid="proxy-dialog">
        <h2 id="proxy-title">Network Proxy</h2>
        {!config ? (
          <p className="muted">Loading…</p>
        ) : (
          <>
            <label className="check-line">
              <button
                type="button"
                role="switch"
                aria-checked={enabled}
                aria-label="Enable Proxy"
                className={`switch ${enabled ? 'on' : ''}`}
                onClick={() => setEnabled(!enabled)}
              >
                <span className="knob" />
              </button>
              Enable Proxy
            </label>
            <label className="field">
              <span>Proxy URL</span>
              <input
                aria-label="Proxy URL"
                value={url}
                disabled={!enabled}
                placeholder="http://192.168.1.10:3128"
                onChange={(e) => setUrl(e.target.value)}
              />
            </label>
            {error && <p className="error" role="alert">{error}</p>}
          </>
        )}
        <div className="button-row end">
          <button type="button" onClick={onClose}>
            Cancel
          </button>
          <button type="button" className="primary" disabled={!config || saving || (enabled && !url.trim())} onClick={() => void save()}>
            {saving ? 'Saving…' : 'Save'}
          </button>
        </div>
      </div>
    </div>
  );
}
