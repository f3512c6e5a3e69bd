// Note images in the page: a pasted image stored with its note (base64 to
// notes_img_save), and images shown by id as data URLs read with
// notes_img_read, which brings a missing image down from cloud storage. A
// read that succeeded is kept for the page's life; a failed one is asked
// again at the next showing. Library citations are kept the same way, per
// paper and citation style.
import { invoke } from '../../../shared/bridge';

export interface ImageAsset {
  id: string;
  filename: string;
  createdAt: string;
}

const kDataUrlPrefix = 'data:image/png;base64,';

// The base64 text of a file or blob (no data-URL prefix).
export function blobToBase64(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onerror = () => reject(reader.error ?? new Error('the image could not be read'));
    reader.onload = () => {
      const url = String(reader.result ?? '');
      resolve(url.slice(url.indexOf(',') + 1));
    };
    reader.readAsDataURL(blob);
  });
}

// The first image of a paste, if any.
export function pastedImage(data: DataTransfer | null): File | null {
  if (!data) return null;
  for (const item of Array.from(data.items ?? [])) {
    if (item.kind === 'file' && item.type.startsWith('image/')) return item.getAsFile();
  }
  return null;
}

export async function saveImage(noteId: string, pngB64: string): Promise<ImageAsset> {
  return (await invoke('notes_img_save', { noteId, pngB64 })) as ImageAsset;
}

const urls = new Map<string, string>();
const reads = new Map<string, Promise<string>>();

// The image's data URL; rejects with the read's error text.
export function imageDataUrl(imageId: string): Promise<string> {
  const known = urls.get(imageId);
  if (known) return Promise.resolve(known);
  let pending = reads.get(imageId);
  if (!pending) {
    pending = invoke<string>('notes_img_read', { imageId }).then(
      (b64) => {
        const url = kDataUrlPrefix + String(b64);
        urls.set(imageId, url);
        reads.delete(imageId);
        return url;
      },
      (e) => {
        reads.delete(imageId);
        throw e;
      },
    );
    reads.set(imageId, pending);
  }
  return pending;
}

// Drops a removed image's data URL.
export function forgetImage(imageId: string): void {
  urls.delete(imageId);
}

// The data URLs of the ids that could be read; the others are left out.
export async function imageDataUrls(ids: string[]): Promise<Map<string, string>> {
  const out = new Map<string, string>();
  await Promise.all(ids.map((id) => imageDataUrl(id).then((u) => out.set(id, u), () => undefined)));
  return out;
}

export function prefetchImages(noteId: string): void {
  invoke('notes_img_prefetch', { noteId }).catch(() => {
    // The images are read (and fetched) again when shown.
  });
}

// Drops the note's images its text no longer names (kept while a sub-note
// is locked); failures wait for the next time.
export function collectImages(noteId: string): void {
  invoke('notes_img_gc', { noteId }).catch(() => undefined);
}

const citations = new Map<string, string>();

// Formatted citations of library papers in a style, by paper id; fetched
// once per paper and style. A failed call gives empty citations.
export async function libraryCitations(ids: string[], style: string): Promise<Map<string, string>> {
  const missing = ids.filter((id) => !citations.has(`${style}:${id}`));
  if (missing.length > 0) {
    try {
      const got = (await invoke('references_citations_batch', { ids: missing, style })) as unknown;
      const list = Array.isArray(got) ? got : [];
      missing.forEach((id, i) => citations.set(`${style}:${id}`, typeof list[i] === 'string' ? list[i] : ''));
    } catch {
      return new Map(ids.map((id) => [id, citations.get(`${style}:${id}`) ?? '']));
    }
  }
  return new Map(ids.map((id) => [id, citations.get(`${style}:${id}`) ?? '']));
}
