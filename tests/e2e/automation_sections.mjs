// The QuickLaunch and Autorun sections of the feature catalog in Chromium,
// against the built program and the local backend, signed in: the empty
// states, the refusals of an incomplete app or sequence, a universal app
// whose preview and launch reach "Alpha Notes.app" in the host's application
// folder, the toast and reload of "quicklaunch-app-added", and a sequence
// assigned to this device and run now. Screenshots (1200x800) go to the
// given folder.
//
//   node tests/e2e/automation_sections.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, failures, finish, launchBrowser, pageListening, programInvoke, recordCalls, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, text, until, visible, watchUnknownCommands } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('automation_sections.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-automation-sections-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'automation@quillon.local';
const kPassword = 'automation-password-1';
backend.addUser(kEmail, kPassword);
const appsDir = path.join(tmp, 'Applications');
fs.mkdirSync(path.join(appsDir, 'Alpha Notes.app'), { recursive: true });
fs.mkdirSync(path.join(appsDir, 'Mail.app'), { recursive: true });

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) });
  check((await p.control('POST', '/host', { appFolders: [appsDir] })).status === 200, 'the host takes the application folder');
  browser = await launchBrowser(path.join(tmp, 'profile'));
  await browser.addInitScript(recordCalls);
  const main = await browser.newPage();
  const pageErrors = [];
  main.on('pageerror', (e) => pageErrors.push(String(e)));
  const unknownCommands = watchUnknownCommands(main);
  await signInOnPage(main, p.mainUrl, kEmail, kPassword);
  check(await visible(main, '[data-testid=main-layout]'), 'signed in, the main layout shows');
  const key = /key=([^&]+)/.exec(p.mainUrl)[1];
  const emitTo = (target, event, payload) => fetch(`${new URL(p.mainUrl).origin}/ipc/${encodeURIComponent('plugin:event|emit_to')}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': key, 'X-Quillon-Label': 'main' },
    body: JSON.stringify({ target, event, payload }),
  });

  // QuickLaunch: empty, then an app found by name on this Mac.
  await main.click('[data-testid=open-features]');
  await main.click('[data-testid=feature-quick_launch]');
  check(await visible(main, '[data-testid=quicklaunch-empty]'), 'without apps the section says how to start');
  check(await visible(main, '[data-testid=quicklaunch-off]'), 'while the feature is off the section says so');
  await shot(main, 'quicklaunch-empty');
  await main.click('[data-testid=feature-switch]');
  await until(async () => (await main.$('[data-testid=quicklaunch-off]')) === null, 'the off notice leaves once the feature is on');

  await main.click('[data-testid=quicklaunch-add]');
  check((await text(main, '[data-testid=quicklaunch-editor-error]'))?.includes('Enter a name for the app.'), 'an app without a name is refused');
  check(await main.isDisabled('[data-testid=quicklaunch-save]'), 'and cannot be saved');
  await main.fill('[data-testid=quicklaunch-name]', 'Notes');
  check((await text(main, '[data-testid=quicklaunch-editor-error]'))?.includes('to look for on each device'), 'a universal app needs the name to look for');
  await main.fill('[data-testid=quicklaunch-query]', 'zzz');
  check(await visible(main, '[data-testid=quicklaunch-preview-none]'), 'a query without a match says so');
  await main.fill('[data-testid=quicklaunch-query]', 'notes');
  await until(async () => (await text(main, '[data-testid=quicklaunch-preview]'))?.includes('Alpha Notes'), 'the preview names Alpha Notes');
  await shot(main, 'quicklaunch-editor');
  await main.click('[data-testid=quicklaunch-save]');
  check(await visible(main, '[data-testid="quicklaunch-app-Notes"]'), 'the saved app is listed');
  check((await text(main, '[data-testid="quicklaunch-app-Notes"] [data-testid=quicklaunch-kind]'))?.includes('looks for “notes”'), 'as an app of any device');
  const stored = (await programInvoke(p, 'quicklaunch_get_all_apps')).body;
  check(stored.length === 1 && stored[0].matchQuery === 'notes' && stored[0].exePath === '', `stored universal: ${JSON.stringify(stored)}`);

  await until(() => pageListening(main, 'quicklaunch-status'), 'the section listening for launches');
  await main.click('[data-testid="quicklaunch-app-Notes"] [data-testid=quicklaunch-launch]');
  await until(async () => (await text(main, '[data-testid="quicklaunch-app-Notes"] [data-testid=quicklaunch-status]')) === 'Opened', 'the launch reports Opened');
  const opened = (await p.state()).opened ?? [];
  check(opened.some((o) => o.argv?.[0] === '-a' && o.argv?.[1] === path.join(appsDir, 'Alpha Notes.app')), `open -a Alpha Notes.app: ${JSON.stringify(opened)}`);
  await main.click('[data-testid="quicklaunch-app-Notes"] [data-testid=quicklaunch-launch]');
  await until(async () => (await text(main, '[data-testid="quicklaunch-app-Notes"] [data-testid=quicklaunch-status]')) === 'Brought to the front', 'a second launch focuses it');
  await shot(main, 'quicklaunch-list');

  // An app added elsewhere: the main window's toast, and the list reloads.
  await until(() => pageListening(main, 'quicklaunch-app-added'), 'the window listening for added apps');
  await programInvoke(p, 'quicklaunch_create_app', { name: 'Mail', exePath: path.join(appsDir, 'Mail.app') });
  check((await emitTo('main', 'quicklaunch-app-added', 'Mail')).ok, 'quicklaunch-app-added delivered');
  await until(async () => (await text(main, '[data-testid=toast]')) === 'Added "Mail" to QuickLaunch', 'the toast names the added app');
  check(await visible(main, '[data-testid="quicklaunch-app-Mail"]'), 'the list shows the added app');
  check((await text(main, '[data-testid="quicklaunch-app-Mail"] [data-testid=quicklaunch-kind]'))?.includes('This Mac'), 'bound to this Mac');
  await shot(main, 'quicklaunch-added-toast');

  // Autorun: empty, a refused sequence, then one assigned here and run now.
  await main.click('[data-testid=feature-autorun]');
  check(await visible(main, '[data-testid=autorun-empty]'), 'without sequences the section says how to start');
  await shot(main, 'autorun-empty');
  await main.click('[data-testid=feature-switch]');
  await until(async () => (await main.$('[data-testid=autorun-off]')) === null, 'the off notice leaves once the feature is on');
  await main.click('[data-testid=autorun-add]');
  await main.fill('[data-testid=autorun-name]', 'Morning');
  check((await text(main, '[data-testid=autorun-editor-error]'))?.includes('Add at least one step.'), 'a sequence without steps is refused');
  await main.selectOption('[data-testid=autorun-step-kind]', 'launch_quicklaunch');
  await main.click('[data-testid=autorun-add-step]');
  check((await text(main, '[data-testid=autorun-editor-error]'))?.includes('Step 1: choose an app.'), 'a launch step needs its app');
  await main.selectOption('[data-testid=autorun-step-1-target]', { label: 'Notes' });
  const kindLabels = await main.$$eval('[data-testid=autorun-step-kind] option', (os) => Object.fromEntries(os.map((o) => [o.value, o.textContent])));
  check(kindLabels.apply_workspace?.endsWith(' — fails on this computer') && kindLabels.apply_monitor_profile?.endsWith(' — fails on this computer') &&
        !kindLabels.launch_quicklaunch.includes('macOS') && !kindLabels.wait.includes('macOS'),
    `the two kinds that fail here say so before they are picked: ${JSON.stringify(kindLabels)}`);
  await main.selectOption('[data-testid=autorun-step-kind]', 'apply_workspace');
  await main.click('[data-testid=autorun-add-step]');
  check((await text(main, '[data-testid=autorun-step-2-platform]'))?.includes('“ApplyWorkspace: Workspaces are only supported on Windows”'),
    'the step says the error its run counts for it');
  await main.locator('[data-testid=autorun-step-2-platform]').scrollIntoViewIfNeeded();
  await shot(main, 'autorun-step-fails-here');
  await main.click('[aria-label="Remove step 2"]');
  await main.selectOption('[data-testid=autorun-step-kind]', 'wait');
  await main.click('[data-testid=autorun-add-step]');
  await main.fill('[data-testid=autorun-step-2-ms]', '50');
  await shot(main, 'autorun-editor');
  await main.click('[data-testid=autorun-save]');
  check(await visible(main, '[data-testid="autorun-sequence-Morning"]'), 'the saved sequence is listed');
  check((await text(main, '[data-testid="autorun-sequence-Morning"]'))?.includes('Launch Notes'), 'its steps by their targets\' names');

  await main.selectOption('[data-testid=autorun-assign]', { label: 'Morning' });
  await until(async () => (await text(main, '[data-testid="autorun-sequence-Morning"]'))?.includes('This device'), 'assigned to this device');
  const state = (await programInvoke(p, 'autorun_get_state')).body;
  check(state.assignments.length === 1 && state.assignments[0].id === state.deviceId, `the assignment is this device's: ${JSON.stringify(state.assignments)}`);
  await until(() => pageListening(main, 'autorun-status'), 'the section listening for runs');
  await main.click('[data-testid="autorun-sequence-Morning"] [data-testid=autorun-run]');
  await until(async () => (await text(main, '[data-testid=autorun-status]'))?.includes('“Morning” finished: 2 steps'), 'Run now reports the finished run', 30000);
  await shot(main, 'autorun-ran');

  check(unknownCommands.length === 0, `no unknown commands (${unknownCommands.join('; ')})`);
  check(pageErrors.length === 0, `no page errors (${pageErrors.join('; ')})`);
} catch (e) {
  check(false, `automation sections: ${e.stack ?? e}`);
} finally {
  if (browser) await browser.close().catch(() => {});
  if (p) {
    await p.stop().catch(() => {});
    if (failures) console.log(p.stderr.slice(-4000));
  }
  backend.stop();
}
finish('automation sections: all checks passed');
