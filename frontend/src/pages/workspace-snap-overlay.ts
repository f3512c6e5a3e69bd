// The snap overlay: a transparent full-screen page with an empty grid
// container. The back end creates it at start-up and sends it nothing
// further; the page only announces that it is ready.
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import { announceReady } from '../shared/ready';
import './workspace-snap-overlay.css';

installSessionLog(pageLabel);

announceReady(pageLabel).catch((e) => console.error('workspace-snap-overlay: start failed', e));
