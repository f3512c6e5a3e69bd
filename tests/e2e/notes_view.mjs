// The notes view in Chromium against the built program and the local
// backend: signed in and the notes key held, a new note ("Untitled 1") is
// typed into and its text reaches notes_get 500 ms later ("Saved <time>");
// a title another note has is refused; a folder is made and a note filed
// into it; a reference is added with "/ref"; the preview renders the note;
// a tab dragged aside opens a second pane; the index lists the headings.
// Every state is saved as a 1200x800 screenshot.
//
//   node tests/e2e/notes_view.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, finish, launchBrowser, programInvoke, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, text, until, visible } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('notes_view.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-notes-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'notes@quillon.local';
const kPassword = 'notes-account-pw';
backend.addUser(kEmail, kPassword);

const allNotes = async (p) => {
  const r = await programInvoke(p, 'notes_get_all');
  return Array.isArray(r.body) ? r.body : [];
};

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), {
    'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }),
  });
  browser = await launchBrowser(path.join(tmp, 'profile'));
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  await signInOnPage(page, p.mainUrl, kEmail, kPassword);
  check(await visible(page, '[data-testid=main-layout]'), 'signed in');
  await until(async () => (await programInvoke(p, 'zcrypt_status')).body?.available === true, 'the notes key');

  await page.click('button[aria-label="Notes & References"]');
  check(await visible(page, '[data-testid=notes-list]'), 'the notes view shows its list');
  // The list says it is empty only once the notes are read.
  await until(async () => ((await text(page, '[data-testid=notes-list]')) ?? '').includes('No notes yet'), 'the notes read').catch(() => null);
  check(((await text(page, '[data-testid=notes-list]')) ?? '').includes('No notes yet'), 'the empty list says so');
  await shot(page, '01-empty');

  // A new note, typed into; the save reaches the store.
  await page.click('[data-testid=new-note]');
  check(await visible(page, '[data-testid=note-editor]'), 'the new note opens in the editor');
  check((await page.inputValue('[data-testid=note-title]')) === 'Untitled 1', 'it is titled "Untitled 1"');
  const body = '# Shopping\n\nMilk and eggs for Project Alpha.\n\n## Later\n\nBread.';
  await page.fill('[data-testid=note-text]', body);
  const saved = await until(async () => (await allNotes(p)).find((n) => n.content === body), 'the text in notes_get_all').then((n) => n, () => null);
  check(saved !== null, 'the typed text reaches notes_get');
  check(await until(async () => ((await text(page, '[data-testid=note-status]')) ?? '').startsWith('Saved '), '"Saved <time>"').then(() => true, () => false), '"Saved <time>" shows');
  const id = saved?.id;

  await page.fill('[data-testid=note-title]', '  Groceries  ');
  await page.press('[data-testid=note-title]', 'Enter');
  check(await until(async () => (await programInvoke(p, 'notes_get', { id })).body?.title === 'Groceries', 'the title').then(() => true, () => false), 'a new title is stored trimmed');
  await shot(page, '02-editing');

  // A second note may not take the same title in another case.
  await page.click('[data-testid=new-note]');
  await until(async () => (await page.inputValue('[data-testid=note-title]')) === 'Untitled 1', 'the second note');
  await page.fill('[data-testid=note-title]', 'GROCERIES');
  await page.press('[data-testid=note-title]', 'Enter');
  const refusal = await until(() => text(page, '[data-testid=note-title-error]'), 'the refusal').catch(() => null);
  check(refusal === 'A note with this title already exists', `a duplicate title is refused (${refusal})`);
  check((await page.inputValue('[data-testid=note-title]')) === 'Untitled 1', 'the title goes back to the stored one');
  await page.fill('[data-testid=note-title]', 'Project Alpha');
  await page.press('[data-testid=note-title]', 'Enter');
  await page.fill('[data-testid=note-text]', 'See /ref');
  await page.press('[data-testid=note-text]', 'Enter');
  check(await visible(page, '[data-testid=slash-input]'), '"/ref" asks for the reference');
  await page.fill('[data-testid=slash-input]', 'Doe J. Notes on notes. 2024.');
  await page.press('[data-testid=slash-input]', 'Enter');
  check(await until(async () => ((await page.inputValue('[data-testid=note-text]')) ?? '').includes('[[ref:'), 'the token').then(() => true, () => false), 'the reference token is inserted');
  // The title's save runs beside the typing: wait for it.
  const second = await until(async () => (await allNotes(p)).find((n) => n.title === 'Project Alpha'), 'the second note\'s title').catch(() => null);
  const refs = second ? (await programInvoke(p, 'notes_refs_get', { noteId: second.id })).body : [];
  check(Array.isArray(refs) && refs[0]?.rawText === 'Doe J. Notes on notes. 2024.', 'the reference is stored in the note\'s references');
  await shot(page, '03-duplicate-and-reference');

  // A note's title in another note is a link in the text's own colour, and
  // a click on it opens that note.
  await page.click('[data-testid=pane-1] [data-testid=note-tab]:has-text("Groceries")');
  await page.click('[data-testid=pane-1] [data-testid=note-preview-mode]');
  const noteLink = '[data-testid=pane-1] [data-testid=note-preview] a.md-note-link';
  check(await visible(page, noteLink), 'the title "Project Alpha" is drawn as a link in "Groceries"');
  const look = await page.$eval(noteLink, (a) => {
    const own = getComputedStyle(a);
    return { sameColour: own.color === getComputedStyle(a.parentElement).color, line: own.textDecorationLine, cursor: own.cursor };
  }).catch(() => null);
  check(look?.sameColour && look.line === 'none' && look.cursor === 'pointer', `the link keeps the text's colour, without decoration (${JSON.stringify(look)})`);
  await shot(page, '03b-note-link');
  await page.click(noteLink);
  const opened = await until(async () => ((await page.inputValue('[data-testid=pane-1] [data-testid=note-title]')) === 'Project Alpha' ? 'yes' : null), 'the linked note').catch(() => null);
  check(opened === 'yes', 'a click on the link opens "Project Alpha"');
  // A new note opens in the editor even where the pane was previewing.
  await page.click('[data-testid=new-note]');
  check(await visible(page, '[data-testid=pane-1] [data-testid=note-text]', 5000), 'a new note opens ready to type into, not in preview');
  const scratch = await until(async () => (await allNotes(p)).find((n) => n.title === 'Untitled 1'), 'the new note').catch(() => null);
  if (scratch) await programInvoke(p, 'notes_delete', { id: scratch.id });

  // A folder, and the first note filed into it.
  await page.click('[data-testid=new-folder]');
  await page.fill('[data-testid=folder-name]', 'Home');
  await page.click('[data-testid=folder-save]');
  check(await until(async () => (await programInvoke(p, 'notes_folder_get_all')).body?.length === 1, 'the folder').then(() => true, () => false), 'the folder is created');
  const folderId = (await programInvoke(p, 'notes_folder_get_all')).body[0].id;
  await programInvoke(p, 'notes_move_to_folder', { ids: [id], folderId });
  await page.click('[data-testid=tab-snippets]');
  await page.click('button[aria-label="Notes & References"]');
  await page.click('[data-testid=folder-row]');
  check(((await text(page, '[data-testid=notes-list]')) ?? '').includes('Groceries'), 'the filed note shows inside its folder');

  // The first tab dragged aside opens the second pane.
  const firstTab = page.locator('[data-testid=pane-1] [data-testid=note-tab]').first();
  await firstTab.dragTo(page.locator('[data-testid=pane-1] .note-editor'), { targetPosition: { x: 20, y: 200 } }).catch(() => {});
  if (!(await page.locator('[data-testid=pane-2]').count())) {
    await firstTab.hover();
    await page.mouse.down();
    await page.mouse.move(900, 400, { steps: 8 });
    check(await visible(page, '[data-testid=split-target]', 2000), '"Drop to open in a split pane" shows while dragging');
    await page.mouse.move(1000, 420, { steps: 4 });
    await page.mouse.up();
  }
  check(await visible(page, '[data-testid=pane-2]', 5000), 'a tab dragged aside opens a second pane');
  check(await visible(page, '[data-testid=pane-divider]', 2000), 'with the divider between them');
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('notes-open-tabs')));
  check(stored?.version === 2 && stored.panes.length === 2, 'the tabs are kept in local storage');
  await page.click('[data-testid=pane-2] [data-testid=note-preview-mode]');
  check(await visible(page, '[data-testid=pane-2] [data-testid=note-preview] h1'), 'the preview renders the Markdown');
  await shot(page, '04-two-panes');

  // The index of the selected note.
  await page.click('[data-testid=strip-index]');
  check(await visible(page, '[data-testid=notes-index]'), 'the index replaces the list');
  await shot(page, '05-index');
  await page.click('[data-testid=strip-index]').catch(() => {});

  // Export names where the files went.
  const exportDir = path.join(tmp, 'exported notes');
  fs.mkdirSync(exportDir);
  await page.click('button[aria-label="Export notes"]');
  await until(async () => (await p.state()).dialogs?.length > 0, 'the folder dialog');
  await p.control('POST', '/dialog', { paths: [exportDir] });
  const exportedToast = await until(async () => {
    const t = await text(page, '[data-testid=toast]');
    return t && t.startsWith('Exported ') ? t : null;
  }, 'the export toast').catch(() => null);
  check(exportedToast === `Exported 2 notes to ${exportDir}`, `the export says how many notes went where (${exportedToast})`);

  // A locked note is left out of the list while the vault is locked; the
  // list says it is there and how to see it.
  check((await programInvoke(p, 'vault_create', { password: 'vault-master-1' })).ok, 'the vault is created');
  check((await programInvoke(p, 'vault_unlock', { password: 'vault-master-1' })).ok, 'the vault is unlocked');
  const lockedNote = await programInvoke(p, 'notes_lock', { id: second?.id });
  check(lockedNote.ok, `"Project Alpha" is locked (${JSON.stringify(lockedNote.body)})`);
  check((await programInvoke(p, 'vault_lock')).ok, 'the vault is locked');
  await page.click('[data-testid=tab-snippets]');
  await page.click('button[aria-label="Notes & References"]');
  const hidden = await until(() => text(page, '[data-testid=locked-hidden]'), 'the locked-note line').catch(() => null);
  check(hidden?.trim().startsWith('1 locked note — unlock the vault to see it.'), `the list tells of the locked note (${hidden})`);
  check(!((await text(page, '[data-testid=notes-list]')) ?? '').includes('Project Alpha'), 'the locked note itself is not listed');
  await shot(page, '06-locked-note');
  await page.click('[data-testid=open-vault]');
  check(await visible(page, '[data-testid=open-protected]', 5000), '"Open the vault" shows the vault');
  check(pageErrors.length === 0, `no page errors (${pageErrors.join('; ')})`);
} catch (e) {
  check(false, e.stack || e);
} finally {
  await browser?.close().catch(() => {});
  if (p) await p.stop();
  backend.stop();
}
finish('all passed', (n) => `${n} failure(s)`);
