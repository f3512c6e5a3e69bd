// The app picker and the radial options picker on the built program, signed
// in, with two quick-launch applications in a host applications folder and
// the two picker pages in Chromium: power-user Q lists the apps, their first
// letters launch one (the host records the open) and the mode gets the
// keyboard back; A lists the radial options, 1 flips expansion and the page
// is re-initialised with the flash, Escape closes the picker and leaves the
// mode. Then the pages alone: icons, the filter's dimming and emphasis, the
// grouped sections and the flash. Screenshots go to the given folder.
//
//   node tests/e2e/pickers.mjs <program> <local backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, finish, launchBrowser, programInvoke, screenshotsIn, scriptArgs, shot, sleep, startBackend, startProgram, tempDir, until } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('pickers.mjs', ['program', 'local backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-pickers-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
backend.addUser('demo@quillon.local', 'demo-password-1');
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };
const appsDir = path.join(tmp, 'Applications');
for (const name of ['Sketchpad', 'Sundial']) fs.mkdirSync(path.join(appsDir, `${name}.app`), { recursive: true });

const hook = (page, name, ...args) => page.evaluate(([n, a]) => window[n](...a), [name, args]);

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const login = await programInvoke(p, 'auth_login', { email: 'demo@quillon.local', password: 'demo-password-1' });
  check(login.ok && login.body?.success === true, 'signed in');
  const fresh = (await programInvoke(p, 'get_settings')).body;
  const upd = await programInvoke(p, 'update_settings', {
    settings: { ...fresh, powerUserNavEnabled: true, powerUserNavShortcut: 'Ctrl+Alt+P', powerUserNavTriggerMode: 'toggle', radialMenuShowExpansionToggle: true },
  });
  check(upd.ok, `power-user navigation enabled: ${JSON.stringify(upd.body).slice(0, 160)}`);
  check((await p.control('POST', '/host', { appFolders: [appsDir] })).status === 200, 'the host has an applications folder');
  const ids = {};
  for (const name of ['Sundial', 'Sketchpad']) {
    const made = await programInvoke(p, 'quicklaunch_create_app', { name, exePath: path.join(appsDir, `${name}.app`) });
    ids[name] = made.body?.id;
    check(made.ok && typeof made.body?.id === 'string', `quick-launch app ${name} created: ${JSON.stringify(made.body).slice(0, 160)}`);
  }

  const u = new URL(p.mainUrl);
  browser = await launchBrowser(path.join(tmp, 'profile'));
  const apps = await browser.newPage();
  await apps.goto(`${u.origin}/app-picker.html?label=app-picker${u.hash}`);
  check((await apps.title()) === 'App Picker', 'the app picker page');
  const radial = await browser.newPage();
  await radial.goto(`${u.origin}/workspace-picker.html?label=workspace-picker${u.hash}`);
  check((await radial.title()) === 'Workspace Picker', 'the workspace picker page');
  await until(() => apps.evaluate(() => typeof window.appPickerInit === 'function'), 'the app picker hooks');
  await until(() => radial.evaluate(() => typeof window.workspacePickerInit === 'function'), 'the workspace picker hooks');
  // Hook calls come over the page channels: each page says "window-ready" once its channel is open.
  const ready = (label) => until(async () => (await p.control('POST', '/windows/ensure-ready', { label })).body?.ready, `${label} ready`).catch(() => null);
  await ready('app-picker');
  await ready('workspace-picker');

  const r = await p.control('POST', '/apps', { bundleId: 'com.example.alpha', name: 'Alpha', focus: true });
  check(r.status === 200, 'an application in front');
  const events = async (after) => (await p.control('GET', `/events?after=${after}`)).body ?? [];
  let seq = Math.max(0, ...(await events(0)).map((e) => e.seq));
  const next = (name, pred = () => true) =>
    until(async () => (await events(seq)).find((e) => e.name === name && pred(e)), name).catch(() => null);
  const states = async () => (await events(seq)).filter((e) => e.name === 'power-user-state').map((e) => e.payload);

  await p.control('POST', '/keys', { keys: [{ key: 'p', modifiers: ['ctrl', 'alt'] }] });
  const on = await next('power-user-state', (e) => e.payload?.active === true);
  check(on !== null, 'power-user navigation is on');
  check(Object.keys(on?.payload ?? {}).join(',') ===
    'active,dispatched,show_legend,dim_background,gen,originX,originY,monitorX,monitorY,monitorW,monitorH',
    `the overlay's state keeps its members in order, the monitor's after them: ${Object.keys(on?.payload ?? {})}`);

  // Q: the apps by name; "s" keeps both, "k" leaves Sketchpad alone and launches it.
  seq = Math.max(seq, ...(await events(seq)).map((e) => e.seq));
  await p.control('POST', '/keys', { keys: [{ key: 'q' }] });
  const init = await next('hook:appPickerInit');
  check(init?.target === 'app-picker' && init.payload?.[0]?.map((i) => i.name).join(',') === 'Sketchpad,Sundial',
    `Q lists the apps by name: ${JSON.stringify(init?.payload)?.slice(0, 200)}`);
  check(Object.keys(init?.payload?.[0]?.[0] ?? {}).join(',') === 'id,name,icon',
    `an app row's members in their own order: ${Object.keys(init?.payload?.[0]?.[0] ?? {})}`);
  await sleep(200);
  await shot(apps, 'app-picker-open');
  await p.control('POST', '/keys', { keys: [{ key: 's' }] });
  const filtered = await next('hook:appPickerFilter');
  check(JSON.stringify(filtered?.payload) === JSON.stringify(['s', [ids.Sketchpad, ids.Sundial]]), `s keeps both: ${JSON.stringify(filtered?.payload)}`);
  // The hook call reaches the page a moment after it is sent.
  const filterShown = () => apps.evaluate(() => document.getElementById('query').textContent === 's' && document.querySelectorAll('li.row em').length === 2);
  await until(filterShown, 'the filter on the page').catch(() => null);
  check(await filterShown(), 'the page shows the query and emphasises it in both names');
  await p.control('POST', '/keys', { keys: [{ key: 'k' }] });
  const opened = await until(async () => (await p.state()).opened?.find((o) => o.argv?.some((a) => a.endsWith('Sketchpad.app'))), 'the launch').catch(() => null);
  check(opened !== null, `the host opened Sketchpad: ${JSON.stringify((await p.state()).opened)}`);
  const back = await next('power-user-state', (e) => e.payload?.active === true && e.payload?.dispatched === false);
  check(back !== null, `"power-user-state" returns with dispatched false: ${JSON.stringify(await states()).slice(0, 300)}`);
  check(await next('hook:appPickerClear') !== null, 'the app picker page is cleared');

  // A: the radial options; 1 flips expansion in place with the flash.
  await sleep(300);
  seq = Math.max(seq, ...(await events(seq)).map((e) => e.seq));
  await p.control('POST', '/keys', { keys: [{ key: 'a' }] });
  const opts = await next('hook:workspacePickerInit');
  const state = opts?.payload?.[0];
  check(opts?.target === 'workspace-picker' && state?.title === 'Radial options' && state?.grouped === true && state?.flashTag === null,
    `A opens "Radial options": ${JSON.stringify(state)?.slice(0, 300)}`);
  check(Object.keys(state ?? {}).join(',') === 'title,items,grouped,flashTag' &&
    Object.keys(state?.items?.[0] ?? {}).join(',') === 'tag,name,summary,isActive,source,state',
    `the picker's state and rows keep their member order: ${Object.keys(state ?? {})} / ` +
    `${Object.keys(state?.items?.[0] ?? {})}`);
  const expansion = state?.items?.find((i) => i.tag === '1');
  check(expansion?.source === 'quick_setting' && ['on', 'off'].includes(expansion?.state), `1 is the expansion switch: ${JSON.stringify(expansion)}`);
  await sleep(200);
  await shot(radial, 'workspace-picker-radial-options');
  const before = (await programInvoke(p, 'get_expansion_disabled')).body;
  seq = Math.max(seq, ...(await events(seq)).map((e) => e.seq));
  await p.control('POST', '/keys', { keys: [{ key: 'Num1' }] });
  const flash = await next('hook:workspacePickerInit', (e) => e.payload?.[0]?.flashTag === '1');
  check(flash !== null, '1 re-initialises the page with flashTag "1"');
  const after = (await programInvoke(p, 'get_expansion_disabled')).body;
  check(after === !before, `1 flips get_expansion_disabled (${before} → ${after})`);
  check(flash?.payload?.[0]?.items?.find((i) => i.tag === '1')?.state !== expansion?.state, 'the flashed row shows the new state');
  check((await p.state()).windows.find((w) => w.label === 'workspace-picker')?.visible === true, 'the picker stays open');
  await p.control('POST', '/keys', { keys: [{ key: 'Escape' }] });
  check((await next('power-user-state', (e) => e.payload?.active === false)) !== null, 'Escape closes the picker and leaves the mode');
  check((await next('hook:workspacePickerClear')) !== null, 'the picker page is cleared');

  // The pages alone, with icons, the grouped layout and a flash.
  const icon = (color) =>
    apps.evaluate((c) => {
      const cv = document.createElement('canvas');
      cv.width = cv.height = 24;
      const g = cv.getContext('2d');
      g.fillStyle = c;
      g.fillRect(2, 2, 20, 20);
      g.fillStyle = '#0e1421';
      g.fillRect(8, 8, 8, 8);
      return cv.toDataURL('image/png');
    }, color);
  const rows = [
    { id: 'a', name: 'Écran', icon: await icon('#67e8f9') },
    { id: 'b', name: 'Sketchpad', icon: await icon('#fb923c') },
    { id: 'c', name: 'Sundial', icon: await icon('#fbbf24') },
    { id: 'd', name: 'Note', icon: null },
    { id: 'e', name: 'Notebook', icon: await icon('#34d399') },
  ];
  await hook(apps, 'appPickerInit', rows);
  await shot(apps, 'app-picker-icons');
  await hook(apps, 'appPickerFilter', 'e', ['a']);
  const page = await apps.evaluate(() => ({
    dim: document.querySelectorAll('li.row.dim').length,
    active: document.querySelector('li.row.active')?.dataset.id,
    em: document.querySelector('li.row.active em')?.textContent,
    icons: document.querySelectorAll('img.icon').length,
  }));
  check(page.dim === 4 && page.active === 'a' && page.em === 'É' && page.icons === 4, `the filter dims, marks and emphasises: ${JSON.stringify(page)}`);
  await shot(apps, 'app-picker-filtered');
  await hook(apps, 'appPickerClear');
  check(await apps.evaluate(() => document.querySelectorAll('li.row').length === 0), 'the app picker clears');

  const items = [
    { tag: 'A', name: 'Home ▸ Work', summary: '3 apps', isActive: false, source: 'app_profile', state: '' },
    { tag: 'B', name: 'Home ▸ Focus', summary: '1 app', isActive: true, source: 'app_profile', state: '' },
    { tag: 'C', name: 'Studio', summary: '2 monitors', isActive: false, source: 'monitor', state: '' },
    { tag: 'D', name: 'Sketchpad', summary: 'Bound app', isActive: false, source: 'quicklaunch', state: 'action' },
    { tag: 'E', name: 'Morning', summary: '4 steps', isActive: false, source: 'chain', state: 'action' },
    { tag: 'F', name: 'Groceries', summary: 'Starred note', isActive: false, source: 'note', state: 'action' },
    { tag: '1', name: 'Expansion', summary: '', isActive: false, source: 'quick_setting', state: 'on' },
    { tag: '2', name: 'Newline on Enter', summary: '', isActive: false, source: 'quick_setting', state: 'off' },
    { tag: '7', name: 'Open Notes', summary: '1 starred', isActive: false, source: 'quick_setting', state: 'action' },
    { tag: '0', name: 'HS Option', summary: '', isActive: false, source: 'quick_setting', state: 'action' },
  ];
  await hook(radial, 'workspacePickerInit', { title: 'Radial options', items, grouped: true, flashTag: '2' });
  const grouped = await radial.evaluate(() => ({
    title: document.getElementById('title').textContent,
    columns: [...document.querySelectorAll('.column')].map((c) => [...c.querySelectorAll('section')].map((s) => s.dataset.label)),
    flash: [...document.querySelectorAll('li.row.flash')].map((li) => li.dataset.tag),
    chips: [...document.querySelectorAll('.chip')].map((c) => c.textContent),
  }));
  check(grouped.title === 'Radial options' && JSON.stringify(grouped.columns) ===
    JSON.stringify([['Workspaces', 'Chains'], ['Monitors', 'QuickLaunch', 'Starred Notes'], ['Quick Settings']]),
  `the grouped layout: ${JSON.stringify(grouped.columns)}`);
  check(JSON.stringify(grouped.flash) === '["2"]', `the row tagged 2 flashes: ${JSON.stringify(grouped.flash)}`);
  check(grouped.chips.includes('ACTIVE') && grouped.chips.includes('[ ON]') && grouped.chips.includes('[OFF]') && grouped.chips.includes('[RUN]'),
    `the status chips: ${JSON.stringify(grouped.chips)}`);
  await shot(radial, 'workspace-picker-grouped');
  await hook(radial, 'workspacePickerInit', {
    title: 'File selection as…', grouped: true, flashTag: null,
    items: [
      { tag: '9', name: 'New HS', summary: 'Selection as trigger', isActive: false, source: 'quick_setting', state: 'action' },
      { tag: 'A', name: 'teh', summary: '2 options · matches', isActive: false, source: 'hotswap', state: '' },
      { tag: 'B', name: 'adn', summary: 'no options yet', isActive: false, source: 'hotswap', state: '' },
    ],
  });
  await shot(radial, 'workspace-picker-hotswap-options');
  await hook(radial, 'workspacePickerInit', { items: [{ tag: 'A', name: 'Desk', summary: '3 apps', isActive: true }, { tag: 'B', name: 'Travel', summary: '1 app' }] });
  const list = await radial.evaluate(() => ({
    title: document.getElementById('title').textContent,
    rows: document.querySelectorAll('li.row.plain').length,
    badge: document.querySelector('.badge')?.textContent,
  }));
  check(list.title === 'Pick a workspace' && list.rows === 2 && list.badge === 'active', `the plain list: ${JSON.stringify(list)}`);
  await shot(radial, 'workspace-picker-list');
  await hook(radial, 'workspacePickerClear');
  check(await radial.evaluate(() => document.querySelectorAll('li.row').length === 0), 'the workspace picker clears');

  // The window-number badges of the second display's copy (x from 1200):
  // the dimming has a hole over every numbered window, each is outlined, and
  // only the windows centred on this display get a badge, two at one corner
  // side by side.
  const numbers = await browser.newPage();
  await numbers.goto(`${u.origin}/window-picker-numbers.html?label=window-picker-numbers-1${u.hash}`);
  check((await numbers.title()) === 'Window Picker Numbers', 'the window-number badges page');
  // The page says "window-ready" once it listens for its badges.
  await ready('window-picker-numbers-1');
  const secret = u.hash.replace(/^#key=/, '');
  const emitTo = (target, event, payload) => fetch(`${u.origin}/ipc/${encodeURIComponent('plugin:event|emit_to')}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': secret, 'X-Quillon-Label': 'main' },
    body: JSON.stringify({ target, event, payload }),
  });
  const badgeState = () =>
    numbers.evaluate(() => ({
      dim: document.getElementById('dim').classList.contains('shown'),
      holes: document.querySelectorAll('#holes rect').length,
      outlines: document.querySelectorAll('.outline').length,
      badges: [...document.querySelectorAll('.badge')].map((b) => [b.textContent, parseFloat(b.style.left), parseFloat(b.style.top)]),
    }));
  const second = { originX: 1200, originY: 0, monitorX: 1200, monitorY: 0, monitorW: 1200, monitorH: 800 };
  await emitTo('window-picker-numbers-1', 'window-picker-badges', {
    items: [
      { number: 1, x: 1300, y: 100, w: 400, h: 300 },
      { number: 2, x: 1300, y: 100, w: 500, h: 400 },
      { number: 3, x: 100, y: 100, w: 300, h: 300 },
    ],
    ...second,
  });
  const drawn = await until(async () => ((await badgeState()).badges.length ? badgeState() : null), 'badges').catch(() => null);
  check(drawn?.dim === true && drawn.holes === 3 && drawn.outlines === 3, `the dimming has holes and every window an outline: ${JSON.stringify(drawn)}`);
  check(JSON.stringify(drawn?.badges) === '[["1",110,110],["2",144,110]]', `badges of this display only, side by side: ${JSON.stringify(drawn?.badges)}`);
  await shot(numbers, 'window-picker-numbers');
  await emitTo('window-picker-numbers-1', 'window-picker-badges', { items: [], ...second });
  await until(async () => !(await badgeState()).dim, 'cleared').catch(() => null);
  const cleared = await badgeState();
  check(!cleared.dim && cleared.holes === 0 && cleared.badges.length === 0 && cleared.outlines === 0, `no items: the dimming is hidden: ${JSON.stringify(cleared)}`);
  await emitTo('window-picker-numbers-0', 'window-picker-badges', { items: [{ number: 4, x: 1300, y: 100, w: 400, h: 300 }], ...second });
  await sleep(300);
  check((await badgeState()).badges.length === 0, "another copy's badges are not drawn here");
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
