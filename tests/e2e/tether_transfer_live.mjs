// The transfer badge (tether-transfer.html) in Chromium during a real file
// push between two instances of the built program on one local network:
// both paired on one local backend and connected by their direct session,
// A pushes a 1 GiB file selected in the Finder to B. A's page draws the
// send in blue and B's the receive in amber, the lit segments rising while
// the bytes travel, then both show the finished transfer in green. The
// screenshots (1200x800) are taken mid-transfer and at the end.
//
// The instances find each other by multicast DNS on loopback, so this runs in
// a network namespace of its own with the browser (tests/tether/in_netns):
//
//   in_netns node tests/e2e/tether_transfer_live.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import {
  check, finish, launchBrowser, programInvoke, recordCalls, recordedCalls, screenshotsIn, scriptArgs, shot,
  startBackend, startProgram, tempDir, until,
} from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('tether_transfer_live.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);
if (!process.env.QUILLON_NETNS) {
  console.log('skipped: runs in a network namespace of its own (ctest -R e2e_tether_transfer_live)');
  process.exit(77);
}

const kBytes = 1 << 30;
const tmp = tempDir('quillon-tether-live-');
// The received copy goes to tmpfs where there is one: 1 GiB need not reach the disk.
const received = fs.mkdtempSync(path.join(fs.existsSync('/dev/shm') ? '/dev/shm' : tmp, 'quillon-tether-in-'));
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'live@quillon.local';
const kPassword = 'live-password-1';
backend.addUser(kEmail, kPassword);
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };

const cmd = async (p, name, args = {}) => {
  const r = await programInvoke(p, name, args);
  if (!r.ok) throw new Error(`${name}: ${JSON.stringify(r.body)}`);
  return r.body;
};
const refreshUntil = (p, pred, what) => until(async () => {
  await programInvoke(p, 'tether_refresh');
  const s = await cmd(p, 'tether_status');
  return pred(s) ? s : null;
}, what, 30000);
const update = async (p, change) => cmd(p, 'update_settings', { settings: { ...(await cmd(p, 'get_settings')), ...change } });

async function startMac(name) {
  const p = await startProgram(program, path.join(tmp, name), files);
  await p.control('POST', '/host', { computerName: name });
  const login = await programInvoke(p, 'auth_login', { email: kEmail, password: kPassword });
  if (!login.ok || login.body?.success !== true) throw new Error(`sign-in failed: ${JSON.stringify(login.body)}`);
  await update(p, { tetherEnabled: true, tetherPushShortcut: 'Ctrl+Alt+P' });
  return p;
}

// The badge as drawn.
const badge = (page) => page.$eval('#badge', (b) => ({ lit: Number(b.dataset.lit ?? -1), colour: b.dataset.colour ?? null, state: b.dataset.state ?? null }));
// The badges are tiny: the screenshots show them large on a dark ground.
const magnify = (page) => page.addStyleTag({ content: 'html { background: #1f2937 !important; zoom: 6; }' });

let a = null;
let b = null;
let browser = null;
try {
  a = await startMac('Studio Mac');
  b = await startMac('Travel Mac');
  const fpB = (await refreshUntil(a, (s) => s.peers.length === 1, 'A sees B')).peers[0].device_fingerprint;
  const fpA = (await refreshUntil(b, (s) => s.peers.length === 1, 'B sees A')).peers[0].device_fingerprint;
  await cmd(a, 'tether_pair_decide', { deviceFingerprint: fpB, answer: 'yes' });
  await cmd(b, 'tether_pair_decide', { deviceFingerprint: fpA, answer: 'yes' });
  for (const [p, who] of [[a, 'A'], [b, 'B']])
    await refreshUntil(p, (s) => s.pairing[0] === 'paired' && s.lan.length === 1 && s.lan[0].connected, `${who} paired and connected on the LAN`);
  check(true, 'the two instances are paired and hold a direct session');
  await update(b, { tetherFileFolder: received });

  // Each instance's transfer page, listening before the push starts.
  browser = await launchBrowser(path.join(tmp, 'profile'));
  await browser.addInitScript(recordCalls);
  const pageErrors = [];
  const openBadge = async (p) => {
    const u = new URL(p.mainUrl);
    const page = await browser.newPage();
    page.on('pageerror', (e) => pageErrors.push(String(e)));
    await page.goto(`${u.origin}/tether-transfer.html?label=tether-transfer${u.hash}`);
    await until(async () => (await recordedCalls(page, 'plugin:event|listen')).some((c) => c.answered), 'the transfer page listens');
    await magnify(page);
    return page;
  };
  const sending = await openBadge(a);
  const receiving = await openBadge(b);

  // A sparse 1 GiB file: reading it costs no disk, the transfer still
  // encrypts, hashes and writes every byte.
  const source = path.join(tmp, 'big.bin');
  fs.closeSync(fs.openSync(source, 'w'));
  fs.truncateSync(source, kBytes);
  await a.control('POST', '/apps', { bundleId: 'com.apple.finder', name: 'Finder', focusedRole: 'AXList' });
  check((await a.control('POST', '/finder', { selection: [source] })).status === 200, 'the file is selected in the Finder');
  const keys = await a.control('POST', '/keys', { keys: [{ key: 'KeyP', modifiers: ['ctrl', 'alt'] }] });
  check(keys.body?.ok === true, 'the push shortcut is pressed');

  // Both pages while the bytes travel: the lit segments seen, in order.
  const seen = { send: [], receive: [] };
  const colours = { send: new Set(), receive: new Set() };
  let shotSend = false;
  let shotReceive = false;
  await until(async () => {
    const [s, r] = await Promise.all([badge(sending), badge(receiving)]);
    if (s.state === 'running' && seen.send.at(-1) !== s.lit) seen.send.push(s.lit);
    if (r.state === 'running' && seen.receive.at(-1) !== r.lit) seen.receive.push(r.lit);
    if (s.state === 'running') colours.send.add(s.colour);
    if (r.state === 'running') colours.receive.add(r.colour);
    if (!shotSend && s.state === 'running' && s.lit >= 1 && s.lit <= 9) {
      shotSend = true;
      await shot(sending, '01-sending-mid-transfer');
    }
    if (!shotReceive && r.state === 'running' && r.lit >= 1 && r.lit <= 9) {
      shotReceive = true;
      await shot(receiving, '02-receiving-mid-transfer');
    }
    return s.state !== 'running' && s.state !== null && r.state !== 'running' && r.state !== null;
  }, 'the transfer ends on both pages', 300000);
  const rising = (xs) => xs.every((x, i) => i === 0 || x >= xs[i - 1]);
  check(seen.send.filter((x) => x >= 1 && x <= 9).length >= 2 && rising(seen.send),
    `A's page shows the send rising while it runs (lit: ${seen.send.join(' ')})`);
  check(seen.receive.filter((x) => x >= 1 && x <= 9).length >= 2 && rising(seen.receive),
    `B's page shows the receive rising while it runs (lit: ${seen.receive.join(' ')})`);
  check(shotSend && shotReceive, 'both pages were caught mid-transfer');
  check([...colours.send].join() === '#5b8cff' && [...colours.receive].join() === '#f59e0b',
    `the send runs in blue, the receive in amber (${[...colours.send]} / ${[...colours.receive]})`);
  const [s, r] = await Promise.all([badge(sending), badge(receiving)]);
  check(s.state === 'done' && s.lit === 10 && s.colour === '#4ade80', `A's page ends done and full: ${JSON.stringify(s)}`);
  check(r.state === 'done' && r.lit === 10 && r.colour === '#4ade80', `B's page ends done and full: ${JSON.stringify(r)}`);
  await shot(sending, '03-sending-done');
  const got = path.join(received, 'big.bin');
  check(fs.existsSync(got) && fs.statSync(got).size === kBytes, 'the file arrived whole in B\'s receive folder');
  check(/ confirmed 1073741824 bytes in \d+ ms/.test(a.sessionLog()), 'A logged the confirmed transfer');
  check(pageErrors.length === 0, `no page errors: ${pageErrors.join('; ')}`);
} catch (e) {
  check(false, e?.stack ?? e);
} finally {
  await browser?.close().catch(() => {});
  if (a) await a.stop();
  if (b) await b.stop();
  await backend.stop?.();
  fs.rmSync(received, { recursive: true, force: true });
  fs.rmSync(tmp, { recursive: true, force: true });
}
finish('all passed', (n) => `${n} failed`);
