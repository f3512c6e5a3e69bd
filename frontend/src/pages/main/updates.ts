// Finding and installing updates: the shell's updater first, the update
// check through the proxy setting when the updater cannot reach a manifest.
import { invoke } from '../../shared/bridge';
import { checkForUpdate, downloadAndInstall, openUrl, restartApp, type UpdateInfo } from '../../shared/plugins';
import { showToast } from './toastStore';

// Where the latest installer can be downloaded by hand.
export const kManualDownloadUrl = 'https://zorva.app/download';
export const kAutoCheckDelayMs = 3000;

export interface FoundUpdate {
  version: string | null;
  info: UpdateInfo | null; // what the updater can install
}

export async function findUpdate(logPrefix = 'Auto-update check failed, trying with proxy:'): Promise<FoundUpdate> {
  try {
    const info = await checkForUpdate();
    return { version: info?.version ?? null, info };
  } catch (e) {
    console.warn(logPrefix, String(e));
    const version = await invoke<string | null>('check_update_with_proxy');
    return { version: typeof version === 'string' ? version : null, info: null };
  }
}

// Progress as a percentage of the announced length ("Finished" is 100).
export class DownloadProgress {
  private total = 0;
  private done = 0;
  percent = 0;
  onEvent(e: { event: string; data: { contentLength?: number; chunkLength?: number } }): number {
    if (e.event === 'Started') this.total = e.data.contentLength ?? 0;
    else if (e.event === 'Progress') this.done += e.data.chunkLength ?? 0;
    if (e.event === 'Finished') this.percent = 100;
    else if (this.total > 0) this.percent = Math.min(100, Math.round((this.done / this.total) * 100));
    return this.percent;
  }
}

// Downloads, verifies and installs, then restarts. A failure shows "Update
// failed: <message>" and opens the manual download address.
// What installing answers on this platform, shown beside the install buttons
// before they are pressed: the download and its signature check run, then
// nothing is replaced.
export const kInstallAnswer = 'Installing updates is not supported on this system; nothing was replaced';

export async function installUpdate(found: FoundUpdate, onPercent: (n: number) => void): Promise<boolean> {
  try {
    const info = found.info ?? (await checkForUpdate());
    if (!info) throw new Error('the update is no longer available');
    const progress = new DownloadProgress();
    await downloadAndInstall(info, (e) => onPercent(progress.onEvent(e)));
    await restartApp();
    return true;
  } catch (e) {
    const message = e instanceof Error ? e.message : String(e);
    showToast(`Update failed: ${message}`, 'danger');
    openUrl(kManualDownloadUrl).catch((err) => console.warn('could not open the download page:', String(err)));
    return false;
  }
}
