// The security-key dialog of the open vault: the enrolled keys (each opens
// the vault on its own; "stale" marks a key of an old key generation that no
// longer unlocks, "2FA" a key that also needs the master password), adding a
// key and removing one. Adding and removing need fresh proof: the master
// password, or one tap on an enrolled key. The key picker looks for inserted
// keys every 700 ms and needs exactly one key with a readable serial. A new
// key is enrolled in PIV (a key made in a free slot of the card) unless the
// user picks challenge-response (slot 2 reprogrammed).
import { KeyRound, Trash2, X } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { useStore } from '../store';
import { AuthPicker, type Auth } from './AuthPicker';
import { SetupFinish, type SetupStep } from './SetupFinish';
import { RecoverPanel, ReportPanel, RetirePanel, SecuritySection, TwofaPanel, type SecurityView } from './VaultSecurity';
import { refreshStatus, vaultStore } from './vaultStore';
import {
  defaultKeyName,
  duplicateSerialOf,
  kDetectPollMs,
  keyNameProblem,
  keysFrom,
  pickerState,
  wrapKindText,
  wrapsFrom,
  wrapsNote,
  type InsertedKey,
  type WrapInfo,
} from './yubikeyLogic';

type View = { kind: 'list' } | { kind: 'add' } | { kind: 'remove'; wrap: WrapInfo } | { kind: 'setup'; step: SetupStep } | SecurityView;

function KeyPicker({ onKey }: { onKey: (key: InsertedKey | null) => void }) {
  const [keys, setKeys] = useState<InsertedKey[] | null>(null);
  useEffect(() => {
    let live = true;
    const look = () =>
      invoke('vault_yubikey_detect_all')
        .then((v) => live && setKeys(keysFrom(v)))
        .catch(() => live && setKeys([]));
    void look();
    const t = setInterval(() => void look(), kDetectPollMs);
    return () => {
      live = false;
      clearInterval(t);
    };
  }, []);
  const state = keys === null ? null : pickerState(keys);
  useEffect(() => onKey(state?.kind === 'one' ? { serial: state.serial, name: state.name } : null), [state?.kind, state?.kind === 'one' ? state.serial : null, onKey]);
  if (!state) return <p className="muted small">Looking for your YubiKey…</p>;
  if (state.kind !== 'one')
    return (
      <p className="notice warn small" data-testid="yk-picker">
        {state.message}
      </p>
    );
  return (
    <p className="notice success small" data-testid="yk-picker">
      <KeyRound size={13} aria-hidden="true" /> {state.name ?? 'YubiKey'} · serial {state.serial}
    </p>
  );
}

function AddKey({ wraps, canTap, canPassword, onDone, onCancel }: { wraps: WrapInfo[]; canTap: boolean; canPassword: boolean; onDone: (kind: 'piv' | 'hmac') => void; onCancel: () => void }) {
  const [name, setName] = useState(() => defaultKeyName(wraps));
  const [key, setKey] = useState<InsertedKey | null>(null);
  const [auth, setAuth] = useState<Auth | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [duplicate, setDuplicate] = useState<number | null>(null);
  const [kind, setKind] = useState<'piv' | 'hmac'>('piv');
  const problem = keyNameProblem(name, wraps);
  const enroll = async (replaceSerial: number | null) => {
    if (!auth) return;
    setBusy(true);
    setError(null);
    setDuplicate(null);
    try {
      if (kind === 'piv') await invoke('vault_piv_enroll', { label: name.trim(), auth });
      else await invoke('vault_yubikey_enroll', { label: name.trim(), auth, replaceSerial });
      onDone(kind);
    } catch (e) {
      const text = String(e);
      const serial = duplicateSerialOf(text);
      if (serial !== null) setDuplicate(serial);
      else setError(text);
    } finally {
      setBusy(false);
    }
  };
  const onKey = useCallback((k: InsertedKey | null) => setKey(k), []);
  const onAuth = useCallback((a: Auth | null) => setAuth(a), []);
  const holder = duplicate !== null ? wraps.find((w) => w.serial === duplicate) : undefined;
  return (
    <form
      className="yk-step"
      data-testid="yk-add"
      onSubmit={(e) => {
        e.preventDefault();
        if (!problem && key && auth) void enroll(null);
      }}
    >
      <h3>Add a YubiKey</h3>
      <KeyPicker onKey={onKey} />
      <label className="field">
        <span>Name</span>
        <input name="yk-name" value={name} aria-invalid={problem !== null} onChange={(e) => setName(e.target.value)} />
      </label>
      {problem && <p className="field-error">{problem}</p>}
      <fieldset className="yk-kind">
        <legend>How the key opens the vault</legend>
        <label className="radio">
          <input type="radio" name="yk-kind" data-testid="yk-kind-piv" checked={kind === 'piv'} disabled={busy} onChange={() => setKind('piv')} /> Smart card (PIV) — a new key is
          made in a free slot of the YubiKey; nothing on it is overwritten
        </label>
        <label className="radio">
          <input type="radio" name="yk-kind" data-testid="yk-kind-hmac" checked={kind === 'hmac'} disabled={busy} onChange={() => setKind('hmac')} />{' '}
          Challenge-response — reprograms slot 2 of the YubiKey
        </label>
      </fieldset>
      <AuthPicker canTap={canTap} canPassword={canPassword} onChange={onAuth} />
      {duplicate !== null && (
        <div className="notice warn confirm" data-testid="yk-duplicate">
          <p>
            This key is already enrolled{holder ? ` as '${holder.label}'` : ''}. Replace that entry with '{name.trim()}'?
          </p>
          <div className="button-row">
            <button type="button" className="danger" disabled={busy} onClick={() => void enroll(duplicate)}>
              Replace
            </button>
            <button type="button" onClick={() => setDuplicate(null)}>
              Keep It
            </button>
          </div>
        </div>
      )}
      {error && (
        <p className="error" role="alert" data-testid="yk-error">
          {error}
        </p>
      )}
      {busy && (
        <p className="muted small" data-testid="yk-progress">
          {kind === 'piv' ? 'Making a key on the YubiKey…' : 'Programming the key — touch the gold disc when it blinks…'}
        </p>
      )}
      <div className="button-row end">
        <button type="button" onClick={onCancel} disabled={busy}>
          Cancel
        </button>
        <button type="submit" className="primary" data-testid="yk-enroll" disabled={busy || problem !== null || !key || !auth}>
          {busy ? 'Enrolling…' : 'Enroll Key'}
        </button>
      </div>
    </form>
  );
}

function RemoveKey({ wrap, canTap, canPassword, onDone, onCancel }: { wrap: WrapInfo; canTap: boolean; canPassword: boolean; onDone: () => void; onCancel: () => void }) {
  const [auth, setAuth] = useState<Auth | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const onAuth = useCallback((a: Auth | null) => setAuth(a), []);
  const remove = async () => {
    if (!auth) return;
    setBusy(true);
    setError(null);
    try {
      await invoke(wrap.kind === 'piv' ? 'vault_piv_remove_wrap' : 'vault_yubikey_remove_wrap', { label: wrap.label, auth });
      onDone();
    } catch (e) {
      setError(String(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="yk-step" data-testid="yk-remove">
      <h3>Remove '{wrap.label}'?</h3>
      <p className="muted small">The key will no longer unlock this vault. Nothing on the key itself is erased.</p>
      <AuthPicker canTap={canTap} canPassword={canPassword} onChange={onAuth} />
      {error && (
        <p className="error" role="alert" data-testid="yk-error">
          {error}
        </p>
      )}
      <div className="button-row end">
        <button type="button" onClick={onCancel} disabled={busy}>
          Cancel
        </button>
        <button type="button" className="danger" data-testid="yk-remove-submit" disabled={busy || !auth} onClick={() => void remove()}>
          {busy ? 'Removing…' : 'Remove Key'}
        </button>
      </div>
    </div>
  );
}

export function YubiKeyDialog({ onClose }: { onClose: () => void }) {
  const { status } = useStore(vaultStore);
  const [wraps, setWraps] = useState<WrapInfo[] | null>(null);
  const [removable, setRemovable] = useState<Record<string, boolean>>({});
  const [error, setError] = useState<string | null>(null);
  const [view, setView] = useState<View>({ kind: 'list' });
  // Opened on a vault without keys and with a master password: the setup,
  // which ends by offering to remove the password.
  const [setup, setSetup] = useState<boolean | null>(null);

  const load = useCallback(async () => {
    try {
      const list = wrapsFrom(await invoke('vault_yubikey_list_wraps'));
      setSetup((was) => (was === null ? list.length === 0 && vaultStore.get().status.has_password && !vaultStore.get().status.twofa_enabled : was));
      const allowed: Record<string, boolean> = {};
      for (const w of list) allowed[w.label] = await invoke<boolean>('vault_yubikey_can_remove', { label: w.label }).catch(() => false);
      setWraps(list);
      setRemovable(allowed);
      setError(null);
    } catch (e) {
      setWraps([]);
      setError(String(e));
    }
  }, []);
  useEffect(() => void load(), [load]);
  // The back end is told while an enrolment or removal is open.
  useEffect(() => {
    if (view.kind !== 'add' && view.kind !== 'remove') return;
    invoke('vault_yubikey_set_enroll_swap', { active: true }).catch(() => {});
    return () => void invoke('vault_yubikey_set_enroll_swap', { active: false }).catch(() => {});
  }, [view.kind]);

  const back = () => {
    setView({ kind: 'list' });
    void load();
    void refreshStatus();
  };
  // After a PIV enrolment during the setup, its last steps. Choosing a
  // challenge-response key leaves the setup: the dialog manages keys from
  // then on, and the master password stays.
  const enrolled = (kind: 'piv' | 'hmac') => {
    if (kind !== 'piv') setSetup(false);
    if (!setup || kind !== 'piv') return back();
    setView({ kind: 'setup', step: 'backup' });
    void load();
    void refreshStatus();
  };
  const canTap = (wraps?.length ?? 0) > 0 && !status.twofa_enabled;
  const title = setup || (wraps && wraps.length === 0) ? 'Set Up YubiKey Unlock' : 'Manage YubiKeys';
  return (
    <div className="modal-backdrop" role="presentation">
      <div className="modal yk-dialog" role="dialog" aria-modal="true" aria-label={title} data-testid="yk-dialog">
        <header className="yk-head">
          <h2>{title}</h2>
          <button type="button" className="icon" aria-label="Close" data-testid="yk-close" onClick={onClose}>
            <X size={16} />
          </button>
        </header>
        {view.kind === 'add' && wraps && <AddKey wraps={wraps} canTap={canTap} canPassword={status.has_password} onDone={enrolled} onCancel={back} />}
        {view.kind === 'remove' && <RemoveKey wrap={view.wrap} canTap={canTap} canPassword={status.has_password} onDone={back} onCancel={back} />}
        {view.kind === 'setup' && wraps && (
          <SetupFinish step={view.step} wraps={wraps} onStep={(step) => setView({ kind: 'setup', step })} onAddBackup={() => setView({ kind: 'add' })} onClose={onClose} />
        )}
        {view.kind === 'twofa' && <TwofaPanel onDone={setView} onCancel={back} />}
        {view.kind === 'retire' && <RetirePanel onDone={setView} onCancel={back} />}
        {view.kind === 'recover' && <RecoverPanel onDone={back} />}
        {view.kind === 'report' && <ReportPanel title={view.title} report={view.report} rotates={view.rotates} onDone={back} />}
        {view.kind === 'list' && (
          <>
            <p className="muted small" data-testid="yk-list-note">{wrapsNote(wraps)}</p>
            {wraps === null ? (
              <p className="muted">Loading keys…</p>
            ) : (
              <ul className="yk-wraps" data-testid="yk-wraps">
                {wraps.length === 0 && <li className="empty-state">No YubiKeys enrolled yet. Add one to unlock the vault with a tap.</li>}
                {wraps.map((w) => (
                  <li key={`${w.kind}:${w.label}`} data-testid="yk-wrap">
                    <KeyRound size={16} aria-hidden="true" />
                    <span className="yk-wrap-text">
                      <span className="entry-name">{w.label}</span>
                      <span className="muted small">
                        {wrapKindText(w)}
                        {w.serial !== null ? ` · serial ${w.serial}` : ''}
                      </span>
                    </span>
                    {(w.stale || status.stale_wrap_labels.includes(w.label)) && (
                      <span className="badge warn" title="Belongs to an old key generation and no longer unlocks the vault">
                        stale
                      </span>
                    )}
                    {w.requiresPassword && (
                      <span className="badge" title="Unlocks together with the master password">
                        2FA
                      </span>
                    )}
                    <button
                      type="button"
                      className="icon push-right"
                      aria-label={`Remove ${w.label}`}
                      disabled={removable[w.label] === false}
                      title={removable[w.label] === false ? 'The vault would have no way in without this key' : 'Remove this key'}
                      onClick={() => setView({ kind: 'remove', wrap: w })}
                    >
                      <Trash2 size={14} />
                    </button>
                  </li>
                ))}
              </ul>
            )}
            {error && (
              <p className="error" role="alert" data-testid="yk-error">
                {error}
              </p>
            )}
            <div className="button-row end">
              <button type="button" className="primary" data-testid="yk-add-open" disabled={wraps === null} onClick={() => setView({ kind: 'add' })}>
                Add a Key
              </button>
            </div>
            {wraps && wraps.length > 0 && <SecuritySection wraps={wraps} onOpen={setView} />}
            <div className="button-row end">
              <button type="button" onClick={onClose}>
                Done
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
