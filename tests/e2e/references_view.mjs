// The references view in Chromium against the built program, the local
// backend, the Crossref stand-in and a seeded library: the list and the
// search as the user types, two PDFs added through the file dialog up to
// "done", a file that vanishes before its turn, the paper's detail (edit a
// journal and clear it, the abstract's sanitised preview, a folder, an APA
// citation copied, "Confirm delete"), PDFs dropped on the list, "Open PDF"
// for a file that is not on this device, the media folder moved with its progress and
// reset, and the empty library of another account. Every state is saved as
// a 1200x800 screenshot.
//
//   node tests/e2e/references_view.mjs <quillon> <quillon-local-backend> \
//        <quillon-references-fixture> <PDFium stand-in> <screenshot folder>
//
// The Crossref stand-in and the library seeding come from the build's
// quillon-references-fixture; the PDFium stand-in is put in the program's
// working folder, so thumbnails are drawn. Exits 0 on success, 1 on a failure.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  check, fillSignIn, finish, launchBrowser, pageInvoke, programInvoke, recordCalls, recordedCalls, screenshotsIn, scriptArgs, shot, sleep,
  startBackend, startProgram, tempDir, text, until, visible, watchUnknownCommands,
} from './harness.mjs';

const [programArg, backendProgram, fixture, pdfiumStandIn, shots] = scriptArgs('references_view.mjs',
  ['quillon', 'quillon-local-backend', 'quillon-references-fixture', 'PDFium stand-in', 'screenshot folder']);
// The program starts in a folder of its own, so its path must not be relative.
const program = path.resolve(programArg);
screenshotsIn(shots);

const tmp = tempDir('quillon-references-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'refs@quillon.local';
const kPassword = 'refs-account-pw';
const kOtherEmail = 'other@quillon.local';
backend.addUser(kEmail, kPassword);
backend.addUser(kOtherEmail, kPassword);

function run(args) {
  const r = spawnSync(fixture, args, { encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`${path.basename(fixture)} ${args[0]} failed: ${r.stderr}`);
  return r.stdout;
}

// The Crossref stand-in: commands go to it as JSON lines.
async function startCrossref() {
  const proc = spawn(fixture, ['crossref'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  proc.stdout.on('data', (d) => (out += d));
  const url = await until(() => /listening on (\S+)/.exec(out)?.[1], 'the Crossref stand-in');
  return {
    url,
    async send(cmd) {
      const before = (out.match(/^ok$/gm) ?? []).length;
      proc.stdin.write(JSON.stringify(cmd) + '\n');
      await until(() => (out.match(/^ok$/gm) ?? []).length > before, 'the stand-in took the command');
    },
    stop() {
      proc.stdin.end();
      proc.kill('SIGTERM');
    },
  };
}

const dataRoot = path.join(tmp, 'data');
const inbox = path.join(tmp, 'inbox');
const work = path.join(tmp, 'work');
const mediaTarget = path.join(tmp, 'My Media');
fs.mkdirSync(inbox, { recursive: true });
fs.mkdirSync(path.join(work, 'binaries'), { recursive: true });
fs.copyFileSync(pdfiumStandIn, path.join(work, 'binaries', 'pdfium.dll'));
const seeded = JSON.parse(run(['seed', '--data-root', dataRoot, '--papers', '40', '--files', '3', '--images', '2']));
const pdfs = {
  alpha: ['Alpha tracks in cloud chambers', '10.5555/alpha', 'Lise Meitner'],
  beta: ['Beta decay of light nuclei', '10.5555/beta', 'Emmy Noether'],
  slow: ['Slow neutrons in heavy water', '10.5555/slow', 'Marie Curie'],
  gamma: ['Gamma rays from excited nuclei', '10.5555/gamma', 'Otto Hahn'],
  vanish: ['A paper that will vanish', '10.5555/vanish', 'Alan Turing'],
};
for (const [name, [title, doi, author]] of Object.entries(pdfs)) run(['pdf', '--out', path.join(inbox, `${name}.pdf`), '--title', title, '--doi', doi, '--author', author]);

let crossref = null;
let p = null;
let browser = null;
try {
  crossref = await startCrossref();
  await crossref.send({ work: { doi: '10.5555/alpha', title: 'Alpha tracks in cloud chambers', authors: [['Lise', 'Meitner']], journal: 'Physical Review', year: 1938 } });
  await crossref.send({ work: { doi: '10.5555/beta', title: 'Beta decay of light nuclei', authors: [['Emmy', 'Noether'], ['Otto', 'Hahn']], journal: 'Annalen der Physik', year: 1934 } });
  p = await startProgram(
    program,
    dataRoot,
    {
      'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }),
      'crossref.json': JSON.stringify({ baseUrl: crossref.url, contact: 'e2e@quillon.local' }),
    },
    { cwd: work },
  );
  browser = await launchBrowser(path.join(tmp, 'profile'));
  await browser.addInitScript(recordCalls);
  const origin = new URL(p.mainUrl).origin;
  await browser.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const unknownCommands = watchUnknownCommands(page);
  await page.goto(p.mainUrl);
  await fillSignIn(page, kEmail, kPassword);
  check(await visible(page, '[data-testid=main-layout]'), 'signed in');

  // Open References: the list of the seeded library.
  await page.click('[data-testid=open-notes]');
  await page.click('[data-testid=subtab-references]');
  check(await visible(page, '[data-testid=paper-row]'), 'the references view lists the papers');
  check((await page.getAttribute('[data-testid=open-notes]', 'data-icon')) === 'references', 'the bottom button shows the library icon while References is current');
  check((await text(page, '[data-testid=references-list] h3')).includes(String(seeded.papers)), `the heading counts ${seeded.papers} papers`);
  check(await visible(page, '[data-testid=media-panel] [data-testid=media-root]'), 'the right pane shows the media folder');
  check((await recordedCalls(page, 'references_reenrich_all')).length === 1, 'the background metadata check is asked for once');
  await shot(page, '01-list');

  // Search as you type: one call, 150 ms after the last keystroke.
  await page.evaluate(() => {
    window.__calls.length = 0;
    document.querySelector('[data-testid=references-search]').addEventListener('input', () => (window.__lastInput = performance.now()));
  });
  await page.type('[data-testid=references-search]', 'coral', { delay: 30 });
  await until(async () => (await recordedCalls(page, 'references_search')).length > 0, 'the search call');
  await page.waitForSelector('[data-testid=search-results] [data-testid=paper-row]');
  const searches = await recordedCalls(page, 'references_search');
  const typedAt = await page.evaluate(() => window.__lastInput);
  check(searches.length === 1 && searches[0].args.query === 'coral' && searches[0].args.fullText === true && searches[0].args.limit === 100,
    `one search for the whole word with fullText and limit 100 (${JSON.stringify(searches.map((c) => c.args))})`);
  check(searches.length === 1 && searches[0].t - typedAt >= 149, `the search waited 150 ms after the last keystroke (${searches.length ? Math.round(searches[0].t - typedAt) : '-'} ms)`);
  const titles = await page.$$eval('[data-testid=search-results] .refs-row-title', (els) => els.map((e) => e.textContent));
  check(titles.length > 0 && titles.every((t) => /coral/i.test(t)), `the results are the coral papers (${titles.length})`);
  await shot(page, '02-search');
  await page.fill('[data-testid=references-search]', '');
  check(await visible(page, '[data-testid=paper-list]'), 'an empty query shows the whole list again');

  // Two PDFs through the file dialog, up to "done"; the list reloads.
  await page.click('[data-testid=add-pdfs]');
  await until(async () => (await p.state()).dialogs?.length > 0, 'the file dialog');
  check((await p.state()).dialogs[0].title === 'Add PDFs to library', 'the dialog asks for PDFs');
  await p.control('POST', '/dialog', { paths: [path.join(inbox, 'alpha.pdf'), path.join(inbox, 'beta.pdf')] });
  await until(async () => (await page.$$('[data-testid=ingest-item][data-stage=done]')).length === 2, 'both files done', 30000);
  await shot(page, '03-ingest-done');
  await until(async () => (await page.$$eval('.refs-row-title', (els) => els.map((e) => e.textContent))).includes('Beta decay of light nuclei'), 'the list shows the new papers');
  check((await text(page, '[data-testid=references-list] h3')).includes(String(seeded.papers + 2)), 'the list reloaded with two more papers');
  await until(async () => (await page.$$('[data-testid=ingest-item]')).length === 0, 'the finished items leave after 4 s', 10000).catch(() => {});
  check((await page.$$('[data-testid=ingest-item]')).length === 0, 'finished items leave the queue after a while');

  // A file that vanishes before its turn: the first file's lookup is slowed
  // by three Crossref failures (about 1.5 s of retries), the second is removed meanwhile.
  await crossref.send({ script: [{ status: 503 }, { status: 503 }, { status: 503 }] });
  const eventsBefore = ((await p.control('GET', '/events')).body ?? []).length;
  await page.click('[data-testid=add-pdfs]');
  await until(async () => (await p.state()).dialogs?.length > 0, 'the file dialog');
  await p.control('POST', '/dialog', { paths: [path.join(inbox, 'slow.pdf'), path.join(inbox, 'vanish.pdf')] });
  await until(async () => ((await p.control('GET', '/events')).body ?? []).slice(eventsBefore).some((e) => e.name === 'references-ingest-progress' && e.payload.fileName === 'slow.pdf' && e.payload.stage === 'crossref'), 'the slow file at its lookup');
  fs.rmSync(path.join(inbox, 'vanish.pdf'));
  await until(async () => /Import failed: vanish\.pdf — /.test((await text(page, '[data-testid=toast]')) ?? ''), 'the failure toast', 15000).catch(() => {});
  check(/^Import failed: vanish\.pdf — Source file not found$/.test((await text(page, '[data-testid=toast]')) ?? ''), `a vanished file shows "Import failed: …" (${await text(page, '[data-testid=toast]')})`);
  check(await visible(page, '[data-testid=ingest-failed]'), 'it stays in the failed list');
  await shot(page, '04-import-failed');
  // The library names no source for a file gone before its turn.
  await page.click('[data-testid=ingest-failed] [data-testid=ingest-retry]');
  await until(async () => (await text(page, '[data-testid=toast]')) === "No source path on failed entry — can't retry", 'the retry answer').catch(() => {});
  check((await text(page, '[data-testid=toast]')) === "No source path on failed entry — can't retry", 'a retry without a source path says so');
  await page.click('[data-testid=ingest-failed] [data-testid=ingest-dismiss]');
  check((await page.$$('[data-testid=ingest-failed]')).length === 0, 'a failed item can be dismissed');

  // PDFs dropped on the list: the page holds their bytes, not their paths;
  // it sends them in chunks and the program ingests its own copies.
  const dropFiles = (files) => page.evaluateHandle((list) => {
    const dt = new DataTransfer();
    for (const f of list) dt.items.add(new File([Uint8Array.from(atob(f.b64), (c) => c.charCodeAt(0))], f.name, { type: f.type }));
    return dt;
  }, files);
  const dropped = await dropFiles([{ name: 'dropped gamma.pdf', type: 'application/pdf', b64: fs.readFileSync(path.join(inbox, 'gamma.pdf')).toString('base64') }]);
  await page.dispatchEvent('[data-testid=references-list]', 'dragenter', { dataTransfer: dropped });
  check((await text(page, '[data-testid=references-drop]')) === 'Drop PDFs here', 'files held over the list show "Drop PDFs here"');
  await shot(page, '04b-drop-here');
  await page.dispatchEvent('[data-testid=references-list]', 'drop', { dataTransfer: dropped });
  check((await page.$('[data-testid=references-drop]')) === null, 'the hint goes when the files are dropped');
  await until(async () => (await page.$$eval('.refs-row-title', (els) => els.map((e) => e.textContent))).includes(pdfs.gamma[0]), 'the dropped paper in the list', 30000);
  check((await recordedCalls(page, 'references_drop_chunk')).length >= 1, 'the bytes went over in chunks');
  const keptDrops = fs.readdirSync(path.join(dataRoot, 'quillex', 'references_drops'));
  check(keptDrops.length === 1 && fs.readdirSync(path.join(dataRoot, 'quillex', 'references_drops', keptDrops[0]))[0] === 'dropped gamma.pdf',
    `the program kept the dropped file under its name (${keptDrops})`);
  await shot(page, '04c-dropped');
  // Authors come from Crossref only: a row without them says so.
  const gammaAuthors = await page.$eval(`[data-testid=paper-row]:has-text("${pdfs.gamma[0]}") .refs-row-authors`, (e) => e.textContent).catch(() => null);
  check(/^Authors come from Crossref|^Crossref lists no authors$/.test(gammaAuthors ?? ''), `a paper without authors says where they come from (${gammaAuthors})`);

  // A punctuated word finds the title that holds it; words of a body find
  // nothing, and the page says what a search reads.
  const resultTitles = () => page.$$eval('[data-testid=search-results] .refs-row-title', (els) => els.map((e) => e.textContent));
  await page.fill('[data-testid=references-search]', 'alpha.tracks');
  await until(async () => (await resultTitles()).includes(pdfs.alpha[0]), 'the punctuated search').catch(() => {});
  check((await resultTitles()).includes(pdfs.alpha[0]), `"alpha.tracks" finds "${pdfs.alpha[0]}"`);
  await page.fill('[data-testid=references-search]', 'asn1_create_element');
  const nothing = await until(() => text(page, '[data-testid=search-empty]'), 'the empty search').catch(() => null);
  check(/^No papers match this search\.A search reads the title, authors, journal and abstract of each paper/.test(nothing ?? ''), `an empty search says what a search reads (${nothing})`);
  await shot(page, '04d-search-reads');
  await page.fill('[data-testid=references-search]', '');
  const notPdf = await dropFiles([{ name: 'notes.txt', type: 'text/plain', b64: btoa('just notes') }]);
  await page.dispatchEvent('[data-testid=references-list]', 'drop', { dataTransfer: notPdf });
  await until(async () => (await text(page, '[data-testid=toast]')) === 'No PDF files in drop', 'the empty drop answer').catch(() => {});
  check((await text(page, '[data-testid=toast]')) === 'No PDF files in drop', 'a drop without PDFs says "No PDF files in drop"');

  // The detail of a seeded paper with a stored PDF.
  await page.click('[data-testid=paper-row][data-paper-id=paper-00000]');
  check(await visible(page, '[data-testid=paper-detail]'), 'a click opens the paper');
  await until(async () => (await page.$('[data-testid=paper-thumbnail] img')) !== null, 'the thumbnail').catch(() => {});
  check((await page.$('[data-testid=paper-thumbnail] img')) !== null, 'the first page shows as a thumbnail');
  await shot(page, '05-detail');

  // A paper whose PDF is not on this device: "Open PDF" says so in the page.
  const elsewhere = (await pageInvoke(page, 'references_get', { id: 'paper-00002' })).body;
  fs.rmSync(elsewhere.filePath);
  await page.click('[data-testid=paper-row][data-paper-id=paper-00002]');
  await page.click('[data-testid=open-pdf]');
  await until(async () => visible(page, '[data-testid=pdf-missing]'), 'the missing PDF note').catch(() => {});
  check(/not on this device/.test(await text(page, '[data-testid=pdf-missing]', '')), 'a PDF that is not here is reported in the page');
  check(!(await p.state()).opened?.some((o) => o.argv?.includes(elsewhere.filePath)), 'and nothing is handed to the opener');
  await shot(page, '05b-pdf-not-here');
  await page.click('[data-testid=paper-row][data-paper-id=paper-00000]');

  // Edit the journal, then clear it.
  const sourceText = () => text(page, '[data-testid=paper-source]', '');
  await page.click('[data-testid=edit-metadata]');
  await page.fill('[data-testid=paper-editor] input[name=journal]', 'Annals of Fixtures');
  await page.fill('[data-testid=paper-editor] textarea[name=abstract]', 'Reefs **recover** <img src=x onerror="window.__pwned=1"> slowly.');
  await page.click('[data-testid=paper-editor] button:has-text("Preview")');
  check((await page.$('[data-testid=abstract-preview] strong')) !== null && (await page.$('[data-testid=abstract-preview] img')) === null,
    'the abstract preview renders Markdown and no markup');
  await page.locator('[data-testid=abstract-preview]').scrollIntoViewIfNeeded();
  await shot(page, '06-edit');
  await page.click('[data-testid=paper-save]');
  await until(async () => (await sourceText()).includes('Annals of Fixtures'), 'the saved journal');
  check((await sourceText()).includes('Annals of Fixtures'), 'the edited journal shows');
  check((await text(page, '[data-testid=paper-abstract]')).includes('<img src=x'), 'the stored abstract shows as text');
  check(await page.evaluate(() => window.__pwned === undefined), 'no script from the abstract ran');
  await page.click('[data-testid=edit-metadata]');
  await page.fill('[data-testid=paper-editor] input[name=journal]', '');
  await page.click('[data-testid=paper-save]');
  await until(async () => !(await sourceText()).includes('Annals'), 'the cleared journal');
  const stored = (await pageInvoke(page, 'references_get', { id: 'paper-00000' })).body;
  check(stored && !('journal' in stored), 'clearing the journal removes it from the stored paper');

  // A folder: created, a paper put in it, the list narrowed to it.
  await page.click('[data-testid=folder-new]');
  await page.fill('input[aria-label="Folder name"]', 'Reading');
  await page.click('.refs-folder-new button[type=submit]');
  await until(async () => (await page.$$('[data-testid=paper-list] [data-testid=paper-row]')).length === 0, 'the new, empty folder shown');
  await page.click('[data-testid=edit-metadata]');
  await page.selectOption('[data-testid=paper-editor] select[name=folder]', { label: 'Reading' });
  await page.click('[data-testid=paper-save]');
  await until(async () => (await page.$$('[data-testid=paper-list] [data-testid=paper-row]')).length === 1, 'the paper in its folder');
  const folderRows = await page.$$eval('[data-testid=paper-list] [data-testid=paper-row]', (els) => els.map((e) => e.dataset.paperId));
  check(folderRows.length === 1 && folderRows[0] === 'paper-00000', 'the folder shows the paper put in it');
  await shot(page, '07-folder');
  await page.selectOption('[data-testid=folder-filter]', '');

  // An APA citation to the clipboard.
  await page.click('[data-testid=close-paper]');
  await page.selectOption('[data-testid=citation-style]', 'apa');
  await until(async () => (await programInvoke(p, 'get_settings')).body.referencesCitationStyle === 'apa', 'the stored style');
  check((await programInvoke(p, 'get_settings')).body.referencesCitationStyle === 'apa', 'the style selector writes referencesCitationStyle');
  await page.click('[data-testid=paper-row][data-paper-id=paper-00001]');
  await page.click('[data-testid=copy-citation]');
  await until(async () => (await text(page, '[data-testid=toast]')) === 'Citation copied', 'the copy');
  const expected = (await pageInvoke(page, 'references_citation', { id: 'paper-00001', style: 'apa' })).body;
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  check(copied === expected && /\(\d{4}\)/.test(copied), `the APA citation is on the clipboard (${copied})`);
  const copiedHtml = await page.evaluate(async () => {
    const item = (await navigator.clipboard.read()).find((i) => i.types.includes('text/html'));
    return item ? (await item.getType('text/html')).text() : null;
  });
  check(/<i>[^<*]+<\/i>/.test(copiedHtml ?? '') && !(copiedHtml ?? '').includes('*'), `it goes as HTML too, its italics as italics (${copiedHtml})`);

  // Delete with its confirmation.
  await page.click('[data-testid=delete-paper]');
  check(await visible(page, '[data-testid=confirm-delete]'), '"Delete" asks for "Confirm delete"');
  await shot(page, '08-confirm-delete');
  await page.click('[data-testid=confirm-delete]');
  await until(async () => (await page.$('[data-testid=paper-row][data-paper-id=paper-00001]')) === null, 'the row leaves');
  check((await pageInvoke(page, 'references_get', { id: 'paper-00001' })).body === null, 'the paper is deleted');
  check(await visible(page, '[data-testid=references-home]'), 'the pane returns to the library settings');

  // Switch the media folder: confirmation, progress to done, the new place shown.
  const before = (await programInvoke(p, 'media_get_storage_info')).body;
  await page.click('[data-testid=media-choose]');
  await until(async () => (await p.state()).dialogs?.length > 0, 'the folder dialog');
  await p.control('POST', '/dialog', { paths: [mediaTarget] });
  check(await visible(page, '[data-testid=media-switch-dialog]'), '"Switch media folder?" asks first');
  check((await text(page, '[data-testid=media-switch-dialog] h2')) === 'Switch media folder?', 'with its title');
  await shot(page, '09-media-confirm');
  await page.click('[data-testid=media-switch-confirm]');
  await until(async () => (await page.getAttribute('[data-testid=media-progress]', 'data-stage').catch(() => null)) === 'done', 'the move ends', 30000);
  check((await text(page, '[data-testid=media-progress]')).startsWith(`Moved ${before.references.count} paper file(s) and ${before.notesImages.count} note image(s)`),
    `the progress ends with the counts (${await text(page, '[data-testid=media-progress]')})`);
  await until(async () => (await text(page, '[data-testid=media-root]')) === mediaTarget, 'the panel shows the new folder');
  check((await text(page, '[data-testid=media-root]')) === mediaTarget, 'the panel shows the new folder');
  check((await text(page, '[data-testid=media-references]')).includes(path.join(mediaTarget, 'references')), 'with its references/ subfolder');
  check(fs.readdirSync(path.join(mediaTarget, 'references')).filter((f) => f.endsWith('.pdf')).length === before.references.count, 'the paper files are in the new folder');
  check(fs.readdirSync(path.join(mediaTarget, 'notes-images')).length === before.notesImages.count, 'so are the note images');
  await shot(page, '10-media-moved');

  // Back to the default: files stay where they are.
  await page.click('[data-testid=media-reset]');
  await page.click('[data-testid=media-reset-confirm]');
  await until(async () => (await text(page, '[data-testid=media-root]')) === path.join(dataRoot, 'quillex'), 'the default folder');
  check((await text(page, '[data-testid=media-root]')) === path.join(dataRoot, 'quillex'), '"Reset to default" shows the data folder again');
  check(fs.readdirSync(path.join(mediaTarget, 'references')).length >= before.references.count, 'and keeps the moved files');
  check(pageErrors.length === 0, `no page errors (${pageErrors.join('; ')})`);
  check(unknownCommands.length === 0, `the page called no command the program lacks: ${unknownCommands.join('; ')}`);

  // Another account starts with an empty library.
  await page.click('[data-testid=logout]');
  await fillSignIn(page, kOtherEmail, kPassword);
  await page.waitForSelector('[data-testid=main-layout]');
  await page.click('[data-testid=open-notes]');
  if (!(await page.$('[data-testid=references-list]'))) await page.click('[data-testid=subtab-references]');
  check(await visible(page, '[data-testid=references-empty]'), 'an empty library invites to add PDFs');
  check((await text(page, '[data-testid=references-empty] h3')) === 'Build your reference library', 'with "Build your reference library"');
  await shot(page, '11-empty');
} catch (e) {
  check(false, e.stack || e);
} finally {
  await browser?.close().catch(() => {});
  if (p) await p.stop();
  crossref?.stop();
  backend.stop();
}
await sleep(0);
finish('all passed', (n) => `${n} failure(s)`);
