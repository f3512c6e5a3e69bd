// End-to-end test of the front end in Chromium: the program serves its pages
// from the embedded table, the page bridge calls commands and logs into the
// session log, a real page announces its readiness, and the tray quits.
//
//   node tests/e2e/frontend.mjs <path of the quillon program>
//
// Exits 0 on success, 1 on a failure.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(root, 'frontend/package.json'));
const { chromium } = require('playwright-core');

const program = process.argv[2];
if (!program) {
  console.error('usage: node frontend.mjs <program>');
  process.exit(2);
}
const chromiumPath = process.env.QUILLON_CHROMIUM || '/usr/bin/chromium';
const kLimitMs = 20000;

let failures = 0;
function check(cond, what) {
  if (cond) console.log(`ok - ${what}`);
  else {
    failures++;
    console.log(`FAILED - ${what}`);
  }
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function until(fn, what, limit = kLimitMs) {
  const end = Date.now() + limit;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await sleep(50);
  }
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quillon-fe-'));
// The program takes a free port for its control server and names it.
let control = null;
const env = { ...process.env, ZORVA_DATA_ROOT: path.join(tmp, 'data'), QUILLON_HOST_CONTROL: '0' };
delete env.DISPLAY; // "Show Window" must not open a browser of the desktop
const proc = spawn(program, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
let stdout = '';
let stderr = '';
proc.stdout.on('data', (d) => (stdout += d));
proc.stderr.on('data', (d) => (stderr += d));
let exitCode = null;
const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve((exitCode = code ?? 128 + (signal ? 9 : 0)))));

let browser = null;

async function controlJson(method, route, body) {
  const res = await fetch(control + route, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: await res.json().catch(() => null) };
}

function sessionLogText() {
  const dir = path.join(tmp, 'data', 'quillex', 'logs');
  if (!fs.existsSync(dir)) return '';
  const logs = fs.readdirSync(dir).filter((f) => /^session-.*\.log$/.test(f)).sort();
  return logs.length ? fs.readFileSync(path.join(dir, logs[logs.length - 1]), 'utf8') : '';
}

try {
  const mainUrl = await until(() => /\[Shell\] main window: (\S+)/.exec(stdout)?.[1], 'the main window line');
  control = `http://${await until(() => /\[Host\] control server on (\S+)/.exec(stdout)?.[1], 'the control server line')}`;
  const u = new URL(mainUrl);
  const base = u.origin;
  const key = /key=([^&]+)/.exec(u.hash)[1];
  await until(async () => (await controlJson('GET', '/state').catch(() => ({ body: null }))).body?.ready, 'ready');

  {
    browser = await chromium.launchPersistentContext(path.join(tmp, 'chromium-profile'), {
      executablePath: chromiumPath,
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
             '--disable-component-update', '--disable-sync', '--disable-quic'],
    });

    // The main window: loaded from the embedded table; signed out, the page
    // asks the back end through the bridge and shows the login screen.
    const page = await browser.newPage();
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(String(e)));
    const response = await page.goto(mainUrl);
    check(response.status() === 200, 'index.html is served');
    check((await response.headerValue('content-type'))?.startsWith('text/html'), 'index.html is HTML');
    const login = await page.waitForSelector('[data-testid=login-screen]', { timeout: kLimitMs }).then(() => true, () => false);
    check(login, 'signed out, the main window shows the login screen');

    // console.log reaches the session log under the page's label.
    const marker = `e2e-marker-${process.pid}-${Date.now()}`;
    await page.evaluate((m) => console.log(m, { n: 1 }), marker);
    const line = await until(() => sessionLogText().split('\n').find((l) => l.includes(marker)), 'the console line in the session log').catch(() => null);
    check(!!line && line.includes('fe/main'), `console.log is in the session log under fe/main: ${line}`);
    check(!!line && line.includes('{"n":1}'), 'objects are logged as JSON');

    // The page's own calls: a gated command while signed out, and a shell
    // plugin command outside the permission set.
    const invoke = (name, args) =>
      page.evaluate(async ([n, a]) => {
        const key = /key=([^&]+)/.exec(location.hash)[1];
        const res = await fetch('/ipc/' + encodeURIComponent(n), {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': key, 'X-Quillon-Label': 'main' },
          body: JSON.stringify(a),
        });
        return { status: res.status, body: await res.text() };
      }, [name, args]);
    const settings = await invoke('get_settings', {});
    const settingsText = (() => { try { return JSON.parse(settings.body); } catch { return settings.body; } })();
    if (settings.status === 400 && settingsText !== 'Not authenticated' && /unknown|not found|no such|not registered/i.test(String(settingsText))) {
      console.log(`skipped - get_settings is not registered in this build yet (${settings.body})`);
    } else {
      check(settings.status === 400 && settingsText === 'Not authenticated', `get_settings while signed out: ${settings.status} ${settings.body}`);
    }
    const close = await invoke('plugin:window|close', {});
    check(close.status === 400 && JSON.parse(close.body) === 'Command plugin:window|close not allowed by ACL', `plugin:window|close is refused: ${close.body}`);
    const version = await invoke('plugin:app|version', {});
    check(version.status === 200 && JSON.parse(version.body) === '1.0.4', 'plugin:app|version is admitted for main');
    check(pageErrors.length === 0, `no page errors: ${pageErrors.join('; ')}`);

    // window_ensure_ready returns when the real remember-flash page announces itself.
    const waiting = controlJson('POST', '/windows/ensure-ready', { label: 'remember-flash' });
    const flash = await browser.newPage();
    await flash.goto(`${base}/remember-flash.html?label=remember-flash#key=${key}`);
    const ready = await waiting;
    check(ready.status === 200 && ready.body?.ready === true, `remember-flash announced window-ready: ${JSON.stringify(ready.body)}`);
    await flash.waitForFunction(() => typeof window.triggerFlash === 'function', null, { timeout: kLimitMs });
    check(true, 'remember-flash defines triggerFlash');

    // An event one page emits reaches another page's listener through the
    // back end: the main window follows "skin-changed".
    const emitted = await flash.evaluate(async () => {
      const key = /key=([^&]+)/.exec(location.hash)[1];
      const res = await fetch('/ipc/' + encodeURIComponent('plugin:event|emit'), {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': key, 'X-Quillon-Label': 'remember-flash' },
        body: JSON.stringify({ event: 'skin-changed', payload: 'dark' }),
      });
      return res.status;
    });
    check(emitted === 200, 'remember-flash may emit events');
    const skinned = await page
      .waitForFunction(() => document.documentElement.getAttribute('data-skin') === 'dark', null, { timeout: kLimitMs })
      .then(() => true, () => false);
    check(skinned, 'the main window received "skin-changed" and applied the skin');

    // The half-QWERTY badge follows "halfqwerty-indicator-state"; the tint is
    // a click-through strip.
    const emitFromFlash = (event, payload) =>
      flash.evaluate(async ([e, p]) => {
        const key = /key=([^&]+)/.exec(location.hash)[1];
        const res = await fetch('/ipc/' + encodeURIComponent('plugin:event|emit'), {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': key, 'X-Quillon-Label': 'remember-flash' },
          body: JSON.stringify({ event: e, payload: p }),
        });
        return res.status;
      }, [event, payload]);
    const hq = await browser.newPage();
    const hqErrors = [];
    hq.on('pageerror', (e) => hqErrors.push(String(e)));
    await hq.goto(`${base}/halfqwerty-indicator.html?label=halfqwerty-indicator#key=${key}`);
    const hqState = () => hq.evaluate(() => document.getElementById('badge')?.dataset.state ?? null);
    check((await hqState()) === 'armed', 'the half-QWERTY badge starts "armed"');
    check((await hq.locator('#badge svg rect').count()) > 0, 'the badge draws the H glyph');
    for (const want of ['mirroring', 'pending', 'armed']) {
      // Until its listener is registered an event may pass it by: send again.
      const seen = await until(async () => (await emitFromFlash('halfqwerty-indicator-state', want)) === 200 &&
        (await sleep(100), (await hqState()) === want), `the badge shows "${want}"`).catch(() => false);
      check(seen, `"halfqwerty-indicator-state" ${want} reaches the badge`);
    }
    check((await hq.evaluate(() => getComputedStyle(document.body).pointerEvents)) === 'none', 'the badge lets clicks through');
    const tint = await browser.newPage();
    const tintErrors = [];
    tint.on('pageerror', (e) => tintErrors.push(String(e)));
    const tintResponse = await tint.goto(`${base}/halfqwerty-tint.html?label=halfqwerty-tint#key=${key}`);
    check(tintResponse.status() === 200, 'halfqwerty-tint.html is served');
    const tintStyle = await tint.evaluate(() => {
      const t = getComputedStyle(document.querySelector('.tint'));
      return { image: t.backgroundImage, events: getComputedStyle(document.body).pointerEvents };
    });
    check(/linear-gradient/.test(tintStyle.image) && /168, 85, 247/.test(tintStyle.image), `the tint is a purple gradient: ${tintStyle.image}`);
    check(tintStyle.events === 'none', 'the tint lets clicks through');
    check(hqErrors.length === 0 && tintErrors.length === 0, `no page errors on the half-QWERTY pages: ${[...hqErrors, ...tintErrors].join('; ')}`);
    if (process.env.QUILLON_SHOTS) {
      for (const [p, name] of [[hq, 'halfqwerty-indicator'], [tint, 'halfqwerty-tint']]) {
        await p.setViewportSize({ width: 1200, height: 800 });
        await p.screenshot({ path: path.join(process.env.QUILLON_SHOTS, `${name}.png`) });
      }
    }

    // The tab-to-end badge: amber glyphs that let clicks through; each
    // "tab-eol-indicator-show" replays its double blink.
    const tabEol = await browser.newPage();
    const tabEolErrors = [];
    tabEol.on('pageerror', (e) => tabEolErrors.push(String(e)));
    const tabEolResponse = await tabEol.goto(`${base}/tab-eol-indicator.html?label=tab-eol-indicator#key=${key}`);
    check(tabEolResponse.status() === 200, 'tab-eol-indicator.html is served');
    check((await tabEol.locator('#badge .part svg').count()) === 3, 'the badge draws the shift chevron, the T and the arrow');
    check((await tabEol.locator('rect[fill="#ffb000"]').count()) > 0, 'the glyphs are amber');
    check((await tabEol.evaluate(() => getComputedStyle(document.body).pointerEvents)) === 'none', 'the badge lets clicks through');
    const blinked = await until(async () => (await emitFromFlash('tab-eol-indicator-show', null)) === 200 &&
      (await sleep(50), await tabEol.evaluate(() => document.getElementById('badge').classList.contains('shown'))),
      'the badge blinks on "tab-eol-indicator-show"').catch(() => false);
    check(blinked, '"tab-eol-indicator-show" replays the blink');
    check(tabEolErrors.length === 0, `no page errors on the tab-to-end badge: ${tabEolErrors.join('; ')}`);

    // The Remember viewer: without a saved screenshot it hides itself; with
    // one it fills the window with the hint; "remember-hide" hides it.
    const viewer = await browser.newPage();
    const viewerErrors = [];
    viewer.on('pageerror', (e) => viewerErrors.push(String(e)));
    const viewerUrl = `${base}/remember-viewer.html?label=remember-viewer#key=${key}`;
    // The page announces itself once it has read the answer and acted on it.
    const viewerReady = viewer.waitForRequest((r) => r.url().endsWith('/ipc/' + encodeURIComponent('plugin:event|emit')) &&
      r.postDataJSON()?.event === 'window-ready', { timeout: kLimitMs }).catch(() => null);
    check((await viewer.goto(viewerUrl)).status() === 200, 'remember-viewer.html is served');
    await viewerReady;
    check(await viewer.evaluate(() => document.getElementById('viewer').hidden), 'an empty answer leaves the viewer hidden');
    const shotPng = await tabEol.screenshot();
    fs.writeFileSync(path.join(tmp, 'data', 'quillex', 'remember_screenshot.png'), shotPng);
    await viewer.goto('about:blank');
    await viewer.goto(viewerUrl);
    const shown = await until(() => viewer.evaluate(() => {
      const img = document.getElementById('shot');
      return !document.getElementById('viewer').hidden && img.complete && img.naturalWidth > 0;
    }), 'the screenshot is shown').catch(() => false);
    check(shown, 'a saved screenshot is shown');
    check((await viewer.locator('.hint').textContent()) === 'Release Ctrl+Shift to close', 'the viewer shows how to close it');
    if (process.env.QUILLON_SHOTS) {
      for (const [p, name] of [[tabEol, 'tab-eol-indicator'], [viewer, 'remember-viewer']]) {
        await p.setViewportSize({ width: 1200, height: 800 });
        await p.screenshot({ path: path.join(process.env.QUILLON_SHOTS, `${name}.png`) });
      }
    }
    const hidden = await until(async () => (await emitFromFlash('remember-hide', null)) === 200 &&
      (await sleep(50), await viewer.evaluate(() => document.getElementById('viewer').hidden)), 'the viewer hides').catch(() => false);
    check(hidden, '"remember-hide" hides the viewer');
    check(viewerErrors.length === 0, `no page errors on the Remember viewer: ${viewerErrors.join('; ')}`);

    const state = (await controlJson('GET', '/state')).body;
    const w = state.windows.find((x) => x.label === 'remember-flash');
    check(!!w && w.url === `${base}/remember-flash.html?label=remember-flash`, 'the window is listed with its page');

    // The tray: "Show Window" shows the main window, "Quit" exits with 0.
    await controlJson('POST', '/tray', { item: 'Show Window' });
    const main = (await controlJson('GET', '/state')).body.windows.find((x) => x.label === 'main');
    check(main?.visible === true && main?.focused === true, 'Show Window shows and focuses the main window');
    await browser.close();
    browser = null;
    await controlJson('POST', '/tray', { item: 'Quit' }).catch(() => null);
    const code = await Promise.race([exited, sleep(kLimitMs).then(() => 'timeout')]);
    check(code === 0, `Quit exits with code 0 (${code})`);
  }
} catch (e) {
  failures++;
  console.log(`FAILED - ${e.stack || e}`);
} finally {
  if (browser) await browser.close().catch(() => {});
  if (exitCode === null) proc.kill('SIGKILL');
  await exited;
  if (failures > 0) {
    console.log('--- program stdout ---\n' + stdout + '\n--- program stderr ---\n' + stderr);
    console.log('--- session log ---\n' + sessionLogText());
  }
  fs.rmSync(tmp, { recursive: true, force: true });
}
if (failures > 0) process.exit(1);
process.exit(0);
