// The main window in Chromium against the built program and the local
// backend: sign-in and sign-out through the login screen, the settings
// sections writing settings.json, the tab fallback, a user switch, the
// permissions dialog, the expansion beep, a native dialog answered by the
// host, hiding to the tray, and the update banner with signed manifests.
// Every main state is saved as a 1200x800 screenshot.
//
//   node tests/e2e/main_window.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, failures, fillSignIn, finish, kLimitMs, launchBrowser, minisignKey, pageInvoke, programInvoke, screenshotsIn, scriptArgs, shot, signInOnPage, sleep, startBackend, startProgram, tempDir, text, until, visible, watchUnknownCommands } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('main_window.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-main-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'demo@quillon.local';
const kPassword = 'demo-password-1';
backend.addUser(kEmail, kPassword);
backend.addUser('second@quillon.local', 'second-password');
const key = minisignKey();
const files = {
  'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }),
  'updater.json': JSON.stringify({ publicKey: key.publicKeyB64 }),
};

let p = null;
let browser = null;

async function openSection(page, id) {
  await page.click('[data-testid=open-settings]');
  await page.click(`[data-testid=section-${id}-button]`);
  await page.waitForSelector(`[data-testid=section-${id}]`);
}

const changedKeys = (a, b) => [...new Set([...Object.keys(a), ...Object.keys(b)])].filter((k) => JSON.stringify(a[k]) !== JSON.stringify(b[k])).sort();

try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  browser = await launchBrowser(path.join(tmp, 'profile'));
  // AudioContext and speech are replaced by recorders before any page script runs.
  await browser.addInitScript(() => {
    window.__tones = [];
    window.__spoken = [];
    class FakeParam { setValueAtTime() {} exponentialRampToValueAtTime() {} }
    class FakeNode { connect() {} }
    class FakeOscillator extends FakeNode {
      constructor() { super(); this.frequency = { value: 0 }; this.type = 'sine'; }
      start() { window.__tones.push(this.frequency.value); }
      stop() {}
    }
    window.AudioContext = class {
      constructor() { this.currentTime = 0; this.destination = new FakeNode(); }
      createOscillator() { return new FakeOscillator(); }
      createGain() { const g = new FakeNode(); g.gain = new FakeParam(); return g; }
    };
  });
  let page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push(m.text()));
  const unknownCommands = watchUnknownCommands(page);

  // Signed out: the splash, then the login screen.
  await page.goto(p.mainUrl);
  check(await visible(page, '[data-testid=login-screen]'), 'signed out, the login screen shows');
  await shot(page, '01-login');

  // Bad input is refused before anything is called.
  await page.fill('input[name=email]', 'not-an-email');
  await page.fill('input[name=password]', 'x');
  await page.click('[data-testid=login-submit]');
  check((await page.textContent('[data-testid=login-error]')) === 'Please enter a valid email address', 'an invalid e-mail is refused');
  // A wrong password shows the back end's text under the form.
  await page.fill('input[name=email]', kEmail);
  await page.fill('input[name=password]', 'wrong-password');
  await page.click('[data-testid=login-submit]');
  await page.waitForSelector('[data-testid=login-error]');
  await until(async () => (await page.textContent('[data-testid=login-error]')) !== 'Please enter a valid email address', 'the sign-in error');
  await shot(page, '02-login-error');

  // Sign in with Enter in the password field.
  await fillSignIn(page, kEmail, kPassword);
  // The success view gives way to the main layout once the data is loaded, so
  // its text is read in the same step that finds it.
  const successText = await page
    .waitForFunction(() => document.querySelector('[data-testid=login-success]')?.textContent || null, null, { timeout: kLimitMs })
    .then((h) => h.jsonValue(), () => null);
  check(successText !== null, '"Login Successful!" shows');
  check((successText ?? '').includes('Loading your data'), '"Loading your data" shows');
  await shot(page, '03-login-success');
  check(await visible(page, '[data-testid=main-layout]'), 'the main layout shows after the sign-in');
  check((await page.textContent('[data-testid=titlebar-email]')) === `(${kEmail})`, 'the title bar shows the e-mail');
  check((await page.textContent('[data-testid=right-hint]')).includes('Select a snippet or create a new one'), 'the snippets hint shows');
  check((await p.state()).windows.find((w) => w.label === 'main')?.visible === true, 'the page shows its window once loaded');
  await shot(page, '04-main-snippets');
  // Without a configured path the Quick Launch App button answers with the
  // command's text as a danger toast.
  await page.click('button[aria-label="Quick Launch App"]');
  await until(async () => (await text(page, '[data-testid=toast]')) === 'No quick launch app configured. Go to Settings to configure it.', 'the Quick Launch App button answers that no app is configured');
  check(await page.$eval('[data-testid=toast]', (e) => e.classList.contains('toast-danger')), 'as a danger toast');

  // Settings sections, each as it looks.
  for (const [i, id] of ['insertion', 'vault', 'shortcuts', 'sync', 'about'].entries()) {
    await openSection(page, id);
    await page.waitForSelector('[data-testid=section-insertion] [data-testid=settings-loading]', { state: 'detached', timeout: 2000 }).catch(() => {});
    await shot(page, `05-settings-${i + 1}-${id}`);
  }
  await openSection(page, 'sync');
  await page.click('[data-testid=open-proxy]');
  await page.waitForSelector('[data-testid=proxy-dialog] input[aria-label="Proxy URL"]');
  await shot(page, '06-proxy-dialog');
  await page.click('[data-testid=proxy-dialog] button:has-text("Cancel")');

  // A back-end commit while the page is open, then an Insertion toggle: only
  // the toggled key (and its stamp) changes, and the commit survives.
  await openSection(page, 'insertion');
  const fresh = (await pageInvoke(page, 'get_settings')).body;
  const commit = await pageInvoke(page, 'update_settings', { settings: { ...fresh, maxSuggestions: 7 } });
  check(commit.ok, 'a back-end commit of maxSuggestions');
  const before = await until(() => p.settingsFile(), 'settings.json');
  const wasOn = before.playSound === true;
  await page.click('[data-testid=switch-playSound]');
  const after = await until(() => { const s = p.settingsFile(); return s && s.playSound !== wasOn && s; }, 'the toggle in settings.json');
  check(JSON.stringify(changedKeys(before, after)) === JSON.stringify(['playSound', 'settingsUpdatedAt']), `the toggle changed only its key and the stamp: ${changedKeys(before, after)}`);
  check(after.maxSuggestions === 7, 'the back-end commit survived the toggle');

  // The shortcut recorder stores a complete combination only.
  await openSection(page, 'shortcuts');
  await page.click('[data-testid=shortcut-toggleExpansionShortcut]');
  await page.keyboard.down('Control');
  check((await page.textContent('[data-testid=recording-toggleExpansionShortcut]')) === 'Ctrl+...', 'a held modifier reads "Ctrl+..."');
  check(await page.isDisabled('[data-testid=recorder-toggleExpansionShortcut] button:has-text("Confirm")'), 'an incomplete shortcut cannot be confirmed');
  await page.keyboard.down('Shift');
  await page.keyboard.press('KeyE');
  await page.keyboard.up('Shift');
  await page.keyboard.up('Control');
  check((await page.textContent('[data-testid=recording-toggleExpansionShortcut]')) === 'Ctrl+Shift+E', 'the combination reads "Ctrl+Shift+E"');
  await shot(page, '07-shortcut-recorder');
  await page.click('[data-testid=recorder-toggleExpansionShortcut] button:has-text("Confirm")');
  // The shortcut is one of the per-OS keys: the back end's answer tells.
  await until(async () => (await pageInvoke(page, 'get_settings')).body.toggleExpansionShortcut === 'Ctrl+Shift+E', 'the stored shortcut');
  check(true, 'the confirmed shortcut is stored');

  // The interface language: Spanish (Chile) persists across a reload.
  await openSection(page, 'about');
  await page.selectOption('[data-testid=select-uiLanguage]', 'es-CL');
  await until(() => p.settingsFile()?.uiLanguage === 'es-CL', 'uiLanguage in settings.json');
  await page.reload();
  await page.waitForSelector('[data-testid=main-layout]');
  await openSection(page, 'about');
  check((await page.textContent('[data-testid=row-uiLanguage]')).includes('Idioma de la interfaz'), 'the language label follows es-CL after a reload');
  check((await page.inputValue('[data-testid=select-uiLanguage]')) === 'es-CL', 'the language choice persists');
  // The last session's summary is Markdown, shown rendered; its HTML stays text.
  const kDigest = '# Session digest\n\n- **Outcome:** clean exit\n- <b>raw</b>\n\n## Environment\n\n```\napp_version=1.0.4 git=0123abcd\n```\n';
  await page.route('**/ipc/logs_read_last_digest', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(kDigest) }));
  await page.click('[data-testid=last-session]');
  check(await visible(page, '[data-testid=digest]'), 'the last session digest shows');
  const digest = await page.$eval('[data-testid=digest]', (d) => ({ h: d.querySelector('h1')?.textContent, strong: d.querySelector('strong')?.textContent, b: d.querySelector('b') !== null, text: d.textContent })).catch(() => null);
  check(digest?.h === 'Session digest' && digest.strong === 'Outcome:' && !digest.b && digest.text.includes('<b>raw</b>') && !digest.text.includes('**'),
    `the digest is rendered, its raw HTML shown as text (${JSON.stringify(digest)})`);
  await shot(page, '08a-last-session');
  await page.unroute('**/ipc/logs_read_last_digest');
  await page.click('[data-testid=manage-sessions]');
  check(await visible(page, '[data-testid=sessions] li'), 'active sessions are listed');
  check((await page.textContent('[data-testid=sessions] li.current'))?.includes('(This device)'),
    "this device's session is highlighted and marked \"(This device)\"");
  check((await page.textContent('[data-testid=manage-sessions]')) === 'Hide', '"Manage" turns into "Hide"');
  await shot(page, '08-about-es');
  // Hidden, then listed again while the answer is on its way, and empty.
  await page.click('[data-testid=manage-sessions]');
  check((await page.$('[data-testid=sessions]')) === null && (await page.textContent('[data-testid=manage-sessions]')) === 'Manage',
    '"Hide" closes the list');
  let releaseSessions;
  const sessionsHeld = new Promise((resolve) => { releaseSessions = resolve; });
  await page.route('**/ipc/auth_list_sessions', async (route) => {
    await sessionsHeld;
    await route.fulfill({ status: 200, contentType: 'application/json', body: '[]' });
  });
  await page.click('[data-testid=manage-sessions]');
  await page.waitForSelector('[data-testid=sessions-loading]');
  check((await page.textContent('[data-testid=sessions-loading]')) === 'Loading sessions...', 'the listing reads "Loading sessions..."');
  releaseSessions();
  await page.waitForSelector('[data-testid=sessions-empty]');
  check((await page.textContent('[data-testid=sessions-empty]')) === 'No active sessions found', 'an empty list reads "No active sessions found"');
  await page.locator('[data-testid=sessions-empty]').scrollIntoViewIfNeeded();
  await shot(page, '08c-sessions-empty');
  await page.unroute('**/ipc/auth_list_sessions');
  await page.selectOption('[data-testid=select-uiLanguage]', 'en');
  await until(() => p.settingsFile()?.uiLanguage === 'en', 'uiLanguage back to en');

  // Open Data Folder hands the storage folder to the system's open tool.
  const storage = (await pageInvoke(page, 'get_storage_directory')).body;
  await page.click('button:has-text("Open Data Folder")');
  await until(async () => (await p.state()).opened?.some((o) => o.tool === 'open' && o.argv[0] === storage), 'the data folder opened');
  check((await page.$('[data-testid=about-folder-error]')) === null, 'opening the data folder shows no error');
  // A folder the system cannot open shows the reason beside the button.
  await page.route('**/ipc/open_data_folder', (route) =>
    route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('Failed to open the folder: No such file or directory') }));
  await page.click('button:has-text("Open Data Folder")');
  await page.waitForSelector('[data-testid=about-folder-error]');
  check((await page.textContent('[data-testid=about-folder-error]')).includes('No such file or directory'), 'a failed open shows its reason');
  await page.locator('[data-testid=about-folder-error]').scrollIntoViewIfNeeded();
  await shot(page, '08b-about-folder-error');
  await page.unroute('**/ipc/open_data_folder');

  // A native dialog answered through POST /dialog: the quick-launch file picker.
  await openSection(page, 'vault');
  await page.click('[data-testid=quicklaunch-panel] button:has-text("Browse")');
  const waiting = await until(async () => (await p.state()).dialogs?.[0], 'a waiting dialog');
  check(waiting.kind === 'open' && waiting.title === 'Select App to Launch', `the open dialog waits: ${JSON.stringify(waiting)}`);
  const answered = await p.control('POST', '/dialog', { paths: ['/apps/Notes.app'] });
  check(answered.status === 200, 'POST /dialog answers it');
  await until(async () => (await page.inputValue('input[aria-label="App Path"]')) === '/apps/Notes.app', 'the chosen path in the field');
  check((await p.state()).dialogs.length === 0, 'no dialog waits any more');
  await page.click('button:has-text("Save Quick Launch Settings")');
  await until(() => p.settingsFile()?.quickLaunchAppPath === '/apps/Notes.app', 'quickLaunchAppPath in settings.json');
  check(true, 'the quick-launch path is saved');

  // templatesEnabled off while Templates is open falls back to Snippets.
  await openSection(page, 'insertion');
  if (!(await page.getAttribute('[data-testid=switch-templatesEnabled]', 'aria-checked')).includes('true'))
    await page.click('[data-testid=switch-templatesEnabled]');
  await until(() => p.settingsFile()?.templatesEnabled === true, 'templates on');
  await page.waitForSelector('[data-testid=tab-templates]');
  await page.click('[data-testid=tab-templates]');
  check((await page.textContent('[data-testid=right-hint]')).includes('Select a template'), 'the Templates view is open');
  const off = (await pageInvoke(page, 'get_settings')).body;
  await pageInvoke(page, 'update_settings', { settings: { ...off, templatesEnabled: false } });
  await p.control('POST', '/tray', { item: 'Disable Expansion' }); // the page reloads its settings
  await until(async () => (await page.$('[data-testid=tab-templates]')) === null, 'the Templates tab goes away');
  check((await page.textContent('[data-testid=right-hint]')).includes('Select a snippet'), 'the view fell back to Snippets');
  await p.control('POST', '/tray', { item: 'Disable Expansion' });

  // An expansion typed into a host application beeps at 600 Hz.
  const created = await pageInvoke(page, 'create_snippet', { snippet: { name: 'Address', abbreviation: 'addr', content: '1 Main Street', tags: [] } });
  check(created.ok, 'a snippet is created');
  await until(async () => (await p.state()).tray.items.find((i) => i.id === 'disable_expansion')?.checked === false, 'expansion on');
  await p.control('POST', '/apps', { bundleId: 'com.example.editor', name: 'Editor', text: '' });
  await page.evaluate(() => (window.__tones.length = 0));
  await p.control('POST', '/keys', { text: 'addr ' });
  await until(async () => (await p.state()).focused?.text === '1 Main Street', 'the expansion in the field');
  const tones = await until(() => page.evaluate(() => window.__tones.length && window.__tones), 'a tone');
  check(tones.includes(600), `the expansion beeped at 600 Hz: ${tones}`);

  // Hide to the tray: the window hides, the page keeps running.
  await page.click('[data-testid=close-to-tray]');
  await until(async () => (await p.state()).windows.find((w) => w.label === 'main')?.visible === false, 'the window hidden');
  check(true, '"Close to tray" hides the window');

  // The permissions dialog: Accessibility revoked before the page loads.
  await p.control('POST', '/permissions', { accessibility: false });
  await page.reload();
  check(await visible(page, '[data-testid=permissions-dialog]'), 'the permissions dialog opens while Accessibility is missing');
  check((await page.textContent('[data-testid=perm-accessibility]')) === 'Not allowed', 'Accessibility reads "Not allowed"');
  await shot(page, '09-permissions-missing');
  await p.control('POST', '/permissions', { accessibility: true });
  const allSet = await until(async () => (await page.textContent('[data-testid=perm-summary]').catch(() => '')) === 'All set. Typing expansion is on.', 'all set', 5000).catch(() => false);
  check(allSet, 'granting it turns the dialog to "All set. Typing expansion is on."');
  check((await page.textContent('[data-testid=perm-close]')) === 'Done', 'the close button reads "Done"');
  await shot(page, '10-permissions-all-set');
  await page.click('[data-testid=perm-close]');

  // "user-switched" reloads the page: another account signs in meanwhile.
  await page.waitForSelector('[data-testid=main-layout]');
  await page.evaluate(() => (window.__beforeSwitch = true));
  const switched = await programInvoke(p, 'auth_login', { email: 'second@quillon.local', password: 'second-password', force: false });
  check(switched.ok && switched.body.success === true, 'another account signs in');
  await until(() => page.evaluate(() => window.__beforeSwitch === undefined).catch(() => false), 'the page reloaded');
  check(await visible(page, '[data-testid=titlebar-email]:has-text("second@quillon.local")'), 'after the reload the page shows the new account');

  // Log out, then sign in again from the remembered e-mail.
  await page.click('[data-testid=logout]');
  check(await visible(page, '[data-testid=login-screen]'), 'logging out returns to the login screen');
  await page.click('input[name=email]');
  await page.keyboard.type('d');
  check(await visible(page, '[data-testid=email-completions] li:has-text("demo@quillon.local")'), 'the remembered e-mail is offered');
  await shot(page, '11-login-remembered');
  await page.keyboard.press('Tab');
  check((await page.inputValue('input[name=email]')) === kEmail, 'Tab takes the completion');
  check(await page.evaluate(() => document.activeElement?.getAttribute('name') === 'password'), 'the focus moves to the password');
  await page.keyboard.type(kPassword);
  await page.keyboard.press('Enter');
  check(await visible(page, '[data-testid=titlebar-email]:has-text("demo@quillon.local")'), 'signed in again from the remembered e-mail');
  check(pageErrors.length === 0, `no page errors: ${pageErrors.join('; ')}`);
  check(unknownCommands.length === 0, `the page called no command the program lacks: ${unknownCommands.join('; ')}`);
  await page.close();
} catch (e) {
  check(false, e.stack || e);
} finally {
  if (browser) await browser.close().catch(() => {});
  browser = null;
  if (p) {
    const code = await p.stop();
    check(code === 0, `the program ended with 0 (${code})`);
    if (failures > 0) console.log('--- program stderr ---\n' + p.stderr + '\n--- session log ---\n' + p.sessionLog());
  }
  p = null;
}

// Updates: a newer manifest signed with the test key shows the banner;
// "Update Now" ends in the install's error toast and opens the download
// page. A wrongly signed archive is refused with its text.
try {
  const archive = Buffer.from('quillon 1.0.5 archive bytes');
  const manifest = (signature) => JSON.stringify({
    version: '1.0.5',
    notes: 'Fixes',
    pub_date: '2025-01-01T00:00:00Z',
    platforms: { 'darwin-x86_64': { url: `${backend.url}/storage/v1/object/public/updates/quillon-1.0.5.tar.gz`, signature } },
  });
  backend.publish('updates/quillon-1.0.5.tar.gz', archive);
  backend.publish('updates/latest-macos.json', manifest(minisignKey(Buffer.from([9, 9, 9, 9, 9, 9, 9, 9])).sign(archive)));
  p = await startProgram(program, path.join(tmp, 'data-update'), files);
  browser = await launchBrowser(path.join(tmp, 'profile-update'));
  const page = await browser.newPage();
  await signInOnPage(page, p.mainUrl, kEmail, kPassword);
  check(await visible(page, '[data-testid=update-banner]'), 'a newer manifest shows the banner');
  check((await page.textContent('[data-testid=update-banner]')).includes('Update available: v1.0.5'), 'the banner names v1.0.5');
  check((await page.textContent('[data-testid=update-platform-note]').catch(() => ''))?.includes('“Installing updates is not supported on this system; nothing was replaced”'),
    'beside "Update Now": what installing answers here');
  await shot(page, '12-update-banner');
  await page.click('[data-testid=update-now]');
  const refused = await until(async () => (await page.textContent('[data-testid=toast]').catch(() => '')) || false, 'the toast');
  check(refused.startsWith("Update failed: The update's signature is not valid"), `a wrongly signed archive is refused: ${refused}`);

  backend.publish('updates/latest-macos.json', manifest(key.sign(archive)));
  await page.reload();
  await page.waitForSelector('[data-testid=update-now]');
  await page.click('[data-testid=update-now]');
  const failed = await until(async () => (await page.textContent('[data-testid=toast]').catch(() => '')) || false, 'the toast');
  check(failed === 'Update failed: Installing updates is not supported on this system; nothing was replaced', `the install's error toast: ${failed}`);
  await shot(page, '13-update-failed');
  const opened = await until(async () => (await p.state()).opened?.find((o) => o.argv[0]?.includes('/download')), 'the download page opened');
  check(!!opened, 'the manual download page is opened');
} catch (e) {
  check(false, e.stack || e);
} finally {
  if (browser) await browser.close().catch(() => {});
  if (p) {
    await p.stop();
    if (failures > 0) console.log('--- program stderr ---\n' + p.stderr + '\n--- session log ---\n' + p.sessionLog());
  }
  backend.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
}
await sleep(0);
finish('main window: all checks passed');
