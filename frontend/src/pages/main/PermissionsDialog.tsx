// The permissions dialog: Accessibility and Input Monitoring, then the
// keyboard tap starting. Opens on mount when a permission is missing (unless
// the user closed it) and on "mac-permissions-open"; polls every second while
// open.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invoke } from '../../shared/bridge';
import { listen } from '../../shared/event';
import { useT } from './i18n';

interface PermissionStatus {
  accessibility: boolean;
  inputMonitoring: boolean;
  tapRunning: boolean;
  secureInput: boolean;
}

export const kPermissionsPollMs = 1000;

export function PermissionsDialog() {
  const t = useT();
  const [open, setOpen] = useState(false);
  const [status, setStatus] = useState<PermissionStatus | null>(null);
  const closedByUser = useRef(false);

  const read = useCallback(async () => {
    try {
      const s = await invoke<PermissionStatus>('mac_permissions_status');
      setStatus(s);
      return s;
    } catch (e) {
      console.warn('mac_permissions_status failed', String(e));
      return null;
    }
  }, []);

  useEffect(() => {
    void read().then((s) => {
      if (s && (!s.accessibility || !s.inputMonitoring) && !closedByUser.current) setOpen(true);
    });
    let un: (() => void) | null = null;
    listen('mac-permissions-open', () => {
      closedByUser.current = false;
      setOpen(true);
    })
      .then((u) => (un = u))
      .catch((e) => console.warn('mac-permissions-open listener refused', String(e)));
    return () => un?.();
  }, [read]);

  useEffect(() => {
    if (!open) return;
    void read();
    const id = setInterval(() => void read(), kPermissionsPollMs);
    return () => clearInterval(id);
  }, [open, read]);

  if (!open || !status) return null;
  const both = status.accessibility && status.inputMonitoring;
  const allSet = both && status.tapRunning;
  const request = (kind: string) => invoke('mac_permissions_request', { kind }).catch((e) => console.warn('mac_permissions_request failed', String(e)));
  const item = (kind: 'accessibility' | 'inputMonitoring', granted: boolean) => (
    <li className={granted ? 'granted' : 'missing'}>
      <div>
        <strong>{t(`macPermissions.${kind}`)}</strong>
        <small>{t(`macPermissions.${kind}Why`)}</small>
      </div>
      <span className="perm-state" data-testid={`perm-${kind}`}>
        {granted ? `✓ ${t('macPermissions.granted')}` : t('macPermissions.missing')}
      </span>
      {!granted && (
        <button type="button" className="primary" onClick={() => void request(kind)}>
          {t('macPermissions.open')}
        </button>
      )}
    </li>
  );
  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal" role="dialog" aria-modal="true" aria-labelledby="perm-title" data-testid="permissions-dialog">
        <h2 id="perm-title">{t('macPermissions.title')}</h2>
        <p className="muted">{t('macPermissions.subtitle')}</p>
        <ul className="perm-list">
          {item('accessibility', status.accessibility)}
          {item('inputMonitoring', status.inputMonitoring)}
        </ul>
        {!both && <p className="muted">{t('macPermissions.howTo')}</p>}
        {both && !status.tapRunning && <p className="notice" data-testid="perm-summary">{t('macPermissions.waitingTap')}</p>}
        {allSet && <p className="notice success" data-testid="perm-summary">{t('macPermissions.allSet')}</p>}
        {status.secureInput && <p className="notice warn">{t('macPermissions.secureInput')}</p>}
        <p className="muted small">{t('macPermissions.reopenHint')}</p>
        <div className="button-row end">
          <button
            type="button"
            className={allSet ? 'primary' : ''}
            data-testid="perm-close"
            onClick={() => {
              closedByUser.current = true;
              setOpen(false);
            }}
          >
            {allSet ? t('macPermissions.done') : t('macPermissions.later')}
          </button>
        </div>
      </div>
    </div>
  );
}
