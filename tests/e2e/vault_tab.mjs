// The vault tab in Chromium against the built program and the local
// backend: the insecure list first, a master password of 3 characters or a
// mismatch refused before anything is created, the reset enabled only by
// "DELETE", create and unlock, an entry added in the editor (with a
// generated password and an auto-login sequence) listed with its password
// masked, and the lock. Every state is saved as a 1200x800 screenshot.
//
//   node tests/e2e/vault_tab.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, fillSignIn, finish, launchBrowser, programInvoke, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, text, until, visible, watchUnknownCommands } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('vault_tab.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-vault-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'vault@quillon.local';
const kPassword = 'vault-account-pw';
const kMaster = 'master-pass-4321';
const kEntrySecret = 'Entry-Secret-4242';
backend.addUser(kEmail, kPassword);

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
  const unknownCommands = watchUnknownCommands(page);
  await signInOnPage(page, p.mainUrl, kEmail, kPassword);
  check(await visible(page, '[data-testid=main-layout]'), 'signed in');

  // The tab opens on the insecure passwords.
  await page.click('[data-testid=tab-vault]');
  check(await visible(page, '[data-testid=vault-insecure]'), 'the vault tab shows "Insecure Passwords" first');
  check((await text(page, '[data-testid=vault-insecure]')).includes('Insecure Passwords'), 'its heading');
  await shot(page, '01-insecure-passwords');

  // No vault yet: the creation form.
  await page.click('[data-testid=open-protected]');
  check(await visible(page, '[data-testid=vault-create]'), '"Open Protected Vault" shows the creation form');
  await shot(page, '02-create');
  await page.fill('input[name=vault-password]', 'abc');
  await page.fill('input[name=vault-confirm]', 'abc');
  await page.click('[data-testid=vault-create-submit]');
  check((await text(page, '[data-testid=vault-create-problem]')) === 'Password must be at least 4 characters', 'a 3-character master password is refused');
  await shot(page, '03-create-too-short');
  await page.fill('input[name=vault-password]', kMaster);
  await page.fill('input[name=vault-confirm]', kMaster + 'x');
  await page.click('[data-testid=vault-create-submit]');
  check((await text(page, '[data-testid=vault-create-problem]')) === 'Passwords do not match', 'a mismatched confirmation is refused');
  check((await programInvoke(p, 'vault_get_status')).body.exists === false, 'nothing was created by the refused forms');

  await page.fill('input[name=vault-confirm]', kMaster);
  await page.click('[data-testid=vault-create-submit]');
  // Created with the password just typed twice, the vault opens at once.
  check(await visible(page, '[data-testid=vault-unlocked]'), 'after creating, the vault is open without a third typing');
  check((await text(page, '[data-testid=right-hint]')) === 'Select a protected password or create a new one', 'the open vault\'s empty pane hint');
  const created = (await programInvoke(p, 'vault_get_status')).body;
  check(created.exists === true && created.unlocked === true, `the vault exists and is unlocked: ${JSON.stringify(created)}`);
  await page.click('[data-testid=vault-lock]');
  check(await visible(page, '[data-testid=vault-unlock]'), '"Lock Now" locks it: the vault asks for its master password');
  check((await text(page, '[data-testid=right-hint]')) === 'Unlock the vault to access protected passwords', 'the locked vault\'s empty pane hint');
  await shot(page, '04-locked');

  // Reset is enabled only by typing DELETE exactly.
  await page.click('[data-testid=vault-reset-open]');
  const resetDisabled = () => page.isDisabled('[data-testid=vault-reset-submit]');
  check(await resetDisabled(), '"Reset Vault" starts disabled');
  await page.fill('input[name=vault-reset-word]', 'delete');
  check(await resetDisabled(), '"delete" never enables the reset');
  await page.fill('input[name=vault-reset-word]', 'DELETE');
  check(!(await resetDisabled()), '"DELETE" enables it');
  await shot(page, '05-reset-confirm');
  await page.click('[data-testid=vault-reset] button:has-text("Cancel")');

  // A wrong password shows the back end's text; the right one opens it.
  await page.fill('input[name=vault-password]', 'wrong-master');
  await page.click('[data-testid=vault-unlock-submit]');
  check(await until(async () => (await text(page, '[data-testid=vault-error]')) === 'Invalid password', 'the unlock error').then(() => true, () => false),
    'a wrong master password shows "Invalid password"');
  await page.fill('input[name=vault-password]', kMaster);
  await page.click('[data-testid=vault-unlock-submit]');
  check(await visible(page, '[data-testid=vault-unlocked]'), 'the right master password unlocks the vault');
  check((await text(page, '[data-testid=vault-unlocked]')).includes('No passwords yet'), 'the empty vault says so');
  check(await visible(page, 'input[placeholder="Search vault..."]'), '"Search vault..." shows');
  await shot(page, '06-unlocked-empty');

  // A new entry in the editor.
  await page.click('[data-testid=vault-new]');
  check(await visible(page, '[data-testid=vault-editor]'), '"+ New Password" opens the editor');
  await page.click('[data-testid=vault-save]');
  check((await text(page, '[data-testid=vault-editor-problem]')) === 'Name is required', 'the editor requires a name');
  await page.fill('input[name=entry-name]', 'Example Bank');
  await page.fill('input[name=entry-abbreviation]', 'bnk');
  await page.fill('input[name=entry-username]', 'dana');
  await page.click('[data-testid=vault-generate]');
  const generated = await page.inputValue('input[name=entry-password]');
  check(generated.length === 20, `"Generate" fills a 20-character password (${generated.length})`);
  await page.fill('input[name=entry-password]', kEntrySecret);
  await page.fill('input[name=entry-website]', 'https://bank.example');
  await page.fill('input[name=entry-tags]', 'money, web');
  await page.click('text=Use advanced sequence (overrides options above)');
  await page.click('[data-testid=steps-editor] button:has-text("Add step")');
  await page.click('[data-testid=steps-editor] button:has-text("Add step")');
  await page.selectOption('select[aria-label="Step 2 key"]', 'Tab');
  await page.click('[data-testid=steps-editor] button:has-text("Add step")');
  await page.selectOption('select[aria-label="Step 3 kind"]', 'type_password');
  await shot(page, '07-editor');
  await page.click('[data-testid=vault-save]');
  await page.waitForSelector('[data-testid=vault-entries] li:has-text("Example Bank")').catch(() => {});
  const listed = await text(page, '[data-testid=vault-entries]');
  check(listed.includes('Example Bank') && listed.includes('bnk'), 'the new entry is listed');
  check(listed.includes('••••••••') && !listed.includes('*'), 'its password shows masked, as every mask of the pages reads');
  const all = await programInvoke(p, 'vault_get_all_entries');
  check(all.ok && all.body.length === 1 && all.body[0].password_preview === '********', 'the back end holds one entry, answered masked');
  check(JSON.stringify(all.body[0].advancedAutologinSteps) === JSON.stringify([{ type: 'type_username' }, { type: 'press_key', key: 'Tab' }, { type: 'type_password' }]),
    `its auto-login steps were saved: ${JSON.stringify(all.body[0].advancedAutologinSteps)}`);
  check(!(await page.content()).includes(kEntrySecret), 'the page holds no entry password after saving');
  check(await page.inputValue('input[name=entry-password]') === '', 'the editor shows the stored password as unchanged, never in clear');
  await shot(page, '08-entry-listed');

  // A step of a kind this version does not know (a newer version wrote it).
  const kNewerStep = { type: 'click_at', x: 12, y: 34, label: 'Sign in' };
  const knownSteps = [{ type: 'type_username' }, { type: 'press_key', key: 'Tab' }, { type: 'type_password' }];
  const withNewer = await programInvoke(p, 'vault_update_entry', { id: all.body[0].id, update: { advancedAutologinSteps: [knownSteps[0], kNewerStep, ...knownSteps.slice(1)] } });
  check(withNewer.ok, `a newer version's step is stored: ${JSON.stringify(withNewer.body?.advancedAutologinSteps ?? withNewer.body)}`);

  // The popup's "Edit" of a vault entry brings the vault view up with it.
  await page.click('[data-testid=tab-snippets]');
  const u = new URL(p.mainUrl);
  const emitted = await fetch(`${u.origin}/ipc/${encodeURIComponent('plugin:event|emit')}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': /key=([^&]+)/.exec(u.hash)[1], 'X-Quillon-Label': 'popup' },
    body: JSON.stringify({ event: 'edit-snippet-from-popup', payload: { id: all.body[0].id, type: 'vault' } }),
  });
  check(emitted.status === 200, 'the popup may emit "edit-snippet-from-popup"');
  check(await visible(page, '[data-testid=vault-editor]'), 'the vault view opens on the entry');
  check((await text(page, '[data-testid=vault-editor] h2')) === 'Example Bank', 'with the entry in the editor');

  // The editor shows that step read-only, saying so, and keeps it on save.
  const unknownRow = '[data-testid=steps-editor] [data-testid=unknown-step]';
  check(await visible(page, unknownRow, 5000), 'the unknown step has a row of its own');
  const unknownText = (await text(page, unknownRow)) ?? '';
  check(unknownText.includes('click_at') && unknownText.includes('a kind this version does not know') && unknownText.includes('saved back unchanged'),
    `it names its kind and what happens to it: ${unknownText}`);
  check((await page.$(`${unknownRow} select, ${unknownRow} input`)) === null, 'it offers no field to change it');
  check((await page.$$('[data-testid=steps-editor] select[aria-label$=" kind"]')).length === 3, 'the three known steps stay editable');
  await page.locator(unknownRow).scrollIntoViewIfNeeded();
  await shot(page, '08b-unknown-step');
  await page.fill('input[name=entry-website]', 'https://bank.example/login');
  await page.click('[data-testid=vault-save]');
  const kept = await until(async () => {
    const e = (await programInvoke(p, 'vault_get_all_entries')).body?.[0];
    return e?.website === 'https://bank.example/login' ? e : null;
  }, 'the edit saved').catch(() => null);
  check(JSON.stringify(kept?.advancedAutologinSteps) === JSON.stringify([knownSteps[0], kNewerStep, ...knownSteps.slice(1)]),
    `the save keeps the unknown step as it was written, in its place: ${JSON.stringify(kept?.advancedAutologinSteps)}`);

  // The search narrows the list.
  await page.fill('input[placeholder="Search vault..."]', 'nothing like it');
  check((await text(page, '[data-testid=vault-unlocked]')).includes('No passwords match'), 'a search without matches says so');
  await page.fill('input[placeholder="Search vault..."]', 'bank');
  check((await text(page, '[data-testid=vault-entries]')).includes('Example Bank'), 'the search finds the entry');

  // Lock Now.
  await page.click('[data-testid=vault-lock]');
  check(await visible(page, '[data-testid=vault-unlock]'), '"Lock Now" locks the vault');
  check((await programInvoke(p, 'vault_get_all_entries')).body === 'Vault is locked', 'the back end answers "Vault is locked"');
  // Leaving and entering the tab starts on the insecure list again.
  await page.click('[data-testid=tab-snippets]');
  await page.click('[data-testid=tab-vault]');
  check(await visible(page, '[data-testid=vault-insecure]'), 're-entering the tab shows the insecure list');

  // Reset, with DELETE typed.
  await page.click('[data-testid=open-protected]');
  await page.waitForSelector('[data-testid=vault-unlock]');
  await page.click('[data-testid=vault-reset-open]');
  await page.fill('input[name=vault-reset-word]', 'DELETE');
  await page.click('[data-testid=vault-reset-submit]');
  check(await visible(page, '[data-testid=vault-create]'), 'after the reset the vault can be created again');
  check((await programInvoke(p, 'vault_get_status')).body.exists === false, 'the reset removed the vault');

  // A vault that the cloud already holds (its time in the account's cloud
  // metadata): found, "Sync Now" runs a pass that brings nothing (the cloud
  // holds no vault.json), created anyway after the warning.
  const storage = path.join(tmp, 'backend', 'sync_storage');
  const [account] = fs.readdirSync(storage);
  const metaFile = path.join(storage, account, 'sync_metadata.json');
  const meta = fs.existsSync(metaFile) ? JSON.parse(fs.readFileSync(metaFile, 'utf8')) : { version: 2, lastDeviceSync: {} };
  fs.writeFileSync(metaFile, JSON.stringify({ ...meta, vaultUpdatedAt: '2026-01-01T00:00:00+00:00' }, null, 2));
  await page.click('[data-testid=logout]');
  await fillSignIn(page, kEmail, kPassword);
  await page.waitForSelector('[data-testid=main-layout]');
  await page.click('[data-testid=tab-vault]');
  await page.click('[data-testid=open-protected]');
  check(await visible(page, '[data-testid=vault-cloud]'), '"Vault Found in Cloud" shows');
  check(await until(async () => ((await text(page, '[data-testid=vault-cloud]')) ?? '').includes('has not arrived'), 'the sync attempt').then(() => true, () => false),
    'after its own sync the page says the vault has not arrived yet');
  check((await text(page, '[data-testid=vault-error]')) === null, 'no command error shows');
  // "Sync Now" runs a pass; the cloud holds no vault.json, so it still has not arrived.
  await page.click('[data-testid=vault-cloud-sync]');
  check(await until(async () => ((await text(page, '[data-testid=vault-error]')) ?? '').includes('has not arrived yet'), 'the second sync').then(() => true, () => false),
    `"Sync Now" syncs and says the vault has not arrived yet: ${await text(page, '[data-testid=vault-error]')}`);
  await shot(page, '09-cloud-found');
  await page.click('[data-testid=vault-cloud] button:has-text("Create a new vault anyway")');
  check(await visible(page, '[data-testid=create-anyway-warning]'), 'creating anyway warns first');
  await page.click('[data-testid=create-anyway-warning] button.danger');
  check(await visible(page, '[data-testid=vault-create]'), 'then the creation form shows');
  await page.fill('input[name=vault-password]', kMaster);
  await page.fill('input[name=vault-confirm]', kMaster);
  await page.click('[data-testid=vault-create-submit]');
  check(await visible(page, '[data-testid=vault-unlocked]'), 'the vault is created over the cloud flag (force) and opens');
  check(pageErrors.length === 0, `no page errors (${pageErrors.join('; ')})`);
  check(unknownCommands.length === 0, `the page called no command the program lacks: ${unknownCommands.join('; ')}`);

  for (const file of fs.readdirSync(path.join(p.dataDir, 'vault'), { recursive: true })) {
    const f = path.join(p.dataDir, 'vault', file);
    if (fs.statSync(f).isFile()) check(!fs.readFileSync(f, 'utf8').includes(kEntrySecret), `${file} holds no entry password`);
  }
} catch (e) {
  check(false, e.stack || e);
} finally {
  await browser?.close().catch(() => {});
  if (p) await p.stop();
  backend.stop();
}
finish('all passed', (n) => `${n} failure(s)`);
