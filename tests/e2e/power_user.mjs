// Power-user navigation on the built program, signed in, with three host
// applications and the overlay pages open in Chromium: the shortcut enters
// (the command overlay answers "layer-painted"), 2 raises the window badged
// 2, E and a hint press a control, V and a tag raise a window, D with
// F F F, D D, P and Return put a PNG of the drawn rectangle on the
// pasteboard, Escape leaves. Screenshots of the overlays go to the given folder.
//
//   node tests/e2e/power_user.mjs <program> <local backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import { check, chromium, finish, programInvoke, screenshotsIn, scriptArgs, shot, sleep, startBackend, startProgram, tempDir, until } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('power_user.mjs', ['program', 'local backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-power-user-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
backend.addUser('demo@quillon.local', 'demo-password-1');
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };

const openContext = (name) =>
  chromium.launchPersistentContext(path.join(tmp, name), {
    executablePath: process.env.QUILLON_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1200, height: 800 },
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const login = await programInvoke(p, 'auth_login', { email: 'demo@quillon.local', password: 'demo-password-1' });
  check(login.ok && login.body?.success === true, 'signed in');
  const fresh = (await programInvoke(p, 'get_settings')).body;
  const upd = await programInvoke(p, 'update_settings', {
    settings: {
      ...fresh,
      powerUserNavEnabled: true,
      powerUserNavShortcut: 'Ctrl+Alt+P',
      powerUserNavTriggerMode: 'toggle',
      elementHintsEnabled: true,
      windowPickerEnabled: true,
      powerUserNavCenterCursorOnPick: false,
    },
  });
  check(upd.ok, `power-user navigation enabled: ${JSON.stringify(upd.body).slice(0, 160)}`);
  // Switching power-user navigation on switches mouse keys on; off again, K
  // does nothing (its legend entry shakes).
  const noMouseKeys = await programInvoke(p, 'update_settings', { settings: { ...upd.body, mouseKeysEnabled: false } });
  check(noMouseKeys.ok && noMouseKeys.body?.mouseKeysEnabled === false, 'mouse keys switched off');

  const u = new URL(p.mainUrl);
  const pageUrl = (name, label) => `${u.origin}/${name}.html?label=${label}${u.hash}`;
  browser = await openContext('profile');
  const painted = [];
  const overlay = await browser.newPage();
  await overlay.route((url) => url.pathname.endsWith('/ipc/' + encodeURIComponent('plugin:event|emit')), async (route) => {
    const body = route.request().postDataJSON();
    if (body?.event === 'layer-painted') painted.push(body.payload?.gen);
    await route.continue();
  });
  await overlay.goto(pageUrl('command-overlay', 'command-overlay-0'));
  const hints = await browser.newPage();
  await hints.goto(pageUrl('element-hints-overlay', 'element-hints-overlay'));
  const picker = await browser.newPage();
  await picker.goto(pageUrl('window-picker', 'window-picker'));
  await sleep(500);

  // Three applications side by side; the first has a button and a field.
  const apps = [
    { bundleId: 'com.example.alpha', name: 'Alpha', x: 40, elements: [{ role: 'AXButton', title: 'Save', frame: { x: 80, y: 160, width: 90, height: 28 } }, { role: 'AXGroup', frame: { x: 60, y: 220, width: 400, height: 200 }, children: [{ role: 'AXLink', title: 'Help', frame: { x: 80, y: 240, width: 60, height: 20 } }] }] },
    { bundleId: 'com.example.bravo', name: 'Bravo', x: 640, elements: [] },
    { bundleId: 'com.example.charlie', name: 'Charlie', x: 1240, elements: [] },
  ];
  for (const a of apps) {
    const r = await p.control('POST', '/apps', {
      bundleId: a.bundleId, name: a.name, focus: true,
      windows: [{ title: `${a.name} window`, frame: { x: a.x, y: 100, width: 560, height: 600 }, elements: a.elements }],
    });
    check(r.status === 200, `${a.name} starts`);
  }
  const front = async () => (await p.state()).focused?.bundleId;
  const events = async (after) => (await p.control('GET', `/events?after=${after}`)).body ?? [];
  let seq = Math.max(0, ...(await events(0)).map((e) => e.seq));

  await p.control('POST', '/keys', { keys: [{ key: 'p', modifiers: ['ctrl', 'alt'] }] });
  const state = await until(async () => (await events(seq)).find((e) => e.name === 'power-user-state' && e.payload?.active === true), '"power-user-state" active').catch(() => null);
  check(state?.target === 'command-overlay-0', `"power-user-state" active reaches the overlay: ${JSON.stringify(state)?.slice(0, 200)}`);
  await until(async () => painted.includes(state?.payload?.gen), '"layer-painted"').catch(() => null);
  check(painted.includes(state?.payload?.gen), `the overlay answers "layer-painted" with the gen: ${JSON.stringify(painted)}`);
  const numbers = await until(async () => (await events(seq)).find((e) => e.name === 'power-user-window-numbers' && e.payload?.items?.length === 3), 'three badges').catch(() => null);
  check(numbers !== null, `three windows are numbered: ${JSON.stringify(numbers?.payload?.items)}`);
  await sleep(400);
  const layer = () =>
    overlay.evaluate(() => {
      const root = document.getElementById('layer-power-user')?.shadowRoot;
      return {
        title: root?.getElementById('title')?.textContent,
        legend: root?.getElementById('legend')?.textContent,
        chirped: [...(root?.querySelectorAll('#legend .entry.chirp') ?? [])].map((e) => e.textContent),
        speed: root?.getElementById('speed')?.classList.contains('hidden') ? null : root?.getElementById('speed')?.textContent,
      };
    });
  const l0 = await layer();
  check(l0.title === 'power user', `the title reads "power user": ${l0.title}`);
  check(l0.legend === 'vpicker·ehints·sscroll·kmouse·ggrid·qapps·achains·cclose·lminimize·fmaximize·mmadness·rreposition·ddrag·Tabcycle·1-9focus·iexit',
    `the legend lists the keys in order, without W and H: ${l0.legend}`);
  await shot(overlay, 'command-overlay-power-user');
  // K with mouse keys switched off does nothing: its legend entry shakes.
  await p.control('POST', '/keys', { keys: [{ key: 'k' }] });
  const chirp = await until(async () => ((await layer()).chirped.length ? (await layer()).chirped : null), 'the chirp').catch(() => null);
  check(JSON.stringify(chirp) === '["kmouse"]', `K shakes its legend entry: ${JSON.stringify(chirp)}`);
  // The page's timer takes the shake off 600 ms after it began.
  await until(async () => (await layer()).chirped.length === 0, 'the shake ends').catch(() => null);
  check((await layer()).chirped.length === 0, 'the shake ends');
  // The nudge speed box (sent to this label as the back end does).
  const secret = new URL(p.mainUrl).hash.replace(/^#key=/, '');
  const emitTo = (target, event, payload) => fetch(`${u.origin}/ipc/${encodeURIComponent('plugin:event|emit_to')}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': secret, 'X-Quillon-Label': 'main' },
    body: JSON.stringify({ target, event, payload }),
  });
  for (const [multiplier, want] of [[1.5, 'speed×1.5J / K'], [0.4096, 'speed×0.41J / K']]) {
    await emitTo('command-overlay-0', 'power-user-nudge-speed', { level: 1, multiplier, visible: true });
    const got = await until(async () => ((await layer()).speed === want ? want : null), 'the speed box').catch(() => null);
    check(got === want, `the speed box reads ${want}: ${(await layer()).speed}`);
  }
  await shot(overlay, 'command-overlay-power-user-speed');
  await emitTo('command-overlay-0', 'power-user-nudge-speed', { level: 0, multiplier: 1, visible: false });
  await until(async () => (await layer()).speed === null, 'the speed box hides').catch(() => null);
  check((await layer()).speed === null, 'the speed box hides when not visible');

  // 2 raises Bravo (badges go left to right).
  await p.control('POST', '/keys', { keys: [{ key: 'Num2' }] });
  await until(async () => (await front()) === 'com.example.bravo', 'Bravo in front').catch(() => null);
  check((await front()) === 'com.example.bravo', '2 raises the window badged 2 and its application is frontmost');

  // 1 raises Alpha; E puts hints on its controls; "A" presses the button.
  await sleep(400);
  await p.control('POST', '/keys', { keys: [{ key: 'Num1' }] });
  await until(async () => (await front()) === 'com.example.alpha', 'Alpha in front').catch(() => null);
  await sleep(400);
  seq = Math.max(seq, ...(await events(seq)).map((e) => e.seq));
  await p.control('POST', '/keys', { keys: [{ key: 'e' }] });
  const draw = await until(async () => (await events(seq)).find((e) => e.name === 'element-hints-draw'), 'hints drawn').catch(() => null);
  check(draw?.payload?.items?.length === 2, `two hints are drawn: ${JSON.stringify(draw?.payload?.items)}`);
  await until(() => /\[element-hints\] activation gen=\d+ .*painted=true/.test(p.sessionLog()), 'hints painted').catch(() => null);
  check(/activation gen=\d+ .*painted=true/.test(p.sessionLog()), 'the hints activation is logged once painted');
  await shot(hints, 'element-hints-overlay');
  await p.control('POST', '/keys', { keys: [{ key: 'a' }] });
  const alpha = async () => (await p.state()).apps.find((a) => a.bundleId === 'com.example.alpha');
  await until(async () => (await alpha())?.input?.includes('press AXButton Save'), 'the press').catch(() => null);
  check((await alpha())?.input?.includes('press AXButton Save'), `E and a hint press the button: ${JSON.stringify((await alpha())?.input)}`);

  // V opens the picker; C is Charlie's tag.
  await sleep(300);
  await p.control('POST', '/keys', { keys: [{ key: 'v' }] });
  const init = await until(async () => (await events(seq)).find((e) => e.name === 'hook:windowPickerInit'), 'the picker opens').catch(() => null);
  check(init?.payload?.[0]?.map((i) => i.tag).join(',') === 'A,B,C', `the picker lists A, B, C: ${JSON.stringify(init?.payload)?.slice(0, 200)}`);
  await sleep(300);
  await shot(picker, 'window-picker');
  await p.control('POST', '/keys', { keys: [{ key: 'c' }] });
  await until(async () => (await front()) === 'com.example.charlie', 'Charlie in front').catch(() => null);
  check((await front()) === 'com.example.charlie', 'V and a tag raise that window');
  check((await picker.textContent('.head h1')) === 'Pick a window' && (await picker.textContent('.head .hint')) === 'Type a letter to raise. Esc to cancel.' &&
    (await picker.textContent('.head .hint kbd')) === 'Esc', 'the picker\'s header and hint, "Esc" as a key cap');
  check(await picker.evaluate(async () => (await document.fonts.load('16px "IBM VGA"')).some((f) => f.status === 'loaded')),
    'the picker\'s bitmap face "IBM VGA" is served and loads');

  // The hints overlay's notices, as the back end sends them.
  const emit = async (event, payload) => {
    const res = await fetch(`${u.origin}/ipc/${encodeURIComponent('plugin:event|emit')}`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': /key=([^&]+)/.exec(u.hash)[1], 'X-Quillon-Label': 'popup' },
      body: JSON.stringify({ event, payload }),
    });
    check(res.ok, `"${event}" is sent`);
  };
  await emit('element-hints-scanning', 0);
  check(await until(async () => (await hints.textContent('#status')) === 'scanning…', 'scanning').then(() => true, () => false), 'a scan shows "scanning…"');
  await emit('element-hints-empty', null);
  check(await until(async () => (await hints.textContent('#status')) === 'no hintable elements', 'empty').then(() => true, () => false),
    'no controls show "no hintable elements"');
  await shot(hints, 'element-hints-empty');
  // A drawing with an anchor box; typed text narrows in upper case; a drawing
  // without items is the empty state.
  await hints.setViewportSize({ width: 1200, height: 800 });
  await emit('element-hints-draw', { items: [{ index: 0, label: 'AS', rect: [400, 300, 80, 24] }, { index: 1, label: 'SD', rect: [600, 300, 8, 8] }],
    gen: 999999, originX: 0, originY: 0, anchorRect: { x: 380, y: 280, w: 320, h: 1 } });
  check(await until(async () => (await hints.locator('.hint').count()) === 2 ? true : null, 'two badges').then(() => true, () => false), 'the drawing shows two badges');
  const anchorBox = await hints.locator('.anchor').evaluate((e) => [e.className, e.style.width, e.style.height]).catch(() => null);
  check(JSON.stringify(anchorBox) === JSON.stringify(['anchor anchor-focus', '320px', '2px']), `the anchor box is drawn, at least 2 px high: ${JSON.stringify(anchorBox)}`);
  const badgeAt = await hints.locator('.hint').evaluateAll((bs) => bs.map((b) => [b.style.left, b.style.top]));
  check(JSON.stringify(badgeAt) === JSON.stringify([['404px', '302px'], ['602px', '302px']]), `badges sit just inside their controls: ${JSON.stringify(badgeAt)}`);
  await emit('element-hints-narrow', 'a');
  check(await until(async () => (await hints.locator('.hint.dim').count()) === 1 ? true : null, 'narrowed').then(() => true, () => false) &&
    (await hints.locator('.hint .typed').textContent()) === 'A', 'a typed "a" narrows to the badge "AS"');
  await shot(hints, 'element-hints-anchor');
  await emit('element-hints-draw', { items: [], gen: 1000000, originX: 0, originY: 0 });
  check(await until(async () => (await hints.textContent('#status')) === 'no hintable elements' ? true : null, 'empty drawing').then(() => true, () => false) &&
    (await hints.locator('.hint, .anchor').count()) === 0, 'a drawing without items shows the empty state');
  await emit('element-hints-clear', null);

  // The keyboard drag: anchored at the pointer, three steps right and two
  // down (30 pixels each), P for the rectangle, Return copies it.
  await sleep(400);
  await p.control('POST', '/pointer', { events: [{ type: 'move', x: 300, y: 300 }] });
  seq = Math.max(seq, ...(await events(seq)).map((e) => e.seq));
  const tap = (key) => [{ key, action: 'down' }, { waitMs: 10 }, { key, action: 'up' }, { waitMs: 120 }];
  await p.control('POST', '/keys', { keys: [{ key: 'd' }, { waitMs: 150 }] });
  const started = await until(async () => (await events(seq)).find((e) => e.name === 'power-user-drag' && e.payload?.active === true), 'the drag starts').catch(() => null);
  check(started?.payload?.ax === 300 && started?.payload?.mode === 'arrow', `D anchors an arrow at the pointer: ${JSON.stringify(started?.payload)?.slice(0, 160)}`);
  const drawn = (page) =>
    page.evaluate(() => {
      const root = document.getElementById('layer-power-user')?.shadowRoot;
      return {
        arrow: !!root?.querySelector('#drag svg'),
        rect: !!root?.querySelector('#drag .pu-drag-rect'),
        label: root?.querySelector('#drag .pu-drag-label')?.textContent ?? '',
        help: root?.getElementById('drag-help')?.textContent ?? '',
      };
    });
  const before = (await p.state()).pasteboard.changeCount;
  // A held direction key repeats its step every 25 ms and each step starts
  // from where the pointer is: the keys go one press at a time (no hold that
  // a busy machine could stretch), each once the step before has moved it.
  for (const [key, x, y] of [['f', 330, 300], ['f', 360, 300], ['f', 390, 300], ['d', 390, 330], ['d', 390, 360]]) {
    await p.control('POST', '/keys', { keys: [{ key }] });
    await until(async () => { const at = (await p.state()).pointer; return at.x === x && at.y === y; }, `the pointer at (${x}, ${y})`).catch(() => null);
  }
  // The overlay draws the events the steps send a moment later.
  const isArrow = (d) => d.arrow && !d.rect && d.help.startsWith('Arrow') && d.label === '108px';
  await until(async () => isArrow(await drawn(overlay)), 'the arrow drawn').catch(() => null);
  const arrow = await drawn(overlay);
  check(isArrow(arrow), `the overlay draws the arrow with its length: ${JSON.stringify(arrow)}`);
  await shot(overlay, 'command-overlay-drag-arrow');
  await p.control('POST', '/keys', { keys: tap('p') });
  const rect = await until(async () => (await events(seq)).find((e) => e.name === 'power-user-drag' && e.payload?.mode === 'rect' && e.payload?.by > 300), 'the rectangle').catch(() => null);
  check(rect !== null, 'P switches to the rectangle');
  const isBox = (d) => d.rect && !d.arrow && d.label === '90×60 px';
  await until(async () => isBox(await drawn(overlay)), 'the rectangle drawn').catch(() => null);
  const box = await drawn(overlay);
  check(isBox(box), `the overlay draws the rectangle with its size: ${JSON.stringify(box)}`);
  await shot(overlay, 'command-overlay-drag');
  await p.control('POST', '/keys', { keys: [{ key: 'Return' }] });
  const copied = await until(() => p.sessionLog().match(/screenshot copied to clipboard w=(\d+) h=(\d+)/), 'the capture').catch(() => null);
  check(copied?.[1] === '90' && copied?.[2] === '60', `Return copies the 90 x 60 rectangle: ${copied?.[0]}`);
  const board = (await p.state()).pasteboard;
  check(board.changeCount > before && board.types.includes('public.png'), `the pasteboard holds a PNG: ${JSON.stringify(board.types)}`);
  // The drag's end goes to the overlay after the capture's log line.
  await until(async () => { const d = await drawn(overlay); return !d.rect && !d.arrow; }, 'the drag gone').catch(() => null);
  const after = await drawn(overlay);
  check(!after.rect && !after.arrow, 'the drag is gone from the overlay after the capture');

  await sleep(400);
  await p.control('POST', '/keys', { keys: [{ key: 'Escape' }] });
  const left = await until(async () => (await events(seq)).find((e) => e.name === 'power-user-state' && e.payload?.active === false), 'the mode ends').catch(() => null);
  check(left !== null, 'Escape leaves power-user navigation');
  await until(() => p.stdout.includes('[PowerUser] EXITED'), 'the exit line').catch(() => null);
  check(p.stdout.includes('[PowerUser] ENTERED') && p.stdout.includes('[PowerUser] EXITED'), 'the mode printed its lines');
  const charlie = (await p.state()).apps.find((a) => a.bundleId === 'com.example.charlie');
  check(charlie?.text === '', 'no mode key reached the application');
} catch (e) {
  check(false, e.stack || e);
  if (p) console.log(`stdout:\n${p.stdout}\nstderr:\n${p.stderr}`);
} finally {
  if (browser) await browser.close().catch(() => null);
  if (p) await p.stop();
  backend.stop();
  await sleep(50);
}
finish('all passed', (n) => `${n} failed`);
