// Monitor profiles in Chromium against the built program and the local
// backend: the displays set through POST /displays listed by the Monitor
// Handler section, a profile refused with every display off, created, shown
// in the radial menu or not, applied (the platform's refusal), a second one
// with an empty name, deleted; the file keeps the other machine's profile
// first. Then the monitor confirmation page: its card, the countdown hook,
// and Enter, Escape and the button confirming, each reaching /events as
// "monitor-confirmed". Screenshots (1200x800) go to the given folder.
//
//   node tests/e2e/monitor.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, failures, finish, launchBrowser, pageInvoke, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, text, until, visible } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('monitor.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-monitor-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'monitor@quillon.local';
const kPassword = 'monitor-password-1';
backend.addUser(kEmail, kPassword);
const otherMachine = {
  id: 'aaaaaaaa-1111-4111-8111-111111111111', name: 'Office (other Mac)', deviceId: 'f'.repeat(64),
  monitors: [{ devicePath: 'X', deviceName: 'display-7', active: true, savedWidth: 2560 }],
  showInRadial: true, createdAt: '2026-01-01T00:00:00+00:00', updatedAt: '2026-01-01T00:00:00+00:00',
};
const files = {
  'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }),
  'monitor_profiles.json': JSON.stringify({ profiles: [otherMachine], sshPort: 2222 }, null, 2),
};

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const profilesFile = () => JSON.parse(fs.readFileSync(path.join(p.dataDir, 'monitor_profiles.json'), 'utf8'));
  const displays = await p.control('POST', '/displays', {
    displays: [
      { frame: { x: 0, y: 0, width: 1512, height: 982 }, scale: 2, builtIn: true, main: true },
      { frame: { x: 1512, y: 0, width: 1920, height: 1080 }, scale: 1 },
    ],
  });
  check(displays.status === 200, `POST /displays: ${JSON.stringify(displays.body)}`);
  browser = await launchBrowser(path.join(tmp, 'profile'));
  const origin = new URL(p.mainUrl).origin;
  const key = /key=([^&]+)/.exec(p.mainUrl)[1];
  const pageUrl = (page, label) => `${origin}/${page}.html?label=${label}#key=${key}`;
  const lastSeq = async () => Math.max(0, ...((await p.control('GET', '/events')).body ?? []).map((e) => e.seq));
  const eventsAfter = async (seq) => (await p.control('GET', `/events?after=${seq}`)).body ?? [];

  const main = await browser.newPage();
  const pageErrors = [];
  main.on('pageerror', (e) => pageErrors.push(`main: ${e}`));
  await signInOnPage(main, p.mainUrl, kEmail, kPassword);
  check(await visible(main, '[data-testid=main-layout]'), 'signed in, the main layout shows');

  const enumerated = await pageInvoke(main, 'monitor_enumerate');
  check(enumerated.ok && enumerated.body.length === 2, `monitor_enumerate lists two displays: ${JSON.stringify(enumerated.body)}`);
  check(enumerated.body?.[0]?.displayName === 'Built-in Display' && enumerated.body?.[0]?.width === 3024 && enumerated.body?.[0]?.isPrimary === true,
    'the built-in display at scale 2 is "Built-in Display", 3024 wide and primary');
  check(enumerated.body?.[1]?.displayName === 'Display 2' && enumerated.body?.[1]?.isPrimary === false, 'the external one is "Display 2"');

  // The Monitor Handler section.
  await main.click('[data-testid=open-features]');
  await main.click('[data-testid=feature-monitor_handler]');
  check(await visible(main, '[data-testid=monitor-off]'), 'while the feature is off the section says how to start');
  await main.click('[data-testid=feature-switch]');
  check(await visible(main, '[data-testid=monitor-empty]'), 'with no profiles of this Mac the section says how to start');
  // The displays are read beside the profiles and may come after them.
  await until(async () => (await text(main, '[data-testid=monitor-displays]'))?.includes('Built-in Display'), 'the displays read').catch(() => null);
  check((await text(main, '[data-testid=monitor-displays]'))?.includes('Built-in Display'), 'the displays are listed');
  check(await visible(main, '#monitor-ssh-section [data-testid=ssh-not-available]'), 'off the designated computer the remote Mac part says so');

  await main.click('[data-testid=monitor-add]');
  await main.fill('[data-testid=monitor-name]', 'Desk');
  const displayBoxes = await main.$$('[data-testid^=monitor-display-display-]');
  check(displayBoxes.length === 2, 'the editor offers both displays');
  for (const b of displayBoxes) await b.uncheck();
  check((await text(main, '[data-testid=monitor-editor-error]')) === 'At least one monitor must remain active.', 'every display off is refused');
  check(await main.isDisabled('[data-testid=monitor-save]'), 'and the profile cannot be saved');
  await shot(main, '01-monitor-refused');
  await displayBoxes[1].check();
  await main.click('[data-testid=monitor-save]');
  check(await visible(main, '[data-testid="monitor-profile-Desk"]'), 'the new profile is listed');
  check((await text(main, '[data-testid="monitor-profile-Desk"]'))?.includes('1 of 2 displays on'), 'it says one of two displays is on');

  await main.click('[data-testid="monitor-profile-Desk"] [data-testid=monitor-radial]');
  await until(() => profilesFile().profiles.find((x) => x.name === 'Desk')?.showInRadial === false, 'showInRadial saved as false');
  check(true, 'unticking "Show in Radial Menu" saves it');
  check((await text(main, '[data-testid=monitor-platform-note]'))?.includes('answer “Monitor handling is only available on Windows”'),
    'before Apply is pressed the page says what it answers here');
  await main.click('[data-testid="monitor-profile-Desk"] [data-testid=monitor-apply]');
  check(await visible(main, '[data-testid=monitor-notice]'), 'apply answers');
  check((await text(main, '[data-testid=monitor-notice]')) === 'Monitor handling is only available on Windows', 'apply shows the platform\'s refusal');

  await main.click('[data-testid=monitor-add]');
  await main.click('[data-testid=monitor-save]');
  check(await visible(main, '[data-testid="monitor-profile-Untitled Profile"]'), 'an empty name becomes "Untitled Profile"');
  await shot(main, '02-monitor-profiles');

  const onFile = profilesFile();
  check(onFile.profiles[0].id === otherMachine.id && JSON.stringify(onFile.profiles[0]) === JSON.stringify(otherMachine),
    'the other machine\'s profile stays first and unchanged');
  check(onFile.profiles.length === 3 && onFile.sshPort === 2222, 'the file holds three profiles and its SSH port');
  check(typeof onFile.ownerId === 'string' && onFile.ownerId.length > 0, 'the signed-in account is the owner');

  await main.click('[data-testid="monitor-profile-Desk"] [data-testid=monitor-delete]');
  await until(async () => (await main.$('[data-testid="monitor-profile-Desk"]')) === null, 'Desk gone from the list');
  check(profilesFile().profiles.map((x) => x.name).join('|') === 'Office (other Mac)|Untitled Profile', 'the file lost Desk alone');
  await main.click('[data-testid="monitor-profile-Untitled Profile"] [data-testid=monitor-delete]');
  check(await visible(main, '[data-testid=monitor-empty]'), 'deleting the last one brings the empty state back');
  await main.click('[data-testid=monitor-restore]');
  await until(async () => (await text(main, '[data-testid=monitor-notice]')) === 'Monitor handling is only available on Windows', 'restore answers');
  check(true, '"Restore All Monitors" shows the platform\'s refusal');

  // The confirmation page.
  const confirm = await browser.newPage();
  confirm.on('pageerror', (e) => pageErrors.push(`confirm: ${e}`));
  await confirm.goto(pageUrl('monitor-confirm', 'monitor-confirm'));
  check((await confirm.title()) === 'Monitor Confirm', 'the page is titled "Monitor Confirm"');
  check((await text(confirm, 'h1')) === 'Monitor Configuration Changed', 'the card\'s title');
  check((await text(confirm, '#confirm-question')) === 'Keep this monitor configuration?', 'the question');
  check((await text(confirm, '[data-testid=confirm-countdown]')) === 'Reverting in 15s...', 'at load it reverts in 15 s');
  await confirm.evaluate(() => window.monitorConfirmUpdate(7));
  check((await text(confirm, '[data-testid=confirm-countdown]')) === 'Reverting in 7s...', 'monitorConfirmUpdate(7) shows 7 s');
  // The bar moves over one second: wait for it to arrive.
  const ratio = () => confirm.evaluate(() => document.getElementById('bar').getBoundingClientRect().width / document.querySelector('.track').getBoundingClientRect().width);
  await until(async () => Math.abs((await ratio()) - 7 / 15) < 0.01, 'the bar at 7/15').catch(() => null);
  const at = await ratio();
  check(Math.abs(at - 7 / 15) < 0.01, `the bar stands at 7/15: ${at}`);
  await shot(confirm, '03-monitor-confirm');

  for (const [how, act] of [
    ['Enter', () => confirm.keyboard.press('Enter')],
    ['Escape', () => confirm.keyboard.press('Escape')],
    ['the button', () => confirm.click('[data-testid=confirm-keep]')],
  ]) {
    const seq = await lastSeq();
    await act();
    const events = await until(async () => {
      const e = await eventsAfter(seq);
      return e.some((x) => x.name === 'monitor-confirmed') ? e : null;
    }, `"monitor-confirmed" after ${how}`);
    check(events.some((x) => x.name === 'hook:monitorConfirmHide' && x.target === 'monitor-confirm'), `${how} confirms: the hide hook and "monitor-confirmed" reach /events`);
    await until(async () => !(await confirm.isDisabled('[data-testid=confirm-keep]')), 'the button ready again');
  }
  const confirmWindow = (await p.state()).windows.find((w) => w.label === 'monitor-confirm');
  check(confirmWindow && confirmWindow.visible === false, 'the confirmation window exists, hidden');
  check(p.stdout.includes('[MonitorHandler] Display configuration confirmed'), 'the confirmation line is on standard output');
  check(pageErrors.length === 0, `no page errors: ${pageErrors.join('; ')}`);
} catch (e) {
  check(false, e?.stack ?? e);
} finally {
  await browser?.close().catch(() => {});
  if (p) {
    await p.stop();
    if (failures) console.log(p.stderr.slice(-4000));
  }
  await backend.stop?.();
  fs.rmSync(tmp, { recursive: true, force: true });
}
finish('all passed', (n) => `${n} failed`);
