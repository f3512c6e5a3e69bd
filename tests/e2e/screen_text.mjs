// Screen text on the built program, signed in, with its pages in Chromium:
// the screen-OCR shortcut shows the region selector with its prompt, a second
// press is ignored, a drawn box ends in this platform's capture failure (log
// line, failure pop, pasteboard untouched), a cancelled capture pops nothing,
// a thin drag is ignored, the cloud path shows the AI indicator and hides it;
// the AI indicator page's states and tints; the two developer probes (the
// screen-text one reads an application's words off the screen).
//
//   node tests/e2e/screen_text.mjs <program> <local backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, failures, finish, launchBrowser, programInvoke, screenshotsIn, scriptArgs, sleep, startBackend, startProgram, tempDir, until } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('screen_text.mjs', ['program', 'local backend', 'screenshot folder']);
// The indicator's screenshots sit beside the other suites' folders.
const indicatorShots = path.join(path.dirname(shots), 'indicators');
screenshotsIn(shots);
fs.mkdirSync(indicatorShots, { recursive: true });

const kPrompt = 'Draw a box to OCR \u2192 clipboard  (Esc to cancel)';
const kCaptureFailed = 'region_to_clipboard: capture failed: Screen capture failed: Screen capture is only supported on Windows';
const windowOf = (state, label) => state.windows.find((w) => w.label === label);

const tmp = tempDir('quillon-screen-text-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
backend.addUser('demo@quillon.local', 'demo-password-1');
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const events = async (after = 0) => (await p.control('GET', `/events?after=${after}`)).body ?? [];
  const lastSeq = async () => Math.max(0, ...(await events()).map((e) => e.seq));
  const pops = async (after) => (await events(after)).filter((e) => e.name === 'action-feedback-pop').map((e) => e.payload?.label);

  const login = await programInvoke(p, 'auth_login', { email: 'demo@quillon.local', password: 'demo-password-1' });
  check(login.ok && login.body?.success === true, `signed in: ${JSON.stringify(login.body)}`);
  const fresh = (await programInvoke(p, 'get_settings')).body;
  const upd = await programInvoke(p, 'update_settings', {
    settings: { ...fresh, screenOcrEnabled: true, ocrClipboardShortcut: 'Ctrl+Alt+O' },
  });
  check(upd.ok, `the screen-OCR shortcut is set: ${JSON.stringify(upd.body).slice(0, 200)}`);

  const u = new URL(p.mainUrl);
  const pageUrl = (name) => `${u.origin}/${name}.html?label=${name}${u.hash}`;
  browser = await launchBrowser(path.join(tmp, 'profile'));

  // --- The AI indicator page alone -------------------------------------------------
  const ai = await browser.newPage();
  const readies = [];
  await ai.route((url) => url.pathname.endsWith('/ipc/' + encodeURIComponent('plugin:event|emit')), async (route) => {
    const body = route.request().postDataJSON();
    if (body?.event === 'window-ready') readies.push(body.payload?.label);
    await route.continue();
  });
  await ai.goto(pageUrl('ai-indicator'));
  check((await ai.title()) === 'AI Indicator', 'the page is the AI indicator');
  await until(() => readies.length > 0, 'window-ready').catch(() => null);
  await sleep(300);
  check(readies.length === 1 && readies[0] === 'ai-indicator', `"window-ready" once: ${JSON.stringify(readies)}`);

  // Drives the page as the back end does: "ai-indicator-state" to its label.
  const sendState = (state, tint) =>
    programInvoke(p, 'plugin:event|emit_to', { target: 'ai-indicator', event: 'ai-indicator-state', payload: { state, tint } });
  const badge = async () => ai.evaluate(() => {
    const b = document.getElementById('badge');
    return { state: b.dataset.state, tint: b.dataset.tint, frame: b.dataset.frame, cls: b.className, html: b.innerHTML.length };
  });
  const zoomShot = async (name) => {
    await ai.locator('#badge').screenshot({ path: path.join(indicatorShots, `${name}.png`), scale: 'device' });
    await ai.screenshot({ path: path.join(indicatorShots, `${name}-page.png`) });
  };
  await ai.setViewportSize({ width: 1200, height: 800 });
  await ai.evaluate(() => { document.body.style.zoom = '8'; document.body.style.background = '#f4f4f4'; });

  for (const tint of ['prettify', 'ocr', 'grammarify']) {
    await sendState('hidden', tint);
    await sendState('running', tint);
    await until(async () => (await badge()).state === 'running' && (await badge()).tint === tint, `running ${tint}`).catch(() => null);
    await zoomShot(`running-${tint}`);
  }
  // The frames turn every 95 ms; a second "running" does not restart them.
  const frames = new Set();
  await until(async () => {
    frames.add((await badge()).frame);
    return frames.size >= 3;
  }, 'three frames').catch(() => null);
  check(frames.size >= 3, `the running triangle turns through frames: ${[...frames].join(',')}`);
  const restarted = await ai.evaluate(async () => {
    const b = document.getElementById('badge');
    let removed = false;
    const obs = new MutationObserver((m) => m.forEach((r) => { if (r.attributeName === 'class' && !b.classList.contains('running')) removed = true; }));
    obs.observe(b, { attributes: true });
    await new Promise((r) => setTimeout(r, 50));
    return () => removed;
  }).catch(() => null);
  await sendState('running', 'grammarify');
  await sleep(150);
  const stillRunning = await badge();
  check(stillRunning.state === 'running' && stillRunning.cls.includes('running'), 'a second "running" leaves the animation alone');
  void restarted;

  await sendState('done', 'ocr');
  await until(async () => (await badge()).state === 'done', 'done').catch(() => null);
  const done = await badge();
  check(done.cls.includes('done') && done.html > 0, `"done" shows the triangle and blinks it out: ${JSON.stringify(done)}`);
  await zoomShot('done');
  await sendState('failed', 'ocr');
  await until(async () => (await badge()).state === 'failed', 'failed').catch(() => null);
  const failedAnim = await ai.evaluate(() => getComputedStyle(document.getElementById('badge')).animationDuration);
  check(failedAnim === '1.4s', `"failed" blinks out over 1.4 s: ${failedAnim}`);
  await zoomShot('failed');
  await sendState('hidden', 'ocr');
  await until(async () => (await badge()).state === 'hidden', 'hidden').catch(() => null);
  check((await badge()).html === 0, '"hidden" hides the triangle');
  await ai.evaluate(() => { document.body.style.zoom = ''; document.body.style.background = ''; });

  // --- The region selector through the shortcut ---------------------------------------
  const sel = await browser.newPage();
  const captureCalls = [];
  await sel.route((url) => url.pathname.endsWith('/ipc/ocr_capture_region'), async (route) => {
    captureCalls.push(route.request().postDataJSON());
    await route.continue();
  });
  await sel.goto(pageUrl('ocr-selection'));
  check((await sel.title()) === 'OCR Selection', 'the page is the region selector');
  await p.control('POST', '/apps', { bundleId: 'com.example.editor', name: 'Editor', text: 'hello', focus: true });
  const before = (await p.state()).pasteboard.changeCount;
  let seq = await lastSeq();

  const press = () => p.control('POST', '/keys', { keys: [{ key: 'o', modifiers: ['ctrl', 'alt'] }] });
  await press();
  await until(async () => windowOf(await p.state(), 'ocr-selection')?.visible, 'the selector shown').catch(() => null);
  check(windowOf(await p.state(), 'ocr-selection')?.visible === true, 'the shortcut shows "ocr-selection"');
  await until(async () => (await sel.textContent('[data-testid=ocr-prompt]')) === kPrompt, 'the prompt').catch(() => null);
  check((await sel.textContent('[data-testid=ocr-prompt]')) === kPrompt, 'the selector shows its prompt');
  await press();
  await until(() => p.sessionLog().includes('region_to_clipboard: capture already in flight, ignoring'), 'in flight').catch(() => null);
  check(p.sessionLog().includes('region_to_clipboard: capture already in flight, ignoring'), 'a second press is ignored while a capture is in flight');
  await sel.screenshot({ path: path.join(shots, 'ocr-selection.png') });

  // A 5 × 50 drag selects nothing and the selector stays.
  await sel.mouse.move(300, 300);
  await sel.mouse.down();
  await sel.mouse.move(305, 350, { steps: 4 });
  await sel.mouse.up();
  await sleep(400);
  check(captureCalls.length === 0, 'a 5 × 50 drag captures nothing');
  check(windowOf(await p.state(), 'ocr-selection')?.visible === true, 'the selector stays open after a thin drag');
  await sel.screenshot({ path: path.join(shots, 'ocr-selection-thin-drag.png') });

  // A real box: the capture fails on this platform.
  await sel.mouse.move(200, 200);
  await sel.mouse.down();
  await sel.mouse.move(500, 320, { steps: 6 });
  await sel.mouse.up();
  await until(() => p.sessionLog().includes(kCaptureFailed), 'the failure line').catch(() => null);
  check(captureCalls.length === 1 && captureCalls[0]?.region?.width === 300 && captureCalls[0]?.empowered === false,
        `the box goes to ocr_capture_region: ${JSON.stringify(captureCalls)}`);
  check(p.sessionLog().includes(kCaptureFailed), 'the capture ends with the failure line');
  await until(async () => (await pops(seq)).includes('\u2717 OCR failed'), 'the failure pop').catch(() => null);
  check((await pops(seq)).includes('\u2717 OCR failed'), 'the "\u2717 OCR failed" pop shows');
  check((await p.state()).pasteboard.changeCount === before, 'the pasteboard is unchanged');
  await until(async () => !windowOf(await p.state(), 'ocr-selection')?.visible, 'hidden').catch(() => null);
  check(windowOf(await p.state(), 'ocr-selection')?.visible === false, 'the selector is hidden after the capture');

  // A capture ended by ocr_capture_cancel pops nothing.
  await sleep(200);
  seq = await lastSeq();
  await press();
  await until(async () => windowOf(await p.state(), 'ocr-selection')?.visible, 'shown again').catch(() => null);
  await sleep(300);
  const cancel = await programInvoke(p, 'ocr_capture_cancel');
  check(cancel.ok && cancel.body === null, 'ocr_capture_cancel answers null');
  await until(() => p.sessionLog().includes('capture cancelled by user (Esc)'), 'cancelled').catch(() => null);
  await sleep(500);
  check((await pops(seq)).length === 0, `a cancelled capture pops nothing: ${JSON.stringify(await pops(seq))}`);

  // The cloud path: the indicator beside the pointer, then hidden.
  await p.control('POST', '/pointer', { events: [{ type: 'move', x: 640, y: 360 }] });
  let sawIndicator = null;
  const watcher = (async () => {
    for (let i = 0; i < 250 && !sawIndicator; i++) {
      const w = windowOf(await p.state(), 'ai-indicator');
      if (w?.visible) sawIndicator = w;
      else await sleep(10);
    }
  })();
  const cloud = await programInvoke(p, 'ocr_capture_region', { region: { x: -100, y: 20, width: 300, height: 80 }, empowered: true });
  check(cloud.ok && cloud.body?.success === false && cloud.body?.error === 'screen capture is Windows-only',
        `the cloud path answers this platform's capture failure: ${JSON.stringify(cloud.body)}`);
  await watcher;
  const f = sawIndicator?.frame;
  check(f && f.x > 640 && f.x <= 640 + 40 && f.y >= 360 && f.y <= 360 + 30,
        `the AI indicator window is shown beside the pointer: ${JSON.stringify(f)}`);
  await until(async () => !windowOf(await p.state(), 'ai-indicator')?.visible, 'indicator hidden', 5000).catch(() => null);
  check(!windowOf(await p.state(), 'ai-indicator')?.visible, 'the AI indicator is hidden after the failure');

  // The probes.
  seq = await lastSeq();
  const uia = await programInvoke(p, 'madness_uia_spike', { delayMs: 0 });
  check(uia.ok && uia.body === null, 'madness_uia_spike answers at once');
  const uiaEvent = await until(async () => (await events(seq)).find((e) => e.name === 'madness-uia-spike-result'), 'the UIA report').catch(() => null);
  check(uiaEvent?.payload?.error === 'UIA only available on Windows' && uiaEvent?.payload?.source === 'error' && uiaEvent?.payload?.element_class === null,
        `the UIA probe reports: ${JSON.stringify(uiaEvent?.payload)}`);
  // The screen-text probe reads the words of the focused application's field.
  const app = await p.control('POST', '/apps', {
    bundleId: 'com.example.notes', name: 'Notes', text: 'Harbour lights tonight\nbring umbrellas', focus: true,
  });
  check(app.status === 200, `an application with known words is in front: ${JSON.stringify(app.body)}`);
  const ocr = await programInvoke(p, 'madness_ocr_spike', { delayMs: 0, timeoutMs: 60000 });
  check(ocr.ok && ocr.body === null, 'madness_ocr_spike answers at once');
  const ocrEvent = await until(async () => (await events(seq)).find((e) => e.name === 'madness-ocr-spike-result'), 'the OCR report', 90000).catch(() => null);
  const seen = (ocrEvent?.payload?.words ?? []).map((w) => w.text);
  check(ocrEvent?.payload?.success === true && ocrEvent.payload.source === 'vision' &&
        JSON.stringify(seen) === JSON.stringify(['Harbour', 'lights', 'tonight', 'bring', 'umbrellas']) &&
        ocrEvent.payload.word_count === 5,
        `the screen-text probe reports the field's words: ${JSON.stringify(ocrEvent?.payload)?.slice(0, 400)}`);
  check(p.sessionLog().includes('[madness/ocr_spike] result: success='), 'the probe logs its result');
} catch (e) {
  check(false, e?.stack ?? e);
} finally {
  if (failures > 0 && p) console.log('--- program stderr ---\n' + p.stderr.slice(-4000) + '\n--- session log ---\n' + p.sessionLog().slice(-6000));
  await browser?.close().catch(() => null);
  await p?.stop();
  await backend.stop?.();
}
finish();
