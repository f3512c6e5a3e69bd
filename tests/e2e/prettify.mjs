// The AI clean-up service on the built program, signed in, with its pages in
// Chromium: the Text-Editor shortcut held (the region selector in hold mode,
// a dragged box, the release hands the box over and the run ends with this
// platform's failure) and tapped ("No box — hold to draw"); the Spellbook's
// states, polls, saved boxes, limits and run button; the prettify overlay's
// marks and their removal on the page clock; the image paster's preview
// (text, never markup), its paste and its cancel.
//
//   node tests/e2e/prettify.mjs <program> <local backend> <screenshot folder>
//
// Screenshots go to <folder>/spellbook and <folder>/indicators. Exits 0 on
// success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, failures, finish, launchBrowser, programInvoke, shot, screenshotsIn, scriptArgs, sleep, startBackend, startProgram, tempDir, until } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('prettify.mjs', ['program', 'local backend', 'screenshot folder']);
const spellShots = path.join(shots, 'spellbook');
const indicatorShots = path.join(shots, 'indicators');
fs.mkdirSync(indicatorShots, { recursive: true });
screenshotsIn(spellShots);
const indicatorShot = (page, name) => page.screenshot({ path: path.join(indicatorShots, `${name}.png`) });

const kHoldPrompt = 'Drag a box over the report \u2014 release the key to send (saved for this app)';
const kRunLine = /\[prettify\] run from drawn box: (\d+)x(\d+) saved=false consistency=true grammar=false/;
const windowOf = (state, label) => state.windows.find((w) => w.label === label);

const tmp = tempDir('quillon-prettify-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
backend.addUser('demo@quillon.local', 'demo-password-1');
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const events = async (after = 0) => (await p.control('GET', `/events?after=${after}`)).body ?? [];
  const lastSeq = async () => Math.max(0, ...(await events()).map((e) => e.seq));
  const pops = async (after) => (await events(after)).filter((e) => e.name === 'action-feedback-pop').map((e) => e.payload?.label);

  const login = await programInvoke(p, 'auth_login', { email: 'demo@quillon.local', password: 'demo-password-1' });
  check(login.ok && login.body?.success === true, `signed in: ${JSON.stringify(login.body)}`);
  const fresh = (await programInvoke(p, 'get_settings')).body;
  const upd = await programInvoke(p, 'update_settings', {
    settings: { ...fresh, textEditorEnabled: true, textEditorShortcut: 'Ctrl+Alt+P', textEditorConsistency: true, textEditorGrammar: false },
  });
  check(upd.ok, 'the Text-Editor is on with its shortcut');

  const u = new URL(p.mainUrl);
  const pageUrl = (name, label = name) => `${u.origin}/${name}.html?label=${label}${u.hash}`;
  browser = await launchBrowser(path.join(tmp, 'profile'));

  // --- Hold: the region selector in hold mode, a box, the release ------------------------
  const sel = await browser.newPage();
  await sel.setViewportSize({ width: 1200, height: 800 });
  const selCalls = [];
  await sel.route((url) => /\/ipc\/prettify_/.test(url.pathname), async (route) => {
    selCalls.push(route.request().url().split('/ipc/')[1]);
    await route.continue();
  });
  await sel.goto(pageUrl('ocr-selection'));
  await p.control('POST', '/apps', { bundleId: 'com.example.reports', name: 'Reports', text: 'Impression: left.', focus: true });
  let seq = await lastSeq();
  await p.control('POST', '/keys', { keys: [{ key: 'ControlLeft', action: 'down' }, { key: 'Alt', action: 'down' }, { key: 'p', action: 'down' }] });
  await until(async () => (await sel.textContent('[data-testid=ocr-prompt]')) === kHoldPrompt, 'the hold prompt').catch(() => null);
  check((await sel.textContent('[data-testid=ocr-prompt]')) === kHoldPrompt, 'holding the shortcut shows the selector in hold mode');
  check(windowOf(await p.state(), 'ocr-selection')?.visible === true, '"ocr-selection" is shown');
  await sel.mouse.move(200, 150);
  await sel.mouse.down();
  await sel.mouse.move(520, 230, { steps: 6 });
  await sel.mouse.up();
  await until(() => selCalls.includes('prettify_hold_rect'), 'the drawn box sent').catch(() => null);
  check(selCalls.includes('prettify_hold_rect'), 'the drawn box goes to prettify_hold_rect and the selector stays');
  await shot(sel, 'hold-box');
  await p.control('POST', '/keys', { keys: [{ key: 'p', action: 'up' }, { key: 'Alt', action: 'up' }, { key: 'ControlLeft', action: 'up' }] });
  await until(() => kRunLine.test(p.sessionLog()), 'the run line').catch(() => null);
  const run = p.sessionLog().match(kRunLine);
  check(run !== null, 'the release hands the box over and the run logs its line');
  const dpr = await sel.evaluate(() => window.devicePixelRatio || 1);
  check(run && Number(run[1]) === Math.round(320 * dpr) && Number(run[2]) === Math.round(80 * dpr), `the run has the drawn box: ${run?.[0]}`);
  const rectAt = selCalls.lastIndexOf('prettify_hold_rect');
  const ackAt = selCalls.indexOf('prettify_hold_ack');
  check(ackAt > rectAt && rectAt >= 0, `the page sends the box, then the confirmation: ${selCalls.join(',')}`);
  // The run writes its rejection line just after the run line.
  await until(() => p.sessionLog().includes('region capture rejected: screen capture is Windows-only'), 'the rejection line').catch(() => null);
  const log = p.sessionLog();
  check(log.indexOf('region capture rejected: screen capture is Windows-only') > log.search(kRunLine), 'the rejection follows the run line');
  await until(async () => (await pops(seq)).includes('\u2717 Prettify failed'), 'the failure pop').catch(() => null);
  check((await pops(seq)).includes('\u2717 Prettify failed'), 'the run ends with "\u2717 Prettify failed"');
  check(windowOf(await p.state(), 'ocr-selection')?.visible === false, 'the selector is hidden after the hand-over');

  // --- Tap: released before 250 ms ---------------------------------------------------
  seq = await lastSeq();
  await p.control('POST', '/keys', { keys: [{ key: 'p', modifiers: ['ctrl', 'alt'] }] });
  await until(async () => (await pops(seq)).includes('No box \u2014 hold to draw'), 'the tap pop').catch(() => null);
  check((await pops(seq)).includes('No box \u2014 hold to draw'), 'a tap says "No box \u2014 hold to draw"');
  check(p.sessionLog().includes('[prettify] tap: nothing under the mouse and no visible app has a box'), 'a tap logs its line');

  // --- The Spellbook ----------------------------------------------------------------
  fs.writeFileSync(path.join(p.dataDir, 'prettify_boxes.json'), JSON.stringify({
    version: 1,
    boxes: [
      { exe: 'Reports', class: 'ReportWindow', dx: 10, dy: 20, w: 640, h: 180, dpi: 96, updatedMs: 5 },
      { exe: 'Dictate', class: 'Editor', dx: 0, dy: 0, w: 320, h: 90, dpi: 144, updatedMs: 9 },
    ],
  }), { mode: 0o600 });
  const main = await browser.newPage();
  await main.setViewportSize({ width: 1200, height: 800 });
  const statusCalls = [];
  await main.route((url) => url.pathname.endsWith('/ipc/prettify_status'), async (route) => {
    statusCalls.push(Date.now());
    await route.continue();
  });
  await main.goto(p.mainUrl);
  await main.waitForSelector('[data-testid=main-layout]');
  await main.click('button[title=Spellbook]');
  await main.waitForSelector('[data-testid=spell-page]');
  await until(async () => (await main.textContent('[data-testid=spell-state]')) === 'on', 'the spell on').catch(() => null);
  check((await main.textContent('[data-testid=spell-state]')) === 'on', 'the list shows the Text-Editor as "on"');
  check((await main.textContent('[data-testid=state-line]')) === 'idle', 'the page shows the state "idle"');
  await until(async () => (await main.locator('[data-testid=saved-box]').count()) === 2, 'two boxes').catch(() => null);
  const boxNames = await main.locator('[data-testid=saved-box] .box-name').allTextContents();
  check(JSON.stringify(boxNames) === JSON.stringify(['Dictate \u00b7 Editor', 'Reports \u00b7 ReportWindow']), `the saved boxes, newest first: ${boxNames}`);
  await until(async () => (await main.locator('[data-testid=limits]').count()) === 1, 'the limits').catch(() => null);
  check(((await main.textContent('[data-testid=limits]')) ?? '').includes('12,000 characters'), 'the service limits come from the local backend');
  check((await main.textContent('[data-testid=last-line]')) === 'nothing yet', 'no consistency check yet');
  const before = statusCalls.length;
  await sleep(3200);
  check(statusCalls.length - before >= 4, `the status is polled while the page is shown (${statusCalls.length - before} calls in 3.2 s)`);
  await shot(main, 'text-editor');

  await main.click('[aria-label="Clear the saved box of Dictate"]');
  await until(async () => (await main.locator('[data-testid=saved-box]').count()) === 1, 'one box left').catch(() => null);
  check((await main.locator('[data-testid=saved-box]').count()) === 1, 'a saved box is cleared');
  check(!fs.readFileSync(path.join(p.dataDir, 'prettify_boxes.json'), 'utf8').includes('Dictate'), 'the file no longer holds it');

  await main.click('[data-testid=action-textEditorConsistency] input');
  await main.waitForSelector('[data-testid=nothing-ticked]');
  check(await main.isDisabled('[data-testid=run-region]'), 'nothing ticked: the run button is disabled');
  await shot(main, 'nothing-ticked');
  await main.click('[data-testid=action-textEditorConsistency] input');
  await until(async () => !(await main.isDisabled('[data-testid=run-region]')), 'run enabled').catch(() => null);
  seq = await lastSeq();
  await main.click('[data-testid=run-region]');
  await until(async () => (await events(seq)).some((e) => e.name === 'prettify-capture-start'), 'the click-mode start').catch(() => null);
  const start = (await events(seq)).find((e) => e.name === 'prettify-capture-start');
  check(start?.target === 'ocr-selection' && start?.payload?.hold === false, `"Run on a region\u2026" opens the selector in click mode: ${JSON.stringify(start)}`);
  check(windowOf(await p.state(), 'main')?.visible === false, 'the main window hides for the run');
  await until(async () => (await sel.textContent('[data-testid=ocr-prompt]')) === 'Select a document to prettify (saved for this app)', 'click prompt').catch(() => null);
  await sel.keyboard.press('Escape');
  await until(async () => (await programInvoke(p, 'prettify_capture_active')).body === false, 'cancelled').catch(() => null);
  check((await programInvoke(p, 'prettify_capture_active')).body === false, 'Escape on the selector cancels the capture');
  await until(async () => windowOf(await p.state(), 'main')?.visible === true, 'the main window back').catch(() => null);
  check(windowOf(await p.state(), 'main')?.visible === true, 'the main window comes back once the run is over');
  await main.click('[data-testid=switch-textEditorEnabled]');
  await until(async () => (await main.textContent('[data-testid=spell-state]')) === 'off', 'the spell off').catch(() => null);
  check((await main.textContent('[data-testid=spell-state]')) === 'off', 'switched off, the list shows "off"');
  check((await main.textContent('[data-testid=run-blocked]')) === 'Switch the Text-Editor on first.', 'and the run button says why it is disabled');
  await shot(main, 'off');

  // --- The prettify overlay on the page clock ------------------------------------------
  const ov = await browser.newPage();
  await ov.setViewportSize({ width: 1200, height: 800 });
  await ov.clock.install();
  const readies = [];
  await ov.route((url) => url.pathname.endsWith('/ipc/' + encodeURIComponent('plugin:event|emit')), async (route) => {
    const body = route.request().postDataJSON();
    if (body?.event === 'window-ready') readies.push(body.payload?.label);
    await route.continue();
  });
  await ov.goto(pageUrl('prettify-overlay', 'prettify-overlay-0'));
  await ov.clock.runFor(500);
  await until(() => readies.includes('prettify-overlay-0'), 'ready').catch(() => null);
  check((await ov.title()) === 'Prettify Overlay' && readies.includes('prettify-overlay-0'), 'the prettify overlay announces itself');
  // From here the page's time moves only when the test says so.
  await ov.clock.pauseAt((await ov.evaluate(() => Date.now())) + 1000);
  const emitTo = (target, event, payload) => programInvoke(p, 'plugin:event|emit_to', { target, event, payload });
  const geo = { originX: 0, originY: 0, monitorX: 0, monitorY: 0, monitorW: 1920, monitorH: 1080 };
  await emitTo('prettify-overlay-1', 'prettify-highlights', { rects: [{ x: 40, y: 40, w: 100, h: 20, id: 'x' }], showMs: 2000, ...geo });
  await emitTo('prettify-overlay-0', 'prettify-highlights', { rects: [{ x: 100, y: 120, w: 300, h: 40, id: 'a' }, { x: 100, y: 200, w: 260, h: 30, id: 'b' }, { x: 2500, y: 100, w: 50, h: 20, id: 'c' }], showMs: 2000, ...geo });
  await emitTo('prettify-overlay-0', 'grammarify-highlights', { rects: [{ x: 110, y: 125, w: 40, h: 10 }, { x: 100, y: 320, w: 180, h: 26 }], showMs: 5000, ...geo });
  await emitTo('prettify-overlay-0', 'prettify-box-flash', { rect: { x: 90, y: 400, w: 420, h: 60 }, ...geo });
  const count = (cls) => ov.locator(`.mark.${cls}`).count();
  await until(async () => (await count('flag')) === 2 && (await count('flash')) === 1, 'the marks').catch(() => null);
  check((await count('flag')) === 2, 'flags are drawn on their own monitor only, from events to this label only');
  check((await count('grammar')) === 1, 'a grammar mark under a flag gives way to it');
  await indicatorShot(ov, 'prettify-overlay');
  await ov.clock.runFor(549);
  check((await count('flash')) === 1, 'the flash stays its 450 + 100 ms');
  await ov.clock.runFor(2);
  check((await count('flash')) === 0, 'then goes');
  await emitTo('prettify-overlay-0', 'prettify-highlights-remove', { ids: ['b'] });
  await until(async () => (await count('flag')) === 1, 'b removed').catch(() => null);
  check((await count('flag')) === 1, 'a flag is removed by its id');
  await ov.clock.runFor(2000 + 1000 - 551 - 10);
  check((await count('flag')) === 1, 'flags stay until showMs + 1000');
  await ov.clock.runFor(20);
  check((await count('flag')) === 0, 'flags are removed at showMs + 1000 on the page clock');

  // --- The image paster's preview ---------------------------------------------------
  const ip = await browser.newPage();
  await ip.setViewportSize({ width: 1200, height: 800 });
  const consoleLines = [];
  ip.on('console', (m) => consoleLines.push(m.text()));
  await ip.goto(pageUrl('image-paster-overlay'));
  check((await ip.title()) === 'Image Paster Preview', 'the page is the image paster preview');
  await sleep(300);
  await p.control('POST', '/apps', { bundleId: 'com.example.notes', name: 'Notes', text: '', focus: true, windows: [{ title: 'Notes', frame: { x: 100, y: 100, width: 800, height: 500 } }] });
  seq = await lastSeq();
  const armed = await programInvoke(p, 'set_image_paster_result', { text: 'Line <b>1</b>\nsecond' });
  check(armed.ok, 'the paster is armed with a recognised text');
  await until(async () => (await ip.textContent('[data-testid=paster-container]')) === 'Line <b>1</b> second', 'the preview').catch(() => null);
  check((await ip.textContent('[data-testid=paster-container]')) === 'Line <b>1</b> second', 'the preview shows "Line <b>1</b>" literally, the line feed as a space');
  check((await ip.locator('b').count()) === 0, 'no markup from the recognised text is parsed');
  check(consoleLines.includes('[ImagePaster] DOM updated'), 'the page logs its update');
  await ip.evaluate(() => { document.body.style.background = '#3a3f47'; });
  await indicatorShot(ip, 'image-paster-preview');
  await p.control('POST', '/pointer', { events: [{ type: 'click', x: 400, y: 300, clickCount: 2 }] });
  const done = await until(async () => (await events(seq)).find((e) => e.name === 'image-paster-complete'), 'pasted').catch(() => null);
  check(done?.payload?.success === true && done?.payload?.chars === 'Line <b>1</b>\nsecond'.length, `"image-paster-complete" carries success and chars: ${JSON.stringify(done?.payload)}`);
  // The event says the chord went out; the application takes it in a moment later.
  const notesApp = async () => (await p.state()).apps.find((a) => a.bundleId === 'com.example.notes');
  await until(async () => ((await notesApp())?.text ?? '').includes('Line <b>1</b>'), 'the pasted text').catch(() => null);
  const notes = await notesApp();
  check((notes?.text ?? '').includes('Line <b>1</b>'), `a double click pastes the text into the field: ${JSON.stringify(notes ?? (await p.state()).apps)}`);
  await programInvoke(p, 'set_image_paster_result', { text: 'again' });
  await until(async () => (await ip.textContent('[data-testid=paster-container]')) === 'again', 'armed again').catch(() => null);
  await p.control('POST', '/pointer', { events: [{ type: 'click', x: 400, y: 300, button: 'right' }] });
  await until(async () => (await programInvoke(p, 'is_image_paster_active')).body === false, 'cancelled').catch(() => null);
  check((await programInvoke(p, 'is_image_paster_active')).body === false, 'a right click cancels the paster');
  await until(async () => (await ip.textContent('[data-testid=paster-container]')) === '', 'cleared').catch(() => null);
  check((await ip.textContent('[data-testid=paster-container]')) === '', 'and clears the preview');
} catch (e) {
  check(false, e?.stack ?? e);
} finally {
  if (failures > 0 && p) console.log('--- program stderr ---\n' + p.stderr.slice(-4000) + '\n--- session log ---\n' + p.sessionLog().slice(-6000));
  await browser?.close().catch(() => null);
  await p?.stop();
  await backend.stop?.();
}
finish();
