// The account's pages in Chromium against the built program and the local
// backend: the password-reset form, sign-in with Google through a second
// browser tab standing in for the system browser (its waiting panel and
// Cancel too), the Sign-in & Security card (an account made through Google
// has one method and cannot unlink it; a password set there makes two), the
// USB login key panel, and the USB sign-in dialogs. Every state is saved as
// a 1200x800 screenshot. Binds the fixed OAuth callback ports.
//
//   node tests/e2e/account_window.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, failures, finish, launchBrowser, pageInvoke, screenshotsIn, scriptArgs, shot, sleep, startBackend, startProgram, tempDir, text, until, visible } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('account_window.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-account-');
const backendDir = path.join(tmp, 'backend');
const backend = await startBackend(backendProgram, backendDir);
backend.addUser('quinn@quillon.local', 'quinn-password');
const files = {
  'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }),
  'site.json': JSON.stringify({ url: 'https://site.example' }),
};

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  browser = await launchBrowser(path.join(tmp, 'profile'));
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  await page.goto(p.mainUrl);
  check(await visible(page, '[data-testid=login-screen]'), 'signed out, the login screen shows');
  check(await page.isEnabled('[data-testid=oauth-google]'), 'the Google button is offered');
  check(await page.isDisabled('[data-testid=oauth-microsoft]'), 'Microsoft is not offered yet');
  check((await text(page, '[data-testid=oauth-microsoft]')).includes('Coming soon'), 'Microsoft reads "Coming soon"');
  const hint = (await text(page, '.hint-line'))?.trim();
  check(hint === 'Have a USB login key? Just plug it in.', `the USB key hint shows: ${hint}`);
  await shot(page, '01-login-with-google');

  // A fifth device: the backend refuses it with DEVICE_LIMIT, the page offers
  // to sign in here anyway, which ends the other devices' sessions.
  for (let i = 0; i < 4; i++) {
    const r = await fetch(`${backend.url}/functions/v1/auth-login`, {
      method: 'POST',
      headers: { 'content-type': 'application/json', apikey: backend.anonKey, authorization: `Bearer ${backend.anonKey}` },
      body: JSON.stringify({ email: 'quinn@quillon.local', password: 'quinn-password', device_fingerprint: `other-device-${i}`, device_name: `Other ${i}` }),
    });
    check(r.status === 200, `another device signs in (${i + 1} of 4)`);
  }
  await page.fill('input[name=email]', 'quinn@quillon.local');
  await page.fill('input[name=password]', 'quinn-password');
  await page.click('[data-testid=login-submit]');
  check(await visible(page, '[data-testid=device-limit]'), 'the fifth device gets the device-limit box');
  check((await text(page, '[data-testid=device-limit] strong')) === 'Device Limit Reached' &&
    (await text(page, '[data-testid=device-limit] p')) === 'Maximum 4 devices allowed' &&
    (await text(page, '[data-testid=force-login]'))?.trim() === 'Sign in here (log out all other devices)', 'with its texts');
  await shot(page, '00-device-limit');
  await page.click('[data-testid=force-login]');
  check(await visible(page, '[data-testid=login-success]'), 'signing in here succeeds');
  const sessions = fs.readFileSync(path.join(backendDir, 'sessions.json'), 'utf8');
  check(!sessions.includes('other-device-'), 'the other devices were signed out');
  await pageInvoke(page, 'auth_logout');
  await page.reload();
  check(await visible(page, '[data-testid=login-screen]'), 'signed out again for the rest');

  // "Forgot password?": the address is checked before anything is sent.
  await page.fill('input[name=email]', 'quinn@quillon.local');
  await page.click('[data-testid=forgot-password]');
  check(await visible(page, '[data-testid=reset-dialog]'), 'the reset dialog opens');
  check((await page.inputValue('input[name=reset-email]')) === 'quinn@quillon.local', 'the typed e-mail is prefilled');
  await page.fill('input[name=reset-email]', '   ');
  check(await page.isDisabled('[data-testid=reset-send]'), '"Send reset link" waits for an address');
  await page.fill('input[name=reset-email]', 'quinn@quillon');
  await page.click('[data-testid=reset-send]');
  check((await text(page, '[data-testid=reset-error]')) === 'Please enter a valid email address', 'an invalid address is refused');
  check(!fs.existsSync(path.join(backendDir, 'resets.json')), 'nothing reached the backend');
  await shot(page, '02-reset-invalid');
  await page.fill('input[name=reset-email]', 'quinn@quillon.local');
  await page.click('[data-testid=reset-send]');
  check(await visible(page, '[data-testid=reset-sent]'), '"Check your email" shows');
  check(
    (await text(page, '[data-testid=reset-sent]')) ===
      'If an account exists for quinn@quillon.local, a password reset link is on its way. Follow it to choose a new password, then sign in here.',
    'the sentence names the address',
  );
  const mails = fs.existsSync(path.join(backendDir, 'mail')) ? fs.readdirSync(path.join(backendDir, 'mail')) : [];
  check(mails.length === 1, 'the reset mail was written');
  if (mails.length) {
    const mail = fs.readFileSync(path.join(backendDir, 'mail', mails[0]), 'utf8');
    check(mail.includes('redirect_to=https%3A%2F%2Fsite.example%2Fen%2Fauth%2Freset-password'), 'the link returns to the site\'s reset page');
  }
  await shot(page, '03-reset-sent');
  await page.click('[data-testid=reset-dialog] button:has-text("Back to sign in")');

  // Google: the waiting panel, then Cancel, which shows no error.
  await page.click('[data-testid=oauth-google]');
  check(await visible(page, '[data-testid=oauth-waiting]:has-text("Complete authentication in your browser")'), 'the waiting panel shows');
  const opened = await until(async () => (await p.state()).opened?.find((o) => o.argv[0]?.includes('/auth/v1/authorize')), 'the authorization page opened');
  check(opened.argv[0].startsWith(`${backend.url}/auth/v1/authorize?provider=google&redirect_to=http%3A%2F%2Flocalhost%3A87`), `the backend's authorization page: ${opened.argv[0].slice(0, 120)}`);
  await shot(page, '04-oauth-waiting');
  await page.click('[data-testid=oauth-cancel]');
  await until(async () => (await page.$('[data-testid=oauth-waiting]')) === null, 'the waiting panel leaves');
  await sleep(300);
  check((await page.$('[data-testid=login-error]')) === null, '"cancelled" shows no error');
  const events = (await p.control('GET', '/events')).body;
  check(events.some((e) => e.name === 'oauth-complete' && e.payload?.message === 'cancelled'), 'the back end ended the flow with "cancelled"');

  // Google again, completed in a second tab standing in for the browser.
  const before = (await p.state()).opened.length;
  await page.click('[data-testid=oauth-google]');
  const again = await until(async () => {
    const o = (await p.state()).opened;
    return o.length > before && o[o.length - 1];
  }, 'the authorization page opened again');
  const tab = await browser.newPage();
  await tab.goto(again.argv[0]);
  check((await tab.textContent('h1')) === 'Sign in with Google', "the provider's page asks the account");
  await shot(tab, '05-provider-page');
  await tab.fill('input[name=email]', 'rae@quillon.local');
  await Promise.all([tab.waitForURL(/localhost:87\d\d\/callback/), tab.click('button[type=submit]')]);
  check((await tab.title()) === 'Login Successful', 'the callback answers the success page');
  await shot(tab, '06-callback-success').catch(() => {});
  await tab.close().catch(() => {});
  check(await visible(page, '[data-testid=main-layout]'), 'the page signs in after "oauth-complete"');
  check((await text(page, '[data-testid=titlebar-email]')) === '(rae@quillon.local)', 'signed in as the Google account');

  // Sign-in & Security: one method, which cannot be unlinked.
  await page.click('[data-testid=open-settings]');
  await page.click('[data-testid=section-about-button]');
  check(await visible(page, '[data-testid=method-google]'), 'the card lists Google');
  check(await page.isDisabled('[data-testid=method-google] button:has-text("Unlink")'), 'Unlink is disabled for the only method');
  check((await text(page, '[data-testid=unlink-hint]')) === "Set a password first — you can't remove your only sign-in method", 'the hint says why');
  check(
    (await text(page, '[data-testid=external-only]')) === 'You sign in with Google only. Set a password to also sign in with your email.',
    'the card says how this account signs in',
  );
  check((await text(page, '[data-testid=password-open]')) === 'Set a password', 'the card offers "Set a password"');
  check(await visible(page, '[data-testid=usb-no-keys]'), 'the USB panel says no key is enrolled');
  await page.click('[data-testid=usb-enroll-toggle]');
  check((await text(page, '[data-testid=usb-no-drives]')) === 'No USB drives detected — plug one in and hit Refresh', 'no removable drive is listed');
  await page.locator('[data-testid=signin-security]').scrollIntoViewIfNeeded();
  await shot(page, '07-signin-security-google-only');
  await page.click('[data-testid=usb-enroll-toggle]');

  // "Manage on the website" opens the site's account page.
  await page.click('button:has-text("Manage on the website")');
  check(!!(await until(async () => (await p.state()).opened.find((o) => o.argv[0] === 'https://site.example/en/account'), 'the account page opened')), 'the site\'s account page opens');

  // Setting a password: the form's checks, then the call.
  await page.click('[data-testid=password-open]');
  check(await visible(page, '[data-testid=password-dialog] h2:has-text("Set a Password")'), 'the dialog "Set a Password" opens');
  check((await page.$('input[aria-label="Current password"]')) === null, 'no current password is asked');
  await page.fill('input[aria-label="New password"]', 'short');
  await page.fill('input[aria-label="Confirm new password"]', 'short');
  await page.click('[data-testid=password-save]');
  check((await text(page, '[data-testid=password-error]')) === 'Password must be at least 6 characters', 'a short password is refused');
  await page.fill('input[aria-label="New password"]', 'rae-password');
  await page.click('[data-testid=password-save]');
  check((await text(page, '[data-testid=password-error]')) === 'Passwords do not match', 'differing entries are refused');
  await shot(page, '08-set-password-mismatch');
  await page.fill('input[aria-label="Confirm new password"]', 'rae-password');
  await page.click('[data-testid=password-save]');
  check((await text(page, '[data-testid=password-done]')) === 'Password set', '"Password set" shows');
  await until(async () => (await page.$('[data-testid=password-dialog]')) === null, 'the dialog closes');
  check(await visible(page, '[data-testid=signin-methods] li:has-text("Email + password")'), 'the card lists "Email + password"');
  check((await text(page, '[data-testid=password-open]')) === 'Change password', 'the card offers "Change password"');

  // With two methods, Google may go.
  await page.click('[data-testid=method-google] button:has-text("Unlink")');
  check(await visible(page, '[data-testid=method-google]:has-text("Unlink?")'), 'Unlink asks first');
  await shot(page, '09-unlink-confirm');
  await page.click('[data-testid=method-google] button:has-text("Yes")');
  await until(async () => (await page.$('[data-testid=method-google]')) === null, 'Google is unlinked');
  check(true, 'Google is unlinked');

  // The USB sign-in dialogs, driven by the events the back end sends.
  const emit = (event, payload) => pageInvoke(page, 'plugin:event|emit_to', { target: 'main', event, payload });
  await emit('usb-login-status', { phase: 'signing_in', email: 'quinn@quillon.local', currentEmail: null, message: null });
  check(await visible(page, '[data-testid=usb-progress]:has-text("Signing in as quinn@quillon.local…")'), 'the progress dialog shows the sign-in');
  await shot(page, '10-usb-signing-in');
  await emit('usb-login-status', { phase: 'failed', email: 'quinn@quillon.local', currentEmail: null, message: 'USB login failed: Key revoked' });
  check((await text(page, '[data-testid=usb-progress-text]')) === 'USB login failed: Key revoked', 'a failure shows its message');
  await shot(page, '11-usb-failed');
  await page.click('[data-testid=usb-progress] button:has-text("Retry")');
  check(await visible(page, '[data-testid=usb-progress-text]:has-text("No pending USB login")'), 'a retry without an offer says so');
  await page.click('[data-testid=usb-progress] button:has-text("Close")');
  await emit('usb-login-confirm-switch', { email: 'quinn@quillon.local', currentEmail: 'rae@quillon.local' });
  check(await visible(page, '[data-testid=usb-switch-prompt]'), 'the switch prompt opens');
  await shot(page, '12-usb-switch-prompt');
  await page.click('[data-testid=usb-switch-prompt] button:has-text("Switch account")');
  check(await visible(page, '[data-testid=usb-switch-prompt] .error:has-text("No pending USB login")'), 'switching without an offer answers its error');
  await page.click('[data-testid=usb-switch-prompt] button:has-text("Stay signed in")');
  await emit('usb-login-status', { phase: 'done', email: 'rae@quillon.local', currentEmail: null, message: null });
  check(await visible(page, '[data-testid=usb-progress]:has-text("Signed in as rae@quillon.local")'), '"done" shows the account');
  await until(async () => (await page.$('[data-testid=usb-progress]')) === null, 'the done dialog clears itself', 4000);
  check(true, 'the done dialog clears itself');
  check(pageErrors.length === 0, `no page errors: ${pageErrors.join('; ')}`);
} catch (e) {
  check(false, e.stack || e);
} finally {
  if (browser) await browser.close().catch(() => {});
  if (p) {
    const code = await p.stop();
    check(code === 0, `the program ended with 0 (${code})`);
    if (failures > 0) console.log('--- program stderr ---\n' + p.stderr + '\n--- session log ---\n' + p.sessionLog());
  }
  backend.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
}
finish('account window: all checks passed');
