// Settings changed behind the main window's back, in Chromium against two
// copies of the built program signed in to one account on the local backend
// (automatic sync off, so every pass is the test's):
// - a change committed by a command from outside the page, and one brought
//   by a sync download, appear on the open page without a reload;
// - two quick "Add layer" clicks while a sync download of the settings is
//   applied (the first write held back in the browser until the download
//   is in) keep both layers and the other device's change.
// The states are saved as 1200x800 screenshots.
//
//   node tests/e2e/settings_elsewhere.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import { check, finish, launchBrowser, programInvoke, screenshotsIn, scriptArgs, shot, signInOnPage, sleep, startBackend, startProgram, tempDir, until, visible, watchUnknownCommands } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('settings_elsewhere.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-settings-elsewhere-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'elsewhere@quillon.local';
const kPassword = 'elsewhere-password-1';
backend.addUser(kEmail, kPassword);
const backendJson = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };
const noAutoSync = { env: { ZORVA_SYNC_AUTO: '0' } };

const settingsOf = async (p) => (await programInvoke(p, 'get_settings')).body;
// Changes one key on a program as a window other than the page would.
const setKey = async (p, key, value) => {
  const s = await settingsOf(p);
  return programInvoke(p, 'update_settings', { settings: { ...s, [key]: value } });
};
const syncNow = async (p, who) => {
  const r = await programInvoke(p, 'sync_now');
  check(r.ok && (r.body?.errors ?? []).length === 0, `${who} syncs: ${JSON.stringify(r.body)}`);
};

let a = null;
let b = null;
let browser = null;
try {
  a = await startProgram(program, path.join(tmp, 'a'), backendJson, noAutoSync);
  b = await startProgram(program, path.join(tmp, 'b'), backendJson, noAutoSync);
  const loginB = await programInvoke(b, 'auth_login', { email: kEmail, password: kPassword, force: false });
  check(loginB.ok, `the second device signs in: ${JSON.stringify(loginB.body)}`);

  browser = await launchBrowser(path.join(tmp, 'profile'));
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1200, height: 800 });
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const unknownCommands = watchUnknownCommands(page);
  await signInOnPage(page, a.mainUrl, kEmail, kPassword);
  check(await visible(page, '[data-testid=main-layout]'), 'signed in on the first device');

  // Both devices agree on the settings first.
  await syncNow(a, 'the first device');
  await syncNow(b, 'the second device');
  await syncNow(a, 'the first device again');

  // Settings › Insertion shows the suggestion count.
  await page.click('[data-testid=open-settings]');
  await page.waitForSelector('[data-testid=section-insertion]');
  const maxField = '[data-testid=select-maxSuggestions]';
  check(await visible(page, maxField, 5000), 'the Insertion section shows "Max Suggestions"');
  const shownMax = () => page.$eval(maxField, (s) => Number(s.options[s.selectedIndex]?.text));
  const before = await shownMax();

  // A command from outside the page commits a change: the page takes it up.
  const want = before === 7 ? 10 : 7;
  const outside = await setKey(a, 'maxSuggestions', want);
  check(outside.ok, `a change is committed from outside the page${outside.ok ? '' : `: ${JSON.stringify(outside.body)}`}`);
  const shown = await until(async () => (await shownMax()) === want, 'the page takes up the change', 5000).then(() => true, () => false);
  check(shown, `the page shows the committed value ${want} without a reload (shows ${await shownMax()})`);
  await shot(page, '01-change-from-outside');

  // A sync download: the second device changes the count, the first one pulls it.
  const fromB = await setKey(b, 'maxSuggestions', 3);
  check(fromB.ok, 'the second device changes the suggestion count');
  await syncNow(b, 'the second device');
  await syncNow(a, 'the first device (download)');
  const downloaded = await until(async () => (await shownMax()) === 3, 'the download shown', 5000).then(() => true, () => false);
  check(downloaded, `the downloaded value 3 shows without a reload (shows ${await shownMax()})`);
  await shot(page, '02-change-from-sync');

  // Two quick "Add layer" clicks while a download of the settings is applied.
  await page.click('[data-testid=open-features]');
  await page.fill('[data-testid=feature-search]', '');
  await page.click('[data-testid=feature-keyboard_layers]');
  await page.waitForSelector('[data-testid=layers-page]');
  const fromB2 = await setKey(b, 'minCharsToSuggest', 4);
  check(fromB2.ok, 'the second device changes the characters before suggesting');
  const bLayers = await setKey(b, 'keyboardLayers', [{ id: 'layer-from-b', name: 'From B', triggerKey: 'q', shortcutTriggerKey: '', activationDelayMs: 150, enabled: true,
    mappings: {}, superchargedMappings: {}, playSound: true, passthroughIfUnused: false, cardinal: false }]);
  check(bLayers.ok && bLayers.body?.keyboardLayers?.length === 1, 'and adds a layer of its own');
  await syncNow(b, 'the second device');

  let release = null;
  const released = new Promise((r) => (release = r));
  let held = 0;
  await page.route('**/ipc/update_settings', async (route) => {
    if (held++ === 0) await released; // the first write waits for the download
    await route.continue();
  });
  await page.click('[data-testid=add-layer]');
  await page.click('[data-testid=add-layer]');
  await until(() => held >= 1, 'the first write is on its way');
  await syncNow(a, 'the first device (download while the page writes)');
  release();
  await until(async () => (await page.$$('[data-testid=layers-page] [data-testid^="layer-"][data-testid$="-mappings"]')).length >= 3, 'three layers on the page', 5000).catch(() => {});
  await sleep(300);
  await page.unroute('**/ipc/update_settings');
  const after = await settingsOf(a);
  const names = (after.keyboardLayers ?? []).map((l) => l.name);
  check(names.length === 3 && names.includes('From B'), `both new layers are kept, and the one the download brought: ${JSON.stringify(names)}`);
  check(after.minCharsToSuggest === 4, `the other device's change stays after the page's writes (minCharsToSuggest ${after.minCharsToSuggest})`);
  check(after.maxSuggestions === 3, `the earlier download stays too (maxSuggestions ${after.maxSuggestions})`);
  await shot(page, '03-two-layers-during-download');

  // What goes up next keeps them both for the other device as well.
  await syncNow(a, 'the first device (upload)');
  await syncNow(b, 'the second device (download)');
  const onB = await settingsOf(b);
  check((onB.keyboardLayers ?? []).length === 3 && onB.minCharsToSuggest === 4,
    `the second device ends with both layers and its own change (${(onB.keyboardLayers ?? []).length} layers, minCharsToSuggest ${onB.minCharsToSuggest})`);

  check(unknownCommands.length === 0, `the page called only commands the program has: ${JSON.stringify(unknownCommands)}`);
  check(pageErrors.length === 0, `no page errors: ${JSON.stringify(pageErrors)}`);
} catch (e) {
  check(false, `the walk ran through: ${e?.stack ?? e}`);
} finally {
  if (browser) await browser.close().catch(() => {});
  if (a) await a.stop();
  if (b) await b.stop();
  backend.stop();
}
finish();
