// The backups panel of Settings › Sync in Chromium against the built program
// and the local backend: the empty list, "Back up now" twice (the second says
// today's backup exists), the snapshot with its files and sizes, a merge
// restore of snippets.json that brings a deleted snippet back (settings.json
// cannot be ticked in merge mode and is never sent), the result with its
// counts, and the safety copy listed as "Pre-restore copy". Automatic passes
// are off. Every state is saved as a 1200x800 screenshot.
//
//   node tests/e2e/backups_panel.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, finish, launchBrowser, programInvoke, recordCalls, recordedCalls, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, text, until, visible, watchUnknownCommands } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('backups_panel.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-backups-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'backups@quillon.local';
const kPassword = 'backups-account-pw';
backend.addUser(kEmail, kPassword);

const toastSays = (page, want) =>
  until(async () => ((await text(page, '[data-testid=toast]')) ?? '').includes(want), `the toast "${want}"`).then(() => true, () => false);

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) }, { env: { ZORVA_SYNC_AUTO: '0' } });
  browser = await launchBrowser(path.join(tmp, 'profile'));
  await browser.addInitScript(recordCalls);
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const unknownCommands = watchUnknownCommands(page);
  await signInOnPage(page, p.mainUrl, kEmail, kPassword);
  check(await visible(page, '[data-testid=main-layout]'), 'signed in');

  // Two snippets reach the cloud.
  const keep = await programInvoke(p, 'create_snippet', { snippet: { name: 'Address', abbreviation: 'addr;', content: '1 Main Street', tags: [] } });
  const lost = await programInvoke(p, 'create_snippet', { snippet: { name: 'Sign-off', abbreviation: 'sig;', content: 'Kind regards, Dana', tags: [] } });
  check(keep.ok && lost.ok, 'two snippets are made');
  check((await programInvoke(p, 'sync_now')).body?.success === true, 'a pass takes them to the cloud');
  // A clean pass also takes the day's snapshot: remove it, so that the panel
  // starts as an account without snapshots does.
  const storage = path.join(tmp, 'backend', 'sync_storage');
  for (const account of fs.readdirSync(storage)) fs.rmSync(path.join(storage, account, 'backups'), { recursive: true, force: true });

  await page.click('[data-testid=open-settings]');
  await page.click('[data-testid=section-sync-button]');
  check(await visible(page, '[data-testid=backups-panel]'), 'the backups panel is in Cloud Sync');
  await page.click('[data-testid=view-snapshots]');
  check(await visible(page, '[data-testid=snapshots-empty]'), 'with no snapshot yet it says how the first one is made');
  await page.locator('[data-testid=backups-panel]').scrollIntoViewIfNeeded();
  await shot(page, '01-no-snapshots');

  await page.click('[data-testid=backup-now]');
  check(await toastSays(page, 'Backup created ('), `"Back up now" makes one: ${await text(page, '[data-testid=toast]')}`);
  check(await visible(page, '[data-testid=snapshot-row]'), 'the list shows it');
  await shot(page, '02-backup-created');
  await page.click('[data-testid=backup-now]');
  check(await toastSays(page, "Today's backup already exists"), 'a second one the same day is skipped');
  const row = await text(page, '[data-testid=snapshot-row]');
  check(/\d+ files · \d+(\.\d)? (B|KB|MB)/.test(row ?? ''), `the row counts files and their size: ${row}`);

  // The snippet is deleted and the deletion synced.
  check((await programInvoke(p, 'delete_snippet', { id: lost.body.id })).ok, 'one snippet is deleted');
  check((await programInvoke(p, 'sync_now')).body?.success === true, 'and the deletion synced');

  // Open the snapshot: merge mode is the default and settings.json cannot be ticked.
  await page.click('[data-testid=snapshot-row]');
  check(await visible(page, '[data-testid=restore-form]'), 'opening the snapshot shows the restore form');
  check(await page.isChecked('[data-testid=restore-mode-merge]'), '"Recover deleted items" is the default');
  check(await page.isDisabled('[data-testid=restore-file][data-file="settings.json"]'), 'settings.json is roll back only in merge mode');
  check((await page.textContent('[data-testid=restore-form]')).includes('(roll back only)'), 'and says so');
  check(await page.isDisabled('[data-testid=restore-start]'), 'nothing ticked: nothing to restore');
  await page.click('[data-testid=restore-mode-replace]');
  check(!(await page.isDisabled('[data-testid=restore-file][data-file="settings.json"]')), 'roll-back mode offers settings.json');
  await page.check('[data-testid=restore-file][data-file="settings.json"]');
  await page.click('[data-testid=restore-mode-merge]');
  check(!(await page.isChecked('[data-testid=restore-file][data-file="settings.json"]')), 'back in merge mode it is unticked');
  await page.check('[data-testid=restore-file][data-file="snippets.json"]');
  check((await text(page, '[data-testid=restore-start]')) === 'Restore 1 file...', `the button counts the files: ${await text(page, '[data-testid=restore-start]')}`);
  await shot(page, '03-restore-form');
  await page.click('[data-testid=restore-start]');
  check(await visible(page, '[data-testid=restore-confirm]'), 'it asks first');
  await shot(page, '04-confirm');
  await page.click('[data-testid=restore-confirm-yes]');
  check(await visible(page, '[data-testid=restore-result]'), 'the result shows');
  const sent = (await recordedCalls(page, 'backup_restore'))[0]?.args;
  check(sent?.mode === 'merge' && JSON.stringify(sent?.files) === '["snippets.json"]', `merge mode sent only snippets.json: ${JSON.stringify(sent)}`);
  check(await toastSays(page, 'Restored 1 file from '), `the toast names the snapshot: ${await text(page, '[data-testid=toast]')}`);
  const result = await text(page, '[data-testid=restore-result]');
  check((result ?? '').includes('Restore complete — synced to cloud'), `the pass after the restore ran: ${result}`);
  check((result ?? '').includes('Snippets: 1 restored · 1 re-identified'), `the counts of snippets.json: ${result}`);
  const snippets = (await programInvoke(p, 'get_all_snippets')).body;
  const back = snippets.find((s) => s.content === 'Kind regards, Dana');
  check(back && back.id !== lost.body.id, 'the deleted snippet is back under a new id');
  check(snippets.some((s) => s.id === keep.body.id && s.content === '1 Main Street'), 'the other one is untouched');
  await page.locator('[data-testid=restore-result]').scrollIntoViewIfNeeded();
  await shot(page, '05-restored');

  // The safety copy is listed.
  check(await until(async () => (await page.locator('[data-testid=snapshot-row]').count()) === 2, 'two snapshots').then(() => true, () => false), 'the list now holds the safety copy too');
  const rows = await page.locator('[data-testid=snapshot-row]').allTextContents();
  check(rows.some((r) => r.includes('Pre-restore copy') && r.includes('auto')), `it shows as "Pre-restore copy" marked auto: ${rows.join(' | ')}`);
  await page.click('[data-testid=snapshot-row] >> nth=0');
  await page.locator('[data-testid=backups-panel]').scrollIntoViewIfNeeded();
  await shot(page, '06-pre-restore-copy');

  check(pageErrors.length === 0, `no page errors: ${pageErrors.join(' | ')}`);
  check(unknownCommands.length === 0, `no unknown commands: ${unknownCommands.join(', ')}`);
} catch (e) {
  check(false, `unexpected: ${e?.stack ?? e}`);
} finally {
  await browser?.close().catch(() => {});
  if (p) check((await p.stop()) === 0, 'the program exits cleanly');
  backend.stop();
}
finish();
