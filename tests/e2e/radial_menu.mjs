// The radial menu on the built program, signed in, with its page in
// Chromium: the shortcut opens the ring around the pointer, the page draws
// the items it is sent, a click straight above the centre flips expansion
// (item 0). Then the page alone: the hover highlight, the pixel skin, the
// split halves, the centre button, the expansion wedge and the empty wheel.
//
//   node tests/e2e/radial_menu.mjs <program> <local backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import { check, chromium, finish, programInvoke, screenshotsIn, scriptArgs, shot, startBackend, startProgram, tempDir, until } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('radial_menu.mjs', ['program', 'local backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-radial-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
backend.addUser('demo@quillon.local', 'demo-password-1');
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };

const wheel = (page) =>
  page.evaluate(() => ({
    style: document.body.dataset.style ?? null,
    items: Number(document.body.dataset.items ?? -1),
    hover: document.body.dataset.hover ?? null,
    labels: [...document.querySelectorAll('#vector .label')].map((t) => t.textContent),
    empty: document.querySelector('#vector .empty')?.textContent ?? null,
    hovered: document.querySelectorAll('#vector path.hovered').length,
    button: !!document.querySelector('#vector .center-button'),
    wedge: !!document.querySelector('#vector .expand'),
    status: document.getElementById('pixel-status')?.textContent ?? '',
  }));
const hook = (page, name, ...args) => page.evaluate(([n, a]) => window[n](...a), [name, args]);

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const login = await programInvoke(p, 'auth_login', { email: 'demo@quillon.local', password: 'demo-password-1' });
  check(login.ok && login.body?.success === true, `signed in: ${JSON.stringify(login.body)}`);
  const fresh = (await programInvoke(p, 'get_settings')).body;
  const upd = await programInvoke(p, 'update_settings', {
    settings: { ...fresh, radialMenuEnabled: true, radialMenuShortcut: 'Ctrl+Alt+R', radialMenuTriggerMode: 'toggle' },
  });
  check(upd.ok, `radial menu enabled with a shortcut: ${JSON.stringify(upd.body).slice(0, 200)}`);

  const u = new URL(p.mainUrl);
  browser = await chromium.launchPersistentContext(path.join(tmp, 'profile'), {
    executablePath: process.env.QUILLON_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1200, height: 800 },
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--autoplay-policy=no-user-gesture-required'],
  });
  const page = await browser.newPage();
  // The page says "window-ready" once its channel is open: hook calls reach it from then on.
  const readies = [];
  await page.route((url) => url.pathname.endsWith('/ipc/' + encodeURIComponent('plugin:event|emit')), async (route) => {
    const body = route.request().postDataJSON();
    if (body?.event === 'window-ready') readies.push(body.payload?.label);
    await route.continue();
  });
  await page.goto(`${u.origin}/radial-menu.html?label=radial-menu${u.hash}`);
  check((await page.title()) === 'Radial Menu', 'the page is the radial menu');
  await until(() => page.evaluate(() => typeof window.radialInit === 'function'), 'the hooks exist');
  await until(() => readies.includes('radial-menu'), 'the page channel open');

  // The shortcut opens the menu at the pointer.
  await p.control('POST', '/pointer', { events: [{ type: 'move', x: 600, y: 400 }] });
  const seq = Math.max(0, ...((await p.control('GET', '/events')).body ?? []).map((e) => e.seq));
  const keys = await p.control('POST', '/keys', { keys: [{ key: 'r', modifiers: ['ctrl', 'alt'] }] });
  check(keys.status === 200, 'the shortcut is pressed');
  const shown = await until(async () => (await p.state()).windows.find((w) => w.label === 'radial-menu' && w.visible), 'the window shows').catch(() => null);
  check(!!shown, `"radial-menu" is shown: ${JSON.stringify((await p.state()).windows.find((w) => w.label === 'radial-menu'))}`);
  // The items follow the window's show after a short settle: wait for them.
  const initCall = async () => ((await p.control('GET', `/events?after=${seq}`)).body ?? []).find((e) => e.name === 'hook:radialInit');
  const init = await until(initCall, 'the radialInit call').catch(() => null);
  check(init?.target === 'radial-menu' && Array.isArray(init?.payload?.[0]), `a radialInit call with the items: ${JSON.stringify(init)?.slice(0, 300)}`);
  check(init?.payload?.[1] === 480 && init?.payload?.[2] === 'default', `five items make a 480-pixel wheel: ${JSON.stringify(init?.payload?.slice(1))}`);
  // Console lines reach the pipe on their own schedule: wait for them.
  const toggleLine = await until(() => p.stdout.includes('[RadialMenu] Toggle open: Ctrl+Alt+R'), 'the toggle line').catch(() => false);
  check(toggleLine, 'stdout: the toggle line');
  const shownLine = await until(() => /\[RadialMenu\] Shown at \(600, 400\), 5 items/.test(p.stdout), 'the shown line').catch(() => false);
  check(shownLine, 'stdout: the shown line');
  check(shown?.frame?.x === 360 && shown?.frame?.y === 160, `the window is centred on the pointer: ${JSON.stringify(shown?.frame)}`);
  const drawn = await until(async () => ((await wheel(page)).items === 5 ? wheel(page) : null), 'the page draws the items').catch(() => null);
  check(drawn?.labels?.includes('Expansion') && drawn?.labels?.includes('Stash'), `the ring carries the labels: ${JSON.stringify(drawn?.labels)}`);

  // The pointer straight above the centre hovers item 0; the page follows.
  await p.control('POST', '/pointer', { events: [{ type: 'move', x: 600, y: 300 }] });
  const hovered = await until(async () => ((await wheel(page)).hover === '0:whole' ? wheel(page) : null), 'item 0 hovered').catch(() => null);
  check(hovered?.hovered === 1, `the page highlights item 0: ${JSON.stringify(hovered)}`);
  await page.waitForTimeout(200); // the staggered entry has ended
  await shot(page, 'radial-menu-default');

  // A click there flips expansion.
  const before = (await programInvoke(p, 'get_expansion_disabled')).body;
  await p.control('POST', '/pointer', { events: [{ type: 'click', x: 600, y: 300 }] });
  const after = await until(async () => {
    const v = (await programInvoke(p, 'get_expansion_disabled')).body;
    return v !== before ? { v } : null;
  }, 'expansion flips').catch(() => null);
  check(after?.v === !before, `a click on "Expansion" flips get_expansion_disabled (${before} → ${after?.v})`);
  const hidden = await until(async () => ((await p.state()).windows.find((w) => w.label === 'radial-menu')?.visible === false ? true : null), 'the menu hides').catch(() => null);
  check(hidden === true, 'the menu hides after the choice');
  const cleared = await until(async () => (await wheel(page)).items === 0, 'the page is cleared').catch(() => false);
  check(cleared, 'the page is cleared');

  // Hold mode: the menu stays while the shortcut's key is held; releasing it
  // over "Expansion" chooses it.
  const fresh2 = (await programInvoke(p, 'get_settings')).body;
  const hold = await programInvoke(p, 'update_settings', { settings: { ...fresh2, radialMenuTriggerMode: 'hold' } });
  check(hold.ok, 'hold mode set');
  await p.control('POST', '/pointer', { events: [{ type: 'move', x: 600, y: 400 }] });
  const shownCount = () => (p.stdout.match(/\[RadialMenu\] Shown at/g) ?? []).length;
  const shownBefore = shownCount();
  await p.control('POST', '/keys', { keys: [{ key: 'ControlLeft', action: 'down' }, { key: 'Alt', action: 'down' }, { key: 'r', action: 'down' }] });
  // The pointer moves at once, as the ring is still being placed: the
  // selection follows it from the shortcut on.
  await p.control('POST', '/pointer', { events: [{ type: 'move', x: 600, y: 300 }] });
  const held = await until(async () => ((await p.state()).windows.find((w) => w.label === 'radial-menu')?.visible ? true : null), 'the menu shows while held').catch(() => null);
  const holdLine = await until(() => p.stdout.includes('[RadialMenu] Hold trigger pressed: Ctrl+Alt+R'), 'the hold line').catch(() => false);
  // The window shows before the menu has its items; its "Shown at" line
  // comes once it has them.
  const heldShown = await until(() => shownCount() > shownBefore, 'the menu is shown').catch(() => false);
  check(held === true && holdLine && heldShown, 'the held shortcut opens the menu');
  // The release chooses what is hovered: the move made before the ring
  // appeared has hovered item 0.
  const earlyHover = await until(async () => ((await wheel(page)).hover === '0:whole' ? true : null), 'item 0 hovered while held').catch(() => null);
  check(earlyHover === true, 'a move made while the ring was being placed hovers item 0');
  const beforeHold = (await programInvoke(p, 'get_expansion_disabled')).body;
  await p.control('POST', '/keys', { keys: [{ key: 'r', action: 'up' }, { key: 'Alt', action: 'up' }, { key: 'ControlLeft', action: 'up' }] });
  const flipped = await until(async () => ((await programInvoke(p, 'get_expansion_disabled')).body !== beforeHold ? true : null), 'the release chooses').catch(() => null);
  check(flipped === true, 'releasing the key over "Expansion" flips it');
  // The program hides and clears the page after the choice; the page is
  // driven alone below only once it has, or its clear would land in between.
  const heldCleared = await until(async () => (await wheel(page)).items === 0, 'the page is cleared after the release').catch(() => false);
  check(heldCleared, 'the page is cleared after the release');

  // The page alone: items of every kind, a split, the centre button, expansion.
  const items = [
    { id: 'w1', name: 'Deep Work', summary: '2x2, 4 apps · 2 profiles ▸', source: 'workspace', isActive: true, state: '', hasSubmenu: true },
    { id: 'm1', name: 'Desk', summary: '3 monitors', source: 'monitor', isActive: false, state: '', hasSubmenu: false },
    { id: 'qs:expansion', name: 'Expansion', summary: 'Currently on', source: 'quick_setting', isActive: false, state: 'on', hasSubmenu: false },
    { id: 'qs:newline', name: 'Newline on Enter', summary: 'Currently off', source: 'quick_setting', isActive: false, state: 'off', hasSubmenu: false },
    { id: 'qs:add_to_snippet', name: 'New Snippet', summary: 'From selection', source: 'quick_setting', isActive: false, state: 'action', hasSubmenu: false, split: { innerId: 'qs:add_to_snippet', outerId: 'qs:stash', innerLabel: 'New Snippet', outerLabel: 'Stash', disabled: false } },
    { id: 'qs:new_hotswap', name: 'New HS', summary: 'Selection as trigger', source: 'quick_setting', isActive: false, state: 'action', hasSubmenu: false, split: { innerId: 'qs:new_hotswap', outerId: 'qs:hs_option', innerLabel: 'New HS', outerLabel: 'HS Option', disabled: true } },
    { id: 'c1', name: 'Morning routine with a long name', summary: '3 steps', source: 'chain', isActive: false, state: '', hasSubmenu: false },
  ];
  await hook(page, 'radialInit', items, 560, 'default');
  await hook(page, 'radialInitCenterButton', 560);
  await hook(page, 'radialUpdateCursor', 0, 0);
  check((await wheel(page)).hover === 'center' && (await wheel(page)).button, 'the centre button is hovered at the centre');
  // Segment 4 (the snippet split) spans 205.7° to 257.1°; its outer half lies beyond the split radius.
  const a = ((231 - 90) * Math.PI) / 180;
  await hook(page, 'radialUpdateCursor', Math.cos(a) * 0.38 * 560, Math.sin(a) * 0.38 * 560);
  check((await wheel(page)).hover === '4:outer', `the outer half of the split is hovered: ${(await wheel(page)).hover}`);
  const g = ((231 - 90) * Math.PI) / 180;
  const gapR = ((0.42 - 0.1) * 0.6 + 0.1 + 0.005) * 560;
  await hook(page, 'radialUpdateCursor', Math.cos(g) * gapR, Math.sin(g) * gapR);
  check((await wheel(page)).hover === 'none', 'the gap of the split hovers nothing');
  await hook(page, 'radialStartExpand', 0, 400);
  check((await wheel(page)).wedge, 'the expansion wedge lies over segment 0');
  await hook(page, 'radialStartExpand', 42, 400);
  check(!(await wheel(page)).wedge, 'an index out of range starts nothing');
  await hook(page, 'radialStartExpand', 0, 400);
  await hook(page, 'radialUpdateCursor', 0, -0.3 * 560);
  await page.waitForTimeout(250);
  await shot(page, 'radial-menu-vector-full');
  await hook(page, 'radialCancelExpand');
  check(!(await wheel(page)).wedge, 'the expansion is cancelled');

  await page.setViewportSize({ width: 1200, height: 800 });
  await hook(page, 'radialInit', items, 560, 'pixel');
  await hook(page, 'radialInitCenterButton', 560);
  check((await wheel(page)).style === 'pixel', 'the pixel renderer is selected');
  check(await page.evaluate(() => getComputedStyle(document.getElementById('vector')).display === 'none'), 'only the pixel surface shows');
  // Labels come from the bitmap faces' glyph rows: whole squares in a few
  // flat colours (no anti-aliased canvas text), at the faces' 16-pixel unit.
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(200);
  const labels = await page.evaluate(() => {
    const c = document.getElementById('pixel-labels');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const colours = new Set();
    let drawn = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (d[i + 3] === 0) continue;
      drawn++;
      colours.add(`${d[i]},${d[i + 1]},${d[i + 2]},${d[i + 3]}`);
    }
    return { drawn, colours: [...colours], layout: JSON.parse(c.dataset.layout ?? '[]'), width: c.width, css: c.style.width };
  });
  check(labels.drawn > 500 && labels.colours.length <= 8,
    `the labels are drawn in flat colours only (${labels.colours.length}: ${labels.colours.slice(0, 10).join(' | ')})`);
  check(labels.width === 560 && labels.css === '560px', `the label layer has one pixel per device pixel (${labels.width}, ${labels.css})`);
  const byName = (t) => labels.layout.find((l) => l.lines.join(' ').replace(/- /g, '') === t);
  check(byName('DESK')?.face === 'IBM VGA' && byName('DESK')?.scale === 2, `a short name takes "IBM VGA" at twice the unit: ${JSON.stringify(byName('DESK'))}`);
  check(labels.layout.every((l) => ['IBM VGA', 'IBM BIOS'].includes(l.face) && (l.scale === 1 || (l.scale === 2 && l.face === 'IBM VGA'))),
    `every label is in one of the two faces at the unit (or VGA at twice it): ${JSON.stringify(labels.layout.map((l) => [l.face, l.scale]))}`);
  const slanted = labels.layout.filter((l) => l.lines.length > 1 && l.dx !== 0);
  check(slanted.length > 0 && slanted.every((l) => l.centres[1][0] - l.centres[0][0] === Math.round(l.dx) || Math.abs(l.centres[1][0] - l.centres[0][0] - l.dx) <= 1),
    `a label of several lines in a slanted segment follows it: ${JSON.stringify(slanted.map((l) => [l.lines, l.dx]))}`);
  await hook(page, 'radialUpdateCursor', 0, -0.3 * 560);
  check((await wheel(page)).status.includes('DEEP WORK'), `the status bar names the hovered item: ${(await wheel(page)).status}`);
  await hook(page, 'radialUpdateCursor', 0, 0);
  check((await wheel(page)).status === 'CENTER BUTTON', 'the status bar names the centre button');
  await page.waitForTimeout(250);
  await shot(page, 'radial-menu-pixel');

  await hook(page, 'radialInit', [], 400, 'default');
  check((await wheel(page)).empty === 'No items configured', 'an empty vector wheel says so');
  await hook(page, 'radialUpdateCursor', 0, -100);
  check((await wheel(page)).hover === null, 'cursor updates on an empty wheel do nothing');
  await shot(page, 'radial-menu-empty');
  await hook(page, 'radialInit', [], 480, 'pixel');
  await shot(page, 'radial-menu-pixel-empty');
  await hook(page, 'radialClear');
  check((await wheel(page)).items === 0, 'radialClear empties the wheel');
} catch (e) {
  check(false, `unexpected error: ${e?.stack ?? e}`);
} finally {
  await browser?.close().catch(() => null);
  if (p) check((await p.stop()) === 0, 'the program exits cleanly');
  backend.stop();
}
finish('radial menu: all checks passed');
