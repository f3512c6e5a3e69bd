// Note images, the compile and the Anki export in the note editor, in
// Chromium against the built program and the local backend: an image pasted
// into a note (Ctrl+V) is stored with it and shows under the editor and in
// the preview; the compile button, answered through POST /dialog, writes
// <name>.md, <name>.pdf and <name>.assets/<id>.png and says where; a failed
// compile says why; the flashcards export to an Anki file; "/refl" cites a
// paper of a seeded library in the chosen citation style, and a style chosen
// under References changes it; an image removed from the note leaves the text
// and the image store. Every state is saved as a 1200x800 screenshot.
//
//   node tests/e2e/note_images.mjs <quillon> <quillon-local-backend> \
//        <quillon-references-fixture> <screenshot folder>
//
// The library is seeded with quillon-references-fixture.
// Exits 0 on success, 1 on a failure.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { check, finish, launchBrowser, programInvoke, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, text, until, visible } from './harness.mjs';

const [program, backendProgram, fixture, shots] = scriptArgs('note_images.mjs',
  ['quillon', 'quillon-local-backend', 'quillon-references-fixture', 'screenshot folder']);
screenshotsIn(shots);

// A PNG of w x h pixels: a blue field with a yellow band.
function png(w, h) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const b of buf) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([len, body, sum]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr[8] = 8; // bit depth
  ihdr[9] = 2; // RGB
  const rows = [];
  for (let y = 0; y < h; y++) {
    const row = Buffer.alloc(1 + w * 3);
    for (let x = 0; x < w; x++) {
      const band = y > h / 3 && y < (2 * h) / 3;
      row.set(band ? [250, 210, 40] : [40, 90, 200], 1 + x * 3);
    }
    rows.push(row);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', zlib.deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// A paste of the image into the focused note text, as the clipboard gives it.
const pasteImage = (page, bytes) =>
  page.evaluate((b64) => {
    const bin = atob(b64);
    const data = new Uint8Array(bin.length);
    for (let i = 0; i < bin.length; i++) data[i] = bin.charCodeAt(i);
    const dt = new DataTransfer();
    dt.items.add(new File([data], 'image.png', { type: 'image/png' }));
    document.querySelector('[data-testid=note-text]').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  }, bytes.toString('base64'));

const tmp = tempDir('quillon-note-images-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'images@quillon.local';
const kPassword = 'images-account-pw';
backend.addUser(kEmail, kPassword);

// Three papers; the first is "A survey of protein folding" by Ada Lovelace
// (Nature, 1995), id paper-00000.
const seeded = spawnSync(fixture, ['seed', '--data-root', path.join(tmp, 'data'), '--papers', '3'], { encoding: 'utf8' });
if (seeded.status !== 0) throw new Error(`seeding the library failed: ${seeded.stderr}`);
const kPaper = 'paper-00000';

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), {
    'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }),
  });
  browser = await launchBrowser(path.join(tmp, 'profile'));
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  await signInOnPage(page, p.mainUrl, kEmail, kPassword);
  check(await visible(page, '[data-testid=main-layout]'), 'signed in');
  await until(async () => (await programInvoke(p, 'zcrypt_status')).body?.available === true, 'the notes key');

  await page.click('button[aria-label="Notes & References"]');
  await page.click('[data-testid=new-note]');
  check(await visible(page, '[data-testid=note-editor]'), 'a new note opens');
  await page.fill('[data-testid=note-title]', 'Field trip');
  await page.press('[data-testid=note-title]', 'Enter');
  await page.fill('[data-testid=note-text]', '# Field trip\n\nThe river at noon:\n\n');
  await page.focus('[data-testid=note-text]');
  await page.keyboard.press('End');

  // "/img" says how, and the paste stores the image and puts its token in.
  await page.keyboard.type('/img');
  await page.keyboard.press('Enter');
  check(((await text(page, '[data-testid=image-hint]')) ?? '').includes('Press Ctrl+V to paste an image from clipboard.'), '"/img" tells how to paste');
  const image = png(240, 120);
  await pasteImage(page, image);
  const withToken = await until(async () => /\[\[img:([0-9a-f-]{36})]]/.exec(await page.inputValue('[data-testid=note-text]')), 'the image token').catch(() => null);
  check(withToken !== null, 'the pasted image\'s token is in the text');
  const imageId = withToken?.[1];
  const shown = await until(async () => page.evaluate(() => {
    const img = document.querySelector('[data-testid=note-images] img');
    return img && img.complete && img.naturalWidth > 0 ? img.naturalWidth : null;
  }), 'the image under the editor').catch(() => null);
  check(shown === 240, `the pasted image shows under the editor (${shown})`);
  const stored = await programInvoke(p, 'notes_img_read', { imageId });
  check(stored.body === image.toString('base64'), 'notes_img_read gives the pasted bytes back');
  await until(async () => (await programInvoke(p, 'notes_get_all')).body?.find((n) => n.title === 'Field trip')?.content.includes(`[[img:${imageId}]]`), 'the text saved');
  await shot(page, '01-image-pasted');

  await page.click('[data-testid=note-preview-mode]');
  const inline = await until(async () => page.evaluate(() => {
    const img = document.querySelector('[data-testid=note-preview] img.md-img-inline');
    return img && img.complete && img.naturalWidth > 0;
  }), 'the inline image').catch(() => false);
  check(inline === true, 'the preview shows the image inline');
  await shot(page, '02-preview-with-image');

  // Something that is not an image is refused with the reason.
  await page.click('.mode-switch button[title=Edit]');
  await page.focus('[data-testid=note-text]');
  await page.evaluate(() => {
    const dt = new DataTransfer();
    dt.items.add(new File([new TextEncoder().encode('not an image at all')], 'x.png', { type: 'image/png' }));
    document.querySelector('[data-testid=note-text]').dispatchEvent(new ClipboardEvent('paste', { clipboardData: dt, bubbles: true, cancelable: true }));
  });
  const refused = await until(async () => {
    const t = await text(page, '[data-testid=toast]');
    return t && t.startsWith('Could not paste the image: ') ? t : null;
  }, 'the refusal').catch(() => null);
  check((refused ?? '').includes('Pasted data does not look like an image (PNG/JPEG/GIF/WebP/BMP)'), `bytes that are not an image are refused (${refused})`);

  // Compile through the save dialog.
  const outDir = path.join(tmp, 'out');
  fs.mkdirSync(outDir);
  const compileButton = page.locator('[data-testid=note-compile]');
  check((await compileButton.getAttribute('title')) === 'Compile note to .md + .pdf (+ .docx if Pandoc installed)', 'the compile button says what it does');
  await compileButton.click();
  const waiting = await until(async () => (await p.state()).dialogs?.[0], 'the save dialog');
  check(waiting.kind === 'save', `a save dialog asks where (${JSON.stringify(waiting)})`);
  await p.control('POST', '/dialog', { paths: [path.join(outDir, 'Field trip.md')] });
  const done = await until(async () => {
    const t = await text(page, '[data-testid=export-notice] span');
    return t && t.startsWith('Compiled to ') ? t : null;
  }, 'the compile', 60000).catch(() => null);
  check(done !== null, `the compile reports its files (${done})`);
  for (const f of ['Field trip.md', 'Field trip.pdf', `Field trip.assets/${imageId}.png`])
    check(fs.existsSync(path.join(outDir, f)), `${f} is written`);
  const md = fs.readFileSync(path.join(outDir, 'Field trip.md'), 'utf8');
  check(md.includes(`![](./Field trip.assets/${imageId}.png)`), 'the Markdown links the image in its assets folder');
  check(fs.readFileSync(path.join(outDir, 'Field trip.pdf')).subarray(0, 5).toString() === '%PDF-', 'the PDF is a PDF');
  await shot(page, '03-compiled');

  // A compile into a folder that is gone says why.
  await compileButton.click();
  await until(async () => (await p.state()).dialogs?.[0], 'the save dialog again');
  await p.control('POST', '/dialog', { paths: [path.join(tmp, 'gone', 'x.md')] });
  const failed = await until(async () => {
    const t = await text(page, '[data-testid=export-notice].danger span');
    return t && t.startsWith('Compile failed: ') ? t : null;
  }, 'the failure').catch(() => null);
  check((failed ?? '').includes(`Directory does not exist: ${path.join(tmp, 'gone')}`), `a failed compile says why (${failed})`);
  await shot(page, '04-compile-failed');

  // Flashcards to Anki.
  await page.click('.subnotes summary:has-text("Flashcards")');
  await page.fill('textarea.flashcards', '- What flows at noon?\n  - The river\n- ~~Skipped~~\n  - yes');
  await page.click('button:has-text("Save flashcards")');
  const savedCards = await until(async () => ((await text(page, '[data-testid=toast]')) === 'Flashcards saved' ? 'yes' : null), 'the save toast').catch(() => null);
  check(savedCards === 'yes', '"Save flashcards" says the cards are saved');
  await page.click('[data-testid=anki-export]');
  await until(async () => (await p.state()).dialogs?.[0], 'the Anki save dialog');
  await p.control('POST', '/dialog', { paths: [path.join(outDir, 'cards')] });
  const exported = await until(async () => {
    const t = await text(page, '[data-testid=export-notice] span');
    return t && t.startsWith('Exported ') ? t : null;
  }, 'the export').catch(() => null);
  check(exported === `Exported 1 card to ${path.join(outDir, 'cards.txt')} (skipped: 1 disabled)`, `the export says what it wrote (${exported})`);
  const anki = fs.existsSync(path.join(outDir, 'cards.txt')) ? fs.readFileSync(path.join(outDir, 'cards.txt'), 'utf8') : '';
  check(anki.startsWith('#separator:tab\n#html:true\n#notetype:Basic\n#deck:Field trip\n'), 'the Anki file has its header');
  check(anki.includes('What flows at noon?\t<ul><li>The river</li></ul>\n'), 'and the card');
  await shot(page, '05-anki-exported');

  // "/refl": a library paper picked by its title goes in as a token, and the
  // note's library references show it in the citation style of the settings.
  const citation = async (style) => (await programInvoke(p, 'references_citation', { id: kPaper, style })).body;
  const vancouver = await citation('vancouver');
  const apa = await citation('apa');
  check(typeof vancouver === 'string' && vancouver.startsWith('Lovelace A. A survey of protein folding. Nature. 1995'), `the Vancouver citation (${vancouver})`);
  check(typeof apa === 'string' && apa.startsWith('Lovelace, A. (1995). A survey of protein folding.'), `the APA citation (${apa})`);
  // A citation's Markdown italics show as type, without their stars.
  const asShown = (c) => String(c).replace(/\*([^\s*](?:[^*\n]*[^\s*])?)\*/g, '$1');
  await page.focus('[data-testid=note-text]');
  await page.keyboard.press('Control+End');
  await page.keyboard.type('\nAs surveyed /refl');
  await page.keyboard.press('Enter');
  check(await visible(page, '[data-testid=library-picker]'), '"/refl" opens the library picker');
  await page.fill('[data-testid=library-picker] [data-testid=slash-input]', 'protein');
  const offered = await until(async () => {
    const items = await page.$$eval('[data-testid=library-picker] .library-results button', (els) => els.map((e) => e.textContent));
    return items.length === 1 && items[0] === asShown(vancouver) ? items : null;
  }, 'the matching paper').catch(() => null);
  check(offered !== null, 'the picker offers the one matching paper by its Vancouver citation');
  await shot(page, '06-library-picker');
  await page.press('[data-testid=library-picker] [data-testid=slash-input]', 'Enter');
  check((await page.inputValue('[data-testid=note-text]')).endsWith(`As surveyed [[lib:${kPaper}]]`), 'the paper\'s token is put where "/refl" was typed');
  const cited = (want) => until(async () => {
    const items = await page.$$eval('[data-testid=library-references] li', (els) => els.map((e) => e.textContent));
    return items.length === 1 && items[0] === want ? items[0] : null;
  }, 'the library reference').catch(() => null);
  check((await cited(asShown(vancouver))) !== null, 'the note lists the paper in Vancouver style, the default');
  await shot(page, '07-library-reference');

  // The style chosen under References is the one the note uses from then on.
  await page.click('[data-testid=subtab-references]');
  await page.selectOption('[data-testid=citation-style]', 'apa');
  await until(async () => (await programInvoke(p, 'get_settings')).body?.referencesCitationStyle === 'apa', 'the style saved');
  await page.click('[data-testid=subtab-notes]');
  check((await cited(asShown(apa))) !== null, 'after choosing APA the note lists the paper in APA style');
  const emphasised = await page.$$eval('[data-testid=library-references] li em', (els) => els.map((e) => e.textContent));
  check(apa.includes('*Nature*') && emphasised.includes('Nature'), `the journal shows in italics, not between stars (${emphasised.join(', ')})`);
  await shot(page, '08-library-reference-apa');

  // Removing the image: asked first, then gone from the text and the store.
  await page.click('.mode-switch button[title=Edit]').catch(() => {});
  const imageFiles = () => fs.readdirSync(path.join(tmp, 'data'), { recursive: true }).filter((f) => path.basename(String(f)).startsWith(`${imageId}.`));
  check(imageFiles().length === 1, `the image has its file (${imageFiles().join(', ')})`);
  await page.click('[data-testid=note-images] [data-testid=image-remove]');
  check(await visible(page, '[data-testid=image-remove-confirm]'), 'removing an image asks first');
  await shot(page, '09-image-remove-asked');
  await page.click('[data-testid=image-remove-confirm]');
  const gone = await until(async () => {
    const note = (await programInvoke(p, 'notes_get_all')).body?.find((n) => n.title === 'Field trip');
    return note && !note.content.includes(`[[img:${imageId}]]`) && !(note.images ?? []).some((i) => i.id === imageId) ? note : null;
  }, 'the image removed').catch(() => null);
  check(gone !== null, 'the image leaves the saved text and the note\'s images');
  // The store drops the image's files just after it saves the note without it.
  await until(async () => imageFiles().length === 0 && !(await programInvoke(p, 'notes_img_read', { imageId })).ok, 'the image store emptied').catch(() => null);
  const unread = await programInvoke(p, 'notes_img_read', { imageId });
  check(!unread.ok && unread.body === `Image not registered: ${imageId}`, `the image can no longer be read (${JSON.stringify(unread.body)})`);
  check(imageFiles().length === 0, `its file is removed (${imageFiles().join(', ')})`);
  check(await until(async () => (await page.$('[data-testid=note-images]')) === null, 'the strip gone').catch(() => false), 'the editor shows no image any more');
  check(gone?.content.includes(`[[lib:${kPaper}]]`), 'the rest of the text stays');
  await shot(page, '10-image-removed');
  check(pageErrors.length === 0, `no page errors (${pageErrors.join('; ')})`);
} catch (e) {
  check(false, e.stack || e);
} finally {
  await browser?.close().catch(() => {});
  if (p) await p.stop();
  backend.stop();
}
finish('all passed', (n) => `${n} failure(s)`);
