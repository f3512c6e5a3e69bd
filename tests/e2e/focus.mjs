// Focus profiles, the block screen and check-ins in Chromium against the
// built program and the local backend. First the two full-screen pages fed
// events alone: the lock page's texts, its refusal and its hold on the focus;
// the check-in page's question, its answers and the "AFK" it sends by itself
// after five minutes of page clock. Then the whole road: the focus server
// started on a free port through update_settings and read with curl, the
// Absolute Focus and Accountability Check feature pages, a profile with the
// block screen activated (the window up, the event sent, typed keys kept from
// a host application), the unlock with a password digest set, the settings
// locked by hardcore mode, and the hardcore-quit dialog that ends the
// program. Screenshots (1200x800) go to the given folder.
//
//   node tests/e2e/focus.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { check, failures, finish, freePort, kLimitMs, launchBrowser, pageInvoke, recordCalls, recordedCalls, screenshotsIn, scriptArgs, shot, signInOnPage, sleep, startBackend, startProgram, tempDir, text, until, untilListening, visible } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('focus.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const sha256 = (s) => crypto.createHash('sha256').update(s).digest('hex');

// The arguments of each recorded call of `name`.
const calls = async (page, name) => (await recordedCalls(page, name)).map((c) => c.args);

const tmp = tempDir('quillon-focus-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'focus@quillon.local';
const kPassword = 'focus-password-1';
backend.addUser(kEmail, kPassword);
const log = {
  entries: [
    { id: '11111111-1111-4111-8111-111111111111', timestamp: '2026-03-02T09:00:00.000+00:00', interval_mins: 30, response: 'Wrote the weekly report' },
    { id: '22222222-2222-4222-8222-222222222222', timestamp: '2026-03-02T09:30:00.000+00:00', interval_mins: 30, response: 'AFK' },
  ],
};
const files = {
  'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }),
  'accountability_log.json': JSON.stringify(log, null, 2),
};

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  browser = await launchBrowser(path.join(tmp, 'profile'));
  await browser.addInitScript(recordCalls);
  const origin = new URL(p.mainUrl).origin;
  const key = /key=([^&]+)/.exec(p.mainUrl)[1];
  const pageUrl = (page, label) => `${origin}/${page}.html?label=${label}#key=${key}`;
  const emitTo = (target, event, payload) => fetch(`${origin}/ipc/${encodeURIComponent('plugin:event|emit_to')}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': key, 'X-Quillon-Label': 'main' },
    body: JSON.stringify({ target, event, payload }),
  }).then((r) => { if (!r.ok) throw new Error(`emit_to ${event} failed: ${r.status}`); });
  const lastSeq = async () => Math.max(0, ...((await p.control('GET', '/events')).body ?? []).map((e) => e.seq));
  const eventsAfter = async (seq) => (await p.control('GET', `/events?after=${seq}`)).body ?? [];

  const main = await browser.newPage();
  const pageErrors = [];
  main.on('pageerror', (e) => pageErrors.push(`main: ${e}`));
  await signInOnPage(main, p.mainUrl, kEmail, kPassword);
  check(await visible(main, '[data-testid=main-layout]'), 'signed in, the main layout shows');

  // The lock page alone, with the unlock answered by the test.
  {
    const lock = await browser.newPage();
    lock.on('pageerror', (e) => pageErrors.push(`lock: ${e}`));
    let answer = { status: 400, body: JSON.stringify('Incorrect password') };
    await lock.route('**/ipc/focus_block_screen_unlock', (r) => r.fulfill({ contentType: 'application/json', ...answer }));
    await lock.goto(pageUrl('focus-block-screen', 'focus-block-screen'));
    check((await lock.title()) === 'Locked', 'the lock page is titled "Locked"');
    check((await text(lock, '[data-testid=lock-message]')) === 'SYSTEM RESTRICTED', 'before any event the lock shows "SYSTEM RESTRICTED"');
    await untilListening(lock, 'block-screen-show');
    await emitTo('focus-block-screen', 'block-screen-show', '  Back   to work  ');
    await until(async () => (await text(lock, '[data-testid=lock-message]')) === '  Back   to work  ', 'the message shown untrimmed');
    check(true, 'a message is shown as sent, spaces kept');
    check(await lock.evaluate(() => document.activeElement?.id === 'password'), 'the password field has the focus');
    await lock.keyboard.press('Enter');
    await sleep(200);
    check((await calls(lock, 'focus_block_screen_unlock')).length === 0, 'Enter on an empty field sends nothing');
    await lock.keyboard.type('hunter2');
    check(await lock.evaluate(() => document.getElementById('console').classList.contains('revealed')), 'a typed code reveals the console');
    await lock.keyboard.press('Enter');
    check(await visible(lock, '[data-testid=lock-denied]:not([hidden])', 5000), 'a refusal shows "ACCESS DENIED"');
    check((await text(lock, '[data-testid=lock-denied]')) === 'ACCESS DENIED', 'the notice reads "ACCESS DENIED"');
    check(JSON.stringify(await calls(lock, 'focus_block_screen_unlock')) === JSON.stringify([{ password: 'hunter2' }]), 'the code is sent as typed');
    check((await lock.inputValue('[data-testid=lock-password]')) === '', 'a refusal empties the field');
    await shot(lock, '01-lock-denied');
    // A click elsewhere and a key press both leave the focus in the field.
    await lock.mouse.click(40, 40);
    await until(() => lock.evaluate(() => document.activeElement?.id === 'password'), 'the focus back after a click');
    await lock.evaluate(() => document.body.focus());
    await lock.keyboard.press('x');
    check((await lock.inputValue('[data-testid=lock-password]')) === 'x', 'a key pressed anywhere lands in the field');
    await emitTo('focus-block-screen', 'block-screen-show', '');
    await until(async () => (await text(lock, '[data-testid=lock-message]')) === 'SYSTEM RESTRICTED', 'an empty message');
    check(await lock.isHidden('[data-testid=lock-denied]'), 'a new show resets the notice');
    check((await lock.inputValue('[data-testid=lock-password]')) === '', 'a new show empties the field');
    await shot(lock, '02-lock-restricted');
    answer = { status: 200, body: 'null' };
    await lock.keyboard.type('right');
    await lock.keyboard.press('Enter');
    await until(async () => (await calls(lock, 'focus_block_screen_unlock')).length === 2, 'the second unlock');
    await until(async () => (await lock.inputValue('[data-testid=lock-password]')) === '', 'the field emptied on success');
    check(await lock.isHidden('[data-testid=lock-denied]'), 'a success shows no refusal');
    await lock.close();
  }

  // The check-in page alone, on the page's own clock.
  {
    const check_in = await browser.newPage();
    check_in.on('pageerror', (e) => pageErrors.push(`check-in: ${e}`));
    await check_in.clock.install();
    await check_in.goto(pageUrl('accountability-check', 'accountability-check'));
    check((await check_in.title()) === 'Accountability Check', 'the check-in page is titled "Accountability Check"');
    await untilListening(check_in, 'accountability-prompt');
    const sent = async () => (await calls(check_in, 'accountability_submit_response')).map((a) => a.response);
    await emitTo('accountability-check', 'accountability-prompt', 45);
    await until(async () => (await text(check_in, '[data-testid=check-question]')) === 'What have you done in the last 45 minutes?', 'the question');
    check(true, 'the prompt asks about its 45 minutes');
    check(await check_in.isDisabled('[data-testid=check-submit]'), 'Submit is disabled while the answer is empty');
    check((await check_in.getAttribute('[data-testid=check-answer]', 'placeholder')) === 'Type your answer here...', 'the answer box has its placeholder');
    await check_in.keyboard.type('   ');
    check(await check_in.isDisabled('[data-testid=check-submit]'), 'spaces alone do not enable Submit');
    await check_in.keyboard.type('reviewed the pull request  ');
    check(await check_in.isEnabled('[data-testid=check-submit]'), 'a typed answer enables Submit');
    await shot(check_in, '03-check-in');
    await check_in.keyboard.press('Control+Enter');
    await until(async () => (await sent()).length === 1, 'the answer sent');
    check(JSON.stringify(await sent()) === JSON.stringify(['reviewed the pull request']), 'Ctrl+Enter sends the trimmed answer');
    // The page clears the box once the answer's command returns, which can come after the answer is recorded.
    const emptied = await until(async () => (await check_in.inputValue('[data-testid=check-answer]')) === '', 'the box emptied').then(() => true, () => false);
    check(emptied, 'sending empties the box');
    await check_in.clock.fastForward('06:00');
    await sleep(200);
    check((await sent()).length === 1, 'an answer stops the five-minute timer');
    await emitTo('accountability-check', 'accountability-prompt', 30);
    await until(async () => (await text(check_in, '[data-testid=check-question]')) === 'What have you done in the last 30 minutes?', 'the second prompt');
    await check_in.click('button.quick-answer:has-text("Anki")');
    await until(async () => (await sent()).length === 2, 'the quick answer');
    check((await sent())[1] === 'Anki', 'a quick-answer button sends its label');
    // Unanswered: a new prompt restarts the five minutes, then "AFK" goes by itself.
    // Each prompt names its own interval, so the page is seen to have taken it
    // before the clock moves on.
    const prompted = (minutes) => until(async () => (await text(check_in, '[data-testid=check-question]')) === `What have you done in the last ${minutes} minutes?`, `the ${minutes}-minute prompt`);
    await emitTo('accountability-check', 'accountability-prompt', 20);
    await prompted(20);
    await check_in.clock.fastForward('04:00');
    await emitTo('accountability-check', 'accountability-prompt', 25);
    await prompted(25);
    await check_in.clock.fastForward('04:00');
    await sleep(300);
    check((await sent()).length === 2, 'a second prompt restarts the five minutes');
    await check_in.clock.fastForward('01:01');
    await until(async () => (await sent()).length === 3, 'the automatic answer');
    check((await sent())[2] === 'AFK', 'five minutes without an answer send "AFK"');
    await check_in.close();
  }

  // The focus server on a free port, switched on through update_settings.
  const port = await freePort();
  const settings = (await pageInvoke(main, 'get_settings')).body;
  const updated = await pageInvoke(main, 'update_settings', { settings: { ...settings, absoluteFocusEnabled: true, absoluteFocusPort: port } });
  check(updated.ok, `update_settings switches Absolute Focus on: ${JSON.stringify(updated.body).slice(0, 200)}`);
  const curl = (route) => spawnSync('curl', ['-s', '--max-time', '5', `http://127.0.0.1:${port}${route}`], { encoding: 'utf8' }).stdout;
  const status = await until(() => curl('/status') || null, 'the focus server answering');
  check(status === '{"active":false,"profileId":null,"profileName":null}', `curl GET /status: ${status}`);

  // The Absolute Focus page.
  await main.reload();
  await main.waitForSelector('[data-testid=main-layout]');
  await main.click('[data-testid=open-features]');
  await main.click('[data-testid=feature-absolute_focus]');
  check(await visible(main, '[data-testid=focus-empty]'), 'with no profiles the page says how to start');
  await main.click('[data-testid=focus-add]');
  await main.fill('[data-testid=focus-name]', '   ');
  await main.click('[data-testid=focus-save]');
  check((await text(main, '[data-testid=focus-error]')) === 'Name is required', 'a blank name is refused');
  await main.fill('[data-testid=focus-name]', '  Deep Work ');
  await main.fill('[data-testid=focus-apps]', 'Slack, Discord');
  await main.fill('[data-testid=focus-websites]', 'YouTube.com\n reddit.com ,');
  await main.click('[data-testid=focus-save]');
  check(await visible(main, '[data-testid="focus-profile-Deep Work"]'), 'the new profile is listed');
  const stored = (await pageInvoke(main, 'focus_get_all_profiles')).body;
  check(stored.length === 1 && JSON.stringify(stored[0].blockedApps) === '["slack","discord"]' && JSON.stringify(stored[0].blockedWebsites) === '["youtube.com","reddit.com"]',
    `the lists are stored trimmed and lower-cased: ${JSON.stringify(stored)}`);
  const deepWork = stored[0].id;
  await main.click('[data-testid="focus-profile-Deep Work"] [data-testid=focus-activate]');
  await until(async () => (await text(main, '[data-testid=focus-status-text]'))?.includes('Deep Work'), 'the status shows the profile');
  check(curl('/blocklist') === '{"domains":["youtube.com","reddit.com"]}', `the extension reads the websites: ${curl('/blocklist')}`);
  await shot(main, '04-absolute-focus-active');
  await main.click('[data-testid=focus-deactivate]');
  await until(async () => (await text(main, '[data-testid=focus-status-text]')) === 'No profile is active.', 'deactivated');
  check(true, 'Deactivate stops the profile');
  await main.click('[data-testid=hardcore-enable]');
  await main.fill('[data-testid=hardcore-password]', 'abc');
  await main.fill('[data-testid=hardcore-password-again]', 'abc');
  await main.click('[data-testid=hardcore-enable-form] button[type=submit]');
  check((await text(main, '[data-testid=hardcore-error]')) === 'Password must be at least 4 characters', 'a short hardcore password is refused');
  await main.fill('[data-testid=hardcore-password]', 'abcd');
  await main.fill('[data-testid=hardcore-password-again]', 'abce');
  await main.click('[data-testid=hardcore-enable-form] button[type=submit]');
  check((await text(main, '[data-testid=hardcore-error]')) === 'Passwords do not match', 'differing passwords are refused');
  await main.fill('[data-testid=hardcore-password-again]', 'abcd');
  await main.click('[data-testid=hardcore-enable-form] button[type=submit]');
  await until(async () => (await text(main, '[data-testid=hardcore-error]')) === 'Not available in this build', 'the command\'s answer');
  check(true, 'the command\'s refusal is shown');
  await shot(main, '05-absolute-focus-hardcore-form');

  // The Accountability Check page over the log the program found.
  await main.click('[data-testid=feature-accountability_check]');
  await main.click('[data-testid=feature-switch]');
  check(await visible(main, '[data-testid=log-list]'), 'with the feature on, the log is listed');
  const rows = await main.$$eval('[data-testid=log-list] li', (ls) => ls.map((l) => l.textContent));
  check(rows.length === 2 && rows[0].includes('AFK') && rows[1].includes('Wrote the weekly report') && rows[0].includes('(30min interval)'),
    `newest first, with the interval: ${JSON.stringify(rows)}`);
  await shot(main, '06-accountability-log');
  await main.click('[data-testid=log-clear]');
  check(await visible(main, '[data-testid=log-empty]'), '"Clear Log" empties the log');
  check(!fs.existsSync(path.join(p.dataDir, 'accountability_log.json')), 'the log file is removed');
  await main.click('[data-testid=feature-switch]');
  await until(() => p.settingsFile()?.accountabilityCheckEnabled === false, 'check-ins off again');

  // A profile with the block screen, under a password digest, activated.
  const created = (await pageInvoke(main, 'focus_create_profile', { name: 'Lockdown', blockedApps: [], blockedWebsites: ['x.com'] })).body;
  check((await pageInvoke(main, 'focus_set_block_screen', { id: created.id, blockScreen: true, message: '' })).ok, 'the profile asks for the block screen');
  const current = (await pageInvoke(main, 'get_settings')).body;
  check((await pageInvoke(main, 'update_settings', { settings: { ...current, absoluteFocusHardcorePasswordHash: sha256('let-me-out') } })).ok, 'a password digest is set');
  const app = await p.control('POST', '/apps', { bundleId: 'com.example.notes', name: 'Notes', text: 'draft', focus: true });
  check(app.status === 200, 'a host application runs');
  await p.control('POST', '/keys', { text: ' one' });
  const typed = (await p.state()).apps.find((a) => a.bundleId === 'com.example.notes')?.text;
  check(typed === 'draft one', `before the lock, typed keys reach the application: ${JSON.stringify(typed)}`);
  const before = await lastSeq();
  check((await pageInvoke(main, 'focus_activate_profile', { id: created.id })).ok, 'the profile is activated');
  const lockWindow = await until(async () => (await p.state()).windows.find((w) => w.label === 'focus-block-screen' && w.visible), 'the block screen shown');
  check(!!lockWindow, '"focus-block-screen" is visible');
  const shown = (await eventsAfter(before)).find((e) => e.name === 'block-screen-show');
  check(shown?.target === 'focus-block-screen' && shown?.payload === 'ACCESS RESTRICTED', `"block-screen-show" reaches the lock: ${JSON.stringify(shown)}`);
  const deactivate = spawnSync('curl', ['-s', '-X', 'POST', '-H', 'X-Focus-Local: 1', `http://127.0.0.1:${port}/deactivate`], { encoding: 'utf8' }).stdout;
  check(deactivate === '{"error":"Hardcore mode is on; unlock on the block screen"}', `a script cannot lift a password lock: ${deactivate}`);
  await p.control('POST', '/apps', { bundleId: 'com.example.notes', name: 'Notes', focus: true });
  await p.control('POST', '/keys', { text: 'leak' });
  const notes = (await p.state()).apps.find((a) => a.bundleId === 'com.example.notes');
  check(notes?.text === 'draft one', `typed keys do not reach the host application: ${JSON.stringify(notes?.text)}`);

  // The real lock page unlocks.
  const lock = await browser.newPage();
  lock.on('pageerror', (e) => pageErrors.push(`lock: ${e}`));
  await lock.goto(`${lockWindow.url}#key=${key}`);
  await untilListening(lock, 'block-screen-show');
  const wrong = await pageInvoke(main, 'focus_block_screen_unlock', { password: 'guess' });
  check(!wrong.ok && wrong.body === 'Incorrect password', `a wrong password answers "Incorrect password": ${JSON.stringify(wrong.body)}`);
  await lock.fill('[data-testid=lock-password]', 'guess again');
  await lock.press('[data-testid=lock-password]', 'Enter');
  check(await visible(lock, '[data-testid=lock-denied]:not([hidden])', 5000), 'the page shows "ACCESS DENIED"');
  check((await p.state()).windows.find((w) => w.label === 'focus-block-screen')?.visible === true, 'the block screen stays up');
  const beforeUnlock = await lastSeq();
  await lock.fill('[data-testid=lock-password]', 'let-me-out');
  await lock.press('[data-testid=lock-password]', 'Enter');
  await until(async () => (await p.state()).windows.find((w) => w.label === 'focus-block-screen')?.visible === false, 'the block screen hidden').catch(async (e) => {
    console.log(JSON.stringify(await lock.evaluate(() => window.__calls)));
    console.log(JSON.stringify(await eventsAfter(beforeUnlock)));
    console.log(p.sessionLog().slice(-3000));
    throw e;
  });
  check(true, 'the right password hides the block screen');
  // The event follows the stored setting, a moment after the window hides.
  const changed = await until(async () => (await eventsAfter(beforeUnlock)).find((e) => e.name === 'focus-status-changed'), '"focus-status-changed"').catch(() => null);
  check(changed?.payload === false, `"focus-status-changed" false: ${JSON.stringify(changed)}`);
  check(curl('/status').startsWith('{"active":false'), 'the server reports nothing enforced');
  await lock.close();

  // Hardcore mode locks the page's settings; each profile offers its block screen.
  const locked = (await pageInvoke(main, 'get_settings')).body;
  check((await pageInvoke(main, 'update_settings', { settings: { ...locked, absoluteFocusHardcoreEnabled: true } })).ok, 'hardcore mode is on');
  await main.reload();
  await main.waitForSelector('[data-testid=main-layout]');
  await main.click('[data-testid=open-features]');
  await main.click('[data-testid=feature-absolute_focus]');
  check(await visible(main, '[data-testid=hardcore-locked]'), 'the page shows the lock');
  check((await text(main, '[data-testid=hardcore-locked]')) === 'Hardcore Mode — Settings locked', 'it reads "Hardcore Mode — Settings locked"');
  check((await main.$('[data-testid=focus-add]')) === null && (await main.$('[data-testid=focus-activate]')) === null && (await main.$('[data-testid=focus-delete]')) === null,
    'no creating, activating or deleting while locked');
  check(await main.isDisabled('[data-testid=control-absoluteFocusPort]') && await main.isDisabled('[data-testid=control-absoluteFocusShortcut]'), 'the port and shortcut fields are disabled');
  check(!(await main.textContent('[data-testid=focus-page]')).includes('no settings besides its switch'), 'the locked page claims no missing settings');
  await main.click('[data-testid="focus-profile-Deep Work"] [data-testid=focus-block-switch]');
  await until(async () => (await pageInvoke(main, 'focus_get_all_profiles')).body.find((x) => x.id === deepWork)?.blockScreen === true, 'the block screen switched on');
  check(true, 'the block-screen switch saves through focus_set_block_screen');
  await main.fill('[data-testid="focus-profile-Deep Work"] [data-testid=focus-block-message]', 'Ship it first');
  await main.click('[data-testid=hardcore-locked]');
  await until(async () => (await pageInvoke(main, 'focus_get_all_profiles')).body.find((x) => x.id === deepWork)?.blockScreenMessage === 'Ship it first', 'the message saved on blur');
  check(true, 'the default message is saved when the field loses focus');
  await shot(main, '07-absolute-focus-hardcore');

  // Quitting under hardcore mode asks for the password; the right one ends the program.
  await emitTo('main', 'hardcore-quit-prompt', null);
  check(await visible(main, '[data-testid=hardcore-quit-dialog]'), 'the hardcore-quit dialog opens');
  check((await text(main, '#hardcore-quit-title')) === 'Hardcore Mode Active', 'it reads "Hardcore Mode Active"');
  check(await main.isDisabled('[data-testid=hardcore-quit]'), '"Quit" waits for a password');
  await main.fill('[data-testid=hardcore-quit-password]', 'nope');
  await main.press('[data-testid=hardcore-quit-password]', 'Enter');
  check((await text(main, '[data-testid=hardcore-quit-error]')) === 'Incorrect password', 'a wrong password shows the error under the field');
  await shot(main, '08-hardcore-quit-refused');
  await main.type('[data-testid=hardcore-quit-password]', '!');
  check((await main.$('[data-testid=hardcore-quit-error]')) === null, 'typing clears the error');
  await main.fill('[data-testid=hardcore-quit-password]', 'let-me-out');
  await main.click('[data-testid=hardcore-quit]');
  const code = await Promise.race([p.exited, sleep(kLimitMs).then(() => 'timeout')]);
  check(code === 0, `the right password ends the program with 0: ${code}`);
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
}
finish('all passed', (n) => `${n} failed`);
