// The account store: who is signed in, what the account is (its sign-in
// methods), the USB sign-in's prompt and progress, and the commands of the
// account.
import { invoke } from '../../shared/bridge';
import type { AccountInfo, UsbLoginStatus, UsbSwitchPrompt } from './accountRules';
import { Store } from './store';

export interface DeviceSession {
  id: string;
  device_name?: string | null;
  is_current?: boolean;
  last_verified?: string;
}

export interface AccountState {
  isAuthenticated: boolean;
  isLoading: boolean;
  email: string | null;
  offlineMode: boolean;
  lastVerified: string | null;
  error: string | null;
  sessions: DeviceSession[];
  sessionsLoading: boolean;
  accountInfo: AccountInfo | null;
  accountInfoLoading: boolean;
  usbSwitchPrompt: UsbSwitchPrompt | null;
  // The latest status with the page time it arrived.
  usbLoginStatus: (UsbLoginStatus & { since: number }) | null;
}

export const accountStore = new Store<AccountState>({
  isAuthenticated: false,
  isLoading: true,
  email: null,
  offlineMode: false,
  lastVerified: null,
  error: null,
  sessions: [],
  sessionsLoading: false,
  accountInfo: null,
  accountInfoLoading: false,
  usbSwitchPrompt: null,
  usbLoginStatus: null,
});

interface AuthStatus {
  authenticated: boolean;
  email: string | null;
  offlineMode: boolean;
  lastVerified: string | null;
}

export interface LoginResult {
  success: boolean;
  message: string;
  errorCode?: string;
  userEmail: string | null;
}

export function signOutPage(error: string | null = null): void {
  accountStore.set({ isAuthenticated: false, isLoading: false, error, offlineMode: false, accountInfo: null });
}

// true keeps the session (and ends offline mode), false signs the page out;
// no answer at all is offline mode with the session kept.
export async function verify(): Promise<void> {
  try {
    const valid = await invoke<boolean>('auth_verify');
    if (valid) accountStore.set({ offlineMode: false });
    else signOutPage();
  } catch (e) {
    console.warn('[Auth] verification failed, offline mode:', String(e));
    accountStore.set({ offlineMode: true });
  }
}

export async function checkAuth(): Promise<void> {
  accountStore.set({ isLoading: true });
  try {
    await invoke('auth_init');
    const s = await invoke<AuthStatus>('auth_check');
    accountStore.set({
      isAuthenticated: s.authenticated,
      email: s.email,
      offlineMode: s.offlineMode,
      lastVerified: s.lastVerified,
      isLoading: false,
      error: null,
    });
    if (s.authenticated && !s.offlineMode) await verify();
  } catch (e) {
    signOutPage(String(e));
  }
}

// `force` signs in even at the device limit, ending the account's other sessions.
export async function login(email: string, password: string, force = false): Promise<LoginResult> {
  return invoke<LoginResult>('auth_login', { email, password, force });
}

export async function logout(): Promise<void> {
  try {
    await invoke('auth_logout');
  } catch (e) {
    console.error('[Auth] logout failed:', String(e));
  }
  signOutPage();
}

export async function loadSessions(): Promise<string | null> {
  accountStore.set({ sessionsLoading: true });
  try {
    const sessions = await invoke<DeviceSession[]>('auth_list_sessions');
    accountStore.set({ sessions: Array.isArray(sessions) ? sessions : [], sessionsLoading: false });
    return null;
  } catch (e) {
    accountStore.set({ sessionsLoading: false });
    return String(e);
  }
}

export async function clearOtherSessions(): Promise<string | null> {
  try {
    await invoke('auth_clear_other_sessions');
    return await loadSessions();
  } catch (e) {
    return String(e);
  }
}

// The account's sign-in methods; the error text, or null.
export async function loadAccountInfo(): Promise<string | null> {
  accountStore.set({ accountInfoLoading: true });
  try {
    const info = await invoke<AccountInfo>('auth_get_account');
    accountStore.set({ accountInfo: info, accountInfoLoading: false });
    return null;
  } catch (e) {
    accountStore.set({ accountInfoLoading: false });
    return String(e);
  }
}

export function changePassword(currentPassword: string, newPassword: string): Promise<void> {
  return invoke('auth_change_password', { currentPassword, newPassword });
}

export function setPassword(newPassword: string): Promise<void> {
  return invoke('auth_set_password', { newPassword });
}

export function unlinkIdentity(provider: string): Promise<void> {
  return invoke('auth_unlink_identity', { provider });
}

export function requestPasswordReset(email: string): Promise<void> {
  return invoke('auth_request_password_reset', { email });
}
