// The image paster's preview beside the pointer: the text recognised in the
// drawn box, waiting for a double click where it goes. The back end hands it
// over with the hook call imagePasterSetPreview(text); "" empties the
// preview. The text is shown as text, never read as markup, with line feeds
// as spaces. Clicks pass through the window.
import { channelOpen } from '../shared/bridge';
import { installSessionLog, pageLabel } from '../shared/sessionLog';
import './image-paster-overlay.css';

installSessionLog(pageLabel);

function imagePasterSetPreview(text: unknown): void {
  const container = document.getElementById('paster-container');
  if (!container) {
    console.error('[ImagePaster] Container not found!');
    return;
  }
  const value = typeof text === 'string' ? text.replace(/\r?\n/g, ' ') : '';
  if (!value) {
    container.replaceChildren();
  } else {
    const span = document.createElement('span');
    span.className = 'preview-text';
    span.textContent = value;
    container.replaceChildren(span);
  }
  console.log('[ImagePaster] DOM updated');
}
(window as unknown as Record<string, unknown>).imagePasterSetPreview = imagePasterSetPreview;

document.getElementById('paster-container')?.replaceChildren();
channelOpen().catch((e) => console.warn('image-paster-overlay: channel failed', e));
