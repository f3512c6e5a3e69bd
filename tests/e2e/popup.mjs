// The completion popup in Chromium against the built program and the local
// backend. First the page alone, fed events through the event channel, with
// every command call it makes recorded: the hit rectangles reported once per
// layout, the selection and the pick, secret rows, the "hover" preview mode,
// the slash that dismisses at 370 ms and a show that cancels it. Then the
// whole road: two snippets created over /ipc, "si" typed into a host
// application, the page shown by "show-SmartComplete", Down then Tab picking
// "signoff" into the field, and a click outside that reaches the application
// and hides the popup; then an insecure password and a vault entry listed
// with their user names and one picked into the field. Screenshots (1200x800) go to the given folder.
//
//   node tests/e2e/popup.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import { check, failures, finish, launchBrowser, pageListening, programInvoke, recordCalls, recordedCalls, screenshotsIn, scriptArgs, shot, sleep, startBackend, startProgram, tempDir, until } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('popup.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-popup-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'popup@quillon.local';
const kPassword = 'popup-password-1';
backend.addUser(kEmail, kPassword);
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };

let p = null;
let browser = null;

const match = (id, abbreviation, extra = {}) => ({ id, name: abbreviation, abbreviation, type: 'text', tags: [], matchedByContent: false, matchedBySmart: false, matchedWordCount: 0, lineCount: 1, ...extra });
const showEvent = (matches, extra = {}) => ({ matches, input: 'si', caret_x: 100, caret_y: 100, multiline_emoji_threshold: 3, is_didivovuv: false, preview_side: 'right', flipped: false, ...extra });

try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const login = await programInvoke(p, 'auth_login', { email: kEmail, password: kPassword, force: false });
  check(login.ok && login.body?.success === true, 'the account signs in');

  browser = await launchBrowser(path.join(tmp, 'profile'));
  // Every command call the page makes is recorded with its time.
  await browser.addInitScript(recordCalls);
  await browser.addInitScript(() => {
    // When the slash's halves first appear: the animation's start.
    window.__halfAt = null;
    new MutationObserver(() => {
      if (window.__halfAt === null && document.querySelector('[data-testid=popup-half-0]')) {
        window.__halfAt = performance.now();
        window.__halves = document.querySelectorAll('[data-testid^=popup-half-]').length;
      }
    }).observe(document, { childList: true, subtree: true });
  });

  const state = await p.state();
  const popupWindow = state.windows.find((w) => w.label === 'popup');
  check(popupWindow && popupWindow.visible === false, 'the popup window exists, hidden, from the start');
  const key = /key=([^&]+)/.exec(new URL(p.mainUrl).hash)[1];
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  await page.goto(`${popupWindow.url}#key=${key}`);
  check((await page.title()) === 'SmartComplete', 'the page is titled "SmartComplete"');
  const listening = (event) => pageListening(page, event);
  for (const e of ['show-SmartComplete', 'hide-SmartComplete', 'popup-slash', 'confirm-selection', 'select-next', 'popup-hover']) await until(() => listening(e), `the page listening to ${e}`);
  check(await page.evaluate(() => getComputedStyle(document.body).backgroundColor === 'rgba(0, 0, 0, 0)'), 'the page background is transparent');

  // The page's own answers where a test needs them: the settings it reads
  // and the picks, which name no stored item here.
  let preview = 'always';
  await page.route('**/ipc/get_settings', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ smartCompletePreview: preview, smartCompleteCompact: false, mouseMenuEnabled: true }) }));
  await page.route('**/ipc/trigger_expansion', (route) => route.fulfill({ status: 200, contentType: 'application/json', body: 'null' }));
  const calls = (name) => recordedCalls(page, name);
  const resetCalls = () => page.evaluate(() => { window.__calls.length = 0; });
  const emit = async (event, payload) => {
    const r = await programInvoke(p, 'plugin:event|emit', { event, payload });
    if (!r.ok) throw new Error(`emit failed: ${JSON.stringify(r.body)}`);
  };
  const rowCount = () => page.$$eval('[data-testid^=popup-row-]', (rows) => rows.length);
  const selectedIndex = () => page.$eval('.panels .row.selected', (r) => Number(r.dataset.index)).catch(() => -1);
  const show = async (matches, extra) => {
    await emit('show-SmartComplete', showEvent(matches, extra));
    await until(async () => (await rowCount()) === matches.length, 'the rows');
  };

  // Rows, the selection clamped, hit rectangles once per layout.
  {
    await resetCalls();
    await show([match('a', 'sig', { content: 'Kind regards,\n{{cursor}}Ann' }), match('b', 'signoff', { name: 'Sign-off', content: 'Best wishes {{date}}' })]);
    await until(async () => (await calls('popup_update_hit_rects')).length > 0, 'a hit-rectangle report');
    const first = (await calls('popup_update_hit_rects'))[0].args;
    check(first.rects.length === 2 && first.rowRects.length === 2, `the list and the preview, two rows: ${JSON.stringify(first)}`);
    check(first.rects[0][2] >= 341 && first.rects[1][2] >= 361, 'the panels measure 340 and 360 plus 1');
    check((await page.textContent('[data-testid=popup-input]')) === 'si', 'the header shows the input');
    check((await page.textContent('.footer')).includes('↵ Select'), 'the footer reads "↵ Select"');
    await emit('popup-hover', { index: 0 });  // the same row: the same layout
    await sleep(300);
    check((await calls('popup_update_hit_rects')).length === 1, 'the same layout rendered again is not reported again');
    check((await page.textContent('[data-testid=popup-preview-body]')).includes('{{cursor}}'), 'the preview shows the text with its placeholders');
    await shot(page, 'popup');
    await emit('select-next');
    await emit('select-next');
    await until(async () => (await selectedIndex()) === 1, 'the second row selected');
    check((await selectedIndex()) === 1, '"select-next" on the last row stays there');
    check((await page.textContent('.stats')).includes('1 variable'), 'the preview counts the placeholder of the selected row');
    await emit('confirm-selection');
    await until(async () => (await calls('trigger_expansion')).length === 1, 'the pick');
    check(JSON.stringify((await calls('trigger_expansion'))[0].args) === JSON.stringify({ snippetId: 'b' }), 'confirm picks the selected row');
    await until(async () => (await rowCount()) === 0, 'the list empties');
    check((await calls('plugin:window|hide')).length >= 1, 'the pick hides the window');
    await emit('confirm-selection');
    await sleep(200);
    check((await calls('trigger_expansion')).length === 1, '"confirm-selection" with an empty list does nothing');
  }

  // Secret rows never show their content.
  {
    await show([match('v', 'vp', { type: 'vault', name: 'Bank', content: 'hunter2-secret', username: 'ann' }), match('w', 'pw', { type: 'unprotected_password', name: 'Mail', content: 'other-secret' })]);
    const text = await page.textContent('[data-testid=popup]');
    check(!text.includes('hunter2') && !text.includes('other-secret'), 'no secret text anywhere on the page');
    check(text.includes('User: ann') && text.includes('••••••••') && !text.includes('********'), 'secret rows show the user name or the mask');
    check((await page.textContent('[data-testid=popup-preview-body]')).includes('Vault entry — content never previewed'), 'the vault preview says so');
    await page.click('[data-testid=popup-row-0]', { button: 'right' });
    const items = await page.$$eval('[data-testid=popup-menu] button', (b) => b.map((x) => x.textContent));
    check(JSON.stringify(items) === JSON.stringify(['Edit', 'Delete']), `a vault row's menu has no "Disable" and, being no snippet, no "Add to Mouse Menu": ${JSON.stringify(items)}`);
    await shot(page, 'popup-menu');
    await emit('hide-SmartComplete');
    await until(async () => (await rowCount()) === 0, 'hidden');
  }

  // A snippet row's "Add to Mouse Menu" adds it to the mouse menu.
  {
    await show([match('s1', 'sig', { content: 'Kind regards' })]);
    await page.click('[data-testid=popup-row-0]', { button: 'right' });
    await page.click('[data-testid=popup-menu] button:has-text("Add to Mouse Menu")');
    await until(async () => (await calls('mouse_menu_add_item')).length === 1, 'the add');
    check(JSON.stringify((await calls('mouse_menu_add_item'))[0]?.args) === JSON.stringify({ snippetId: 's1' }),
          '"Add to Mouse Menu" sends the snippet\'s id');
    await emit('hide-SmartComplete');
    await until(async () => (await rowCount()) === 0, 'hidden');
  }

  // "hover": the preview appears after a hover and goes at the next hide.
  {
    preview = 'hover';
    await page.mouse.move(1150, 780);  // the pointer away from the rows: only the event hovers
    const reads = (await calls('get_settings')).length;
    await show([match('a', 'sig', { content: 'Kind regards' })]);
    // The show reads the settings again: "hover" holds once that answer is in.
    await until(async () => (await calls('get_settings')).slice(reads).some((c) => c.answered), 'the settings read').catch(() => null);
    await sleep(200);
    const hidden = () => page.$eval('[data-testid=popup-preview]', (e) => getComputedStyle(e).visibility === 'hidden');
    check(await hidden(), 'in "hover" mode the preview waits for a hover');
    await emit('popup-hover', { index: 0 });
    await until(async () => !(await hidden()), 'the preview after a hover').catch(() => null);
    check(!(await hidden()), 'a hover shows the preview');
    await emit('hide-SmartComplete');
    await until(async () => (await rowCount()) === 0, 'hidden');
    await show([match('a', 'sig', { content: 'Kind regards' })]);
    await sleep(200);
    check(await hidden(), 'the next show starts without the preview');
    preview = 'always';
  }

  // The slash dismisses 370 ms after it starts; a show during it cancels it.
  {
    await show([match('a', 'sig', { content: 'Kind regards' })]);
    await resetCalls();
    // Timed from before the event is sent: the page's timer starts when the
    // event arrives, and the halves are drawn after that (later under load).
    const sent = await page.evaluate(() => { window.__halfAt = null; return performance.now(); });
    await emit('popup-slash', { x1: 0, y1: 20, x2: 700, y2: 300 });
    await until(async () => (await calls('popup_slash_dismiss')).length === 1, 'the dismissal');
    check((await page.evaluate(() => window.__halves)) === 2, 'the slash cut the popup in two halves');
    const dismiss = (await calls('popup_slash_dismiss'))[0];
    const t0 = await page.evaluate(() => window.__halfAt);
    check(t0 !== null && dismiss.t > t0, 'the halves are drawn before the dismissal');
    check(dismiss.t - sent >= 360 && dismiss.t - sent < 3000, `popup_slash_dismiss 370 ms after the slash began: ${Math.round(dismiss.t - sent)} ms`);
    await until(async () => (await rowCount()) === 0, 'the list empties after the slash');

    await show([match('a', 'sig', { content: 'Kind regards' })]);
    await resetCalls();
    await emit('popup-slash', { x1: 0, y1: 20, x2: 700, y2: 300 });
    await sleep(100);
    await show([match('a', 'sig', { content: 'Kind regards' }), match('b', 'signoff')]);
    await sleep(600);
    check((await calls('popup_slash_dismiss')).length === 0, 'a show during the slash stops it without dismissing');
    check((await page.$$('[data-testid^=popup-half-]')).length === 0 && (await rowCount()) === 2, 'the panels are back');
    await emit('hide-SmartComplete');
  }
  await page.unroute('**/ipc/trigger_expansion');
  await page.unroute('**/ipc/get_settings');

  // The whole road on the built program.
  {
    for (const [abbreviation, content] of [['sig', 'Kind regards'], ['signoff', 'Best wishes, Ann']]) {
      const r = await programInvoke(p, 'create_snippet', { snippet: { name: abbreviation === 'sig' ? 'Signature' : 'Sign-off', abbreviation, content, tags: [] } });
      check(r.ok && r.body?.id, `"${abbreviation}" is created: ${JSON.stringify(r.body)}`);
    }
    const found = await programInvoke(p, 'get_matching_snippets', { input: 'si', maxResults: 5 });
    check(found.ok && JSON.stringify(found.body.map((m) => m.abbreviation)) === JSON.stringify(['sig', 'signoff']), `get_matching_snippets answers over /ipc: ${JSON.stringify(found.body)}`);

    const app = await p.control('POST', '/apps', { bundleId: 'com.example.notes', name: 'Notes', text: '', windows: [{ title: 'note', frame: { x: 100, y: 100, width: 600, height: 400 } }] });
    check(app.status === 200, 'the host application starts');
    await resetCalls();
    let seq = Math.max(0, ...((await p.control('GET', '/events')).body ?? []).map((e) => e.seq));
    await p.control('POST', '/keys', { text: 'si' });
    const shownEvent = await until(async () => ((await p.control('GET', `/events?after=${seq}`)).body ?? []).find((e) => e.name === 'show-SmartComplete' && e.payload?.input === 'si'), '"show-SmartComplete" for "si"').catch(() => null);
    check(shownEvent && shownEvent.payload.input === 'si', `"show-SmartComplete" reaches the page: ${JSON.stringify(shownEvent?.payload?.matches?.map((m) => m.abbreviation))}`);
    await until(async () => (await rowCount()) === 2, 'the page lists both').catch(() => null);
    check((await rowCount()) === 2, 'the page lists "sig" and "signoff"');
    await until(async () => (await p.state()).windows.find((w) => w.label === 'popup')?.visible, 'the popup window shown').catch(() => null);
    check((await p.state()).windows.find((w) => w.label === 'popup')?.visible === true, 'the popup window is shown');
    await shot(page, 'popup-live');

    await p.control('POST', '/keys', { keys: [{ key: 'Down' }] });
    await until(async () => (await selectedIndex()) === 1, 'Down selects the second row').catch(() => null);
    await p.control('POST', '/keys', { keys: [{ key: 'Tab' }] });
    await until(async () => (await calls('trigger_expansion')).length === 1, 'the pick').catch(() => null);
    const picked = (await calls('trigger_expansion'))[0]?.args;
    check(picked && picked.snippetId === found.body[1].id, `Down, then Tab: the page calls trigger_expansion for "signoff": ${JSON.stringify(picked)}`);
    const focusedText = async () => (await p.state()).focused?.text;
    await until(async () => (await focusedText()) === 'Best wishes, Ann', 'the field holds the snippet').catch(() => null);
    check((await focusedText()) === 'Best wishes, Ann', `the field holds "signoff" in place of "si": ${JSON.stringify(await focusedText())}`);

    // Shown again, then a click elsewhere reaches the application and hides it.
    seq = Math.max(0, ...((await p.control('GET', '/events')).body ?? []).map((e) => e.seq));
    await p.control('POST', '/keys', { text: ' si' });
    await until(async () => (await p.state()).windows.find((w) => w.label === 'popup')?.visible, 'shown again').catch(() => null);
    const before = (await p.state()).apps.find((a) => a.bundleId === 'com.example.notes')?.input?.length ?? 0;
    await p.control('POST', '/pointer', { events: [{ type: 'move', x: 120, y: 490 }, { type: 'click', x: 120, y: 490 }] });
    const hid = await until(async () => (await p.state()).windows.find((w) => w.label === 'popup')?.visible === false, 'the popup hides')
      .then(() => true, () => false);
    check(hid, 'a click outside hides the popup');
    const st = await p.state();
    const input = st.apps.find((a) => a.bundleId === 'com.example.notes')?.input ?? [];
    check(input.slice(before).some((i) => String(i).startsWith('click')), `the click reaches the application: ${JSON.stringify(input.slice(before))}`);
  }
  // Stored logins: an insecure password and an unlocked vault's entry are
  // listed with their user names, and a pick types the login into the field.
  {
    const insecure = await programInvoke(p, 'create_unprotected_password', { data: { name: 'Mail login', abbreviation: 'lgmail', username: 'dana.mail', password: 'Mail-Pw-31', tags: [], autoInsertUsername: true } });
    check(insecure.ok && insecure.body?.id, `the insecure password is created: ${JSON.stringify(insecure.body?.id)}`);
    check((await programInvoke(p, 'vault_create', { password: 'vault-master-1' })).ok, 'the vault is created');
    check((await programInvoke(p, 'vault_unlock', { password: 'vault-master-1' })).ok, 'the vault is unlocked');
    const vaulted = await programInvoke(p, 'vault_create_entry', { entry: { name: 'Bank login', abbreviation: 'lgbank', username: 'dana.bank', password: 'Bank-Pw-47', tags: [], autoInsertUsername: true } });
    check(vaulted.ok && vaulted.body?.id, 'the vault entry is created');
    const settings = (await programInvoke(p, 'get_settings')).body;
    check((await programInvoke(p, 'update_settings', { settings: { ...settings, showVaultInIntelliSense: true } })).ok, 'vault entries are offered in the popup');

    const app = await p.control('POST', '/apps', { bundleId: 'com.example.login', name: 'Login', text: '', windows: [{ title: 'sign in', frame: { x: 100, y: 100, width: 600, height: 400 } }] });
    check(app.status === 200, 'the login application starts');
    await resetCalls();
    await p.control('POST', '/keys', { text: 'lg' });
    await until(async () => (await rowCount()) === 2, 'both logins listed').catch(() => null);
    check((await rowCount()) === 2, 'the popup lists the insecure password and the vault entry');
    const body = await page.textContent('body');
    check(body.includes('User: dana.mail') && body.includes('User: dana.bank'), 'each login shows its user name');
    check(!body.includes('Mail-Pw-31') && !body.includes('Bank-Pw-47'), 'no password is shown');
    await shot(page, 'popup-logins');

    const rows = await page.$$eval('[data-testid^=popup-row-]', (els) => els.map((e) => e.textContent));
    const mailRow = rows.findIndex((t) => t.includes('lgmail'));
    for (let i = 0; i < mailRow; ++i) await p.control('POST', '/keys', { keys: [{ key: 'Down' }] });
    await until(async () => (await selectedIndex()) === mailRow, 'the insecure row selected').catch(() => null);
    await p.control('POST', '/keys', { keys: [{ key: 'Tab' }] });
    const focusedText = async () => (await p.state()).focused?.text;
    await until(async () => (await focusedText()) === 'dana.mail\tMail-Pw-31', 'the login typed').catch(() => null);
    check((await focusedText()) === 'dana.mail\tMail-Pw-31', `the pick types user name, Tab and password: ${JSON.stringify(await focusedText())}`);
    check(!p.sessionLog().includes('Mail-Pw-31'), 'the password reaches no log line');
  }
  check(pageErrors.length === 0, `no page errors: ${pageErrors.join('; ')}`);
  const log = p.sessionLog();
  check(/\[Popup\] Received show event: input length=2 matches=2/.test(log), 'the show line carries lengths and counts only');
} catch (e) {
  check(false, e.stack || e);
} finally {
  if (browser) await browser.close().catch(() => {});
  if (p) await p.stop();
  backend.stop();
}
if (failures) {
  console.log(`${failures} failure(s)`);
  if (p) console.log(`--- stderr ---\n${p.stderr.slice(-4000)}`);
}
finish();
