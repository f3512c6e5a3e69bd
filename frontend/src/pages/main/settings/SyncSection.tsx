// Sync: cloud sync and backups are not part of this build; the section holds
// the pending share requests (polled when shown and every 5 minutes) and the
// Network Proxy dialog.
import { Globe } from 'lucide-react';
import { useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { kSettingsPollMs, PendingSharesDialog, usePendingShares } from '../PendingShares';
import { ProxyDialog } from '../ProxyDialog';
import { SectionTitle } from './controls';

export function SyncSection() {
  const [open, setOpen] = useState(false);
  const [proxyOn, setProxyOn] = useState(false);
  const [sharesOpen, setSharesOpen] = useState(false);
  const pending = usePendingShares(kSettingsPollMs);
  const count = pending.shares?.length ?? 0;
  const refresh = () => {
    invoke<{ enabled?: boolean }>('get_proxy_config')
      .then((c) => setProxyOn(c?.enabled === true))
      .catch(() => setProxyOn(false));
  };
  useEffect(refresh, []);
  return (
    <section className="settings-section" data-testid="section-sync">
      <SectionTitle>Cloud Sync</SectionTitle>
      {count > 0 && (
        <div className="row" data-testid="pending-share-row">
          <span>Pending Share Requests</span>
          <button type="button" data-testid="open-pending-shares" onClick={() => setSharesOpen(true)}>
            You have {count} pending share request{count > 1 ? 's' : ''}
          </button>
        </div>
      )}
      {sharesOpen && (
        <PendingSharesDialog
          onClose={() => {
            setSharesOpen(false);
            pending.refresh();
          }}
          onChanged={pending.refresh}
        />
      )}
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
