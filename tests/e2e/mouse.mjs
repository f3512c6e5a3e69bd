// Mouse gestures, the mouse menu and mouse keys on the built program, signed
// in: a stored gesture [r] drawn with the middle button enters power-user
// navigation, with its trail and live preview on screen while it is drawn;
// the same stroke with both buttons ("dual") does too, and a plain left
// click in "dual" mode reaches the application; a stroke down drawn while
// the gesture chord D+F is held types its gesture's text, and D's repeats
// after the capture stay out of the field; a mouse menu of two snippets opens on its held shortcut, the
// pointer moved up and right and the trigger released puts the first
// snippet into the host's field; the mouse-keys shortcut, then W, E and two
// more labels click at the chosen cell's centre. The three overlay pages in
// Chromium at 1200 × 800 (screenshots in the given folder).
//
//   node tests/e2e/mouse.mjs <program> <local backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import { check, finish, launchBrowser, programInvoke, screenshotsIn, scriptArgs, startBackend, startProgram, tempDir, until } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('mouse.mjs', ['program', 'local backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-mouse-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
backend.addUser('demo@quillon.local', 'demo-password-1');
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };
const windowOf = (state, label) => state.windows.find((w) => w.label === label);

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const login = await programInvoke(p, 'auth_login', { email: 'demo@quillon.local', password: 'demo-password-1' });
  check(login.ok && login.body?.success === true, `signed in: ${JSON.stringify(login.body)}`);
  const app = await p.control('POST', '/apps', {
    bundleId: 'com.example.editor', name: 'Editor', text: '',
    windows: [{ title: 'Editor', frame: { x: 0, y: 0, width: 1920, height: 1080 } }],
  });
  check(app.status === 200, `the application starts: ${JSON.stringify(app.body)}`);
  const editor = async () => (await p.state()).apps?.find((a) => a.bundleId === 'com.example.editor');

  const current = await programInvoke(p, 'get_settings');
  const saved = await programInvoke(p, 'update_settings', {
    settings: {
      ...current.body,
      powerUserNavEnabled: true,
      mouseGesturesEnabled: true, mouseGesturesTriggerMode: 'middle',
      mouseMenuEnabled: true, mouseMenuShortcut: 'Alt+J', mouseMenuTriggerMode: 'hold',
      mouseKeysEnabled: true, mouseKeysShortcut: 'Alt+M',
    },
  });
  check(saved.ok, `settings saved: ${JSON.stringify(saved.body).slice(0, 200)}`);

  // A gesture: middle down, 120 px to the right, up.
  const g = await programInvoke(p, 'mouse_gestures_create', {
    gesture: { name: 'power', directions: ['r'], action: { type: 'activate_power_user_nav' } },
  });
  check(g.ok && g.body?.directions?.[0] === 'r', `the gesture is stored: ${JSON.stringify(g.body)}`);
  const drawn = await p.control('POST', '/pointer', {
    events: [
      { type: 'move', x: 500, y: 500 }, { type: 'down', x: 500, y: 500, button: 'middle' },
      { type: 'move', x: 540, y: 500 }, { type: 'move', x: 580, y: 501 }, { type: 'move', x: 620, y: 502 },
      { type: 'up', x: 620, y: 502, button: 'middle' },
    ],
  });
  check(drawn.status === 200, `the stroke is played: ${JSON.stringify(drawn.body)}`);
  await until(() => p.stdout.includes('[PowerUser] ENTERED'), 'power-user navigation').catch(() => null);
  check(p.stdout.includes('[PowerUser] ENTERED'), 'the gesture entered power-user navigation');
  check(/matched 'power' dirs=\[r\] exact=true/.test(p.sessionLog()), 'the session log has the matched line');
  const entered = () => p.stdout.split('[PowerUser] ENTERED').length - 1;
  const exited = () => p.stdout.split('[PowerUser] EXITED').length - 1;
  const leavePowerUser = async (n) => {
    await p.control('POST', '/keys', { keys: [{ key: 'Escape' }] });
    await until(() => (exited() >= n ? true : null), 'power-user navigation ends').catch(() => null);
    check(exited() >= n, `power-user navigation ended (${n})`);
  };
  await leavePowerUser(1);

  // The trail while a stroke is drawn: shown over the desktop, the preview
  // names the gesture once the path matches it, hidden at the release.
  const seq = ((await p.control('GET', '/events')).body ?? []).reduce((m, e) => Math.max(m, e.seq), 0);
  await p.control('POST', '/pointer', {
    events: [
      { type: 'move', x: 500, y: 600 }, { type: 'down', x: 500, y: 600, button: 'middle' },
      { type: 'move', x: 540, y: 600 }, { type: 'move', x: 580, y: 601 }, { type: 'move', x: 620, y: 602 },
    ],
  });
  const drawnFrame = await until(async () => ((await p.control('GET', `/events?after=${seq}`)).body ?? [])
    .find((e) => e.name === 'hook:gestureTrailDraw' && e.target === 'gesture-trail' && e.payload?.[1]?.label === 'power'),
  'a trail frame naming the gesture').catch(() => null);
  check(drawnFrame !== null && drawnFrame.payload[0].length >= 2 && drawnFrame.payload[1].directions === 'r',
        `the trail draws the path with the preview: ${JSON.stringify(drawnFrame?.payload)}`);
  // The window's show reaches the host on its own schedule, beside the frames.
  const trailShown = await until(async () => (windowOf(await p.state(), 'gesture-trail')?.visible === true ? true : null),
    'the trail window shows').catch(() => false);
  check(trailShown, 'the "gesture-trail" window is shown while drawing');
  await p.control('POST', '/pointer', { events: [{ type: 'up', x: 620, y: 602, button: 'middle' }] });
  await until(async () => (windowOf(await p.state(), 'gesture-trail')?.visible === false ? true : null), 'the trail hides')
    .catch(() => null);
  check(windowOf(await p.state(), 'gesture-trail')?.visible === false, 'the trail is hidden after the release');
  await until(() => (entered() >= 2 ? true : null), 'power-user navigation').catch(() => null);
  check(entered() === 2, 'the drawn stroke entered power-user navigation again');
  await leavePowerUser(2);

  // Both buttons together: left, then right at once, the stroke, releases.
  const dual = await programInvoke(p, 'update_settings', {
    settings: { ...(await programInvoke(p, 'get_settings')).body, mouseGesturesTriggerMode: 'dual' },
  });
  check(dual.ok, 'the dual trigger is chosen');
  await p.control('POST', '/pointer', {
    events: [
      { type: 'move', x: 700, y: 300, waitMs: 300 }, { type: 'down', x: 700, y: 300 }, { type: 'down', x: 700, y: 300, button: 'right' },
      { type: 'move', x: 740, y: 300 }, { type: 'move', x: 780, y: 301 }, { type: 'move', x: 820, y: 302 },
      { type: 'up', x: 820, y: 302 }, { type: 'up', x: 820, y: 302, button: 'right' },
    ],
  });
  await until(() => (entered() >= 3 ? true : null), 'power-user navigation by the dual trigger').catch(() => null);
  check(entered() === 3, 'the dual stroke entered power-user navigation');
  await leavePowerUser(3);
  // A plain left click in "dual" mode is held back 80 ms, then replayed.
  const inputBefore = (await editor())?.input?.length ?? 0;
  await p.control('POST', '/pointer', { events: [{ type: 'move', x: 300, y: 200, waitMs: 300 }, { type: 'click', x: 300, y: 200 }] });
  const plain = await until(async () => (await editor())?.input?.slice(inputBefore).find((l) => l.startsWith('click left')), 'the click')
    .catch(async () => JSON.stringify((await editor())?.input?.slice(inputBefore)));
  check(plain === 'click left 300,200', `a plain left click reaches the application: ${plain}`);

  // The gesture chord D+F held down: a stroke down, then F up ends it and
  // types the gesture's text; D, still down, repeats unseen.
  const typeX = await programInvoke(p, 'mouse_gestures_create', {
    gesture: { name: 'type X', directions: ['d'], action: { type: 'text', content: 'X' } },
  });
  check(typeX.ok, `a second gesture is stored: ${JSON.stringify(typeX.body)}`);
  // D and F are posted together, but the program routes F only after D's
  // pass and a few thread hand-offs: on a loaded machine that took longer
  // than the default 60 ms window, whose timer then typed D and F back. The
  // widest window keeps the test to what it checks.
  const chord = await programInvoke(p, 'update_settings', {
    settings: {
      ...(await programInvoke(p, 'get_settings')).body, chordsEnabled: true, mouseGesturesChordDisabled: false,
      chordsWindowMs: 200,
    },
  });
  check(chord.ok, 'gesture chords are switched on');
  const textBefore = (await editor())?.text ?? '';
  await p.control('POST', '/pointer', { events: [{ type: 'move', x: 400, y: 500 }] });
  await p.control('POST', '/keys', { keys: [{ waitMs: 400 }, { key: 'KeyD', action: 'down' }, { key: 'KeyF', action: 'down' }] });
  await p.control('POST', '/pointer', {
    events: [{ type: 'move', x: 400, y: 540 }, { type: 'move', x: 401, y: 580 }, { type: 'move', x: 402, y: 620 }],
  });
  await p.control('POST', '/keys', {
    keys: [{ key: 'KeyF', action: 'up' }, { key: 'KeyD', action: 'down' }, { key: 'KeyD', action: 'down' }, { key: 'KeyD', action: 'up' }],
  });
  const typed = await until(async () => ((await editor())?.text === `${textBefore}X` ? 'ok' : null), 'the gesture types X')
    .catch(async () => JSON.stringify((await editor())?.text));
  check(typed === 'ok', `the chord stroke ran its gesture and no D or F reached the field: ${typed} | ${
    p.sessionLog().split('\n').filter((l) => l.includes('[gestures]')).slice(-2).join(' | ')}`);
  await programInvoke(p, 'update_settings', {
    settings: { ...(await programInvoke(p, 'get_settings')).body, chordsEnabled: false, mouseGesturesTriggerMode: 'middle' },
  });
  const removed = await programInvoke(p, 'mouse_gestures_delete', { id: typeX.body?.id });
  check(removed.ok, 'the second gesture is deleted');
  await p.control('POST', '/keys', { keys: [{ key: 'KeyA', modifiers: ['cmd'] }, { key: 'Backspace' }] });
  await until(async () => ((await editor())?.text === '' ? true : null), 'the field is emptied').catch(() => null);

  // The mouse menu: two snippets, the held shortcut, up and right, release.
  for (const [abbreviation, content] of [['fst', 'first snippet'], ['snd', 'second snippet']]) {
    const s = await programInvoke(p, 'create_snippet', { snippet: { name: abbreviation, abbreviation, content, tags: [] } });
    check(s.ok && !!s.body?.id, `snippet "${abbreviation}" created: ${JSON.stringify(s.body)}`);
    const added = await programInvoke(p, 'mouse_menu_add_item', { snippetId: s.body?.id });
    check(added.ok && added.body?.label === null, `"${abbreviation}" joins the mouse menu: ${JSON.stringify(added.body)}`);
  }
  await p.control('POST', '/pointer', { events: [{ type: 'move', x: 960, y: 540 }] });
  await p.control('POST', '/keys', { keys: [{ key: 'Alt', action: 'down' }, { key: 'KeyJ', action: 'down' }, { key: 'Alt', action: 'up' }] });
  await until(() => p.stdout.includes('[MouseMenu] Shown at (960, 540), 2 items'), 'the menu is shown').catch(() => null);
  check(p.stdout.includes('[MouseMenu] Shown at (960, 540), 2 items'),
        `the held shortcut shows the menu at the pointer: ${p.stdout.split('\n').filter((l) => l.includes('[MouseMenu]')).join(' | ')}`);
  const menuWin = windowOf(await p.state(), 'mouse-menu');
  check(menuWin?.visible === true, `the "mouse-menu" window is visible: ${JSON.stringify(menuWin)}`);
  await p.control('POST', '/pointer', { events: [{ type: 'move', x: 1040, y: 460 }] });
  await p.control('POST', '/keys', { keys: [{ key: 'KeyJ', action: 'up' }] });
  const field = await until(async () => ((await editor())?.text === 'first snippet' ? 'ok' : null), 'the field holds the snippet')
    .catch(async () => (await editor())?.text);
  check(field === 'ok', `the host field holds the first snippet (${JSON.stringify(field)})`);
  // The line is written once the paste is done, which can be after the field shows it.
  await until(() => (p.stdout.includes("[MouseMenu] Expanded snippet 'fst'") ? true : null), 'the expanded line').catch(() => null);
  check(p.stdout.includes("[MouseMenu] Expanded snippet 'fst'"), 'stdout: the expanded line');

  // Mouse keys: W E picks cell 26, Q Q the first cell of the finer grid.
  const before = (await editor())?.input?.length ?? 0;
  await p.control('POST', '/keys', { keys: [{ key: 'KeyM', modifiers: ['alt'] }, { key: 'W' }, { key: 'E' }, { key: 'Q' }, { key: 'Q' }] });
  const click = await until(async () => (await editor())?.input?.slice(before).find((l) => l.startsWith('click left')), 'the click')
    .catch(async () => JSON.stringify((await editor())?.input));
  check(click === 'click left 1715,780', `mouse keys clicked at the cell's centre: ${click}`);

  // The pages in Chromium.
  const u = new URL(p.mainUrl);
  browser = await launchBrowser(path.join(tmp, 'profile'));
  const page = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  const loaded = await page.goto(`${u.origin}/mouse-menu.html?label=mouse-menu${u.hash}`);
  check(loaded.status() === 200, 'mouse-menu.html is served');
  await page.waitForFunction(() => typeof window.mouseMenuInit === 'function');
  const tricky = 'Say "hi" \\ to <b>all</b>';
  await page.evaluate((name) => window.mouseMenuInit([
    { id: '1', name, abbreviation: ';hi', snippetId: 'a' },
    { id: '2', name: 'Kind regards', abbreviation: ';kr', snippetId: 'b' },
    { id: '3', name: 'Meeting notes template for the weekly sync', abbreviation: ';mt', snippetId: 'c' },
    { id: '4', name: 'Address', abbreviation: '', snippetId: 'd' },
  ], 480), tricky);
  await page.evaluate(() => window.mouseMenuUpdateCursor(120, 10));
  check((await page.locator('.label').count()) === 4, 'four entries are drawn');
  check((await page.locator('.label').first().getAttribute('aria-label')) === tricky && (await page.locator('#mouse-menu b').count()) === 0,
    'a label with quotes, a backslash and tags shows as text');
  check((await page.locator('.label.hot').getAttribute('aria-label')) === 'Kind regards', 'pointing right lights entry 1');
  await page.screenshot({ path: path.join(shots, 'mouse-menu.png') });
  await page.evaluate(() => window.mouseMenuInit([], 480));
  check((await page.locator('#mouse-menu .empty').textContent()) === 'No snippets configured', 'an empty menu says so');
  await page.screenshot({ path: path.join(shots, 'mouse-menu-empty.png') });
  await page.evaluate(() => window.mouseMenuClear());
  check(await page.locator('#mouse-menu').isHidden(), 'mouseMenuClear hides the ring');

  const keys = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  const kloaded = await keys.goto(`${u.origin}/mouse-keys-overlay.html?label=mouse-keys-overlay${u.hash}`);
  check(kloaded.status() === 200, 'mouse-keys-overlay.html is served');
  await keys.waitForFunction(() => typeof window.mouseKeysDraw === 'function');
  const letters = 'QWERTYUOPASDFGHJLZXCVBNM';
  const labels = Array.from({ length: 27 }, (_, i) => letters[Math.floor(i / 24)] + letters[i % 24]);
  await keys.evaluate((l) => { window.mouseKeysDraw(0, 0, 1200, 800, 3, 9, l, 0); window.mouseKeysHighlightPending('W'); }, labels);
  check((await keys.locator('.cell').count()) === 27, 'the grid has 27 cells');
  check((await keys.locator('.cell.pending').count()) === 3, 'the pending W lights the W cells');
  const labelPx = await keys.locator('.label').first().evaluate((l) => getComputedStyle(l).fontSize);
  check(labelPx === '64px', `the labels fill their cells on whole 16-pixel steps: ${labelPx}`);
  await keys.screenshot({ path: path.join(shots, 'mouse-keys-overlay.png') });
  // Fewer labels than cells leave the last cells empty; a single letter is
  // dimmed under a pending first key.
  await keys.evaluate(() => { window.mouseKeysDraw(0, 0, 600, 400, 2, 2, ['W', 'WA', 'Q'], 1); window.mouseKeysHighlightPending('W'); });
  const few = await keys.evaluate(() => [...document.querySelectorAll('.cell')].map((c) => [c.dataset.label, c.className]));
  check(JSON.stringify(few) === '[["W","cell dim"],["WA","cell pending"],["Q","cell dim"],["","cell dim"]]', `cells of a short label list: ${JSON.stringify(few)}`);
  await keys.evaluate(() => window.mouseKeysClear());
  check(await keys.locator('#mouse-keys-grid').isHidden(), 'mouseKeysClear hides the grid');

  const trail = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  const tloaded = await trail.goto(`${u.origin}/gesture-trail.html?label=gesture-trail${u.hash}`);
  check(tloaded.status() === 200, 'gesture-trail.html is served');
  await trail.waitForFunction(() => typeof window.gestureTrailDraw === 'function');
  await trail.evaluate(() => document.body.style.background = '#cfd6e0');  // the desktop behind the overlay
  const stroke = [[300, 200], [340, 202], [420, 205], [520, 210], [600, 212], [604, 280], [606, 360], [608, 440]];
  await trail.evaluate((pts) => window.gestureTrailDraw(pts, { directions: 'r d', label: 'Say "hi" \\ <b>now</b>' }), stroke);
  check(await trail.locator('#gesture-trail').isVisible(), 'the trail is drawn');
  check((await trail.locator('.path').getAttribute('points')).split(' ').length === stroke.length, 'the path has every point');
  check((await trail.locator('#gesture-preview .label').textContent()) === 'Say "hi" \\ <b>now</b>', 'the preview label shows as text');
  const box = await trail.locator('#gesture-preview').boundingBox();
  check(box && box.x > 608 && box.y > 440, `the preview sits beside the path's end: ${JSON.stringify(box)}`);
  await trail.screenshot({ path: path.join(shots, 'gesture-trail.png') });
  await trail.evaluate((pts) => window.gestureTrailDraw(pts, { directions: 'r', label: '' }), stroke.slice(0, 4));
  check(await trail.locator('#gesture-preview').evaluate((e) => !e.classList.contains('matched')), 'no match: the preview shows the directions only');
  await trail.evaluate((pts) => window.gestureTrailDraw(pts, null), [[1190, 790], [1100, 790]]);
  check(await trail.locator('#gesture-preview').isHidden(), 'without the live preview only the path is drawn');
  await trail.evaluate(() => window.gestureTrailClear());
  check(await trail.locator('#gesture-trail').isHidden(), 'gestureTrailClear hides the trail');

  // The main window's Mouse Gestures and Mouse Menu pages.
  const main = await browser.newPage({ viewport: { width: 1200, height: 800 } });
  await main.goto(p.mainUrl);
  if (await main.waitForSelector('[data-testid=login-screen]', { timeout: 5000 }).then(() => true, () => false)) {
    await main.fill('input[name=email]', 'demo@quillon.local');
    await main.fill('input[name=password]', 'demo-password-1');
    await main.press('input[name=password]', 'Enter');
  }
  await main.waitForSelector('[data-testid=main-layout]');
  await main.click('[data-testid=open-features]');
  await main.fill('[data-testid=feature-search]', '');
  await main.click('[data-testid=feature-mouse_gestures]');
  check(await main.waitForSelector('[data-testid=gesture-pad]').then(() => true, () => false), 'the Mouse Gestures page shows the drawing pad');
  // The list fills in after the page shows: wait for the rows, not for a moment.
  const rows = (selector, n) => until(async () => ((await main.locator(selector).count()) === n ? true : null), selector)
    .then(() => true, () => false);
  check(await rows('[data-testid=gesture-row]', 1), 'the stored gesture is listed');
  await main.locator('[data-testid=gesture-pad]').scrollIntoViewIfNeeded();
  let pad = await main.locator('[data-testid=gesture-pad]').boundingBox();
  await main.mouse.move(pad.x + 40, pad.y + 40);
  await main.mouse.down();
  for (let i = 1; i <= 10; ++i) await main.mouse.move(pad.x + 40, pad.y + 40 + 14 * i);
  for (let i = 1; i <= 10; ++i) await main.mouse.move(pad.x + 40 + 20 * i, pad.y + 180);
  await main.mouse.up();
  const dirs = await until(async () => {
    const t = await main.textContent('[data-testid=gesture-directions]');
    return t.includes('(d, r)') ? t : null;
  }, 'the directions').catch(async () => {
    await main.screenshot({ path: path.join(shots, 'mouse-gestures-page-failed.png') });
    return main.textContent('[data-testid=gesture-directions]', { timeout: 2000 }).catch(() => 'no directions line');
  });
  check(String(dirs).includes('(d, r)'), `the pad reads down then right: ${dirs}`);
  await main.fill('[data-testid=gesture-name]', 'Hints');
  const actionLabels = Object.fromEntries(await main.locator('[data-testid=gesture-action] option').evaluateAll((os) => os.map((o) => [o.value, o.textContent])));
  check(['activate_element_hints', 'activate_window_picker', 'run_chain', 'madness_sequence'].every((v) => actionLabels[v]?.endsWith(' — does nothing on this computer')) &&
        ['activate_madness', 'activate_power_user_nav', 'activate_highlight_mode', 'text', 'combo', 'command'].every((v) => !actionLabels[v]?.includes('macOS')),
    `the actions that do nothing here say so before they are picked: ${JSON.stringify(actionLabels)}`);
  await main.selectOption('[data-testid=gesture-action]', 'command');
  await main.selectOption('[data-testid=gesture-command]', 'cycle_case');
  check((await main.textContent('[data-testid=gesture-note]'))?.includes("\"command 'cycle_case' not available on macOS — no-op\""),
    'a command the executor does not carry out says so beside it, in its words');
  await main.selectOption('[data-testid=gesture-action]', 'activate_element_hints');
  check((await main.textContent('[data-testid=gesture-note]'))?.includes('Element Hints does nothing when drawn'), 'Element Hints says it does nothing here');
  await main.screenshot({ path: path.join(shots, 'mouse-gestures-page.png') });
  await main.locator('[data-testid=gesture-note]').scrollIntoViewIfNeeded();
  await main.screenshot({ path: path.join(shots, 'mouse-gestures-note.png') });
  await main.click('[data-testid=gesture-save]');
  await until(async () => ((await main.locator('[data-testid=gesture-row]').count()) === 2 ? true : null), 'the new row').catch(() => null);
  const all = await programInvoke(p, 'mouse_gestures_get_all');
  const made = all.body?.find((x) => x.name === 'Hints');
  check(JSON.stringify(made?.directions) === JSON.stringify(['d', 'r']) && made?.action?.type === 'activate_element_hints' &&
        made?.rawPoints?.length > 10, `the drawn gesture is saved with its points: ${JSON.stringify(made?.directions)}`);

  // The chords' actions are offered too, plus a Madness sequence; the two
  // that do nothing here say so before the gesture is saved.
  const kinds = await main.locator('[data-testid=gesture-action] option').evaluateAll((os) => os.map((o) => o.value));
  check(['combo', 'text', 'command', 'run_chain', 'madness_sequence'].every((k) => kinds.includes(k)),
    `the action list holds the chords' kinds and a Madness sequence: ${kinds.join(', ')}`);
  await main.selectOption('[data-testid=gesture-action]', 'run_chain');
  check((await main.textContent('[data-testid=gesture-note]'))?.includes('does not start the chain'), 'Run Chain says it does nothing here');
  await main.locator('[data-testid=gesture-pad]').scrollIntoViewIfNeeded();
  pad = await main.locator('[data-testid=gesture-pad]').boundingBox();
  await main.mouse.move(pad.x + 300, pad.y + 40);
  await main.mouse.down();
  for (let i = 1; i <= 10; ++i) await main.mouse.move(pad.x + 300 - 20 * i, pad.y + 40);
  await main.mouse.up();
  await until(async () => ((await main.textContent('[data-testid=gesture-directions]')).includes('(l)') ? true : null), 'the left stroke')
    .catch(() => null);
  await main.fill('[data-testid=gesture-name]', 'Seq');
  await main.selectOption('[data-testid=gesture-action]', 'madness_sequence');
  check((await main.textContent('[data-testid=gesture-note]'))?.includes('Madness sequence does nothing'), 'a Madness sequence says it does nothing here');
  await main.click('[data-testid=gesture-save]');
  check((await main.textContent('[data-testid=gesture-form-error]'))?.includes('Type the keys of the sequence.'), 'an empty sequence is not saved');
  await main.fill('[data-testid=gesture-sequence]', 'dW');
  await main.screenshot({ path: path.join(shots, 'mouse-gestures-sequence.png') });
  await main.click('[data-testid=gesture-save]');
  await until(async () => ((await main.locator('[data-testid=gesture-row]').count()) === 3 ? true : null), 'the sequence row').catch(() => null);
  const seqGesture = (await programInvoke(p, 'mouse_gestures_get_all')).body?.find((x) => x.name === 'Seq');
  check(seqGesture?.action?.type === 'madness_sequence' &&
        JSON.stringify((seqGesture.action.keys ?? []).map((k) => [k.ch, k.shift])) === JSON.stringify([['d', false], ['w', true]]),
    `the sequence is saved as keys with their Shift: ${JSON.stringify(seqGesture?.action)}`);
  check((await main.locator('[data-testid=gesture-row]', { hasText: 'Seq' }).textContent())?.includes('Madness sequence: dW'), 'the list names the sequence');

  await main.fill('[data-testid=feature-search]', '');
  await main.click('[data-testid=feature-mouse_menu]');
  check(await main.waitForSelector('[data-testid=mouse-menu-items]').then(() => true, () => false), 'the Mouse Menu page lists the entries');
  check(await rows('[data-testid=mouse-menu-item]', 2), 'both entries are listed');
  check((await main.locator('[data-testid=mouse-menu-item] .name').first().textContent()) === 'fst', 'in ring order');
  await main.click('[data-testid=mouse-menu-item] >> nth=1 >> button[aria-label="Move up"]');
  await until(async () => ((await main.locator('[data-testid=mouse-menu-item] .name').first().textContent()) === 'snd' ? true : null), 'reordered').catch(() => null);
  const cfg = await programInvoke(p, 'mouse_menu_get_config');
  check(cfg.body?.items?.length === 2 && cfg.body.items[0].snippetId !== undefined &&
        (await main.locator('[data-testid=mouse-menu-item] .name').first().textContent()) === 'snd', 'Move up reorders the menu');
  await main.screenshot({ path: path.join(shots, 'mouse-menu-page.png') });
} catch (e) {
  check(false, e.stack || e);
} finally {
  if (browser) await browser.close().catch(() => null);
  if (p) {
    const code = await p.stop();
    check(code === 0, `the program exits 0 (${code})`);
  }
  await backend.stop?.();
}
finish();
