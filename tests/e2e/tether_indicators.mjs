// Tether's overlay pages in Chromium on the built program: the inbox badge
// (no number for one item, the count from 2, capped at 99, a blink on each
// arrival), the transfer badge (lit segments per ten percent, colours by
// direction and outcome, the done and failed animations), and the prompt's
// pick view (letters, a click, a letter key and Escape answering
// tether_pick). The states arrive as events addressed to the page's window,
// as the back end sends them. Screenshots at 1200x800.
//
//   node tests/e2e/tether_indicators.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import {
  check, finish, launchBrowser, programInvoke, recordCalls, recordedCalls, screenshotsIn, scriptArgs, shot,
  startBackend, startProgram, tempDir, until, watchUnknownCommands,
} from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('tether_indicators.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-tether-ind-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
backend.addUser('pick@quillon.local', 'pick-password-1');
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };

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

// The badges are tiny: the screenshots show them large on a dark ground.
const magnify = (page) => page.addStyleTag({ content: 'html { background: #1f2937 !important; zoom: 6; }' });

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const login = await programInvoke(p, 'auth_login', { email: 'pick@quillon.local', password: 'pick-password-1' });
  check(login.ok && login.body?.success === true, `signed in: ${JSON.stringify(login.body)}`);
  const u = new URL(p.mainUrl);
  const pageUrl = (name, label) => `${u.origin}/${name}.html?label=${label}${u.hash}`;
  browser = await launchBrowser(path.join(tmp, 'profile'));
  await browser.addInitScript(recordCalls);
  const driver = await browser.newPage();
  await driver.goto(pageUrl('remember-flash', 'remember-flash'));
  const pageErrors = [];

  // The inbox badge.
  const inbox = await browser.newPage();
  inbox.on('pageerror', (e) => pageErrors.push(String(e)));
  await inbox.goto(pageUrl('tether-indicator', 'tether-indicator'));
  await until(async () => (await recordedCalls(inbox, 'plugin:event|listen')).some((c) => c.answered), 'the inbox page listens');
  const badge = (pg) => pg.$eval('#badge', (b) => ({
    count: b.querySelector('.count')?.dataset.count ?? null,
    arrived: b.classList.contains('arrived'),
    lit: b.dataset.lit ?? null,
    colour: b.dataset.colour ?? null,
    state: b.dataset.state ?? null,
  }));
  await emitTo(driver, 'tether-indicator', 'tether-indicator-state', { count: 1, arrivals: 1 });
  await until(async () => (await inbox.$eval('#badge', (b) => b.dataset.count)) === '1', 'count 1 drawn');
  check((await badge(inbox)).count === null, 'one waiting item shows no number');
  await emitTo(driver, 'tether-indicator', 'tether-indicator-state', { count: 2, arrivals: 2 });
  await until(async () => (await badge(inbox)).count === '2', 'count 2 drawn');
  check((await badge(inbox)).arrived, 'a new arrival blinks');
  await magnify(inbox);
  await shot(inbox, '01-inbox-two');
  await emitTo(driver, 'tether-indicator', 'tether-indicator-state', { count: 150, arrivals: 3 });
  await until(async () => (await badge(inbox)).count === '99', 'the count is capped at 99');
  check(true, '150 waiting items show 99');
  await shot(inbox, '02-inbox-capped');
  // A discard: the count falls, no arrival, so no blink is replayed.
  await inbox.$eval('#badge', (b) => b.classList.remove('arrived'));
  await emitTo(driver, 'tether-indicator', 'tether-indicator-state', { count: 98, arrivals: 3 });
  await until(async () => (await badge(inbox)).count === '98', 'count 98 drawn');
  check(!(await badge(inbox)).arrived, 'a discard does not blink');

  // The transfer badge.
  const transfer = await browser.newPage();
  transfer.on('pageerror', (e) => pageErrors.push(String(e)));
  await transfer.goto(pageUrl('tether-transfer', 'tether-transfer'));
  await until(async () => (await recordedCalls(transfer, 'plugin:event|listen')).some((c) => c.answered), 'the transfer page listens');
  const cases = [
    [{ dir: 'send', pct: 9, state: 'running' }, '0', '#5b8cff'],
    [{ dir: 'send', pct: 55, state: 'running' }, '5', '#5b8cff'],
    [{ dir: 'receive', pct: 70, state: 'running' }, '7', '#f59e0b'],
    [{ dir: 'receive', pct: 100, state: 'done' }, '10', '#4ade80'],
    [{ dir: 'send', pct: 0, state: 'failed' }, '0', '#ef4444'],
  ];
  await magnify(transfer);
  for (const [state, lit, colour] of cases) {
    await emitTo(driver, 'tether-transfer', 'tether-transfer-state', state);
    const got = await until(async () => {
      const b = await badge(transfer);
      return b.lit === lit && b.colour === colour && b.state === state.state ? b : null;
    }, `${JSON.stringify(state)} drawn`);
    check(got, `${state.dir} ${state.pct}% ${state.state}: ${lit} segments in ${colour}`);
    if (state.pct === 70) await shot(transfer, '03-transfer-receiving');
  }
  const segs = await transfer.$$eval('.seg.lit', (s) => s.length);
  check(segs === 0, 'a failed transfer lights nothing');

  // The pick view of the prompt: the view comes from tether_prompt_get; the
  // answers go to the program's tether_pick (which finds no waiting push).
  const prompt = await browser.newPage();
  prompt.on('pageerror', (e) => pageErrors.push(String(e)));
  const unknown = watchUnknownCommands(prompt);
  const view = {
    kind: 'pick', chars: 12, relay: true, files: null,
    targets: [
      { letter: 'A', deviceFingerprint: 'fp-alpha', label: 'Alpha', os: 'macos', onLan: false },
      { letter: 'L', deviceFingerprint: 'fp-alpha2', label: 'alpha', os: 'macos', onLan: false },
    ],
  };
  let answered = false;
  let gets = 0; // the page's reads of what to show
  await prompt.route((url) => url.pathname.endsWith('/ipc/tether_prompt_get'), (route) => {
    ++gets;
    return route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(answered ? null : view) });
  });
  await prompt.goto(pageUrl('tether-prompt', 'tether-prompt'));
  await prompt.waitForSelector('[data-testid=pick-view]:not([hidden])');
  check((await prompt.textContent('[data-testid=pick-text]')) === 'Push 12 chars to…', 'the pick text counts the characters');
  check((await prompt.textContent('[data-testid=pick-hint]')) === 'letter to send · Esc to cancel', 'the pick hint');
  check(await prompt.$eval('[data-testid=target-L]', (b) => !b.disabled && b.textContent.includes('macOS · relay')), 'targets can be picked, reachable by relay');
  await shot(prompt, '04-pick-view');
  await prompt.keyboard.press('l');
  await until(async () => (await recordedCalls(prompt, 'tether_pick')).length === 1, 'a letter picks');
  check((await recordedCalls(prompt, 'tether_pick'))[0].args.deviceFingerprint === 'fp-alpha2', 'the letter L picks the second target');
  await prompt.waitForSelector('[data-testid=pick-view]:not([hidden])');
  const getsBeforeEscape = gets;
  await prompt.keyboard.press('Escape');
  await until(async () => (await recordedCalls(prompt, 'tether_pick')).length === 2, 'Escape answers');
  check((await recordedCalls(prompt, 'tether_pick'))[1].args.deviceFingerprint === null, 'Escape picks nobody');
  // After each answer the page reads what to show again: only once it has,
  // is nothing left pending, or that read would hide the view before the click.
  await until(() => gets > getsBeforeEscape, 'the view read again after Escape');
  await prompt.waitForSelector('[data-testid=pick-view]:not([hidden])');
  answered = true;
  await prompt.click('[data-testid=target-A]');
  await until(async () => (await recordedCalls(prompt, 'tether_pick')).length === 3, 'a click picks');
  check((await recordedCalls(prompt, 'tether_pick'))[2].args.deviceFingerprint === 'fp-alpha', 'a click picks its target');
  await prompt.waitForSelector('[data-testid=pick-view][hidden]', { state: 'attached' });
  check(true, 'the view closes once nothing is pending');
  check(unknown.length === 0, `the page calls only commands the program has: ${unknown.join(', ')}`);
  check(pageErrors.length === 0, `no page errors: ${pageErrors.join('; ')}`);
} catch (e) {
  check(false, e?.stack ?? e);
} finally {
  await browser?.close().catch(() => {});
  if (p) await p.stop();
  await backend.stop?.();
}
finish('all passed', (n) => `${n} failed`);
