// Opening the vault with a security key, in Chromium against the built
// program, the local backend and the host's simulated PIV key: the
// two-factor lock card (master password, then the touch given through the
// control server), the YubiKey unlock prompt driven by "yubikey-unlock-prompt"
// in its password, challenging and failed states and Retry, turning two-factor
// unlock off and retiring a challenge-response key in the key dialog, the
// setup's last steps that remove the master password, and the key-only lock
// card that starts the unlock by itself once a key is plugged in. Every
// state is saved as a 1200x800 screenshot.
//
//   node tests/e2e/vault_unlock.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, finish, launchBrowser, pageInvoke, programInvoke, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, text, until, visible, watchUnknownCommands } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('vault_unlock.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const shows = (page, selector, wanted, what) =>
  until(async () => ((await text(page, selector)) ?? '').includes(wanted), what).then(() => true, () => false);

const tmp = tempDir('quillon-vault-unlock-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'unlock@quillon.local';
const kPassword = 'unlock-account-pw';
const kMaster = 'master-pass-2468';
const kSerial = 7001;
backend.addUser(kEmail, kPassword);

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), {
    'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }),
  });
  const key = (touch) => p.control('POST', '/yubikeys', { serial: kSerial, present: true, touch });
  const touch = () => p.control('POST', `/yubikeys/${kSerial}/touch`, {});
  // Presses the key's button until `done` holds.
  const touchUntil = (done, what) =>
    until(async () => {
      await touch();
      return done();
    }, what).then(() => true, () => false);

  browser = await launchBrowser(path.join(tmp, 'profile'));
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const unknownCommands = watchUnknownCommands(page);
  await signInOnPage(page, p.mainUrl, kEmail, kPassword);
  check(await visible(page, '[data-testid=main-layout]'), 'signed in');

  // A vault with a PIV key, in two-factor mode, locked.
  check((await key('given')).status === 200, 'a key plugged in');
  check((await programInvoke(p, 'vault_create', { password: kMaster })).ok, 'vault created');
  check((await programInvoke(p, 'vault_unlock', { password: kMaster })).ok, 'vault unlocked');
  const proof = { kind: 'password', password: kMaster };
  check((await programInvoke(p, 'vault_piv_enroll', { label: 'Key 1', auth: proof })).ok, 'a PIV key enrolled');
  check((await programInvoke(p, 'vault_create_entry', { entry: { name: 'Bank', abbreviation: 'bk', password: 'Entry-9911', tags: [] } })).ok, 'an entry');
  const enabled = await programInvoke(p, 'vault_twofa_enable', { password: kMaster });
  check(enabled.ok && enabled.body.rewrappedLabel === 'Key 1', `two-factor mode on (${JSON.stringify(enabled.body)})`);
  check((await programInvoke(p, 'vault_lock')).ok, 'locked');

  // The two-factor lock card: the password, then the touch.
  await page.click('[data-testid=tab-vault]');
  await page.click('[data-testid=open-protected]');
  check(await visible(page, '[data-testid=vault-twofa]'), 'the two-factor lock card');
  check(await shows(page, '[data-testid=vault-twofa-submit]', 'Unlock', 'the key found'), 'with the key in, the button reads "Unlock"');
  await shot(page, 'unlock-01-twofa-card');
  check((await key('withheld')).status === 200, 'the key waits for a touch');
  await page.fill('[data-testid=vault-twofa] input[name=vault-password]', kMaster);
  await page.click('[data-testid=vault-twofa-submit]');
  check(await shows(page, '[data-testid=vault-twofa]', 'Password accepted — touch the gold disc to finish unlocking', 'the tap text'), 'the card asks for the tap');
  check(await shows(page, '[data-testid=vault-twofa] h3', 'Tap Your YubiKey', 'the tap title'), 'titled "Tap Your YubiKey"');
  await shot(page, 'unlock-02-twofa-tap');
  check(await touchUntil(async () => page.isVisible('[data-testid=vault-unlocked]'), 'the open vault'), 'the touch opens the vault');
  check(await shows(page, '[data-testid=vault-entries]', 'Bank', 'the entries'), 'the entries are listed');

  // The unlock prompt, opened by its event over the locked vault.
  await page.click('[data-testid=vault-lock]');
  check(await visible(page, '[data-testid=vault-twofa]'), 'locked again');
  const prompt = () => pageInvoke(page, 'plugin:event|emit_to', { target: 'main', event: 'yubikey-unlock-prompt', payload: null });
  await prompt();
  check(await visible(page, '[data-testid=yk-prompt][data-state=password]'), 'the prompt opens in its password state');
  check(await shows(page, '[data-testid=yk-prompt]', 'YubiKey Detected — Enter Password', 'the title'), 'titled "YubiKey Detected — Enter Password"');
  check(await shows(page, '[data-testid=yk-prompt]', 'Two-factor unlock: enter your master password, then tap the key when it blinks.', 'the hint'), 'with the two-factor hint');
  await shot(page, 'unlock-03-prompt-password');
  await page.fill('input[name=yk-prompt-password]', 'not-the-master');
  await page.click('[data-testid=yk-prompt-unlock]');
  check(await visible(page, '[data-testid=yk-prompt][data-state=challenging]'), '"yubikey-awaiting-tap" moves it to challenging');
  check(await shows(page, '[data-testid=yk-prompt]', 'Touch the gold disc on your YubiKey to unlock the vault.', 'the tap text'), 'asking for the touch');
  await shot(page, 'unlock-04-prompt-challenging');
  check(await touchUntil(async () => page.isVisible('[data-testid=yk-prompt][data-state=failed]'), 'the failed state'), '"yubikey-tap-timeout" moves it to failed');
  check(await shows(page, '[data-testid=yk-prompt]', 'Tap Timed Out', 'the title'), 'titled "Tap Timed Out"');
  check(await shows(page, '[data-testid=yk-prompt]', 'Invalid password — or this YubiKey is not enrolled for this vault', 'the reason'), 'with the reason');
  await shot(page, 'unlock-05-prompt-failed');
  await page.click('[data-testid=yk-prompt-retry]');
  check(await visible(page, '[data-testid=yk-prompt][data-state=password]'), 'Retry asks for the password again');
  await page.fill('input[name=yk-prompt-password]', kMaster);
  await page.click('[data-testid=yk-prompt-unlock]');
  check(await touchUntil(async () => !(await page.isVisible('[data-testid=yk-prompt]')), 'the prompt closing'), '"vault-unlocked" closes the prompt');
  check(await visible(page, '[data-testid=vault-unlocked]'), 'and the vault is open');

  // Two-factor unlock off, in the key dialog.
  check((await key('given')).status === 200, 'touches are given again');
  await page.click('[data-testid=vault-yubikeys]');
  check(await visible(page, '[data-testid=yk-security]'), 'the security section');
  check((await page.getAttribute('[data-testid=yk-twofa-switch]', 'aria-checked')) === 'true', 'the two-factor switch is on');
  await shot(page, 'unlock-06-manage-security');
  await page.click('[data-testid=yk-twofa-switch]');
  check(await visible(page, '[data-testid=yk-twofa]'), 'the switch asks for the master password');
  await page.fill('input[name=yk-twofa-password]', 'wrong-master');
  await page.click('[data-testid=yk-twofa-submit]');
  check(await shows(page, '[data-testid=yk-twofa] [data-testid=yk-error]', 'Master password does not match', 'the refusal'), 'a wrong password is refused');
  await page.fill('input[name=yk-twofa-password]', kMaster);
  await page.click('[data-testid=yk-twofa-submit]');
  check(await visible(page, '[data-testid=yk-report]'), 'the report');
  check(await shows(page, '[data-testid=yk-report]', 'Re-wrapped for the new vault key: Key 1.', 'the report text'), 'names the re-made key');
  await shot(page, 'unlock-07-twofa-off-report');
  await page.click('[data-testid=yk-report-done]');
  check(await until(async () => (await programInvoke(p, 'vault_get_status')).body.twofa_enabled === false, 'two-factor off').then(() => true, () => false), 'two-factor mode is off');

  // Retiring a challenge-response key: the vault moves to a new key that
  // only the PIV key is re-made for, and the old key is listed stale.
  const hmac = await programInvoke(p, 'vault_yubikey_enroll', { label: 'Old Key', auth: proof, replaceSerial: null });
  check(hmac.ok, `a challenge-response key enrolled (${JSON.stringify(hmac.body)})`);
  await page.click('[data-testid=yk-close]');
  await page.click('[data-testid=vault-yubikeys]');
  await page.click('[data-testid=yk-retire-open]');
  check(await visible(page, '[data-testid=yk-retire]'), 'the retirement panel');
  await page.fill('[data-testid=yk-retire] input[name=yk-master]', kMaster);
  await shot(page, 'unlock-08-retire');
  await page.click('[data-testid=yk-retire-submit]');
  check(await shows(page, '[data-testid=yk-report]', 'HMAC keys retired', 'the report'), 'the retirement report');
  check(await shows(page, '[data-testid=yk-report]', 'Re-wrapped for the new vault key: Key 1.', 'the re-made key'), 'the PIV key is re-made');
  check(await shows(page, '[data-testid=yk-report]', 'No longer unlocks (stale): Old Key.', 'the stale key'), 'the challenge-response key is stale');
  await shot(page, 'unlock-09-retire-report');
  await page.click('[data-testid=yk-report-done]');

  // Check & recover on a vault whose locked notes all open.
  await page.click('[data-testid=yk-recover-open]');
  check(await shows(page, '[data-testid=yk-health]', 'No locked notes or folders.', 'the health'), 'Check & recover reports a clean vault');
  await shot(page, 'unlock-10-check-recover');
  await page.click('[data-testid=yk-recover] button:has-text("Done")');
  await page.click('[data-testid=yk-close]');

  // A new vault set up for a tap only: the setup's last steps.
  await page.click('[data-testid=vault-lock]');
  await page.click('[data-testid=vault-reset-open]');
  await page.fill('input[name=vault-reset-word]', 'DELETE');
  await page.click('[data-testid=vault-reset-submit]');
  check(await visible(page, '[data-testid=vault-create]'), 'the vault is reset');
  check((await programInvoke(p, 'vault_create', { password: kMaster })).ok, 'a new vault');
  check((await programInvoke(p, 'vault_unlock', { password: kMaster })).ok, 'unlocked');
  await page.click('[data-testid=vault-back]');
  await page.click('[data-testid=open-protected]');
  await page.click('[data-testid=vault-yubikeys]');
  check(await shows(page, '[data-testid=yk-dialog]', 'Set Up YubiKey Unlock', 'the setup'), 'the setup dialog');
  await page.click('[data-testid=yk-add-open]');
  check(await shows(page, '[data-testid=yk-picker]', `serial ${kSerial}`, 'the picker'), 'the key is found');
  await page.fill('input[name=yk-master]', kMaster);
  await page.click('[data-testid=yk-enroll]');
  check(await visible(page, '[data-testid=yk-setup-backup]'), 'after the enrolment the setup offers a backup key');
  await page.click('[data-testid=yk-setup-skip]');
  check(await shows(page, '[data-testid=yk-setup-skip-warning]', 'losing it loses the vault', 'the warning'), 'skipping the backup warns');
  await page.click('[data-testid=yk-setup-skip-confirm]');
  check(await visible(page, '[data-testid=yk-setup-password]'), 'then the master password can be removed');
  check(((await page.textContent('[data-testid=yk-setup-password]')) ?? '').includes('From now on only your YubiKey opens the vault ('), 'with one key the step names that one key');
  await page.fill('input[name=yk-setup-master]', kMaster);
  await shot(page, 'unlock-11-setup-remove-password');
  await page.click('[data-testid=yk-setup-remove]');
  check(await shows(page, '[data-testid=yk-setup-done]', 'YubiKey Unlock Active', 'the end'), 'the setup ends with "YubiKey Unlock Active"');
  await shot(page, 'unlock-12-setup-done');
  await page.click('[data-testid=yk-setup-done] button');
  const status = (await programInvoke(p, 'vault_get_status')).body;
  check(status.has_password === false && status.has_yubikey_wraps === true, `the vault is key-only (${JSON.stringify(status)})`);

  // The key-only lock card: waits for a key, then starts the unlock itself.
  check((await p.control('POST', '/yubikeys', { serial: kSerial, present: false })).status === 200, 'the key pulled out');
  await page.click('[data-testid=vault-lock]');
  check(await visible(page, '[data-testid=vault-keyonly][data-state=waiting]'), 'the key-only card');
  check(await shows(page, '[data-testid=vault-keyonly]', 'Insert Your YubiKey', 'the title'), 'reads "Insert Your YubiKey"');
  await shot(page, 'unlock-13-keyonly-insert');
  check((await key('withheld')).status === 200, 'the key plugged in again');
  check(await visible(page, '[data-testid=vault-keyonly][data-state=tap]'), 'the card starts the unlock and asks for the tap');
  check(await shows(page, '[data-testid=vault-keyonly]', 'Touch the gold disc on your YubiKey to unlock the vault.', 'the tap text'), 'with the tap text');
  await shot(page, 'unlock-14-keyonly-tap');
  check(await touchUntil(async () => page.isVisible('[data-testid=vault-unlocked]'), 'the open vault'), 'the touch opens the key-only vault');
  await shot(page, 'unlock-15-keyonly-open');

  check(unknownCommands.length === 0, `no unknown commands (${unknownCommands.join(', ')})`);
  check(pageErrors.length === 0, `no page errors (${pageErrors.join('; ')})`);
} catch (e) {
  check(false, e.stack || e);
} finally {
  await browser?.close().catch(() => {});
  if (p) await p.stop();
  backend.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
}
finish('all passed', (n) => `${n} failure(s)`);
