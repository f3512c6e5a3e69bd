// The vault's security-key dialog in Chromium against the built program, the
// local backend and the host's simulated keys: the setup dialog's empty
// state and its key picker before and after a key is plugged in through the
// control server, a challenge-response enrolment with the master password, a
// second one of the same key answered with the replace question, a PIV
// enrolment of the same key listed beside the challenge-response one, and a
// removal confirmed by a tap.
// Every state is saved as a 1200x800 screenshot.
//
//   node tests/e2e/vault_yubikeys.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, failures, finish, launchBrowser, programInvoke, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, text, until, visible } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('vault_yubikeys.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const shows = (page, selector, wanted, what) =>
  until(async () => ((await text(page, selector)) ?? '').includes(wanted), what).then(() => true, () => false);

const tmp = tempDir('quillon-yubikeys-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'keys@quillon.local';
const kPassword = 'keys-account-pw';
const kMaster = 'master-pass-8765';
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
  await signInOnPage(page, p.mainUrl, kEmail, kPassword);
  check(await visible(page, '[data-testid=main-layout]'), 'signed in');
  check((await programInvoke(p, 'vault_create', { password: kMaster })).ok, 'vault created');
  check((await programInvoke(p, 'vault_unlock', { password: kMaster })).ok, 'vault unlocked');

  await page.click('[data-testid=tab-vault]');
  await page.click('[data-testid=open-protected]');
  check(await visible(page, '[data-testid=vault-unlocked]'), 'the open vault shows');
  check((await text(page, '[data-testid=vault-yubikeys]'))?.includes('Set up YubiKey'), 'without keys the button reads "Set up YubiKey"');
  await page.click('[data-testid=vault-yubikeys]');
  check(await visible(page, '[data-testid=yk-dialog]'), 'the dialog opens');
  check(await shows(page, '[data-testid=yk-dialog]', 'Set Up YubiKey Unlock', 'the setup title'), 'titled "Set Up YubiKey Unlock"');
  check(await shows(page, '[data-testid=yk-wraps]', 'No YubiKeys enrolled yet', 'the empty state'), 'the empty state');
  await shot(page, '01-setup-empty');

  await page.click('[data-testid=yk-add-open]');
  check(await shows(page, '[data-testid=yk-picker]', "No YubiKey found. Make sure it's plugged in.", 'the picker'), 'no key: the picker says so');
  check((await page.inputValue('input[name=yk-name]')) === 'Key 1', 'the new key is named "Key 1"');
  check(await page.isDisabled('[data-testid=yk-enroll]'), '"Enroll Key" waits for a key and a proof');
  await shot(page, '02-add-no-key');
  check((await p.control('POST', '/yubikeys', { serial: 7001, present: true })).status === 200, 'a key plugged in');
  check(await shows(page, '[data-testid=yk-picker]', 'serial 7001', 'the picker poll'), 'the picker finds it');
  await page.fill('input[name=yk-name]', '  ');
  check(await shows(page, '[data-testid=yk-add]', 'Name the key first', 'the name check'), 'a blank name is refused');
  await page.fill('input[name=yk-name]', 'Key 1');
  check(await page.isChecked('[data-testid=yk-kind-piv]'), 'a new key is enrolled in PIV unless asked otherwise');
  await page.click('[data-testid=yk-kind-hmac]');
  await page.fill('input[name=yk-master]', 'wrong-master');
  await page.click('[data-testid=yk-enroll]');
  check(await shows(page, '[data-testid=yk-error]', 'Master password does not match', 'the proof error'), 'a wrong master password is refused');
  await shot(page, '03-add-wrong-password');
  await page.fill('input[name=yk-master]', kMaster);
  await page.click('[data-testid=yk-enroll]');
  check(await shows(page, '[data-testid=yk-wraps]', 'Key 1', 'the enrolled key'), 'the enrolled key is listed');
  check(await shows(page, '[data-testid=yk-wraps]', 'Challenge-response · serial 7001', 'its kind'), 'with its kind and serial');

  // The same key again: the page asks before replacing its entry.
  await page.click('[data-testid=yk-add-open]');
  check((await page.inputValue('input[name=yk-name]')) === 'Key 2', 'the next key is named "Key 2"');
  check(await shows(page, '[data-testid=yk-picker]', 'serial 7001', 'the picker'), 'the picker finds the key');
  await page.click('[data-testid=yk-kind-hmac]');
  await page.fill('input[name=yk-master]', kMaster);
  await page.click('[data-testid=yk-enroll]');
  check(await visible(page, '[data-testid=yk-duplicate]'), 'the same key again asks to replace');
  check(await shows(page, '[data-testid=yk-duplicate]', "already enrolled as 'Key 1'", 'the question'), 'naming the entry it replaces');
  await shot(page, '04-add-duplicate');
  await page.click('[data-testid=yk-duplicate] button.danger');
  check(await shows(page, '[data-testid=yk-wraps]', 'Key 2', 'the replaced key'), 'the entry is replaced');
  check((await page.$$('[data-testid=yk-wrap]')).length === 1, 'one entry for the key');

  // The same key's PIV application: a key made in its highest free slot.
  await page.click('[data-testid=yk-add-open]');
  check(await shows(page, '[data-testid=yk-picker]', 'serial 7001', 'the picker'), 'the picker finds the key again');
  await page.fill('input[name=yk-name]', 'Desk Card');
  await page.fill('input[name=yk-master]', kMaster);
  await shot(page, '05-add-piv');
  await page.click('[data-testid=yk-enroll]');
  check(await shows(page, '[data-testid=yk-wraps]', 'Desk Card', 'the PIV key'), 'the PIV key is listed');
  check(await shows(page, '[data-testid=yk-dialog]', 'Manage YubiKeys', 'the title'), 'with keys the dialog reads "Manage YubiKeys"');
  check(await until(async () => (await page.$$('[data-testid=yk-wrap]')).length === 2, 'both entries').then(() => true, () => false), 'both entries are listed');
  const rows = await page.$$eval('[data-testid=yk-wrap]', (els) => els.map((e) => e.textContent));
  check(rows[0].includes('Desk Card') && rows[0].includes('PIV slot 0x95 · serial 7001') && !rows[0].includes('2FA'), `the PIV entry first (${rows[0]})`);
  check(rows[1].includes('Key 2') && rows[1].includes('Challenge-response'), 'then the challenge-response entry');
  const keys = (await p.control('POST', '/yubikeys', { serial: 7001, present: true })).body;
  check(JSON.stringify(keys?.keys?.[0]?.piv?.slots) === '[149]', `the card holds the new key in slot 0x95 (${JSON.stringify(keys)})`);
  check((await text(page, '[data-testid=yk-list-note]')) === 'Each key listed here can unlock the vault on its own.', 'two keys without 2FA: each unlocks on its own');
  await shot(page, '06-manage-both');

  // Removal, confirmed by a tap on the enrolled key.
  await page.click('[aria-label="Remove Key 2"]');
  check(await visible(page, '[data-testid=yk-remove]'), 'removing asks for proof');
  await page.click('[data-testid=yk-auth-tap]');
  await page.click('[data-testid=yk-tap]');
  check(await visible(page, '[data-testid=yk-tap-done]'), 'the tap is accepted');
  await shot(page, '07-remove-tapped');
  await page.click('[data-testid=yk-remove-submit]');
  check(await until(async () => (await page.$$('[data-testid=yk-wrap]')).length === 1, 'one entry left').then(() => true, () => false), 'the entry is removed');
  const wraps = (await programInvoke(p, 'vault_yubikey_list_wraps')).body;
  check(Array.isArray(wraps) && wraps.length === 1 && wraps[0].kind === 'piv', 'the config keeps only the PIV entry');
  await shot(page, '08-manage-after-removal');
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
