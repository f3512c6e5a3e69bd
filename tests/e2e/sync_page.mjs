// Sync in the main window, in Chromium against the built program and the
// local backend: the title-bar indicator ("Not synced", "Synced just now",
// "<n> pending", "Offline"), and the Cloud Sync section's Sync Now, its
// offline error, its interval choice and its switch, each reaching
// sync_state.json. Automatic passes are off, so every pass is the page's.
// Every state is saved as a 1200x800 screenshot.
//
//   node tests/e2e/sync_page.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, deadPort, finish, launchBrowser, programInvoke, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, text, until, visible, watchUnknownCommands } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('sync_page.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-sync-');
const backendDir = path.join(tmp, 'backend');
const backend = await startBackend(backendProgram, backendDir);
const kEmail = 'sync@quillon.local';
const kPassword = 'sync-account-pw';
backend.addUser(kEmail, kPassword);

const indicator = '[data-testid=sync-indicator]';
const untilText = (page, selector, want, what) =>
  until(async () => {
    const t = await text(page, selector);
    return t !== null && (typeof want === 'string' ? t.includes(want) : want.test(t));
  }, what).then(() => true, () => false);

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) }, { env: { ZORVA_SYNC_AUTO: '0' } });
  const stateFile = () => JSON.parse(fs.readFileSync(path.join(p.dataDir, 'sync_state.json'), 'utf8'));
  browser = await launchBrowser(path.join(tmp, 'profile'));
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const unknownCommands = watchUnknownCommands(page);
  await signInOnPage(page, p.mainUrl, kEmail, kPassword);
  check(await visible(page, '[data-testid=main-layout]'), 'signed in');

  // Before any pass on this device: the first run's settings files wait.
  check(await untilText(page, indicator, / \d+ pending$/, 'the indicator'), `the indicator counts the changes waiting before a pass: ${await text(page, indicator)}`);
  await shot(page, '01-pending-before-first-pass');

  // A click on the indicator runs a pass.
  await page.click(indicator);
  check(await untilText(page, indicator, 'Synced just now', 'synced'), `after a pass it says "Synced just now": ${await text(page, indicator)}`);
  check(fs.existsSync(path.join(backendDir, 'sync_storage')), 'the pass reached the backend');
  await shot(page, '02-synced-just-now');

  // A change waiting: the section's status read shows it in the indicator too.
  const created = await programInvoke(p, 'create_snippet', { snippet: { name: 'Greeting', abbreviation: 'hi;', content: 'Hello', tags: [] } });
  check(created.ok, `a snippet is created: ${JSON.stringify(created.body)}`);
  await page.click('[data-testid=open-settings]');
  await page.click('[data-testid=section-sync-button]');
  await page.waitForSelector('[data-testid=section-sync]');
  check(await untilText(page, indicator, '1 pending', 'pending'), `one change waits: "1 pending" (${await text(page, indicator)})`);
  check(await untilText(page, '[data-testid=sync-pending]', '1 pending change', 'the pending line'), 'the section says "1 pending change"');
  check((await text(page, '[data-testid=sync-state]')) === 'Connected', 'the section says "Connected"');
  check((await text(page, '[data-testid=sync-last]')).startsWith('Last synced: '), 'and when it last synced');
  await shot(page, '03-section-pending');

  // Sync Now sends it.
  await page.click('[data-testid=sync-now]');
  check(await untilText(page, indicator, 'Synced just now', 'synced again'), `"Sync Now" sends the change: ${await text(page, indicator)}`);
  check(await page.$('[data-testid=sync-pending]').then((e) => e === null), 'nothing pending afterwards');
  check(fs.existsSync(path.join(backendDir, 'sync_storage')) && fs.readdirSync(path.join(backendDir, 'sync_storage')).length === 1, 'the account has one cloud folder');

  // Offline: the proxy points at a closed port.
  const dead = await deadPort();
  const proxied = await programInvoke(p, 'set_proxy_config', { config: { enabled: true, url: `http://127.0.0.1:${dead.port}` } });
  check(proxied.ok, `the proxy is set: ${JSON.stringify(proxied.body)}`);
  await programInvoke(p, 'create_snippet', { snippet: { name: 'Offline one', abbreviation: 'off;', content: 'Made offline', tags: [] } });
  await page.click('[data-testid=sync-now]');
  check(await untilText(page, '[data-testid=sync-error]', 'Offline - changes queued', 'the offline error'), 'an offline pass says "Offline - changes queued"');
  check(await untilText(page, indicator, 'Offline', 'offline'), `the indicator says "Offline": ${await text(page, indicator)}`);
  check((await text(page, '[data-testid=sync-state]')) === 'Offline', 'the section says "Offline"');
  check(stateFile().pendingChanges.some((c) => c.file_type === 'Snippets'), 'the change stays queued in sync_state.json');
  await shot(page, '04-offline');

  // Back online: the queued change goes.
  await programInvoke(p, 'set_proxy_config', { config: { enabled: false, url: '' } });
  await page.click('[data-testid=sync-now]');
  check(await untilText(page, indicator, 'Synced just now', 'back online'), `back online the queue empties: ${await text(page, indicator)}`);
  check(stateFile().pendingChanges.length === 0, 'sync_state.json holds no pending change');

  // The interval and the switch reach sync_state.json.
  await page.selectOption('[data-testid=select-sync-interval]', '300');
  check(await until(() => stateFile().syncIntervalSecs === 300, 'the interval').then(() => true, () => false), '"5 minutes" is saved as 300 seconds');
  await shot(page, '05-interval');
  await page.click('[data-testid=switch-sync-enabled]');
  check(await until(() => stateFile().syncEnabled === false, 'sync off').then(() => true, () => false), 'switching sync off is saved');
  check(await page.$(indicator).then((e) => e === null), 'the indicator goes away with sync off');
  check(await page.$('[data-testid=sync-now]').then((e) => e === null), '"Sync Now" goes with it');
  await shot(page, '06-sync-off');
  const refused = await programInvoke(p, 'sync_now');
  check(JSON.stringify(refused.body).includes('Sync is disabled'), `a pass is refused while off: ${JSON.stringify(refused.body)}`);
  await page.click('[data-testid=switch-sync-enabled]');
  check(await until(() => stateFile().syncEnabled === true, 'sync on').then(() => true, () => false), 'switching it back on is saved');
  check(await until(async () => (await page.inputValue('[data-testid=select-sync-interval]').catch(() => '')) === '300', 'the interval').then(() => true, () => false),
    `the interval kept: ${await page.inputValue('[data-testid=select-sync-interval]').catch((e) => String(e))}`);
  check(stateFile().syncIntervalSecs === 300, 'and in sync_state.json');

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
