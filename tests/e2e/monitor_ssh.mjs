// The Monitor Handler's remote Mac section in Chromium against the built
// program and the local backend, on the designated computer: the form's
// checks, a refused target answered by the back end, ssh's own failure
// shown, the key state, and the page saved as a 1200x800 screenshot. Then a
// monitor profile with the remote Mac's displays: the listing's failure shown
// in the editor, the displays chosen (the listing itself answered by a stand-in
// route, as no Mac is reachable here), at least one kept on, and the states and
// displayplacer commands stored, kept, and cleared. The
// program runs with a temporary HOME that ssh also takes for the account's
// home (a passwd stand-in through nss_wrapper), so no real home is touched.
//
//   node tests/e2e/monitor_ssh.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { check, failures, finish, freePort, launchBrowser, pageInvoke, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, until, visible } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('monitor_ssh.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const text = (page, selector) => page.textContent(selector).catch(() => '');

const tmp = tempDir('quillon-monitor-ssh-');
const backendDir = path.join(tmp, 'backend');
const backend = await startBackend(backendProgram, backendDir);
const kEmail = 'remote@quillon.local';
const kPassword = 'remote-password-1';
backend.addUser(kEmail, kPassword);

let p = null;
let browser = null;
try {
  const home = path.join(tmp, 'home');
  fs.mkdirSync(home);
  const { uid, gid, username } = os.userInfo();
  fs.writeFileSync(path.join(tmp, 'passwd'), `${username}:x:${uid}:${gid}::${home}:/bin/sh\n`);
  fs.writeFileSync(path.join(tmp, 'group'), `g:x:${gid}:\n`);
  const saved = { ...process.env };
  Object.assign(process.env, {
    HOME: home,
    SSH_AUTH_SOCK: '',
    LD_PRELOAD: '/usr/lib/x86_64-linux-gnu/libnss_wrapper.so',
    NSS_WRAPPER_PASSWD: path.join(tmp, 'passwd'),
    NSS_WRAPPER_GROUP: path.join(tmp, 'group'),
  });
  try {
    p = await startProgram(program, path.join(tmp, 'data'), { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) });
  } finally {
    for (const k of ['HOME', 'SSH_AUTH_SOCK', 'LD_PRELOAD', 'NSS_WRAPPER_PASSWD', 'NSS_WRAPPER_GROUP']) {
      if (saved[k] === undefined) delete process.env[k];
      else process.env[k] = saved[k];
    }
  }
  browser = await launchBrowser(path.join(tmp, 'profile'));
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));

  await signInOnPage(page, p.mainUrl, kEmail, kPassword);
  check(await visible(page, '[data-testid=main-layout]'), 'signed in');

  // This computer becomes the designated one before the section first asks.
  const sessions = JSON.parse(fs.readFileSync(path.join(backendDir, 'sessions.json'), 'utf8'));
  const list = Array.isArray(sessions) ? sessions : sessions.sessions ?? Object.values(sessions);
  const fingerprint = list.map((s) => s.deviceFingerprint).find((f) => typeof f === 'string' && f.length === 64);
  check(!!fingerprint, 'the signed-in device has a fingerprint');
  fs.writeFileSync(path.join(p.dataDir, 'remote_monitor.json'), JSON.stringify({ designatedDevice: fingerprint }), { mode: 0o600 });

  await page.click('[data-testid=open-features]');
  await page.click('[data-testid=feature-monitor_handler]');
  await page.click('[data-testid=feature-switch]');
  check(await visible(page, '#monitor-ssh-section [data-testid=ssh-panel]'), 'the remote Mac form shows on the designated computer');
  // The key state reads "checking…" until the back end answers.
  await until(async () => (await text(page, '[data-testid=ssh-key-state]')).includes('not set up yet'), 'the key state').catch(() => null);
  check((await text(page, '[data-testid=ssh-key-state]')).includes('not set up yet'), 'no key yet');
  check((await page.inputValue('[data-testid=ssh-port]')) === '22', 'the port starts at 22');

  // The form's own checks, before anything runs.
  await page.click('[data-testid=ssh-test]');
  check((await text(page, '[data-testid=ssh-host-error]')).includes('Enter the Mac’s host name or address.'), 'an empty host is refused');
  check((await text(page, '[data-testid=ssh-user-error]')).includes('Enter the user name on the Mac.'), 'an empty user is refused');
  await page.fill('[data-testid=ssh-host]', '-oProxyCommand=touch /tmp/x');
  await page.fill('[data-testid=ssh-user]', 'dana@mac');
  await page.fill('[data-testid=ssh-port]', '70000');
  check((await text(page, '[data-testid=ssh-host-error]')).includes('cannot start with “-”'), 'an option as host is refused in the form');
  check((await text(page, '[data-testid=ssh-user-error]')).includes('without “@”'), 'a user with @ is refused in the form');
  check((await text(page, '[data-testid=ssh-port-error]')).includes('1 to 65535'), 'a port out of range is refused in the form');
  await shot(page, '01-ssh-form-errors');

  // The back end refuses the same target on its own.
  const refused = await pageInvoke(page, 'monitor_test_ssh', { host: '-oProxyCommand=touch /tmp/x', port: 22, user: 'dana' });
  check(!refused.ok && String(refused.body).startsWith('Invalid SSH target: '), `the back end refuses an option as host: ${refused.body}`);

  // A closed port: ssh's own failure reaches the page.
  const closed = await freePort();
  await page.fill('[data-testid=ssh-host]', '127.0.0.1');
  await page.fill('[data-testid=ssh-port]', String(closed));
  await page.fill('[data-testid=ssh-user]', os.userInfo().username);
  await page.click('[data-testid=ssh-test]');
  check(await visible(page, '[data-testid=ssh-error]'), 'the failed test shows an error');
  check((await text(page, '[data-testid=ssh-error]')).includes('Connection refused'), `ssh's text is shown: ${await text(page, '[data-testid=ssh-error]')}`);
  check(await page.isEnabled('[data-testid=ssh-list]'), 'the buttons are usable again');
  await page.click('[data-testid=ssh-list]');
  await until(async () => (await text(page, '[data-testid=ssh-error]')).includes('Connection refused'), 'the listing error');
  check(!fs.existsSync(path.join(home, '.ssh', 'known_hosts')), 'nothing was learnt from a refused connection');
  await page.locator('[data-testid=ssh-section]').scrollIntoViewIfNeeded();
  await shot(page, '02-ssh-connection-refused');

  // A profile with the remote Mac's displays, once the connection is saved and on.
  const local = await p.control('POST', '/displays', { displays: [{ frame: { x: 0, y: 0, width: 1920, height: 1080 }, scale: 1, main: true }] });
  check(local.status === 200, `POST /displays: ${JSON.stringify(local.body)}`);
  const savedSsh = await pageInvoke(page, 'monitor_update_ssh_config', { enabled: true, host: '127.0.0.1', port: closed, user: os.userInfo().username });
  check(savedSsh.ok, `the connection is saved and on: ${JSON.stringify(savedSsh.body)}`);
  await page.click('[data-testid=monitor-refresh]');
  await page.click('[data-testid=monitor-add]');
  await page.fill('[data-testid=monitor-name]', 'Remote desk');
  check(await visible(page, '[data-testid=monitor-remote]'), 'the editor has the remote displays part');
  await page.click('[data-testid=monitor-remote-load]');
  await until(async () => (await text(page, '[data-testid=monitor-remote-error]')).includes('Connection refused'), 'the remote listing error in the editor');
  check((await text(page, '[data-testid=monitor-remote-error]')).includes('Test Connection'), 'the error says what to do next');

  const kIdA = '37D8832A-2D66-02CA-B9F7-8F30A301B230';
  const kIdB = 'F466F621-B5FA-04A0-0800-CFA6C258DECD';
  const remoteList = [
    { id: kIdA, serialId: 's4251086178', displayName: 'Built-in Liquid Retina Display', resolution: '1512x982', origin: '(0,0)', enabled: true },
    { id: kIdB, serialId: 's16843009', displayName: 'LG UltraFine', resolution: '2560x1440', origin: '(1512,0)', enabled: true },
  ];
  let release = null;
  await page.route('**/ipc/monitor_enumerate_remote', async (route) => {
    if (release) await release;
    await route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(remoteList) });
  });
  let open;
  release = new Promise((r) => (open = r));
  await page.click('[data-testid=monitor-remote-load]');
  check(await visible(page, '[data-testid=monitor-remote-progress]'), 'loading shows progress');
  open();
  release = null;
  check(await visible(page, `[data-testid=monitor-remote-${kIdB}]`), 'one checkbox per remote display');
  check(!(await page.$('[data-testid=monitor-remote-error]')), 'the earlier error is gone');
  check((await text(page, '[data-testid=monitor-remote]')).includes('LG UltraFine (2560x1440)'), 'a row shows the name and resolution');
  await page.uncheck(`[data-testid=monitor-remote-${kIdA}]`);
  await page.uncheck(`[data-testid=monitor-remote-${kIdB}]`);
  check((await text(page, '[data-testid=monitor-editor-error]')) === 'At least one remote display must remain active.', 'every remote display off is refused');
  check(await page.isDisabled('[data-testid=monitor-save]'), 'and the profile cannot be saved');
  await page.check(`[data-testid=monitor-remote-${kIdB}]`);
  await page.locator('[data-testid=monitor-remote]').scrollIntoViewIfNeeded();
  await shot(page, '03-profile-remote-displays');
  await page.click('[data-testid=monitor-save]');
  check(await visible(page, '[data-testid="monitor-profile-Remote desk"]'), 'the profile is listed');

  const stored = async () => (await pageInvoke(page, 'monitor_get_all_profiles')).body.find((x) => x.name === 'Remote desk');
  const profile = await stored();
  check(JSON.stringify(profile?.sshRemoteStates) === JSON.stringify([
    { displayName: 'Built-in Liquid Retina Display', serialId: 's4251086178', enabled: false },
    { displayName: 'LG UltraFine', serialId: 's16843009', enabled: true },
  ]), `the remote states are stored: ${JSON.stringify(profile?.sshRemoteStates)}`);
  check(profile?.sshOnApply === `displayplacer "id:${kIdA} enabled:false" "id:${kIdB} enabled:true"`, `the apply command: ${profile?.sshOnApply}`);
  check(profile?.sshOnRevert === `displayplacer "id:${kIdA} enabled:true" "id:${kIdB} enabled:true"`, `the revert command: ${profile?.sshOnRevert}`);

  // Editing: the stored states pre-fill the rows; saving without loading keeps them.
  await page.click('[data-testid="monitor-profile-Remote desk"] [data-testid=monitor-edit]');
  await page.click('[data-testid=monitor-remote-load]');
  check(await visible(page, `[data-testid=monitor-remote-${kIdA}]`), 'the edited profile loads the remote displays');
  check(!(await page.isChecked(`[data-testid=monitor-remote-${kIdA}]`)) && (await page.isChecked(`[data-testid=monitor-remote-${kIdB}]`)),
    'the rows start from the stored states');
  await page.click('[data-testid=monitor-editor] button:has-text("Cancel")');
  await page.click('[data-testid="monitor-profile-Remote desk"] [data-testid=monitor-edit]');
  await page.fill('[data-testid=monitor-name]', 'Remote desk 2');
  await page.click('[data-testid=monitor-save]');
  check(await visible(page, '[data-testid="monitor-profile-Remote desk 2"]'), 'the renamed profile is listed');
  const kept = (await pageInvoke(page, 'monitor_get_all_profiles')).body.find((x) => x.name === 'Remote desk 2');
  check(kept?.sshOnApply === profile?.sshOnApply && JSON.stringify(kept?.sshRemoteStates) === JSON.stringify(profile?.sshRemoteStates),
    'saving without loading keeps the stored remote states and commands');

  await page.click('[data-testid="monitor-profile-Remote desk 2"] [data-testid=monitor-edit]');
  await page.click('[data-testid=monitor-remote-clear]');
  await page.click('[data-testid=monitor-save]');
  await until(async () => {
    const x = (await pageInvoke(page, 'monitor_get_all_profiles')).body.find((y) => y.name === 'Remote desk 2');
    return x && x.sshRemoteStates == null && x.sshOnApply == null && x.sshOnRevert == null;
  }, 'the remote states and commands cleared');
  check(true, '"Clear remote displays" removes the three stored values');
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
