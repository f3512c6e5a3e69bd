// The command overlay page: one per monitor ("command-overlay-0" .. "-3"),
// transparent and click-through, hosting the layers of the three modal
// modes. The page announces "window-ready" once
// every layer has registered its listeners.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { installIbmFont } from '../shared/ibmFont';
import { announceReady } from '../shared/ready';
import { HighlightLayer } from './overlay/highlightLayer';
import { MadnessLayer } from './overlay/madnessLayer';
import { PowerUserLayer } from './overlay/powerUserLayer';
import './command-overlay.css';

installSessionLog('command-overlay');
installIbmFont();

type Mount = (host: HTMLElement, label: string) => Promise<void>;
const layers: [string, Mount | null][] = [
  ['layer-power-user', (host, label) => new PowerUserLayer(host).mount(label)],
  ['layer-madness', (host, label) => new MadnessLayer(host).mount(label)],
  ['layer-highlight', (host, label) => new HighlightLayer(host).mount(label)],
];

async function start(): Promise<void> {
  const mounts = layers.map(async ([id, mount]) => {
    const host = document.getElementById(id);
    if (!host) {
      console.error('command-overlay: missing layer host', id);
      return;
    }
    if (!mount) return;
    try {
      await mount(host, pageLabel);
    } catch (e) {
      console.error('command-overlay: mount failed', id, e);
    }
  });
  await Promise.allSettled(mounts);
  await announceReady(pageLabel);
}

start().catch((e) => console.error('command-overlay: start failed', e));
