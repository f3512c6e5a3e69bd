// The main window's text-expansion views in Chromium against the built
// program, the local backend and a host application: a snippet made in the
// editor lands in snippets.json and expands in the application; content
// alone is stashed; rich to plain asks first; a drag files a row and stores
// the order; a bulk delete is undone with Ctrl+Z; a JSON import goes
// through the file dialog; a template captures the pasteboard and notices
// a change; a genius form built from blocks expands through the builder; a
// cleared title leaves snippets.json. Screenshots (1200x800) go to the
// given folder.
//
//   node tests/e2e/text_views.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, finish, kLimitMs, launchBrowser, programInvoke, recordCalls, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, text, until, untilListening, visible, watchUnknownCommands } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('text_views.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const eventually = (fn, what, limit = kLimitMs) => until(fn, what, limit).then(() => true, () => false);

// An event as another window emits it (a page does not hear its own).
async function emitEvent(p, event, payload = null) {
  const u = new URL(p.mainUrl);
  const res = await fetch(`${u.origin}/ipc/${encodeURIComponent('plugin:event|emit')}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': /key=([^&]+)/.exec(u.hash)[1], 'X-Quillon-Label': 'popup' },
    body: JSON.stringify({ event, payload }),
  });
  if (!res.ok) throw new Error(`emit ${event}: ${await res.text()}`);
}

const tmp = tempDir('quillon-textviews-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'texts@quillon.local';
const kPassword = 'texts-password-1';
backend.addUser(kEmail, kPassword);

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), {
    'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }),
  });
  const snippetsFile = () => {
    const dir = p.dataDir;
    const f = [path.join(dir, 'snippets.json'), ...fs.readdirSync(dir).map((d) => path.join(dir, d, 'snippets.json'))].find((x) => fs.existsSync(x));
    return f ? JSON.parse(fs.readFileSync(f, 'utf8')) : null;
  };
  const stored = (pred) => (snippetsFile()?.snippets ?? []).find(pred);

  browser = await launchBrowser(path.join(tmp, 'profile'));
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const unknownCommands = watchUnknownCommands(page);
  await signInOnPage(page, p.mainUrl, kEmail, kPassword);
  check(await visible(page, '[data-testid=snippet-list]'), 'the start view is the snippet library');
  check(await visible(page, 'text=No snippets yet. Create one!'), 'the empty library says so');

  // A new snippet "addr" in the editor.
  await page.click('[data-testid=new-item]');
  check(await visible(page, '[data-testid=snippet-editor]'), '"New Snippet" opens the editor');
  await page.fill('input[name=abbreviation]', 'addr');
  await page.fill('input[name=title]', 'Home address');
  await page.fill('textarea[name=content]', '221B Baker Street');
  await page.fill('input[name=tag]', 'home');
  await page.press('input[name=tag]', 'Enter');
  await shot(page, '01-snippet-editor');
  await page.click('[data-testid=save-snippet]');
  check(await visible(page, '.toast:has-text("Snippet created!")'), '"Snippet created!"');
  check(await visible(page, '[data-testid=item-row]:has-text("addr")'), 'the new snippet is listed');
  check(await eventually(() => stored((s) => s.abbreviation === 'addr' && s.content === '221B Baker Street' && s.title === 'Home address'), 'snippets.json'),
    'it lands in snippets.json');

  await p.control('POST', '/apps', { bundleId: 'com.example.notes', name: 'Notes', text: '' });
  await p.control('POST', '/keys', { text: 'addr ' });
  check(await eventually(async () => (await p.state()).focused?.text?.startsWith('221B Baker Street'), 'the expansion'),
    `typing "addr " in the application expands it (${JSON.stringify((await p.state()).focused?.text)})`);

  // Clearing the title removes it from the file.
  await page.click('[data-testid=item-row]:has-text("addr")');
  await page.fill('input[name=title]', '');
  await page.click('[data-testid=save-snippet]');
  check(await visible(page, '.toast:has-text("Snippet updated!")'), '"Snippet updated!"');
  check(await eventually(() => { const s = stored((x) => x.abbreviation === 'addr'); return s && !('title' in s); }, 'title gone'),
    'a cleared title is removed from snippets.json');

  // Content alone is stashed.
  await page.click('[data-testid=new-item]');
  await page.fill('textarea[name=content]', 'a thought for later');
  await page.click('[data-testid=save-snippet]');
  check(await visible(page, '.toast:has-text("Snippet stashed!")'), 'content alone shows "Snippet stashed!"');
  check(await eventually(() => stored((s) => s.content === 'a thought for later' && s.folderId === '__system_stashed__' && s.abbreviation === ''), 'stash'),
    'it is filed in the stash folder without a trigger');

  // Rich to plain asks first.
  await page.click('[data-testid=new-item]');
  await page.fill('textarea[name=content]', 'Dear team');
  await page.check('input[name=rich]');
  check(await visible(page, '[data-testid=rich-text] .ProseMirror'), 'the rich-text editor loads');
  await page.uncheck('input[name=rich]').catch(() => {});
  check(await visible(page, '[data-testid=confirm-dialog]:has-text("Switch to Plain Text?")'), 'switching rich to plain asks "Switch to Plain Text?"');
  await page.click('[data-testid=confirm-dialog] button:has-text("Cancel")');
  check(await page.isChecked('input[name=rich]'), 'cancelling keeps rich text');
  await page.uncheck('input[name=rich]').catch(() => {});
  await page.click('[data-testid=confirm-ok]');
  check((await page.inputValue('textarea[name=content]')) === 'Dear team', 'confirming turns the content into plain text');
  // Cancel on an editor with changes asks first; Discard leaves it.
  await page.click('[data-testid=snippet-editor] button:has-text("Cancel")');
  check(await visible(page, '[data-testid=unsaved-dialog]'), 'Cancel with unsaved content asks "Discard changes?"');
  await page.click('[data-testid=unsaved-discard]');
  check(await visible(page, '[data-testid=right-hint]'), 'Discard closes the editor');

  // Folders: a drag files a row and stores the order.
  for (const [abbreviation, content] of [['sig', 'Best regards'], ['tyvm', 'Thank you very much']]) {
    const r = await programInvoke(p, 'create_snippet', { snippet: { name: abbreviation, abbreviation, content, tags: ['mail'] } });
    check(r.ok, `snippet ${abbreviation} created`);
  }
  const folder = await programInvoke(p, 'create_snippet_folder', { folder: { name: 'Mail', parentId: null, color: '#1f8a4c' } });
  await programInvoke(p, 'move_snippets_to_folder', { ids: [stored((s) => s.abbreviation === 'tyvm').id], folderId: folder.body.id });
  await emitEvent(p, 'refresh-snippets');
  check(await visible(page, `[data-testid=folder][data-id="${folder.body.id}"] [data-testid=item-row]:has-text("tyvm")`), 'refresh-snippets shows the folder with its row');
  await page.dragAndDrop('[data-testid=item-row]:has-text("sig")', `[data-testid=folder][data-id="${folder.body.id}"] [data-testid=item-row]:has-text("tyvm")`);
  check(await visible(page, `[data-testid=folder][data-id="${folder.body.id}"] [data-testid=item-row]:has-text("sig")`), 'the dragged row is in the folder');
  check(await eventually(() => {
    const f = snippetsFile();
    const inFolder = f.snippets.filter((s) => s.folderId === folder.body.id).sort((a, b) => a.sortOrder - b.sortOrder).map((s) => s.abbreviation);
    return JSON.stringify(inFolder) === JSON.stringify(['sig', 'tyvm']);
  }, 'order'), 'snippets.json holds the folder and the new order (sig before tyvm)');
  await shot(page, '02-tree');

  // Bulk delete, then Ctrl+Z.
  await page.click('[data-testid=item-row]:has-text("sig")', { modifiers: ['Control'] });
  await page.click('[data-testid=item-row]:has-text("tyvm")', { modifiers: ['Control'] });
  check(await visible(page, '[data-testid=bulk-bar]:has-text("2 selected")'), 'modifier clicks pick two rows');
  const mouseMenu = page.locator('[data-testid=bulk-bar] button:has-text("Add to Mouse Menu")');
  await mouseMenu.click();
  check(await visible(page, 'text=Added 2 snippets to the Mouse Menu'), '"Add to Mouse Menu" confirms the two snippets');
  const menu = await programInvoke(p, 'mouse_menu_get_config');
  const wanted = [stored((s) => s.abbreviation === 'sig').id, stored((s) => s.abbreviation === 'tyvm').id].sort();
  check(JSON.stringify(menu.body?.items?.map((i) => i.snippetId).sort()) === JSON.stringify(wanted) &&
        menu.body.items.every((i) => i.label === null), `mouse_menu.json holds both snippets: ${JSON.stringify(menu.body)}`);
  await shot(page, '02b-bulk-bar');
  await page.click('[data-testid=bulk-delete]');
  check(await visible(page, '[data-testid=confirm-dialog]:has-text("Delete Snippets?")'), 'deleting two asks "Delete Snippets?"');
  await page.click('[data-testid=confirm-ok]');
  check(await eventually(async () => (await page.locator('[data-testid=item-row]:has-text("tyvm")').count()) === 0, 'deleted'), 'the rows are gone');
  check(!stored((s) => s.abbreviation === 'tyvm'), 'and gone from snippets.json');
  await page.locator('body').click({ position: { x: 700, y: 700 } });
  await page.keyboard.press('Control+z');
  check(await visible(page, '[data-testid=list-status]:has-text("Undo successful")'), 'Ctrl+Z shows "Undo successful"');
  check(await visible(page, '[data-testid=item-row]:has-text("tyvm")'), 'the rows are back');
  check(!!stored((s) => s.abbreviation === 'sig'), 'and back in snippets.json');

  // A JSON import through the file dialog.
  const importFile = path.join(tmp, 'import.json');
  await page.waitForSelector('[data-testid=list-status]', { state: 'detached', timeout: kLimitMs });
  fs.writeFileSync(importFile, JSON.stringify({ snippets: { imp1: 'one', imp2: 'two' } }));
  await page.click('.import-menu summary');
  await page.click('text=Import from .json');
  check(await eventually(async () => ((await p.state()).dialogs ?? []).length > 0, 'the dialog'), 'the import opens a file dialog');
  await p.control('POST', '/dialog', { paths: null });
  await page.waitForTimeout(300);
  check((await page.locator('[data-testid=list-status]').count()) === 0, 'a cancelled dialog changes nothing');
  await page.click('.import-menu summary');
  await page.click('text=Import from .json');
  await until(async () => ((await p.state()).dialogs ?? []).length > 0, 'the dialog');
  await p.control('POST', '/dialog', { paths: [importFile] });
  const imported = await page.waitForSelector('[data-testid=list-status]', { timeout: kLimitMs }).then((e) => e.textContent(), () => null);
  check(/^Imported \d+ snippets$/.test(imported ?? '') && imported !== 'Imported 0 snippets', `the import reports "${imported}"`);
  check(await visible(page, '[data-testid=item-row]:has-text("imp2")'), 'the imported snippets are listed');

  // The auditor.
  await page.click('[data-testid=open-auditor]');
  check(await visible(page, '[data-testid=auditor]'), 'the auditor opens');
  check((await page.textContent('[data-testid=auditor-header]')) === 'Snippets with ≤ 0 triggers and ≥ 14 days old', 'its header');
  check(await visible(page, '[data-testid=auditor-empty]'), 'new snippets are not leeches');
  await page.fill('input[name=auditor-days]', '0');
  await page.press('input[name=auditor-days]', 'Enter');
  check(await visible(page, '[data-testid=leeches]'), 'minimum age 0 lists the unused snippets');
  check(await eventually(() => p.settingsFile()?.auditorMinAgeDays === 0, 'setting'), 'the threshold is saved as auditorMinAgeDays');
  await shot(page, '03-auditor');
  await page.keyboard.press('Escape');
  check(await page.locator('[data-testid=auditor]').count() === 0, 'Escape closes the auditor');

  // Templates: capture on open, mismatch on focus.
  await programInvoke(p, 'update_settings', { settings: { ...(await programInvoke(p, 'get_settings')).body, templatesEnabled: true } });
  await emitEvent(p, 'expansion-disabled-changed');
  check(await visible(page, '[data-testid=tab-templates]'), 'the Templates tab shows');
  const long = `Quarterly report ${'x'.repeat(250)}`;
  await p.control('POST', '/pasteboard', { text: long, html: '<p class="MsoNormal"><b>Quarterly</b> report</p>' });
  await page.click('[data-testid=tab-templates]');
  await page.click('[data-testid=new-template]');
  check((await page.textContent('[data-testid=capture-text]').catch(() => '')) === `${long.slice(0, 200)}...`,
    'a new template captures the text and previews its first 200 characters');
  check((await page.locator('[data-testid=capture-flavours] li').allTextContents()).join('|') === `Plain text (${long.length} chars)|HTML formatting|Microsoft Word`,
    'the flavours are listed, with the Word flag for Word HTML');
  const recapture = page.locator('[data-testid=recapture]');
  check((await recapture.textContent())?.trim() === 'Already captured' && (await recapture.isDisabled()), 'the button reads "Already captured", disabled');
  await page.fill('input[name=template-name]', 'Report');
  await page.fill('input[name=template-abbreviation]', 'qrep');
  const tagChips = () => page.locator('[data-testid=template-tags] .chip').allTextContents();
  for (const t of ['work', ' q2 ', 'work']) {
    await page.fill('input[name=template-tag]', t);
    await page.press('input[name=template-tag]', 'Enter');
  }
  check((await tagChips()).join('|') === 'work|q2', 'Enter adds a tag, trimmed and only once');
  check(((await text(page, '[data-testid=template-verbatim]')) ?? '').includes('{{date}} stay as written'), 'the editor says a template pastes its capture as it is');
  await shot(page, '04-template-editor');
  await p.control('POST', '/pasteboard', { text: 'something else' });
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  check(await eventually(async () => (await recapture.textContent())?.trim() === 'Insert clipboard' && (await recapture.isEnabled()), 'insert'),
    'a changed pasteboard enables "Insert clipboard" when the window gains focus');
  await recapture.click();
  check(await visible(page, '[data-testid=capture-text]:has-text("something else")'), '"Insert clipboard" captures the pasteboard again');
  await page.click('[data-testid=save-template]');
  check(await visible(page, '[data-testid=template-row]:has-text("Report")'), 'the template is saved and listed');
  check(JSON.stringify((await programInvoke(p, 'get_all_templates')).body?.[0]?.tags) === '["work","q2"]', 'the template is stored with its tags');
  // Another template is offered the tags the templates already have.
  await page.click('[data-testid=new-template]');
  await page.fill('input[name=template-name]', 'Second');
  await page.fill('input[name=template-abbreviation]', 'qsec');
  await page.fill('input[name=template-tag]', 'W');
  check((await page.getAttribute('input[name=template-tag]', 'placeholder')) === 'Tab: work', 'a typed beginning offers an existing tag');
  await page.press('input[name=template-tag]', 'Tab');
  check((await tagChips()).join('|') === 'work', 'Tab takes the offered tag');
  await shot(page, '04b-template-tags');
  await page.click('[data-testid=save-template]');
  check(await visible(page, '[data-testid=template-row]:has-text("Second")'), 'the second template is saved');

  // A genius form from blocks, expanded through the builder.
  await page.click('[data-testid=tab-genius]');
  await page.click('[data-testid=new-item]');
  check(await visible(page, '[data-testid=genius-editor]'), 'the genius editor opens');
  await page.fill('input[name=genius-abbreviation]', 'gbye');
  await page.fill('textarea[name=block-text]', 'Bye');
  await page.click('[data-testid=add-choice]');
  const keys = page.locator('input[name=option-key]');
  const values = page.locator('input[name=option-value]');
  await keys.nth(0).fill('x-large');
  await values.nth(0).fill('friend');
  await values.nth(1).fill('pal');
  await page.click('[data-testid=save-genius]');
  check(await visible(page, '[data-testid=editor-problem]:has-text("x-large")'), 'an option key with "-" is refused, naming it');
  await keys.nth(0).fill('f');
  await page.locator('input[type=radio]').nth(1).check();
  check((await page.textContent('[data-testid=genius-template]')) === 'Bye (f: friend/ b*: pal)', 'the blocks serialise as "Bye (f: friend/ b*: pal)"');
  check(await visible(page, '[data-testid=genius-preview]:has-text("Bye [pal]")'), 'the preview shows the default');
  // A field without a label shows as a field, never as template syntax.
  await page.click('[data-testid=add-input]');
  const unlabelled = await text(page, '[data-testid=genius-preview]');
  check(unlabelled === 'Bye [pal] [field]', `an unlabelled field previews as "[field]" (${unlabelled})`);
  await page.fill('input[name=block-label]', 'Name');
  check((await text(page, '[data-testid=genius-preview]')) === 'Bye [pal] [Name]', 'and as its label once it has one');
  await shot(page, '05-genius-editor');
  await page.locator('[data-testid=block]').nth(2).locator('button[aria-label="Remove block"]').click();
  await page.click('[data-testid=save-genius]');
  check(await visible(page, '.toast:has-text("Genius snippet created!")'), '"Genius snippet created!"');
  const builder = (await p.state()).windows.find((w) => w.label === 'genius-builder');
  const key = /key=([^&]+)/.exec(new URL(p.mainUrl).hash)[1];
  const bpage = await browser.newPage();
  await bpage.addInitScript(recordCalls);
  await bpage.goto(`${builder.url}#key=${key}`);
  await bpage.waitForSelector('[data-testid=genius-builder-idle]', { state: 'attached' });
  // The program sends "genius-snippet-triggered" without waiting for the page.
  await untilListening(bpage, 'genius-snippet-triggered');
  await p.control('POST', '/apps', { bundleId: 'com.example.mail', name: 'Mail', text: '' });
  await p.control('POST', '/keys', { text: 'gbye ' });
  check(await visible(bpage, '[data-testid=gb-title]'), 'typing the abbreviation opens the builder');
  await bpage.keyboard.press('Enter');
  check(await eventually(async () => (await p.state()).focused?.text?.startsWith('Bye pal'), 'genius text'),
    `the form expands through the builder (${JSON.stringify((await p.state()).focused?.text)})`);
  await bpage.close();

  // Reopening the saved form shows the same blocks.
  await page.click('[data-testid=item-row]:has-text("gbye")');
  await page.waitForSelector('[data-testid=genius-editor] [data-testid=block]');
  check((await page.locator('[data-testid=genius-editor] [data-testid=block]').count()) === 2, 'the saved form reopens as its two blocks');
  await page.click('[data-testid=tab-snippets]');

  // The shell's reactions open the editors.
  await emitEvent(p, 'open-snippet-creator', { content: 'from a selection' });
  check(await visible(page, '[data-testid=snippet-editor]:has-text("New Snippet")'), 'open-snippet-creator opens a new snippet');
  check((await page.inputValue('textarea[name=content]')) === 'from a selection', 'with the selected content');
  const gbye = (await programInvoke(p, 'get_all_genius_snippets')).body.find((g) => g.abbreviation === 'gbye');
  await emitEvent(p, 'edit-snippet-from-popup', { id: gbye.id, type: 'genius' });
  check(await visible(page, '[data-testid=genius-editor]'), 'edit-snippet-from-popup opens a genius snippet in its view');
  check(await eventually(async () => (await page.inputValue('input[name=genius-abbreviation]').catch(() => '')) === 'gbye', 'gbye'), 'the one the popup named');
  await page.click('[data-testid=tab-snippets]');

  // Folder menu and collapsed folders.
  const mail = `[data-testid=folder][data-id="${folder.body.id}"]`;
  await page.click(`${mail} [data-testid=folder-menu]`);
  await page.click('[role=menuitem]:has-text("Rename")');
  await page.fill('input[name=prompt-value]', 'Letters');
  await page.click('[data-testid=prompt-ok]');
  check(await visible(page, `${mail} .folder-name:has-text("Letters")`), 'a folder is renamed from its menu');
  check(await eventually(() => snippetsFile().folders?.some((f) => f.id === folder.body.id && f.name === 'Letters'), 'renamed'), 'and in snippets.json');
  await page.click(`${mail} button[aria-label="Collapse folder"]`);
  check((await page.locator(`${mail} [data-testid=item-row]`).count()) === 0, 'a collapsed folder hides its rows');
  await page.reload();
  await page.waitForSelector(mail);
  const kept = await page.evaluate(() => localStorage.getItem('collapsedFolders_snippets'));
  check(JSON.parse(kept ?? '[]').includes(folder.body.id) && (await page.locator(`${mail} [data-testid=item-row]`).count()) === 0,
    `the collapsed folder stays collapsed after a reload (${kept})`);
  await page.click(`${mail} button[aria-label="Expand folder"]`);

  // A bad command shows its error and the editor keeps its fields.
  await page.click('[data-testid=item-row]:has-text("addr")');
  await page.route('**/ipc/update_snippet', (route) => route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('Snippet store is not writable') }));
  await page.fill('textarea[name=content]', 'changed text');
  await page.click('[data-testid=save-snippet]');
  check(await visible(page, '[data-testid=editor-problem]:has-text("Snippet store is not writable")'), 'a failed save shows the error');
  check((await page.inputValue('textarea[name=content]')) === 'changed text', 'and the editor keeps its fields');
  await page.unroute('**/ipc/update_snippet');
  // The unsaved edit is kept until the user drops it.
  await page.click('[data-testid=snippet-editor] button:has-text("Cancel")');
  check(await visible(page, '[data-testid=unsaved-dialog]'), 'Cancel after the failed save asks before dropping the edit');
  await page.click('[data-testid=unsaved-discard]');
  check(stored((s) => s.abbreviation === 'addr')?.content === '221B Baker Street', 'the dropped edit never reached snippets.json');
  await shot(page, '06-list');

  // A row shows its title, abbreviation and first line of content; the
  // chosen order is kept across a reload.
  await programInvoke(p, 'create_snippet', { snippet: { name: 'zzaddr', title: 'Home address', abbreviation: 'zzaddr', content: '\nElm Road 4\nSpringfield', tags: [] } });
  await emitEvent(p, 'refresh-snippets');
  const homeRow = page.locator('[data-testid=item-row]', { hasText: 'Home address' });
  await homeRow.waitFor().catch(() => {});
  const rowParts = await homeRow.evaluate((r) => [r.querySelector('.item-name')?.textContent, r.querySelector('.item-abbr')?.textContent, r.querySelector('[data-testid=item-preview]')?.textContent]).catch(() => null);
  check(JSON.stringify(rowParts) === JSON.stringify(['Home address', 'zzaddr', 'Elm Road 4']), `the row reads title, abbreviation, first line (${JSON.stringify(rowParts)})`);
  const unfiledAbbrs = () => page.$$eval('[data-testid=unfiled] [data-testid=item-row] .item-abbr', (els) => els.map((e) => e.textContent));
  await page.selectOption('[data-testid=item-sort]', 'abbreviation');
  const sortedOnce = await unfiledAbbrs();
  check(sortedOnce.length > 1 && JSON.stringify(sortedOnce) === JSON.stringify([...sortedOnce].sort()), `"Abbreviation" orders the rows (${sortedOnce})`);
  await page.reload();
  await page.waitForSelector('[data-testid=item-sort]');
  check((await page.inputValue('[data-testid=item-sort]')) === 'abbreviation', 'the order chosen is kept after a reload');
  await shot(page, '07-sorted-rows');

  check(pageErrors.length === 0, `no page errors: ${pageErrors.join('; ')}`);
  check(unknownCommands.length === 0, `the page called no command the program lacks: ${unknownCommands.join('; ')}`);
} catch (e) {
  check(false, e.stack || e);
  if (p) console.log(p.stderr.slice(-4000));
} finally {
  if (browser) await browser.close().catch(() => {});
  if (p) await p.stop();
  backend.stop();
}
finish();
