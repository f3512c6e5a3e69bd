// The automation indicators in Chromium against the built program: the chain
// indicator and the quick-launch indicator fed their status events, each
// state drawn in its colour (a chain's step as "n/N", never its label).
// Screenshots (1200x800) go to the given folder.
//
//   node tests/e2e/automation.mjs <quillon> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import { check, finish, launchBrowser, pageListening, recordCalls, screenshotsIn, scriptArgs, shot, startProgram, tempDir, until } from './harness.mjs';

const [program, shots] = scriptArgs('automation.mjs', ['quillon', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-automation-');
let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'));
  browser = await launchBrowser(path.join(tmp, 'profile'));
  await browser.addInitScript(recordCalls);
  const origin = new URL(p.mainUrl).origin;
  const key = /key=([^&]+)/.exec(p.mainUrl)[1];
  const emitTo = (target, event, payload) => fetch(`${origin}/ipc/${encodeURIComponent('plugin:event|emit_to')}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': key, 'X-Quillon-Label': 'main' },
    body: JSON.stringify({ target, event, payload }),
  }).then((r) => { if (!r.ok) throw new Error(`emit_to ${event} failed: ${r.status}`); });
  const errors = [];
  const open = async (label) => {
    const page = await browser.newPage();
    page.on('pageerror', (e) => errors.push(`${label}: ${e}`));
    await page.goto(`${origin}/${label}.html?label=${label}#key=${key}`);
    return page;
  };
  const state = (page) => page.evaluate(() => document.body.dataset.state);
  const fill = (page, colour) => page.evaluate((c) => [...document.querySelectorAll('#figure rect')].some((r) => r.getAttribute('fill') === c), colour);

  const chain = await open('chain-indicator');
  check((await chain.title()) === 'Chain Indicator', 'the chain indicator is titled');
  await until(() => pageListening(chain, 'chain-status'), 'the chain indicator listening');
  const status = (state, stepIndex, stepLabel = '', message = '') =>
    ({ chainId: 'c1', name: 'Morning', state, stepIndex, totalSteps: 3, stepLabel, message });
  await emitTo('chain-indicator', 'chain-status', status('running', 1, 'TypeText(secret)'));
  await until(async () => (await chain.evaluate(() => document.body.dataset.step)) === '2/3', 'the step shown as 2/3');
  check(!(await chain.evaluate(() => document.body.textContent)).includes('TypeText'), 'the step label is never drawn');
  check(await fill(chain, '#e2e8f0'), 'a running chain is drawn light');
  await shot(chain, 'chain-indicator-running');
  for (const [s, colour] of [['done', '#22c55e'], ['aborted', '#fbbf24'], ['failed', '#ef4444']]) {
    await emitTo('chain-indicator', 'chain-status', status(s, s === 'done' ? 3 : 0, '', s === 'failed' ? 'LaunchApp is only supported on Windows' : ''));
    await until(async () => (await state(chain)) === s, `the chain indicator shows ${s}`);
    check(await fill(chain, colour), `"${s}" is drawn in ${colour}`);
  }
  await shot(chain, 'chain-indicator-failed');

  const ql = await open('quicklaunch-indicator');
  check((await ql.title()) === 'QuickLaunch Indicator', 'the quick-launch indicator is titled');
  await until(() => pageListening(ql, 'quicklaunch-status'), 'the quick-launch indicator listening');
  for (const [s, colour] of [['running', '#e2e8f0'], ['login', '#fbbf24'], ['done', '#22c55e'], ['focused', '#22d3ee'], ['failed', '#ef4444'], ['mystery', '#e2e8f0']]) {
    await emitTo('quicklaunch-indicator', 'quicklaunch-status', { appId: 'a1', name: 'Notes', state: s, message: '' });
    const expected = s === 'mystery' ? 'running' : s;
    await until(async () => (await state(ql)) === expected, `the quick-launch indicator shows ${expected} for ${s}`);
    check(await fill(ql, colour), `"${s}" is drawn in ${colour}`);
    if (s === 'login' || s === 'failed') await shot(ql, `quicklaunch-indicator-${s}`);
  }

  // Action-feedback pops: a critical one (the typing-speed pop marks it by its
  // style) is the larger gold pop and throws 7 to 10 sparks.
  const pops = await open('action-feedback');
  await pops.setViewportSize({ width: 1200, height: 800 });
  await until(() => pageListening(pops, 'action-feedback-pop'), 'the action-feedback page listening');
  await emitTo('action-feedback', 'action-feedback-pop', { label: '130 WPM!', style: 'crit', variant: 'ok', scale: 1.05, x: 600, y: 500 });
  // Read in the page the moment the pop appears: the sparks live 0.8 s.
  const seen = await (await pops.waitForFunction(() => {
    const pop = document.querySelector('.pop-crit');
    return pop ? { sparks: document.querySelectorAll('.spark').length, size: getComputedStyle(pop).fontSize } : null;
  }, null, { timeout: 20000 })).jsonValue();
  const sparks = seen.sparks;
  check(sparks >= 7 && sparks <= 10, `a critical pop throws 7 to 10 sparks (${sparks})`);
  check(seen.size === '20px', 'a critical pop is drawn at 20 px');
  await emitTo('action-feedback', 'action-feedback-pop', { label: 'Copied!', style: 'pop', variant: 'ok', scale: 1, x: 300, y: 500 });
  await until(async () => (await pops.locator('.pop:not(.pop-crit)', { hasText: 'Copied!' }).count()) === 1, 'the plain pop');
  check((await pops.locator('.spark').count()) <= sparks, 'a plain pop throws no sparks');
  await shot(pops, 'action-feedback-critical');
  check(errors.length === 0, `no page errors (${errors.join('; ')})`);
} catch (e) {
  check(false, `automation pages: ${e.stack ?? e}`);
} finally {
  if (browser) await browser.close().catch(() => {});
  if (p) await p.stop().catch(() => {});
}
finish('automation pages: all checks passed');
