// The page side of the shell plugins the main window uses: native dialogs,
// opening web addresses, restarting the program and self-update. Each is a
// "plugin:<plugin>|<command>" invocation that the permission set admits.
import { invoke } from './bridge';
import { listen } from './event';

export interface DialogFilter {
  name: string;
  extensions: string[];
}
export interface OpenDialogOptions {
  title?: string;
  defaultPath?: string;
  multiple?: boolean;
  directory?: boolean;
  filters?: DialogFilter[];
}

// null when cancelled; a list when `multiple`.
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke('plugin:dialog|open', { options });
}

export function saveDialog(options: Omit<OpenDialogOptions, 'multiple' | 'directory'> = {}): Promise<string | null> {
  return invoke('plugin:dialog|save', { options });
}

export function messageDialog(message: string, options: { title?: string; kind?: 'info' | 'warning' | 'error' } = {}): Promise<string> {
  return invoke('plugin:dialog|message', { message, ...options });
}

export function openUrl(url: string): Promise<void> {
  return invoke('plugin:shell|open', { path: url });
}

export function restartApp(): Promise<void> {
  return invoke('plugin:process|restart');
}

export interface UpdateInfo {
  rid: number;
  currentVersion: string;
  version: string;
  date: string;
  body: string;
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data: Record<string, never> };

export function checkForUpdate(): Promise<UpdateInfo | null> {
  return invoke<UpdateInfo | null>('plugin:updater|check');
}

let channels = 0;

// Downloads the update, verifies its signature and installs it, reporting
// the download's progress.
export async function downloadAndInstall(update: UpdateInfo, onEvent: (e: DownloadEvent) => void): Promise<void> {
  const id = `${Date.now()}-${++channels}`;
  const unlisten = await listen<{ id: string } & DownloadEvent>('plugin:updater|progress', (e) => {
    if (e.payload && e.payload.id === id) onEvent({ event: e.payload.event, data: e.payload.data } as DownloadEvent);
  });
  try {
    await invoke('plugin:updater|download_and_install', { rid: update.rid, onEvent: id });
  } finally {
    unlisten();
  }
}
