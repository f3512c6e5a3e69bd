// The account store: who is signed in, and the commands of the account.
import { invoke } from '../../shared/bridge';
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
  accountStore.set({ isAuthenticated: false, isLoading: false, error, offlineMode: false });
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

export async function login(email: string, password: string): Promise<LoginResult> {
  return invoke<LoginResult>('auth_login', { email, password, force: false });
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
