// Tether's pages in Chromium against two instances of the built program on
// one local backend and one account: the pairing prompt (texts for a new
// and a changed device, y, n, v and Escape, the 800 ms guard for a new
// device, the window hiding when nothing is left) and the Tether feature
// page (state, devices, Refresh, answers, the receive folder and its Open
// Folder control). Screenshots at 1200x800.
//
//   node tests/e2e/tether.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  check, failures, finish, launchBrowser, programInvoke, screenshotsIn, scriptArgs, shot, sleep, startBackend,
  startProgram, tempDir, text, until, visible,
} from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('tether.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-tether-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'tether@quillon.local';
const kPassword = 'tether-password-1';
backend.addUser(kEmail, kPassword);
// Off the local network: the two instances meet through the backend only.
const files = {
  'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }),
  'tether_lan.json': JSON.stringify({ interfaces: [] }),
};

const cmd = async (p, name, args = {}) => {
  const r = await programInvoke(p, name, args);
  if (!r.ok) throw new Error(`${name}: ${JSON.stringify(r.body)}`);
  return r.body;
};
const status = (p) => cmd(p, 'tether_status');
// Refreshes until the status meets `pred`.
const refreshUntil = (p, pred, what) => until(async () => {
  await programInvoke(p, 'tether_refresh');
  const s = await status(p);
  return pred(s) ? s : null;
}, what, 30000);
const promptWindow = async (p) => (await p.state()).windows.find((w) => w.label === 'tether-prompt');
// The prompt's page with the launch's secret (the state lists it without).
const promptUrl = (p) => {
  const u = new URL(p.mainUrl);
  return `${u.origin}/tether-prompt.html?label=tether-prompt#key=${/key=([^&]+)/.exec(u.hash)[1]}`;
};

// A Mac named `computerName`, or by the machine's host name when null. The
// name is part of the device fingerprint that opens the saved sign-in, so a
// Mac that restarts keeps the host name.
async function startMac(dataRoot, computerName, signIn) {
  const p = await startProgram(program, dataRoot, files);
  if (computerName !== null) await p.control('POST', '/host', { computerName });
  if (signIn) {
    const login = await programInvoke(p, 'auth_login', { email: kEmail, password: kPassword });
    if (!login.ok || login.body?.success !== true) throw new Error(`sign-in failed: ${JSON.stringify(login.body)}`);
    const settings = await cmd(p, 'get_settings');
    await cmd(p, 'update_settings', { settings: { ...settings, tetherEnabled: true } });
  }
  return p;
}

let a = null;
let b = null;
let browser = null;
try {
  a = await startMac(path.join(tmp, 'a'), 'Studio Mac', true);
  b = await startMac(path.join(tmp, 'b'), null, true);
  const labelB = os.hostname().trim() || 'this device';
  const sa = await refreshUntil(a, (s) => s.peers.length === 1 && s.pairing[0] === 'pending' && s.ownKeyNumber, 'A sees B pending');
  const fpB = sa.peers[0].device_fingerprint;
  const promptA = await until(async () => (await promptWindow(a))?.visible && promptWindow(a), 'the prompt window shows on A');
  check(promptA.visible, 'the prompt window comes up for the new device');

  browser = await launchBrowser(path.join(tmp, 'profile'));
  const page = await browser.newPage();
  const pageErrors = [];
  const consoleLines = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  page.on('console', (m) => consoleLines.push(`${m.type()}: ${m.text()}`));
  process.on('exit', () => failures && console.log(`prompt page console:\n${consoleLines.join('\n')}`));

  // A new device: its text, and keys within 800 ms of showing it ignored.
  // The page's clock stands still until the guard has been tried, so a slow
  // machine cannot let the 800 ms pass before the key arrives.
  const clockStart = Date.now();
  await page.clock.install({ time: clockStart });
  await page.clock.pauseAt(clockStart + 1000);
  await page.goto(promptUrl(a));
  await page.waitForSelector('[data-testid=pair-view]:not([hidden])');
  await page.keyboard.press('y');
  check((await text(page, '[data-testid=pair-text]')) === `Zorva on ${labelB} (macOS) detected — tether?`, 'the pair text names the new device');
  check(!(await visible(page, '[data-testid=pair-queued]:not([hidden])', 300)), 'nothing else waits');
  await shot(page, '01-prompt-new-device');
  await sleep(300);  // time for a wrongly taken answer to land
  check((await status(a)).pairing[0] === 'pending', '"y" within 800 ms of showing a new device is ignored');

  // "n" once the 800 ms are over: declined; nothing is left, so the window hides.
  await page.clock.fastForward(801);
  await page.clock.resume();
  await page.keyboard.press('n');
  await until(async () => (await status(a)).pairing[0] === 'declined', '"n" declines');
  check(true, '"n" answers no');
  await until(async () => !(await promptWindow(a)).visible, 'the window hides');
  // The program hides the window itself; the page hides its view once it has read the prompt again.
  await page.waitForSelector('[data-testid=pair-view][hidden]', { state: 'attached' }).catch(() => null);
  check(await page.$eval('[data-testid=pair-view]', (e) => e.hidden), 'the page shows nothing once the prompt is null');

  // The other keys, each after the device was forgotten again.
  for (const [key, state] of [['Escape', 'declined'], ['v', 'never']]) {
    await cmd(a, 'tether_pair_decide', { deviceFingerprint: fpB, answer: 'forget' });
    await until(async () => (await promptWindow(a)).visible, `the prompt comes back before ${key}`);
    await page.waitForSelector('[data-testid=pair-view]:not([hidden])');
    await page.keyboard.press(key);
    await until(async () => (await status(a)).pairing[0] === state, `${key} answers ${state}`);
    check(true, `${key} answers ${state}`);
    // The page hides itself once it reads no prompt: wait for that too, so
    // its hide cannot land after the next forget shows the window again.
    await page.waitForSelector('[data-testid=pair-view][hidden]', { state: 'attached' });
    await until(async () => !(await promptWindow(a)).visible, `the window hides after ${key}`);
  }

  // "Yes" on both sides: paired, each with the other's key pinned.
  await cmd(a, 'tether_pair_decide', { deviceFingerprint: fpB, answer: 'forget' });
  await page.waitForSelector('[data-testid=pair-view]:not([hidden])');
  await page.click('[data-testid=answer-yes]');
  const sb = await refreshUntil(b, (s) => s.peers.length === 1 && s.pairing[0] === 'pending', 'B sees A pending');
  await cmd(b, 'tether_pair_decide', { deviceFingerprint: sb.peers[0].device_fingerprint, answer: 'yes' });
  const ownB = (await status(b)).ownKeyNumber;
  await refreshUntil(a, (s) => s.pairing[0] === 'paired' && s.pinnedKeyNumbers[0] === ownB, 'A pins B');
  check(true, 'A paired with B, its key pinned');

  // B is reset (its device key file goes): A sees a changed device.
  await b.stop();
  const accountDir = path.join(b.dataDir, 'tether');
  for (const f of fs.readdirSync(accountDir)) fs.rmSync(path.join(accountDir, f, 'identity.zc'), { force: true });
  b = await startMac(path.join(tmp, 'b'), null, false);
  await refreshUntil(a, (s) => s.pairing[0] === 'changed', 'A sees B changed');
  await until(async () => (await promptWindow(a)).visible, 'the prompt asks about the changed device');
  await page.waitForSelector('[data-testid=pair-view]:not([hidden])');
  await until(async () => (await text(page, '[data-testid=pair-text]', '')).includes('changed'), 'the changed text');
  check((await text(page, '[data-testid=pair-text]')) === `Zorva on ${labelB} (macOS) changed (reinstalled or reset?) — tether again?`, 'the pair text for a changed device');
  await shot(page, '02-prompt-changed-device');
  await page.keyboard.press('y');
  const ownB2 = (await status(b)).ownKeyNumber;
  await refreshUntil(a, (s) => s.pairing[0] === 'paired' && s.pinnedKeyNumbers[0] === ownB2, 'A pins B again');
  check(ownB2 !== ownB, 'the changed device pairs again with its new key');
  await until(async () => !(await promptWindow(a)).visible, 'the window hides once answered');

  // The Tether page on A's main window.
  const main = await browser.newPage();
  main.on('pageerror', (e) => pageErrors.push(String(e)));
  await main.goto(a.mainUrl);
  check(await visible(main, '[data-testid=main-layout]'), 'A is signed in');
  await main.click('[data-testid=open-features]');
  await main.fill('[data-testid=feature-search]', 'tether');
  await main.click('[data-testid=feature-tether]');
  await main.waitForSelector('[data-testid=tether-page]');
  await main.waitForSelector('[data-testid=tether-peer]');
  check((await text(main, '[data-testid=tether-label]')) === 'Studio Mac', 'the page names this device');
  check((await text(main, '[data-testid=tether-state]')) === 'Announced to your devices', 'the page says it is announced');
  check((await text(main, '[data-testid=tether-pairing]')) === 'Paired', 'B is paired');
  check((await text(main, '[data-testid=tether-pinned]')).includes(ownB2), 'B\'s pinned key number shows');
  check(await visible(main, '[data-testid=control-tetherMaxFileMb]', 2000), 'the settings keep their Size Limit');
  await main.$eval('[data-testid=tether-device]', (e) => e.scrollIntoView());
  await shot(main, '03-page-paired');
  await main.click('[data-testid=tether-refresh]');
  await until(async () => (await text(main, '[data-testid=tether-refresh]')) === 'Refresh', 'Refresh finishes');
  check((await text(main, '[data-testid=tether-action-error]', null)) === null, 'Refresh succeeds');
  await main.click('[data-testid=tether-peer] [data-testid=tether-answer-forget]');
  await until(async () => (await text(main, '[data-testid=tether-pairing]')) === 'Waiting for your answer', 'Forget makes B pending');
  check(await visible(main, '[data-testid=tether-peer] [data-testid=tether-answer-never]', 2000), 'a pending device offers Never');
  await main.$eval('[data-testid=tether-device]', (e) => e.scrollIntoView());
  await shot(main, '04-page-pending');
  await main.click('[data-testid=tether-peer] [data-testid=tether-answer-yes]');
  await until(async () => (await text(main, '[data-testid=tether-pairing]')) === 'Paired', 'Pair pairs again');
  check(true, 'answers from the page reach the registry');

  // The receive folder: the one the setting names, created and opened by
  // the system's open tool with "Open Folder".
  const received = path.join(tmp, 'a-received', 'pushed files');
  const before = await cmd(a, 'get_settings');
  await cmd(a, 'update_settings', { settings: { ...before, tetherFileFolder: `  ${received} ` } });
  check((await cmd(a, 'tether_receive_folder')) === received, 'the receive folder follows the setting, trimmed');
  // A change made elsewhere reaches the page with its next settings load;
  // typed into the page's Receive Folder field, the panel asks at once.
  await main.fill('[data-testid=control-tetherFileFolder]', received);
  await main.press('[data-testid=control-tetherFileFolder]', 'Enter');
  await until(async () => (await text(main, '[data-testid=tether-receive-folder]', '')) === received, 'the page shows the receive folder');
  check(true, 'the page shows the folder typed into Receive Folder');
  check(!fs.existsSync(received), 'showing the folder creates nothing');
  await main.click('[data-testid=tether-open-folder]');
  const opened = await until(async () => {
    const o = (await a.state()).opened ?? [];
    return o.find((e) => (e.argv ?? []).includes(received)) ?? null;
  }, 'Open Folder reaches the open tool');
  check(opened && fs.statSync(received).isDirectory(), 'Open Folder creates the missing folder, then opens it');
  check((await text(main, '[data-testid=tether-open-error]', null)) === null, 'no open error');
  await main.$eval('[data-testid=tether-receive]', (e) => e.scrollIntoView());
  await shot(main, '04b-page-receive-folder');

  // Switched off: the page says so and A withdraws.
  await main.click('[data-testid=feature-switch]').catch(() => {});
  const off = await until(async () => (await status(a)).enabled === false, 'Tether switched off from the page').catch(() => false);
  if (off) {
    await until(async () => (await text(main, '[data-testid=tether-off]', '')).includes('Tether is off'), 'the off text');
    await refreshUntil(b, (s) => s.peers.length === 0, 'A leaves B\'s list');
    check(true, 'switching Tether off withdraws this device');
    await main.$eval('[data-testid=tether-device]', (e) => e.scrollIntoView());
    await shot(main, '05-page-off');
  } else {
    check(false, 'the feature switch turns Tether off');
  }
  check(pageErrors.length === 0, `no page errors: ${pageErrors.join('; ')}`);
} catch (e) {
  check(false, e?.stack ?? e);
} finally {
  await browser?.close().catch(() => {});
  for (const p of [a, b]) {
    if (!p) continue;
    await p.stop();
    if (failures) console.log(p.stderr.slice(-3000));
  }
  await backend.stop?.();
}
finish('all passed', (n) => `${n} failed`);
