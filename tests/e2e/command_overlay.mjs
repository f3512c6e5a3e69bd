// Modal editing on the built program, signed in, with the command overlay in
// Chromium: the shortcut enters the mode and the overlay confirms its paint,
// keys move the caret of the application in front, open a line, copy to the
// line end and remove to the line start, Escape ends the mode. Then the overlay page alone: paint confirmation, the legend,
// label placement, the monitor filter and the font sizes per pixel ratio.
//
//   node tests/e2e/command_overlay.mjs <program> <local backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import { check, chromium, finish, programInvoke, recordCalls, screenshotsIn, scriptArgs, shot, sleep, startBackend, startProgram, tempDir, until, untilListening } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('command_overlay.mjs', ['program', 'local backend', 'screenshot folder']);
screenshotsIn(shots);

const windowOf = (state, label) => state.windows.find((w) => w.label === label);

const tmp = tempDir('quillon-madness-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
backend.addUser('demo@quillon.local', 'demo-password-1');
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };

// The shadow root's state of an overlay page.
const layerState = (page) =>
  page.evaluate(() => {
    const host = document.getElementById('layer-madness');
    const root = host?.shadowRoot;
    const q = (s) => root?.querySelector(s);
    return {
      active: host?.classList.contains('active') ?? false,
      badge: q('#buffer-label')?.classList.contains('hidden') ? null : q('#buffer-label')?.textContent,
      tintOff: q('#tint')?.classList.contains('tint-off') ?? null,
      legendLines: [...(root?.querySelectorAll('#legend .ml-line') ?? [])].map((l) => l.textContent),
      rects: [...(root?.querySelectorAll('.madness-highlight') ?? [])].map((r) => ({ cls: r.className, left: parseFloat(r.style.left), top: parseFloat(r.style.top) })),
      labels: [...(root?.querySelectorAll('.madness-hint-label') ?? [])].map((l) => ({ text: l.textContent, compact: l.classList.contains('compact'), left: parseFloat(l.style.left), top: parseFloat(l.style.top) })),
    };
  });

// Sends an event to a window label from another page, as the back end does.
const emitTo = (from, target, event, payload) =>
  from.evaluate(async ([t, e, pl]) => {
    const key = /key=([^&]+)/.exec(location.hash)[1];
    const label = new URLSearchParams(location.search).get('label');
    const res = await fetch('/ipc/' + encodeURIComponent('plugin:event|emit_to'), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': key, 'X-Quillon-Label': label },
      body: JSON.stringify({ target: t, event: e, payload: pl }),
    });
    return res.status;
  }, [target, event, payload]);

// A fresh browser profile at a device pixel ratio.
const openContext = (name, ratio, viewport = { width: 1200, height: 800 }) =>
  chromium.launchPersistentContext(path.join(tmp, name), {
    executablePath: process.env.QUILLON_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport,
    deviceScaleFactor: ratio,
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const login = await programInvoke(p, 'auth_login', { email: 'demo@quillon.local', password: 'demo-password-1' });
  check(login.ok && login.body?.success === true, `signed in: ${JSON.stringify(login.body)}`);
  const fresh = (await programInvoke(p, 'get_settings')).body;
  const upd = await programInvoke(p, 'update_settings', {
    settings: { ...fresh, madnessModeEnabled: true, madnessModeShortcut: 'Ctrl+Alt+M', madnessModeTriggerMode: 'toggle' },
  });
  check(upd.ok, `madness enabled with a shortcut: ${JSON.stringify(upd.body).slice(0, 200)}`);

  const u = new URL(p.mainUrl);
  const pageUrl = (name, label) => `${u.origin}/${name}.html?label=${label}${u.hash}`;
  browser = await openContext('profile', 1);
  const ctx = browser;
  const overlay = await ctx.newPage();
  const painted = [];
  await overlay.route((url) => url.pathname.endsWith('/ipc/' + encodeURIComponent('plugin:event|emit')), async (route) => {
    const body = route.request().postDataJSON();
    if (body?.event === 'layer-painted') painted.push(body.payload?.gen);
    await route.continue();
  });
  await overlay.goto(pageUrl('command-overlay', 'command-overlay-0'));
  check((await overlay.title()) === 'Command Overlay', 'the page is the command overlay');
  await until(() => p.sessionLog().includes('[Madness overlay] highlights listener registered'), 'the layer registered').catch(() => null);

  // A three-line field in front, caret at the top.
  const app = await p.control('POST', '/apps', { bundleId: 'com.example.editor', name: 'Editor', text: 'alpha\nbravo\ncharlie', focus: true });
  check(app.status === 200, `the application starts: ${JSON.stringify(app.body)}`);
  await p.control('POST', '/keys', { keys: [{ key: 'Up', modifiers: ['cmd'] }] });
  const seq = Math.max(0, ...((await p.control('GET', '/events')).body ?? []).map((e) => e.seq));

  const enter = await p.control('POST', '/keys', { keys: [{ key: 'm', modifiers: ['ctrl', 'alt'] }] });
  check(enter.status === 200, 'the shortcut is pressed');
  const state = await until(async () => ((await p.control('GET', `/events?after=${seq}`)).body ?? []).find((e) => e.name === 'madness-state' && e.payload?.active === true), '"madness-state" active').catch(() => null);
  check(state?.target === 'command-overlay-0', `"madness-state" goes to the overlay: ${JSON.stringify(state)?.slice(0, 300)}`);
  check(state?.payload?.monitorW === 1920 && state?.payload?.originX === 0, 'the state carries its monitor');
  await until(async () => (await layerState(overlay)).active, 'the layer shows').catch(() => null);
  const shown = await layerState(overlay);
  check(shown.active && shown.tintOff === false, 'the madness layer is active with its tint');
  check(shown.legendLines.length === 2 && shown.legendLines[0].startsWith('a line start·s ←'), `the legend lists the bound keys: ${JSON.stringify(shown.legendLines)}`);
  check((await programInvoke(p, 'madness_status')).body === true, 'madness_status answers true');
  const activation = await until(() => /\[madness\] activation gen=(\d+) .* painted=\+\d+ms/.exec(p.sessionLog()), 'the activation line').catch(() => null);
  check(activation !== null, 'the session log has the activation line with a painted time');
  check(painted.length === 1 && painted[0] === state?.payload?.gen, `"layer-painted" answered once with the gen: ${JSON.stringify(painted)}`);
  // The state goes out before the window is shown: the paint can come first.
  await until(async () => windowOf(await p.state(), 'command-overlay-0')?.visible === true, 'the overlay shows').catch(() => null);
  check(windowOf(await p.state(), 'command-overlay-0')?.visible === true, 'the overlay window is shown');

  // "2": the badge shows the count; "f" moves two to the right; "o" opens a line below.
  await p.control('POST', '/keys', { keys: [{ key: 'Num2' }] });
  await until(async () => (await layerState(overlay)).badge === '2', 'the badge shows 2').catch(() => null);
  check((await layerState(overlay)).badge === '2', 'the badge shows the typed count');
  await shot(overlay, 'command-overlay-madness');
  await p.control('POST', '/keys', { keys: [{ key: 'f' }] });
  const editor = async () => (await p.state()).apps.find((a) => a.bundleId === 'com.example.editor');
  const moved = await until(async () => ((await editor())?.caret?.column === 2 ? await editor() : null), 'the caret moves').catch(() => null);
  check(moved?.caret?.line === 0 && moved?.caret?.column === 2, `"2", "f" move the caret two to the right: ${JSON.stringify((await editor())?.caret)}`);
  await p.control('POST', '/keys', { keys: [{ key: 'o' }] });
  const opened = await until(async () => ((await editor())?.text === 'alpha\n\nbravo\ncharlie' ? await editor() : null), 'a line opens').catch(() => null);
  check(opened !== null, `"o" opens a line below: ${JSON.stringify((await editor())?.text)}`);
  check(opened?.caret?.line === 1 && opened?.caret?.column === 0, `the caret is on the new line: ${JSON.stringify(opened?.caret)}`);

  // "d" moves down; "c", "g" copy to the line end (the pasteboard holds it and
  // "Copied!" pops); "r", "a" remove to the line start.
  await p.control('POST', '/keys', { keys: [{ key: 'd' }] });
  const down = await until(async () => ((await editor())?.caret?.line === 2 ? await editor() : null), 'the caret moves down').catch(() => null);
  check(down?.caret?.line === 2 && down?.caret?.column === 0, `"d" moves down: ${JSON.stringify((await editor())?.caret)}`);
  const beforeCopy = Math.max(0, ...((await p.control('GET', '/events')).body ?? []).map((e) => e.seq));
  await p.control('POST', '/keys', { keys: [{ key: 'c' }, { key: 'g' }] });
  const copied = await until(async () => ((await p.state()).pasteboard?.text === 'bravo' ? true : null), 'the line end is copied').catch(() => null);
  check(copied === true, `"c", "g" copy to the line end: ${JSON.stringify((await p.state()).pasteboard)}`);
  const pop = await until(async () => ((await p.control('GET', `/events?after=${beforeCopy}`)).body ?? []).find((e) => e.name === 'action-feedback-pop' && e.payload?.label === 'Copied!'), '"Copied!"').catch(() => null);
  check(pop !== null, '"Copied!" pops');
  await until(async () => ((await editor())?.caret?.column === 5 ? true : null), 'the copy collapses to the line end').catch(() => null);
  check((await editor())?.text === 'alpha\n\nbravo\ncharlie', 'copying leaves the text alone');
  await p.control('POST', '/keys', { keys: [{ key: 'r' }, { key: 'a' }] });
  const removed = await until(async () => ((await editor())?.text === 'alpha\n\n\ncharlie' ? await editor() : null), 'the line start is removed').catch(() => null);
  check(removed !== null, `"r", "a" remove to the line start: ${JSON.stringify((await editor())?.text)}`);
  check((await p.state()).pasteboard?.text === 'bravo', 'removing gives the pasteboard back');

  await p.control('POST', '/keys', { keys: [{ key: 'Escape' }] });
  await until(async () => (await programInvoke(p, 'madness_status')).body === false, 'the mode ends').catch(() => null);
  check((await programInvoke(p, 'madness_status')).body === false, 'Escape ends the mode: madness_status answers false');
  await until(async () => windowOf(await p.state(), 'command-overlay-0')?.visible === false, 'the overlay hides').catch(() => null);
  check(windowOf(await p.state(), 'command-overlay-0')?.visible === false, 'leaving the mode hides the overlay');
  await until(async () => !(await layerState(overlay)).active, 'the layer hides').catch(() => null);
  check(!(await layerState(overlay)).active, 'the layer is inactive');
  check((await editor())?.text === 'alpha\n\n\ncharlie', 'no mode key reached the application');

  // The page alone, on the second monitor's label, driven from another page.
  await ctx.addInitScript(recordCalls);
  const second = await ctx.newPage();
  const painted2 = [];
  await second.route((url) => url.pathname.endsWith('/ipc/' + encodeURIComponent('plugin:event|emit')), async (route) => {
    const body = route.request().postDataJSON();
    if (body?.event === 'layer-painted') painted2.push(body.payload?.gen);
    await route.continue();
  });
  await second.goto(pageUrl('command-overlay', 'command-overlay-1'));
  // Both layers mount side by side: each event below needs its own listener.
  const kDriven = ['madness-state', 'madness-highlights', 'highlight-state', 'highlight-highlights'];
  await untilListening(second, ...kDriven).catch(() => null);
  const driver = await ctx.newPage();
  await driver.goto(pageUrl('remember-flash', 'remember-flash'));
  const legend = { base: [{ key: 'a', label: 'line start' }], shift: [{ key: 'f', label: 'word →' }] };
  const mon = { monitorX: 0, monitorY: 0, monitorW: 1200, monitorH: 800, originX: 0, originY: 0 };
  const st = (gen, active, extra = {}) => ({ active, tint: true, show_label: true, buffer: '', legend, gen, ...mon, ...extra });
  for (const s of [st(500, true), st(500, true), st(501, false), st(0, true), st(502, true)]) await emitTo(driver, 'command-overlay-1', 'madness-state', s);
  await until(async () => painted2.length >= 2, 'two paints').catch(() => null);
  await sleep(200);
  check(JSON.stringify(painted2) === '[500,502]', `"layer-painted" once per new activation: ${JSON.stringify(painted2)}`);
  // An unchanged legend is not rebuilt: a marker on its line survives.
  await second.evaluate(() => document.getElementById('layer-madness').shadowRoot.querySelector('.ml-line').setAttribute('data-mark', '1'));
  await emitTo(driver, 'command-overlay-1', 'madness-state', st(502, true, { buffer: 'r', tint: false }));
  await until(async () => (await layerState(second)).badge === 'r', 'the badge').catch(() => null);
  const same = await second.evaluate(() => document.getElementById('layer-madness').shadowRoot.querySelector('.ml-line')?.getAttribute('data-mark'));
  check(same === '1', 'the same legend is not rebuilt');
  const s2 = await layerState(second);
  check(s2.tintOff === true && s2.badge === 'r', 'tint off hides the glow; the badge shows the buffer');
  check(JSON.stringify(s2.legendLines) === JSON.stringify(['a line start', 'shiftf word →']), `legend lines: ${JSON.stringify(s2.legendLines)}`);
  // Highlights: two labels at one spot become compact; a rectangle whose
  // centre lies on another monitor is not drawn here.
  await emitTo(driver, 'command-overlay-1', 'madness-highlights', {
    rects: [{ x: 100, y: 100, w: 40, h: 20 }, { x: 100, y: 100, w: 40, h: 20 }, { x: 1190, y: 100, w: 40, h: 20 }, { x: 300, y: 300, w: 60, h: 20 }],
    selected: null, labels: ['a', 's', 'd', 'f'], anchorIndices: [], ...mon,
  });
  await until(async () => (await layerState(second)).rects.length > 0, 'highlights drawn').catch(() => null);
  const hl = await layerState(second);
  check(hl.rects.length === 3, `only rectangles centred on this monitor are drawn: ${hl.rects.length}`);
  const [la, ls, lf] = [hl.labels.find((l) => l.text === 'a'), hl.labels.find((l) => l.text === 's'), hl.labels.find((l) => l.text === 'f')];
  check(la?.compact && ls?.compact && ls.top > la.top && lf && !lf.compact, `overlapping labels are compact and moved apart: ${JSON.stringify(hl.labels)}`);
  await shot(second, 'command-overlay-highlights');
  // Unlabelled: the selected rectangle is marked.
  await emitTo(driver, 'command-overlay-1', 'madness-highlights', { rects: [{ x: 100, y: 100, w: 40, h: 20 }], selected: 0, labels: [], anchorIndices: [], ...mon });
  await until(async () => (await layerState(second)).rects[0]?.cls.includes('selected'), 'selected').catch(() => null);
  check((await layerState(second)).rects[0]?.cls.includes('selected'), 'an unlabelled match is marked selected');

  // The highlight layer on the same page: the buffer, the frame, anchors
  // that blink only when they first appear, drillable image labels.
  const hlLayer = (page) =>
    page.evaluate(() => {
      const host = document.getElementById('layer-highlight');
      const root = host?.shadowRoot;
      const b = root?.querySelector('#buffer-label');
      return {
        active: host?.classList.contains('active') ?? false,
        buffer: b?.classList.contains('hidden') ? null : b?.textContent,
        legend: root?.querySelector('#legend')?.textContent,
        rects: [...(root?.querySelectorAll('.highlight-rect') ?? [])].map((r) => ({ cls: r.className, left: parseFloat(r.style.left), top: parseFloat(r.style.top), w: parseFloat(r.style.width), h: parseFloat(r.style.height) })),
        labels: [...(root?.querySelectorAll('.highlight-hint-label') ?? [])].map((l) => ({ text: l.textContent, cls: l.className })),
      };
    });
  await emitTo(driver, 'command-overlay-1', 'highlight-state', { active: true, buffer: 'A→qnote', gen: 503 });
  await until(async () => (await hlLayer(second)).buffer === 'A→qnote', 'the highlight buffer').catch(() => null);
  const h0 = await hlLayer(second);
  check(h0.active && h0.buffer === 'A→qnote', `highlight state shows its buffer: ${JSON.stringify(h0)}`);
  check(h0.legend === 'q query·w images·h back·i exit·m madness·p power', `highlight legend: ${h0.legend}`);
  await until(async () => painted2.includes(503), 'highlight paint').catch(() => null);
  check(painted2.includes(503), `the highlight layer confirms its paint: ${JSON.stringify(painted2)}`);
  const range = { rects: [{ x: 100, y: 100, w: 60, h: 20 }, { x: 300, y: 100, w: 50, h: 20 }, { x: 300, y: 200, w: 50, h: 20 }], selected: null, labels: ['', 'a', 's'], anchorIndices: [0], drillable: [], imageMode: false, ...mon };
  await emitTo(driver, 'command-overlay-1', 'highlight-highlights', range);
  await until(async () => (await hlLayer(second)).rects.length === 3, 'highlight rects').catch(() => null);
  const h1 = await hlLayer(second);
  check(h1.rects[0]?.cls.includes('anchor-locking') && !h1.rects[1]?.cls.includes('anchor'), `a new anchor blinks: ${JSON.stringify(h1.rects)}`);
  check(JSON.stringify(h1.labels.map((l) => l.text)) === '["a","s"]', `the anchor has no label: ${JSON.stringify(h1.labels)}`);
  await shot(second, 'command-overlay-highlight-layer');
  await emitTo(driver, 'command-overlay-1', 'highlight-highlights', { ...range, labels: ['', 'a'] });
  await until(async () => (await hlLayer(second)).labels.length === 1, 'redrawn').catch(() => null);
  check(!(await hlLayer(second)).rects[0]?.cls.includes('anchor-locking'), 'a redraw that still shows the anchor does not blink');
  await emitTo(driver, 'command-overlay-1', 'highlight-highlights', { rects: [], labels: [], anchorIndices: [], drillable: [], imageMode: false, ...mon });
  await emitTo(driver, 'command-overlay-1', 'highlight-highlights', { rects: [{ x: 100, y: 300, w: 200, h: 100 }, { x: 400, y: 300, w: 200, h: 100 }], labels: ['a', 's'], anchorIndices: [1], drillable: [0], imageMode: true, ...mon });
  // The labels alone would also match the redraw before: wait for the images.
  await until(async () => (await hlLayer(second)).rects[0]?.cls.includes('image-rect'), 'images drawn').catch(() => null);
  const h2 = await hlLayer(second);
  check(h2.rects[0]?.cls.includes('image-rect') && h2.rects[0]?.cls.includes('drillable') && h2.labels[0]?.text === 'a►' && h2.labels[0]?.cls.includes('drillable'), `drillable images get "►": ${JSON.stringify(h2)}`);
  check(h2.rects[1]?.cls.includes('anchor') && !h2.rects[1]?.cls.includes('anchor-locking'), 'image anchors never blink');
  // A second monitor at x = 1440: a rectangle centred on the first is left to it.
  const mon2 = { monitorX: 1440, monitorY: 0, monitorW: 1200, monitorH: 800, originX: 1440, originY: 0 };
  await emitTo(driver, 'command-overlay-1', 'highlight-highlights', { rects: [{ x: 1400, y: 100, w: 30, h: 20 }, { x: 1500, y: 100, w: 40, h: 20 }], labels: ['a', 's'], anchorIndices: [], drillable: [], imageMode: false, ...mon2 });
  await until(async () => (await hlLayer(second)).rects.length === 1, 'second monitor').catch(() => null);
  const h3 = await hlLayer(second);
  check(h3.rects.length === 1 && h3.rects[0].left === 60, `only the rectangle centred on this monitor is drawn, from its origin: ${JSON.stringify(h3.rects)}`);
  await emitTo(driver, 'command-overlay-1', 'highlight-highlights', { rects: [], ...mon });
  await until(async () => (await hlLayer(second)).rects.length === 0, 'emptied').catch(() => null);
  check((await hlLayer(second)).rects.length === 0, 'an emission without rectangles empties the layer');
  await emitTo(driver, 'command-overlay-1', 'highlight-state', { active: false, buffer: '', gen: 503 });
  await until(async () => !(await hlLayer(second)).active, 'highlight inactive').catch(() => null);
  check(!(await hlLayer(second)).active && (await hlLayer(second)).buffer === null, 'an inactive state hides the layer and its buffer');
  {
    const c = await openContext('profile-highlight-2x', 2, { width: 600, height: 400 });
    await c.addInitScript(recordCalls);
    const pg = await c.newPage();
    await pg.goto(pageUrl('command-overlay', 'command-overlay-3'));
    await untilListening(pg, 'highlight-highlights').catch(() => null);
    await emitTo(driver, 'command-overlay-3', 'highlight-highlights', { rects: [{ x: 100, y: 60, w: 200, h: 40 }], labels: [], anchorIndices: [], drillable: [], imageMode: false, originX: 0, originY: 0 });
    await until(async () => (await hlLayer(pg)).rects.length === 1, '2x rect').catch(() => null);
    const r2 = (await hlLayer(pg)).rects[0];
    check(r2?.w === 100 && r2?.h === 20 && r2?.left === 50, `on a 2x display a 200 × 40 word is 100 × 20 page pixels: ${JSON.stringify(r2)}`);
    await c.close();
  }

  // --ibm-1x keeps the bitmap font on whole device pixels.
  for (const [ratio, want] of [[1, 16], [1.25, 12.8], [1.5, 16 * 2 / 1.5], [2, 16]]) {
    const c = await openContext(`profile-${ratio}`, ratio, { width: 400, height: 300 });
    const pg = await c.newPage();
    await pg.goto(pageUrl('command-overlay', 'command-overlay-2'));
    const v = parseFloat(await pg.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--ibm-1x')));
    check(Math.abs(v - want) < 0.01, `--ibm-1x at ratio ${ratio} is ${want.toFixed(2)} px: ${v}`);
    await c.close();
  }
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
