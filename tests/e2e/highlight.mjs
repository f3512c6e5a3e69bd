// Highlight mode on the built program, signed in: the shortcut enters the
// mode and the probe reads the words of the application in front; a query
// picks "keeps" as the anchor, a second one ends the range at "note", and the
// pasteboard holds the text between them; the overlays were told what to
// draw; Escape leaves.
//
//   node tests/e2e/highlight.mjs <program> <local backend>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import { check, failures, finish, programInvoke, scriptArgs, startBackend, startProgram, tempDir, until } from './harness.mjs';

const [program, backendProgram] = scriptArgs('highlight.mjs', ['program', 'local backend']);

const tmp = tempDir('quillon-highlight-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
backend.addUser('demo@quillon.local', 'demo-password-1');
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };

let p = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const login = await programInvoke(p, 'auth_login', { email: 'demo@quillon.local', password: 'demo-password-1' });
  check(login.ok && login.body?.success === true, `signed in: ${JSON.stringify(login.body)}`);
  const fresh = (await programInvoke(p, 'get_settings')).body;
  const upd = await programInvoke(p, 'update_settings', {
    settings: {
      ...fresh,
      highlightModeEnabled: true,
      highlightModeShortcut: 'Ctrl+Alt+H',
      highlightModeTriggerMode: 'toggle',
      highlightAutopick: false,
      highlightLabeledQuery: false,
      highlightAutoinitQuery: false,
    },
  });
  check(upd.ok, `highlight enabled with a shortcut: ${JSON.stringify(upd.body).slice(0, 200)}`);

  const app = await p.control('POST', '/apps', {
    bundleId: 'com.example.notes',
    name: 'Notes',
    text: 'Quillon keeps every note safe',
    focus: true,
    windows: [{ title: 'Notes', frame: { x: 100, y: 100, width: 900, height: 300 } }],
  });
  check(app.status === 200, `an application shows the sentence: ${JSON.stringify(app.body)}`);
  const events = async () => (await p.control('GET', '/events')).body ?? [];
  // The mode's probe gives the recognition its deliberate 7 s. The program
  // loads its recogniser at the first recognition, which on a loaded machine
  // takes seconds of its own: a first reading with a limit of the caller's
  // choosing loads it, and the probe below starts once it has answered.
  const warmSeq = Math.max(0, ...(await events()).map((e) => e.seq));
  const warm = await programInvoke(p, 'madness_ocr_spike', { delayMs: 0, timeoutMs: 120000 });
  check(warm.ok, `a first reading of the screen starts: ${JSON.stringify(warm.body)}`);
  const warmed = await until(async () => (await events()).find((e) => e.seq > warmSeq && e.name === 'madness-ocr-spike-result'),
                             'the first reading', 150000).catch(() => null);
  check(warmed?.payload?.success === true, `the first reading recognised the screen: ${JSON.stringify(warmed?.payload)?.slice(0, 200)}`);
  const seqBefore = Math.max(0, ...(await events()).map((e) => e.seq));

  await p.control('POST', '/keys', { keys: [{ key: 'h', modifiers: ['ctrl', 'alt'] }] });
  await until(() => p.stdout.includes('[Highlight] ENTERED (invoker=Direct)'), 'highlight entered').catch(() => null);
  check(p.stdout.includes('[Highlight] ENTERED (invoker=Direct)'), 'the shortcut enters highlight mode');
  await until(() => /\[highlight\/scope\] probe ok: words=\d+/.test(p.sessionLog()), 'the probe read the screen').catch(() => null);
  check(/probe ok: words=\d+ source=/.test(p.sessionLog()), `the probe recognised the words: ${p.sessionLog().split('\n').filter((l) => l.includes('highlight/scope')).join(' | ')}`);

  await p.control('POST', '/keys', { text: 'q' });
  await p.control('POST', '/keys', { text: 'keeps' });
  await p.control('POST', '/keys', { keys: [{ key: 'Return' }] });
  await p.control('POST', '/keys', { text: 'note' });
  await p.control('POST', '/keys', { keys: [{ key: 'Return' }] });
  const want = 'keeps every note';
  await until(async () => (await p.state()).pasteboard?.text === want, 'the range copied').catch(() => null);
  const board = (await p.state()).pasteboard;
  check(board?.text === want, `the pasteboard holds the range: ${JSON.stringify(board)}`);
  await until(() => /\[highlight\/capture\] captured 16 chars/.test(p.sessionLog()), 'the capture line').catch(() => null);
  check(/captured 16 chars/.test(p.sessionLog()), 'the capture is logged by its length');
  check(!/keeps every note/.test(p.sessionLog()), 'the copied text stays out of the session log');

  const drawn = (await events()).filter((e) => e.seq > seqBefore && e.name === 'highlight-highlights');
  check(drawn.some((e) => /^command-overlay-\d$/.test(e.target ?? '') && (e.payload?.rects ?? []).length > 0),
        `"highlight-highlights" went to the overlay: ${JSON.stringify(drawn.slice(0, 3)).slice(0, 400)}`);
  check(drawn.some((e) => (e.payload?.anchorIndices ?? []).length === 2), 'both ends of the range were flashed');

  await p.control('POST', '/keys', { keys: [{ key: 'Escape' }] });
  await until(() => p.stdout.includes('[Highlight] EXITED'), 'highlight left').catch(() => null);
  check(p.stdout.includes('[Highlight] EXITED'), 'Escape leaves highlight mode');
  const last = (await events()).filter((e) => e.name === 'highlight-state').pop();
  check(last?.payload?.active === false, `the last state is inactive: ${JSON.stringify(last?.payload)}`);
} catch (e) {
  check(false, `unexpected error: ${e.stack ?? e}`);
} finally {
  if (failures > 0 && p) console.log('--- program stderr ---\n' + p.stderr.slice(-4000) + '\n--- session log ---\n' + p.sessionLog().slice(-6000));
  if (p) await p.stop();
  await backend.stop?.();
}
finish();
