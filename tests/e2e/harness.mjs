// Helpers for the whole-program tests and benchmarks that drive the built
// program with Chromium: the local backend with an account, the program with
// the host control, the browser, and the page's own command calls.
import { spawn, spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const require = createRequire(path.join(root, 'frontend/package.json'));
const playwright = require('playwright-core');

// The browser is a tool of these tests. When it ends on its own during a run
// (its process killed or crashed, not closed by the script) before any check
// has failed, what fails after it says nothing of the program: the run exits
// with kBrowserGone and is made once more. A second such end fails.
const kBrowserGone = 75;
const kAttempt = 'QUILLON_E2E_ATTEMPT';
const isTestScript = path.dirname(path.resolve(process.argv[1] ?? '')) === path.dirname(fileURLToPath(import.meta.url));
if (isTestScript && !process.env[kAttempt]) {
  let code = 1;
  for (const attempt of [1, 2]) {
    const child = spawn(process.execPath, process.argv.slice(1), { stdio: 'inherit', env: { ...process.env, [kAttempt]: String(attempt) } });
    const forward = (signal) => child.kill(signal);
    process.on('SIGTERM', forward);
    process.on('SIGINT', forward);
    code = await new Promise((resolve) => child.on('exit', (c, signal) => resolve(c ?? (signal ? 128 : 1))));
    process.off('SIGTERM', forward);
    process.off('SIGINT', forward);
    if (code !== kBrowserGone) break;
    if (attempt === 1) console.log('the browser ended on its own during the run: running it again');
  }
  process.exit(code === kBrowserGone ? 1 : code);
}

let browserGone = null;
process.on('exit', (code) => {
  if (code === 0 || browserGone === null) return;
  console.log(`the browser ended on its own ${browserGone}`);
  if (browserGone.startsWith('before')) process.exitCode = kBrowserGone;
});

// Playwright's Chromium, with each persistent context watched for a browser
// that goes without the script closing it.
export const chromium = {
  async launchPersistentContext(dir, options) {
    const context = await playwright.chromium.launchPersistentContext(dir, options);
    let closing = false;
    const close = context.close.bind(context);
    context.close = (...args) => {
      closing = true;
      return close(...args);
    };
    context.on('close', () => {
      if (closing || browserGone !== null) return;
      browserGone = failures === 0 ? 'before any check failed' : `after ${failures} failed checks`;
    });
    return context;
  },
};

export const kLimitMs = 20000;
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function until(fn, what, limit = kLimitMs) {
  const end = Date.now() + limit;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out: ${what}`);
    await sleep(50);
  }
}

// The script's arguments, named by `labels`; a missing one prints the usage
// line and ends the script with 2.
export function scriptArgs(scriptName, labels) {
  const values = process.argv.slice(2, 2 + labels.length);
  if (values.length < labels.length || values.some((v) => !v)) {
    console.error(`usage: node ${scriptName} ${labels.map((l) => `<${l}>`).join(' ')}`);
    process.exit(2);
  }
  return values;
}

// One "ok - …" or "FAILED - …" line per check; `failures` counts the failed
// ones and decides the exit code in finish().
export let failures = 0;
export function check(cond, what) {
  if (cond) console.log(`ok - ${what}`);
  else {
    failures++;
    console.log(`FAILED - ${what}`);
  }
}

// Ends the script: 0 when every check passed, 1 otherwise, after printing
// `passedLine` or `failedLine(failures)` when the script has one.
export function finish(passedLine = null, failedLine = null) {
  if (failures === 0 && passedLine !== null) console.log(passedLine);
  if (failures > 0 && failedLine !== null) console.log(failedLine(failures));
  process.exit(failures > 0 ? 1 : 0);
}

// The folder that shot() saves into, created when the script starts.
let shotsFolder = null;
export function screenshotsIn(dir) {
  fs.mkdirSync(dir, { recursive: true });
  shotsFolder = dir;
}
export const shot = (page, name) => page.screenshot({ path: path.join(shotsFolder, `${name}.png`) });
export const visible = (page, selector, timeout = kLimitMs) => page.waitForSelector(selector, { timeout }).then(() => true, () => false);
// The element's text, or `missing` when it is not there.
export const text = (page, selector, missing = null) => page.textContent(selector).catch(() => missing);

// The e-mail and password typed into the login screen and sent with Enter.
export async function fillSignIn(page, email, password) {
  await page.waitForSelector('[data-testid=login-screen]');
  await page.fill('input[name=email]', email);
  await page.fill('input[name=password]', password);
  await page.press('input[name=password]', 'Enter');
}

// The main window opened signed out and signed in from its login screen.
export async function signInOnPage(page, mainUrl, email, password) {
  await page.goto(mainUrl);
  await fillSignIn(page, email, password);
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// A port on 127.0.0.1 where nothing answers, held until `close()` (or the
// script's end) so no other process can take it and start answering: every
// connection is reset as soon as it is accepted.
export function deadPort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer((socket) => socket.resetAndDestroy());
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      s.unref();
      resolve({ port: s.address().port, close: () => new Promise((r) => s.close(() => r())) });
    });
  });
}

// A fresh folder under the system's temporary folder. It is removed when the
// script exits cleanly; a failed run keeps it for inspection and names it.
const tempDirs = [];
process.on('exit', (code) => {
  for (const dir of tempDirs) {
    if (code === 0) {
      try {
        fs.rmSync(dir, { recursive: true, force: true });
      } catch {
        // A process that is still shutting down may hold a file; the folder stays.
      }
    } else {
      console.error(`kept for inspection: ${dir}`);
    }
  }
});

export function tempDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  tempDirs.push(dir);
  return dir;
}

// The local backend on a free port, with its data in `dir`.
export async function startBackend(program, dir, anonKey = 'e2e-anon-key') {
  fs.mkdirSync(dir, { recursive: true });
  const proc = spawn(program, ['serve', '--port', '0', '--data', dir, '--anon-key', anonKey], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  proc.stdout.on('data', (d) => (out += d));
  proc.stderr.on('data', (d) => (out += d));
  const url = await until(() => /listening on (\S+)/.exec(out)?.[1], 'the local backend');
  return {
    url,
    anonKey,
    addUser(email, password) {
      const r = spawnSync(program, ['add-user', '--data', dir, email, password]);
      if (r.status !== 0) throw new Error(`add-user failed: ${r.stderr}`);
    },
    // A file the backend serves under /storage/v1/object/public/<bucketPath>.
    publish(bucketPath, bytes) {
      const p = path.join(dir, 'storage', bucketPath);
      fs.mkdirSync(path.dirname(p), { recursive: true });
      fs.writeFileSync(p, bytes);
    },
    stop() {
      proc.kill('SIGTERM');
    },
  };
}

// The program with the host control, its data under `dataRoot`; `cwd` is the
// folder it starts in (this script's own when absent), `env` adds to its
// environment.
export async function startProgram(program, dataRoot, files = {}, { cwd, env: extraEnv = {} } = {}) {
  const dataDir = path.join(dataRoot, 'quillex');
  fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  for (const [name, text] of Object.entries(files)) fs.writeFileSync(path.join(dataDir, name), text, { mode: 0o600 });
  // The program takes a free port for its control server and names it: a
  // port picked here could be taken by another process before it binds.
  const env = { ...process.env, ZORVA_DATA_ROOT: dataRoot, QUILLON_HOST_CONTROL: '0', ...extraEnv };
  delete env.DISPLAY; // dialogs wait for the host; "Show Window" opens no desktop browser
  const proc = spawn(program, [], { env, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  proc.stdout.on('data', (d) => (stdout += d));
  proc.stderr.on('data', (d) => (stderr += d));
  let exitCode = null;
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve((exitCode = code ?? (signal ? 128 : 0)))));
  let control = null;
  const p = {
    dataDir,
    exited,
    get stdout() {
      return stdout;
    },
    get stderr() {
      return stderr;
    },
    async control(method, route, body) {
      const res = await fetch(control + route, {
        method,
        headers: { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      return { status: res.status, body: await res.json().catch(() => null) };
    },
    async state() {
      return (await p.control('GET', '/state')).body;
    },
    settingsFile() {
      const f = path.join(dataDir, 'settings.json');
      return fs.existsSync(f) ? JSON.parse(fs.readFileSync(f, 'utf8')) : null;
    },
    sessionLog() {
      const dir = path.join(dataDir, 'logs');
      if (!fs.existsSync(dir)) return '';
      const logs = fs.readdirSync(dir).filter((f) => /^session-.*\.log$/.test(f)).sort();
      return logs.length ? fs.readFileSync(path.join(dir, logs[logs.length - 1]), 'utf8') : '';
    },
    async stop() {
      if (exitCode !== null) return exitCode;
      await p.control('POST', '/exit', { code: 0 }).catch(() => null);
      const code = await Promise.race([exited, sleep(kLimitMs).then(() => 'timeout')]);
      if (code === 'timeout') proc.kill('SIGKILL');
      return code;
    },
  };
  try {
    p.mainUrl = await until(() => /\[Shell\] main window: (\S+)/.exec(stdout)?.[1], 'the main window line');
    control = `http://${await until(() => /\[Host\] control server on (\S+)/.exec(stdout)?.[1], 'the control server line')}`;
    await until(async () => (await p.state().catch(() => null))?.ready, 'ready');
  } catch (e) {
    // A program that never got ready is not left running; what it said goes with the error.
    proc.kill('SIGKILL');
    throw new Error(`${e.message}\n--- program stdout ---\n${stdout.slice(-3000)}\n--- program stderr ---\n${stderr.slice(-3000)}`);
  }
  return p;
}

// A command call made from outside any page, with the launch's secret.
export async function programInvoke(p, name, args = {}) {
  const u = new URL(p.mainUrl);
  const res = await fetch(`${u.origin}/ipc/${encodeURIComponent(name)}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': /key=([^&]+)/.exec(u.hash)[1], 'X-Quillon-Label': 'main' },
    body: JSON.stringify(args),
  });
  const text = await res.text();
  let body = null;
  try { body = JSON.parse(text); } catch { body = text; }
  return { ok: res.ok, body };
}

export function launchBrowser(profileDir) {
  return chromium.launchPersistentContext(profileDir, {
    executablePath: process.env.QUILLON_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: { width: 1200, height: 800 },
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--disable-quic'],
  });
}

// A command call made by the page itself (its secret and label).
export function pageInvoke(page, name, args = {}) {
  return page.evaluate(async ([n, a]) => {
    const key = /key=([^&]+)/.exec(location.hash)[1];
    const res = await fetch('/ipc/' + encodeURIComponent(n), {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': key, 'X-Quillon-Label': 'main' },
      body: JSON.stringify(a),
    });
    const text = await res.text();
    let body = null;
    try { body = JSON.parse(text); } catch { body = text; }
    return { ok: res.ok, body };
  }, [name, args]);
}

// The page's own command calls, recorded by an init script
// (`browser.addInitScript(recordCalls)`, before any page script runs): each
// POST to /ipc/<name> is pushed to window.__calls as {name, args, t,
// answered}, `t` the page's clock when it was sent. A call is marked answered
// once the page has read a successful reply and every step it chains on that
// reply has run (the next task): a listen call answered this way has its
// handler in place. Clear the record with `window.__calls.length = 0`.
export function recordCalls() {
  window.__calls = [];
  const realFetch = window.fetch.bind(window);
  window.fetch = (url, init) => {
    const m = /\/ipc\/([^?]+)/.exec(String(url));
    if (!m) return realFetch(url, init);
    const call = { name: decodeURIComponent(m[1]), args: init?.body ? JSON.parse(init.body) : null, t: performance.now(), answered: false };
    window.__calls.push(call);
    return realFetch(url, init).then((r) => {
      const text = r.text.bind(r);
      r.text = () => text().then((body) => {
        setTimeout(() => { call.answered = r.ok; }, 0);
        return body;
      });
      return r;
    });
  };
}

// The recorded calls of command `name` on `page`, oldest first.
export const recordedCalls = (page, name) => page.evaluate((n) => window.__calls.filter((c) => c.name === n), name);

// Whether the page's listener of `event` is in place (its listen call answered).
export const pageListening = (page, event) =>
  page.evaluate((e) => window.__calls.some((c) => c.name === 'plugin:event|listen' && c.args?.event === e && c.answered), event);

// Waits until the page listens to every one of `events`: what is sent before
// a listener is in place is lost.
export const untilListening = (page, ...events) =>
  until(async () => (await Promise.all(events.map((e) => pageListening(page, e)))).every(Boolean), `the page listening to ${events.join(', ')}`);

// Collects the commands a page called that the program does not have (answered
// 400 "Command <name> not found"); a page must hide or disable such a control
// instead. Returns the list, which grows as the page runs.
export function watchUnknownCommands(page) {
  const unknown = [];
  page.on('response', async (res) => {
    if (res.status() !== 400 || !new URL(res.url()).pathname.startsWith('/ipc/')) return;
    const body = await res.text().catch(() => '');
    if (/^"Command .* not found"$/.test(body)) unknown.push(JSON.parse(body));
  });
  return unknown;
}

// A minisign key pair: the public key as updater.json carries it, and
// signatures of files in the form an update manifest carries.
export function minisignKey(keyId = Buffer.from([1, 2, 3, 4, 5, 6, 7, 8])) {
  const { publicKey, privateKey } = crypto.generateKeyPairSync('ed25519');
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const keyLine = Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64');
  const publicFile = `untrusted comment: minisign public key\n${keyLine}\n`;
  return {
    publicKeyB64: Buffer.from(publicFile).toString('base64'),
    sign(bytes) {
      const sig = crypto.sign(null, bytes, privateKey);
      const trusted = 'timestamp:1700000000\tfile:quillon.tar.gz';
      const global = crypto.sign(null, Buffer.concat([sig, Buffer.from(trusted)]), privateKey);
      const file = `untrusted comment: signature from minisign secret key\n${Buffer.concat([Buffer.from('Ed'), keyId, sig]).toString('base64')}\ntrusted comment: ${trusted}\n${global.toString('base64')}\n`;
      return Buffer.from(file).toString('base64');
    },
  };
}
