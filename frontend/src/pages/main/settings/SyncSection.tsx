// Sync: cloud sync and backups are not part of this build; the section holds
// the Network Proxy dialog.
import { Globe } from 'lucide-react';
import { useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { ProxyDialog } from '../ProxyDialog';
import { SectionTitle } from './controls';

export function SyncSection() {
  const [open, setOpen] = useState(false);
  const [proxyOn, setProxyOn] = useState(false);
  const refresh = () => {
    invoke<{ enabled?: boolean }>('get_proxy_config')
      .then((c) => setProxyOn(c?.enabled === true))
      .catch(() => setProxyOn(false));
  };
  useEffect(refresh, []);
  return (
    <section className="settings-section" data-testid="section-sync">
      <SectionTitle>Cloud Sync</SectionTitle>
      <p className="empty-state">Cloud sync and backups are not available in this version. Your data stays on this device.</p>
      <button type="button" className={proxyOn ? 'marked' : ''} data-testid="open-proxy" onClick={() => setOpen(true)}>
        <Globe size={15} aria-hidden="true" /> Network Proxy{proxyOn ? ' (on)' : ''}
      </button>
      {open && (
        <ProxyDialog
          onClose={() => {
            setOpen(false);
            refresh();
          }}
        />
      )}
    </section>
  );
}
