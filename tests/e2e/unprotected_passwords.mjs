// The insecure passwords end to end, against the built program and the local
// backend with the account's seal gate opened in gates.json: the sign-in
// brings the Z-Crypt key ("zcrypt-ready", zcrypt_status available and
// sealing); an entry made in the editor and one made over /ipc are stored
// sealed and listed open; the export through the folder dialog writes JSON
// and CSV and says they are plain text; after a restart with the key fetch
// failing the list is locked and the entries hidden, and "Retry now" once
// the backend answers again brings them back. No password reaches a log.
// Every state is saved as a 1200x800 screenshot.
//
//   node tests/e2e/unprotected_passwords.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, finish, kLimitMs, launchBrowser, programInvoke, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, text, until, visible } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('unprotected_passwords.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const events = async (p) => (await p.control('GET', '/events')).body ?? [];
const readyCount = async (p) => (await events(p)).filter((e) => e.name === 'zcrypt-ready').length;

const tmp = tempDir('quillon-unprot-');
const backendDir = path.join(tmp, 'backend');
const backend = await startBackend(backendProgram, backendDir);
const kEmail = 'insecure@quillon.local';
const kPassword = 'insecure-account-pw';
const kEditorSecret = 'Editor-Secret-5150';
const kIpcSecret = 'Ipc-Secret-8080';
backend.addUser(kEmail, kPassword);
fs.writeFileSync(path.join(backendDir, 'gates.json'), JSON.stringify({ [kEmail]: { seal_gate_open: true } }));
const exportDir = path.join(tmp, 'export');
fs.mkdirSync(exportDir);

const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };
const dataRoot = path.join(tmp, 'data');
let p = null;
let browser = null;
const logs = [];
try {
  p = await startProgram(program, dataRoot, files);
  browser = await launchBrowser(path.join(tmp, 'profile'));
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  await signInOnPage(page, p.mainUrl, kEmail, kPassword);
  check(await visible(page, '[data-testid=main-layout]'), 'signed in');

  // The key and the seal gate arrive after the sign-in.
  await until(async () => (await readyCount(p)) > 0, '"zcrypt-ready" in /events');
  check(true, '"zcrypt-ready" reached /events');
  const status = await until(async () => {
    const s = (await programInvoke(p, 'zcrypt_status')).body;
    return s?.available && s?.unprotectedSealing ? s : null;
  }, 'the key and the latched seal rollout').catch(() => null);
  check(status?.available === true && status?.attempted === true && status?.unprotectedSealing === true, `zcrypt_status: ${JSON.stringify(status)}`);

  // The list, empty.
  await page.click('[data-testid=tab-vault]');
  check(await visible(page, '[data-testid=vault-insecure]'), 'the vault tab opens on the insecure passwords');
  check(await visible(page, '[data-testid=insecure-entries] li:has-text("No insecure passwords")'), 'the empty list says so');
  check(await visible(page, '[data-testid=right-hint]:has-text("Select a password or create a new one")'), 'the right pane hint');
  await shot(page, '01-empty');

  // The editor refuses a missing password, then adds the entry.
  await page.click('[data-testid=insecure-new]');
  check(await visible(page, '[data-testid=insecure-editor]'), '"New" opens the editor');
  await page.fill('input[name=insecure-name]', 'Example Mail');
  await page.fill('input[name=insecure-abbreviation]', 'eml');
  await page.click('[data-testid=insecure-save]');
  check((await text(page, '[data-testid=insecure-editor-problem]')) === 'Password is required', 'the editor requires a password');
  await page.fill('input[name=insecure-password]', kEditorSecret);
  await page.fill('input[name=insecure-username]', 'dana');
  await page.fill('input[name=insecure-tags]', 'mail, work');
  await page.click('text=Use advanced sequence (overrides options above)');
  await page.click('[data-testid=steps-editor] button:has-text("Add step")');
  await page.click('[data-testid=steps-editor] button:has-text("Add step")');
  await shot(page, '02-editor');
  await page.click('[data-testid=insecure-save]');
  check(await visible(page, '[data-testid=insecure-entries] li:has-text("Example Mail")'), 'the new entry is listed');

  // One more over /ipc, as another window would.
  const made = await programInvoke(p, 'create_unprotected_password', {
    data: { name: 'Ipc Bank', abbreviation: 'ibk', password: kIpcSecret, website: 'https://bank.example' },
  });
  check(made.ok && made.body.password === kIpcSecret, `create_unprotected_password over /ipc answers the open entry: ${JSON.stringify(made.body?.name)}`);
  const all = await programInvoke(p, 'get_all_unprotected_passwords');
  check(all.ok && all.body.length === 2, 'get_all_unprotected_passwords lists both');
  const mail = all.body.find((e) => e.name === 'Example Mail');
  check(mail?.password === kEditorSecret && mail?.username === 'dana', 'the editor entry reads open');
  check(JSON.stringify(mail?.advancedAutologinSteps) === JSON.stringify([{ type: 'type_username' }, { type: 'press_key', key: 'Tab' }]),
    `its steps are answered too: ${JSON.stringify(mail?.advancedAutologinSteps)}`);

  // On disk both are sealed under the account's key.
  const fileText = fs.readFileSync(path.join(p.dataDir, 'unprotected_passwords.json'), 'utf8');
  const stored = JSON.parse(fileText).passwords;
  check(stored.length === 2 && stored.every((e) => e.encrypted?.keyId?.startsWith('nk:')), 'every stored entry is sealed under an "nk:" key');
  check(stored.every((e) => e.name === '' && e.password === '' && e.abbreviation === '' && e.tags.length === 0), 'their payload members are empty on disk');
  check(!fileText.includes(kEditorSecret) && !fileText.includes(kIpcSecret), 'no password is in the file');

  // The list reloads on "refresh-unprotected-passwords" (as the popup sends it).
  const u = new URL(p.mainUrl);
  const emitted = await fetch(`${u.origin}/ipc/${encodeURIComponent('plugin:event|emit')}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': /key=([^&]+)/.exec(u.hash)[1], 'X-Quillon-Label': 'popup' },
    body: JSON.stringify({ event: 'refresh-unprotected-passwords', payload: {} }),
  });
  check(emitted.status === 200, 'the popup may emit "refresh-unprotected-passwords"');
  check(await visible(page, '[data-testid=insecure-entries] li:has-text("Ipc Bank")'), 'the list reloads and shows the entry made over /ipc');

  // Bulk: tick both, switch them off.
  await page.check('input[aria-label="Select all"]');
  check(await visible(page, '[data-testid=insecure-bulk]:has-text("2 selected")'), 'ticking all shows the bulk actions');
  await page.click('[data-testid=insecure-bulk-toggle]');
  await until(async () => ((await text(page, '[data-testid=insecure-entries]')) ?? '').split('disabled').length === 3, 'both marked disabled');
  check(true, 'the bulk switch marks both disabled');
  await shot(page, '03-list-bulk');

  // Export through the folder dialog and the CSV question.
  await page.click('[data-testid=insecure-export]');
  const waiting = await until(async () => (await p.state()).dialogs?.[0], 'a waiting dialog');
  check(waiting.title === 'Export insecure passwords to…', `the folder dialog waits: ${JSON.stringify(waiting)}`);
  check((await p.control('POST', '/dialog', { paths: [exportDir] })).status === 200, 'POST /dialog answers it');
  check(await visible(page, '[data-testid=insecure-export-question]'), 'the CSV question shows');
  await shot(page, '04-export-question');
  await page.click('[data-testid=export-json-csv]');
  // The bulk action's toast may still show; wait for the export's.
  const kExported = 'Exported 2 passwords — plain text, delete when done';
  const toast = await until(async () => ((await text(page, '[data-testid=toast]')) === kExported ? kExported : false), 'the export toast').catch(
    async () => text(page, '[data-testid=toast]'),
  );
  check(toast === kExported, `the danger toast: ${toast}`);
  check(await page.$('[data-testid=toast].toast-danger') !== null, 'shown as a danger toast');
  await shot(page, '05-exported');
  const exported = fs.readdirSync(exportDir).sort();
  check(exported.length === 2 && /^Zorva Passwords Export \d{4}-\d{2}-\d{2}\.csv$/.test(exported[0]) && exported[1].endsWith('.json'), `the export files: ${exported}`);
  const csv = fs.readFileSync(path.join(exportDir, exported[0]), 'utf8');
  check(csv.startsWith('name,username,password,website,abbreviation,tags\r\n') && csv.includes(`Example Mail,dana,${kEditorSecret},,eml,mail;work\r\n`), 'the CSV rows');
  check((fs.statSync(path.join(exportDir, exported[1])).mode & 0o777) === 0o600, 'the JSON export is private to the user');

  logs.push(p.sessionLog(), p.stdout, p.stderr);
  check(pageErrors.length === 0, `no page errors (${pageErrors.join('; ')})`);
  await page.close();
  await p.stop();

  // A restart while the backend refuses the key: the sealed entries stay hidden.
  fs.writeFileSync(path.join(backendDir, 'faults.json'),
    JSON.stringify({ 'notes-key': { get_or_create: { status: 503, body: { success: false, message: 'key service down' } } } }));
  p = await startProgram(program, dataRoot, files);
  const page2 = await browser.newPage();
  await page2.goto(p.mainUrl);
  check(await visible(page2, '[data-testid=main-layout]'), 'still signed in after the restart');
  await until(async () => (await programInvoke(p, 'zcrypt_status')).body?.attempted === true, 'the failed fetch');
  check((await programInvoke(p, 'zcrypt_status')).body?.available === false, 'no key while the backend refuses it');
  const hidden = await programInvoke(p, 'get_all_unprotected_passwords');
  check(hidden.ok && hidden.body.length === 0, 'the sealed entries are hidden without the key');
  const refused = await programInvoke(p, 'create_unprotected_password', { data: { name: 'x', abbreviation: 'x', password: 'x' } });
  check(!refused.ok && refused.body === 'Z-Crypt key unavailable — sign in online to add insecure passwords', `a new entry is refused: ${refused.body}`);
  await page2.click('[data-testid=tab-vault]');
  check(await visible(page2, '[data-testid=insecure-locked]'), 'the list shows the locked state');
  check(await page2.isDisabled('[data-testid=insecure-new]'), '"New" waits for the key');
  await shot(page2, '06-locked');

  // The backend answers again: "Retry now" brings the entries back.
  fs.rmSync(path.join(backendDir, 'faults.json'));
  const before = await readyCount(p);
  await page2.click('[data-testid=zcrypt-retry]');
  await until(async () => (await readyCount(p)) > before, '"zcrypt-ready" after the retry');
  check(await visible(page2, '[data-testid=insecure-entries] li:has-text("Ipc Bank")', 2 * kLimitMs), 'after the retry the entries read open again');
  check(await until(async () => (await page2.$('[data-testid=insecure-locked]')) === null, 'the lock notice leaves').then(() => true, () => false), 'the locked state leaves');
  const reopened = await programInvoke(p, 'get_all_unprotected_passwords');
  check(reopened.body.length === 2 && reopened.body.some((e) => e.password === kIpcSecret), 'get_all_unprotected_passwords answers both open');
  await shot(page2, '07-after-retry');
  logs.push(p.sessionLog(), p.stdout, p.stderr);

  const allLogs = logs.join('\n');
  check(allLogs.length > 0 && !allLogs.includes(kEditorSecret) && !allLogs.includes(kIpcSecret), 'no password in the session log or the console');
  const keys = JSON.parse(fs.readFileSync(path.join(backendDir, 'notes_keys.json'), 'utf8')).keys;
  check(Object.values(keys).every((k) => !allLogs.includes(k.key)), 'the notes key is in no log line');
} catch (e) {
  check(false, e.stack || e);
} finally {
  await browser?.close().catch(() => {});
  if (p) await p.stop();
  backend.stop();
}
finish('all passed', (n) => `${n} failure(s)`);
