// The application component: the sign-in gate, the account, USB sign-in and
// feedback reactions, the verification timer, and the three rendering states
// (splash, login screen, main layout).
import { useEffect, useRef, useState } from 'react';
import { invoke } from '../../shared/bridge';
import { listen, type UnlistenFn } from '../../shared/event';
import { getCurrentWindow } from '../../shared/window';
import { accountStore, checkAuth, signOutPage, verify } from './accountStore';
import { loadUserData } from './dataStore';
import { kTextReactions } from './text/TextViews';
import { quickLaunchAddedText } from './features/automationRules';
import { beep, playTone, prefixToneHz, kPrefixToneSeconds, PrefixToneGate, speak, speakPreview } from './feedback';
import { LoginScreen } from './LoginScreen';
import { MainLayout } from './MainLayout';
import { createNoteFromEvent, loadNotes, navigateToNote } from './notes/notesStore';
import { HardcoreQuitDialog } from './HardcoreQuitDialog';
import { PermissionsDialog } from './PermissionsDialog';
import { loadSettings, settingsStore } from './settingsStore';
import { Splash } from './Splash';
import { refreshTimeSaved, timeSavedStore } from './timeFormat';
import { useStore } from './store';
import { ToastArea } from './Toast';
import { showToast } from './toastStore';
import type { UsbLoginStatus, UsbSwitchPrompt } from './accountRules';
import { leaveEditor } from './unsaved';
import { UnsavedChangesDialog } from './UnsavedChanges';
import { UsbLoginDialogs } from './UsbLoginDialogs';
import { loadInsecure, refreshZcrypt } from './vault/insecureStore';
import { openFromPopup, refreshStatus as refreshVaultStatus, reloadAfterSync as reloadVaultAfterSync, reloadAfterUnlock } from './vault/vaultStore';
import { YubiKeyPrompt } from './vault/YubiKeyPrompt';

export const kVerifyEveryMs = 14_400_000;
export const kSplashAfterLoadMs = 500;
export const kTimeSavedRefreshMs = 300;
export const kVaultSyncConflict =
  'Vault sync conflict: another device changed the vault too. The other copy was kept as vault.conflict-*.json in the vault folder.';

// Registers listeners and returns one function that removes them all.
function listenAll(entries: Array<[string, (payload: unknown) => void]>): () => void {
  const removers: UnlistenFn[] = [];
  let gone = false;
  for (const [event, fn] of entries) {
    listen(event, (e) => fn(e.payload))
      .then((un) => (gone ? un() : removers.push(un)))
      .catch((err) => console.warn(`listener for ${event} refused`, String(err)));
  }
  return () => {
    gone = true;
    removers.forEach((un) => un());
  };
}

const tone = new PrefixToneGate();

function expansionFeedback(content: unknown): void {
  tone.reset();
  const s = settingsStore.get().settings;
  const mode = s.expansionFeedback ?? 'beep';
  const volume = typeof s.expansionFeedbackVolume === 'number' ? s.expansionFeedbackVolume : 50;
  if (s.playSound === true && mode === 'none') beep(50);
  else if (mode === 'beep') beep(volume);
  else if (mode === 'speak' && typeof content === 'string') speakPreview(content);
}

export function App() {
  const account = useStore(accountStore);
  const [dataReady, setDataReady] = useState(false);
  const timeSaved = useStore(timeSavedStore).seconds;
  const shownOnce = useRef(false);

  // Account events, the verification timer and visibility, the hook status, then the sign-in check.
  useEffect(() => {
    const off = listenAll([
      [
        'user-switched',
        () => {
          console.log("[Auth] Account switched — reloading to clear the previous user's data");
          window.location.reload();
        },
      ],
      ['auth-invalidated', () => signOutPage('Session expired - please login again')],
      [
        'usb-login-complete',
        (p) => {
          showToast(`Signed in as ${(p as { email?: string } | null)?.email ?? ''}`, 'highlight');
          void checkAuth();
        },
      ],
      ['usb-login-error', (p) => showToast(String((p as { message?: unknown } | null)?.message ?? ''), 'danger')],
      ['usb-login-changed', () => void checkAuth()],
      ['usb-login-confirm-switch', (p) => accountStore.set({ usbSwitchPrompt: p as UsbSwitchPrompt })],
      [
        'usb-login-status',
        (p) => {
          const s = p as UsbLoginStatus;
          const prev = accountStore.get().usbLoginStatus;
          // A repeated phase keeps its start, so the stall timer runs on.
          const since = prev && prev.phase === s.phase ? prev.since : Date.now();
          accountStore.set({ usbLoginStatus: { ...s, since } });
        },
      ],
    ]);
    const timer = setInterval(() => {
      if (accountStore.get().isAuthenticated) void verify();
    }, kVerifyEveryMs);
    const onVisible = () => {
      if (document.visibilityState === 'visible' && accountStore.get().isAuthenticated) void verify();
    };
    document.addEventListener('visibilitychange', onVisible);
    const offHook = listenAll([
      [
        'keyboard-hook-status',
        (status) => {
          if (status === 'dead') showToast('Keyboard hook lost, reconnecting...', 'danger');
          else if (status === 'failed') showToast('Keyboard hook failed — please restart the app', 'danger');
        },
      ],
    ]);
    void checkAuth();
    invoke('get_device_name').catch(() => {});
    invoke('get_build_variant').catch(() => {});
    return () => {
      off();
      offHook();
      clearInterval(timer);
      document.removeEventListener('visibilitychange', onVisible);
    };
  }, []);

  // The feature reactions.
  useEffect(
    () =>
      listenAll([
        [
          'expand-snippet',
          (p) => {
            expansionFeedback((p as { content?: unknown } | null)?.content);
            setTimeout(() => void refreshTimeSaved(), kTimeSavedRefreshMs);
          },
        ],
        // A template's expansion adds to the time saved as a snippet's does.
        ['expand-template', () => setTimeout(() => void refreshTimeSaved(), kTimeSavedRefreshMs)],
        ['genius-snippet-triggered', () => tone.reset()],
        ['refresh-unprotected-passwords', () => void loadInsecure()],
        // A key plugged in or pulled out, or the vault locked because its key went.
        ['refresh-vault', () => void refreshVaultStatus()],
        ['yubikey-detected', () => void refreshVaultStatus()],
        ['yubikey-removed', () => void refreshVaultStatus()],
        [
          'vault-locked-yubikey-removed',
          () => {
            void refreshVaultStatus();
            void loadNotes();
          },
        ],
        // Locked notes open and close with the vault; notes sealed at rest open once the notes key has come.
        [
          'vault-unlocked',
          () => {
            void reloadAfterUnlock();
            void loadNotes();
          },
        ],
        [
          'vault-sync-locked',
          () => {
            void refreshVaultStatus();
            void loadNotes();
          },
        ],
        // Sync merged or replaced the vault of the unlocked session.
        ['vault-sync-reloaded', () => void reloadVaultAfterSync()],
        ['vault-sync-conflict', () => showToast(kVaultSyncConflict, 'danger')],
        [
          'zcrypt-ready',
          () => {
            void refreshZcrypt();
            void loadInsecure();
            void loadNotes();
          },
        ],
        [
          'open-note-creator',
          (p) => {
            getCurrentWindow().show().catch(() => {});
            const content = (p as { content?: unknown } | null)?.content;
            void createNoteFromEvent(typeof content === 'string' ? content : '');
          },
        ],
        [
          'navigate-to-notes',
          (p) => {
            getCurrentWindow().show().catch(() => {});
            const id = (p as { noteId?: unknown } | null)?.noteId;
            void navigateToNote(typeof id === 'string' ? id : null);
          },
        ],
        ['hide-SmartComplete', () => tone.reset()],
        [
          'prefix-match-feedback',
          (p) => {
            const s = settingsStore.get().settings;
            const ratio = Number((p as { best_match_ratio?: unknown } | null)?.best_match_ratio);
            if (s.prefixMatchSound !== true || !Number.isFinite(ratio)) return;
            if (!tone.admit(ratio, performance.now())) return;
            const volume = typeof s.expansionFeedbackVolume === 'number' ? s.expansionFeedbackVolume : 50;
            playTone(prefixToneHz(ratio), kPrefixToneSeconds, volume);
          },
        ],
        [
          'words-aloud',
          (text) => {
            const s = settingsStore.get().settings;
            if (s.wordsAloudEnabled === true && typeof text === 'string')
              speak(text, typeof s.wordsAloudRate === 'number' ? s.wordsAloudRate : 2, 1);
          },
        ],
        ['expansion-disabled-changed', () => void loadSettings()],
        ['quicklaunch-app-added', (name) => showToast(quickLaunchAddedText(name))],
        ...kTextReactions,
        [
          'edit-snippet-from-popup',
          (p) => {
            const { id, type } = (p ?? {}) as { id?: unknown; type?: unknown };
            if (type !== 'vault') return;
            getCurrentWindow().show().catch(() => {});
            leaveEditor(() => void openFromPopup(typeof id === 'string' ? id : null));
          },
        ],
      ]),
    [],
  );

  // The data loads as soon as the sign-in is confirmed; the splash leaves
  // 500 ms after all six have settled.
  useEffect(() => {
    if (account.isLoading || !account.isAuthenticated) {
      setDataReady(false);
      return;
    }
    let live = true;
    void loadUserData().then(() => {
      void refreshTimeSaved();
      setTimeout(() => live && setDataReady(true), kSplashAfterLoadMs);
    });
    return () => {
      live = false;
    };
  }, [account.isLoading, account.isAuthenticated]);

  // The window shows once the sign-in state is known and the data, if any, has loaded.
  const settled = !account.isLoading && (!account.isAuthenticated || dataReady);
  useEffect(() => {
    if (!settled || shownOnce.current) return;
    shownOnce.current = true;
    getCurrentWindow().show().catch(() => {});
  }, [settled]);

  let body;
  if (account.isLoading) body = <Splash line="Checking authentication" />;
  else if (!account.isAuthenticated) body = <LoginScreen />;
  else if (!dataReady) body = <Splash line="Loading your data" />;
  else body = <MainLayout timeSaved={timeSaved} />;
  return (
    <>
      {body}
      <ToastArea />
      <UsbLoginDialogs />
      <PermissionsDialog />
      <HardcoreQuitDialog />
      <UnsavedChangesDialog />
      {account.isAuthenticated && <YubiKeyPrompt />}
    </>
  );
}
