// A newcomer's first session in Chromium against the built program and the
// local backend: the splash's one line, the sign-in, a snippet edited and
// left (the "Discard changes?" question: Cancel keeps the edit, Discard drops
// it, Save keeps it), the same question in the vault's editor, the vault
// opening right after it is created, a CSV import with a header row, and the
// title bar's time saved against About's. Then a screenshot of every view at
// 1280x800 and 1000x700.
//
//   node tests/e2e/first_session.mjs <quillon> <quillon-local-backend> <screenshot folder>
import fs from 'node:fs';
import path from 'node:path';
import { check, fillSignIn, finish, launchBrowser, pageInvoke, programInvoke, screenshotsIn, scriptArgs, shot, startBackend, startProgram, tempDir, text, until, visible } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('first_session.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-first-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'demo@quillon.local';
const kPassword = 'demo-password-1';
backend.addUser(kEmail, kPassword);

let p = null;
let browser = null;
const snippets = async () => (await programInvoke(p, 'get_all_snippets')).body;
const byAbbreviation = async (a) => (await snippets()).find((s) => s.abbreviation === a);
// Whether the toast comes to read `want` (an earlier toast may still show).
const toastSays = (page, want) => until(async () => (await text(page, '[data-testid=toast]')) === want, `the toast "${want}"`).then(() => true, () => false);

try {
  p = await startProgram(program, path.join(tmp, 'data'), { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) });
  browser = await launchBrowser(path.join(tmp, 'profile'));
  const page = await browser.newPage();
  await page.setViewportSize({ width: 1280, height: 800 });
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));

  // After the sign-in the splash stays while the data loads (at least half a
  // second): one line of text under the name.
  await page.goto(p.mainUrl);
  await fillSignIn(page, kEmail, kPassword);
  // The lines are read in the same frame the data's splash is seen (the
  // sign-in's check shows one before it): under load the splash can be gone
  // again by a later call.
  const splashLines = await (
    await page.waitForFunction(
      () => {
        const s = document.querySelector('[data-testid=splash]');
        if (!s || !s.textContent.includes('Loading your data')) return null;
        return Array.from(s.querySelectorAll('p')).map((x) => x.textContent);
      },
      null,
      { polling: 'raf' },
    )
  ).jsonValue();
  check(splashLines.length === 1 && splashLines[0] === 'Loading your data…', `the splash shows one loading line: ${JSON.stringify(splashLines)}`);
  check(await visible(page, '[data-testid=main-layout]'), 'the demo account signs in');
  const fresh = await until(() => text(page, '[data-testid=time-saved]'), 'the time saved').catch(() => null);
  check(fresh === 'Time saved: 0s', `a fresh account has saved "0s" (${fresh})`);

  // Two snippets; the first is edited and left.
  for (const [abbreviation, content] of [['addr', 'Main Street 1'], ['sig', 'Kind regards']]) {
    const r = await programInvoke(p, 'create_snippet', { snippet: { name: abbreviation, abbreviation, content, tags: [] } });
    check(r.ok, `snippet ${abbreviation} created`);
  }
  await page.click('[data-testid=tab-genius]');
  await page.click('[data-testid=tab-snippets]');
  const row = (label) => page.locator('[data-testid=item-row]', { hasText: label }).first();
  await row('addr').click();
  await page.waitForSelector('textarea[name=content]');
  check(!(await page.$('[data-testid=unsaved-marker]')), 'an editor just opened has no unsaved marker');
  await page.fill('textarea[name=content]', 'Main Street 1, Springfield');
  check(await visible(page, '[data-testid=unsaved-marker]'), 'an edit shows the unsaved marker');
  await shot(page, 'walk-01-unsaved-marker');

  await row('sig').click();
  check(await visible(page, '[data-testid=unsaved-dialog]'), 'leaving the edited snippet asks "Discard changes?"');
  check((await text(page, '[data-testid=unsaved-dialog] h2')) === 'Discard changes?', 'the question reads "Discard changes?"');
  await shot(page, 'walk-02-discard-question');
  await page.click('[data-testid=unsaved-cancel]');
  check((await page.inputValue('textarea[name=content]')) === 'Main Street 1, Springfield', 'Cancel stays in the editor with the edit');

  await row('sig').click();
  await page.click('[data-testid=unsaved-discard]');
  await until(async () => (await page.inputValue('textarea[name=content]').catch(() => '')) === 'Kind regards', 'the other snippet in the editor');
  check((await byAbbreviation('addr')).content === 'Main Street 1', 'Discard drops the edit');

  await row('addr').click();
  await until(async () => (await page.inputValue('textarea[name=content]').catch(() => '')) === 'Main Street 1', 'addr in the editor again');
  await page.fill('textarea[name=content]', 'Main Street 2');
  await page.click('[data-testid=tab-vault]');
  await page.click('[data-testid=unsaved-save]');
  await until(async () => (await byAbbreviation('addr'))?.content === 'Main Street 2', 'Save keeps the edit');
  check(await visible(page, '[data-testid=open-protected]'), 'after Save the tab change goes on to the vault');

  // The vault opens right after it is created; its editor asks the same question.
  await page.click('[data-testid=open-protected]');
  await page.fill('input[name=vault-password]', 'master-pass-1');
  await page.fill('input[name=vault-confirm]', 'master-pass-1');
  await page.click('[data-testid=vault-create-submit]');
  check(await visible(page, '[data-testid=vault-unlocked]'), 'the new vault is open without typing the password again');
  await page.click('[data-testid=vault-new]');
  await page.fill('input[name=entry-name]', 'Bank');
  await page.fill('input[name=entry-abbreviation]', 'bnk');
  await page.fill('input[name=entry-password]', 'entry-secret-1');
  check(await visible(page, '[data-testid=vault-editor] [data-testid=unsaved-marker]'), 'the vault editor marks its unsaved entry');
  await page.click('[data-testid=vault-lock]');
  check(await visible(page, '[data-testid=unsaved-dialog]'), '"Lock Now" with an unsaved entry asks first');
  await page.click('[data-testid=unsaved-save]');
  check(await toastSays(page, 'Password added to the vault'), '"Add to Vault" confirms with a toast');
  check(await visible(page, '[data-testid=vault-unlock]'), 'the lock goes on once the entry is saved');
  await page.fill('input[name=vault-password]', 'master-pass-1');
  await page.click('[data-testid=vault-unlock-submit]');
  await page.locator('[data-testid=vault-entries] button', { hasText: 'Bank' }).click();
  await page.fill('input[name=entry-username]', 'dana');
  await page.click('[data-testid=vault-save]');
  check(await toastSays(page, 'Changes saved'), '"Save Changes" confirms with a toast');
  await shot(page, 'walk-03-vault-editor');

  // A CSV import with a header row: the dialog names the columns, the header is skipped.
  const csv = path.join(tmp, 'import.csv');
  fs.writeFileSync(csv, 'abbreviation,content\nhq,Head office\nph,+1 555 0100\n');
  await page.click('[data-testid=tab-snippets]');
  await page.click('.import-menu summary');
  await page.click('button[role=menuitem]:has-text("Import from .csv")');
  const note = await text(page, '[data-testid=confirm-dialog]');
  check(/abbreviation first, then the content/.test(note ?? '') && /first row is a header/.test(note ?? ''), `the import dialog says the columns: ${note}`);
  await shot(page, 'walk-04-csv-columns');
  await page.click('[data-testid=confirm-ok]');
  const waiting = await until(async () => (await p.state()).dialogs?.[0], 'the file dialog');
  check(/abbreviation, content/.test(waiting.title ?? ''), `the file dialog's title names the columns: ${waiting.title}`);
  await p.control('POST', '/dialog', { paths: [csv] });
  const status = await until(async () => (await text(page, '[data-testid=list-status]')) || false, 'the import result');
  check(status === 'Imported 2 snippets from CSV', `two data rows, two snippets: ${status}`);
  check(!(await byAbbreviation('abbreviation')), 'the header row is no snippet');

  // The title bar's time saved agrees with About's, to the letter, after a
  // snippet, a vault password and another snippet.
  await p.control('POST', '/apps', { bundleId: 'com.example.editor', name: 'Editor', text: '' });
  const typed = async (keys, want) => {
    await p.control('POST', '/keys', { text: keys });
    await until(async () => (await p.state()).focused?.text?.endsWith(want), `"${want}" in the editor`).catch(async (e) => {
      throw new Error(`${e.message}: ${JSON.stringify((await p.state()).focused)}`);
    });
  };
  await typed('hq ', 'Head office');
  const afterFirst = await until(async () => {
    const t = await text(page, '[data-testid=time-saved]');
    return t && t !== 'Time saved: 0s' ? t : false;
  }, 'the title bar counting the expansion').catch(() => null);
  check(afterFirst !== null, `the title bar counts the expansion (${afterFirst})`);
  await typed(' bnk ', 'entry-secret-1');
  await typed(' ph ', '+1 555 0100');
  const total = (await programInvoke(p, 'get_time_saved_stats')).body.total_seconds;
  const title = await until(async () => {
    const t = await text(page, '[data-testid=time-saved]');
    return t && t !== afterFirst ? t : false;
  }, 'the title bar counting on').catch(() => text(page, '[data-testid=time-saved]'));
  await page.click('[data-testid=open-settings]');
  await page.click('[data-testid=section-about-button]');
  // About shows its figure once the back end has answered (blank before).
  const about = await until(async () => (await text(page, '[data-testid=about-time-saved]'))?.trim() || false, 'About');
  check(title === `Time saved: ${about}` && total > 0, `the title bar (${title}) and About (${about}) show one total, written one way (${total} s)`);
  await page.setViewportSize({ width: 1200, height: 800 });
  await page.locator('[data-testid=about-time-saved]').scrollIntoViewIfNeeded();
  await shot(page, 'walk-05-time-saved');

  // With every tab on, the tabs and the bottom buttons each carry a word and
  // stay in one row at 1280 px.
  const current = (await programInvoke(p, 'get_settings')).body;
  check((await pageInvoke(page, 'update_settings', { settings: { ...current, templatesEnabled: true, didivovuvEnabled: true, chainsEnabled: true } })).ok, 'Templates, Hotswaps and Chains are on');
  await page.waitForSelector('[data-testid=tab-chains]');
  for (const w of [1280, 1200]) {
    await page.setViewportSize({ width: w, height: 800 });
    const row = await page.$$eval('.tabs button, .bottom-buttons button', (els) =>
      els.map((e) => ({ top: Math.round(e.getBoundingClientRect().top), label: e.querySelector('.tab-label')?.textContent ?? '', cut: (() => { const l = e.querySelector('.tab-label'); return !l || l.scrollWidth > l.clientWidth; })(), bar: e.closest('.tabs') ? 'tabs' : 'bottom' })));
    const tabs = row.filter((r) => r.bar === 'tabs');
    check(tabs.length === 7 && new Set(tabs.map((r) => r.top)).size === 1, `the seven tabs stand in one row at ${w} px (${JSON.stringify(tabs.map((r) => r.top))})`);
    check(row.every((r) => r.label && !r.cut), `every tab and bottom button shows its whole word at ${w} px (${row.map((r) => r.label).join(', ')})`);
  }
  await shot(page, 'walk-06-labelled-tabs');
  await pageInvoke(page, 'update_settings', { settings: { ...current } });
  await page.setViewportSize({ width: 1280, height: 800 });

  // Every view at both sizes.
  // [name, what opens it, what shows it is drawn]
  const views = [
    ['snippets', '[data-testid=tab-snippets]', '[data-testid=snippet-editor]'],
    ['genius', '[data-testid=tab-genius]', '[data-testid=genius-list]'],
    ['vault', '[data-testid=tab-vault]', '[data-testid=open-protected]'],
    ['spellbook', '[data-testid=tab-spellbook]', '[data-testid=spell-page]'],
    ['features', '[data-testid=open-features]', '[data-testid=feature-list]'],
  ];
  const sections = await page.$$eval('[data-testid$=-button][data-testid^=section-]', (els) => els.map((e) => e.getAttribute('data-testid')));
  for (const [w, h] of [[1280, 800], [1000, 700]]) {
    await page.setViewportSize({ width: w, height: h });
    for (const [name, opener, drawn] of views) {
      await page.click(opener);
      if (name === 'snippets') await row('addr').click();
      check(await visible(page, drawn), `the ${name} view at ${w}x${h}`);
      await shot(page, `view-${w}x${h}-${name}`);
    }
    await page.click('[data-testid=open-settings]');
    for (const s of sections) {
      const id = s.replace(/^section-|-button$/g, '');
      await page.click(`[data-testid=${s}]`);
      check(await visible(page, `[data-testid=section-${id}]`), `the ${id} section at ${w}x${h}`);
      await shot(page, `view-${w}x${h}-settings-${id}`);
    }
  }
  check(pageErrors.length === 0, `no page errors: ${pageErrors.join(' | ')}`);
} catch (e) {
  check(false, `the walk ran to the end: ${e.stack ?? e}`);
} finally {
  await browser?.close().catch(() => {});
  await p?.stop();
  backend.stop();
}
finish('first_session: all checks passed', (n) => `first_session: ${n} checks failed`);
