// scripts/run's terminal on a built tree (--no-build): the block with the
// main window's address and the demo account comes last, once start-up has
// settled; fifty typed keys leave no per-key line on the terminal while the
// launch's output file in logs/ (0600) holds every one; the update check
// answers from the manifest scripts/run publishes. Signed in, the share
// check's polls write their lines (the user id, the reply with a share's note)
// to the file only; a poll the share service fails shows its error line. A
// program that ends on its own with a failure gets a last line saying so.
// usage: node run_output.mjs <build dir>
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { check, failures, finish, programInvoke, root, scriptArgs, tempDir, until } from './harness.mjs';

const [buildDir] = scriptArgs('run_output.mjs', ['build dir']);
const dataRoot = tempDir('quillon-run-');
// The program takes a free port for its control server and names it in the
// launch's output file.
let controlPort = null;
const env = { ...process.env, ZORVA_DATA_ROOT: dataRoot, QUILLON_BUILD_DIR: buildDir, QUILLON_HOST_CONTROL: '0' };
delete env.DISPLAY;
const run = spawn('bash', [path.join(root, 'scripts/run'), '--no-build'], { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
let terminal = '';
run.stdout.on('data', (d) => (terminal += d));
run.stderr.on('data', (d) => (terminal += d));
const ended = new Promise((resolve) => run.on('exit', (code) => resolve(code)));
const control = async (method, route, body) => {
  const res = await fetch(`http://127.0.0.1:${controlPort}${route}`, {
    method,
    headers: { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return res.json().catch(() => null);
};
const logsDir = path.join(dataRoot, 'quillex', 'logs');
const outputFile = () => {
  const files = fs.existsSync(logsDir) ? fs.readdirSync(logsDir).filter((f) => /^run-.*\.out$/.test(f)) : [];
  return files.length === 1 ? path.join(logsDir, files[0]) : null;
};
const perKey = /\[KeyboardHook\] Buffer content/g;

try {
  const address = await until(() => /┘\n(http\S+)\n/.exec(terminal)?.[1], 'the address block', 60000);
  await until(() => terminal.includes('[run] full output of this launch: '), 'the line naming the output file');
  const lines = terminal.split('\n');
  const top = lines.findIndex((l) => l.startsWith('┌'));
  const bottom = lines.findIndex((l, i) => i > top && l.startsWith('└'));
  const frame = lines.slice(top, bottom + 1);
  check(top >= 0 && bottom > top && frame.every((l) => [...l].length === 78) && frame.slice(1, -1).every((l) => l.startsWith('│ ') && l.endsWith(' │')),
    `the frame is closed on both sides and 78 columns wide (${JSON.stringify(frame)})`);
  const demo = fs.readFileSync(path.join(dataRoot, 'quillon-local-backend', 'demo_account'), 'utf8').trim().split(/\s+/);
  check(frame.some((l) => l.includes('Sign in with the demo account:')) && frame.some((l) => l.includes(`e-mail ${demo[0]}, password ${demo[1]} `)), 'the whole account stands in the frame');
  check(lines[bottom + 1] === address, 'the address follows the frame on a line of its own');
  check(!terminal.includes('[Startup]') && !terminal.includes('[Shell] main window'), 'start-up lines stay off the terminal');
  const file = outputFile();
  check(file !== null && terminal.includes(file), 'the terminal names the one output file in logs/');
  check(file !== null && (fs.statSync(file).mode & 0o777) === 0o600, 'the output file is 0600');
  check(file !== null && fs.readFileSync(file, 'utf8').includes('[Shell] main window: '), 'the output file holds the start-up lines');

  // Signed in with the demo account, fifty keys into a simulated editor.
  const [email, password] = fs.readFileSync(path.join(dataRoot, 'quillon-local-backend', 'demo_account'), 'utf8').trim().split(/\s+/);
  controlPort = await until(() => /\[Host\] control server on 127\.0\.0\.1:(\d+)/.exec(fs.readFileSync(file, 'utf8'))?.[1], 'the control server line');
  const p = { mainUrl: address };
  const login = await programInvoke(p, 'auth_login', { email, password, force: false });
  check(login.ok, `the demo account signs in: ${JSON.stringify(login.body)}`);
  await until(async () => (await control('GET', '/state').catch(() => null))?.ready, 'ready');
  await control('POST', '/apps', { bundleId: 'com.example.notes', name: 'Notes', text: '', focus: true });
  // One key at a time, each once its line is out: keys that arrive faster
  // than the completion check runs share one check (and one line).
  const keys = 'abcdefghij'.repeat(5);
  const perKeyLines = () => (fs.readFileSync(outputFile(), 'utf8').match(perKey) ?? []).length;
  const before = perKeyLines();
  for (let i = 0; i < keys.length; i++) {
    await control('POST', '/keys', { text: keys[i] });
    await until(() => perKeyLines() >= before + i + 1, `the line of key ${i + 1}`);
  }
  check((await control('GET', '/state'))?.focused?.text === keys, 'the fifty keys reached the field');
  const counted = perKeyLines() - before;
  check(counted === keys.length, `the output file holds the ${keys.length} per-key lines (${counted})`);
  check(!perKey.test(terminal) && !terminal.includes('[KeyboardHook]'), 'the terminal holds no per-key line');

  // The update check answers from the published manifest: up to date, no error.
  const update = await programInvoke(p, 'plugin:updater|check', {});
  check(update.ok && update.body === null, `the update check finds no newer version without an error: ${JSON.stringify(update.body)}`);

  // Three share checks, as the title bar polls: a share is waiting, its note
  // holding words a careless filter would take for an error.
  const backendDir = path.join(dataRoot, 'quillon-local-backend');
  const users = JSON.parse(fs.readFileSync(path.join(backendDir, 'users.json'), 'utf8')).users;
  const demoId = users.find((u) => u.email === email)?.id;
  check(typeof demoId === 'string', 'the demo account has an id');
  const note = `error: failed to say this aloud, secret ${Math.random().toString(36).slice(2)}`;
  const now = Math.floor(Date.now() / 1000);
  const share = {
    id: '00000000-0000-4000-8000-000000000001', senderId: 'sender', senderEmail: 'sender@quillon.local', recipientId: demoId,
    message: note, snippetData: { snippets: [], geniusSnippets: [], templates: [] },
    summary: { snippetCount: 1, geniusCount: 0, templateCount: 0, totalCount: 1 },
    createdAt: new Date(now * 1000).toISOString(), expiresAt: new Date((now + 3600) * 1000).toISOString(), expiresUnix: now + 3600,
  };
  fs.writeFileSync(path.join(backendDir, 'shares.json.tmp'), JSON.stringify({ shares: [share] }));
  fs.renameSync(path.join(backendDir, 'shares.json.tmp'), path.join(backendDir, 'shares.json'));
  for (let i = 0; i < 3; i++) {
    const polled = await programInvoke(p, 'share_list_pending', {});
    check(polled.ok && polled.body.length === 1 && polled.body[0].message === note, `share check ${i + 1} lists the share: ${JSON.stringify(polled.body).slice(0, 200)}`);
  }
  const fileText = () => fs.readFileSync(outputFile(), 'utf8');
  const count = (text, what) => text.split(what).length - 1;
  await until(() => count(fileText(), '[share] Found 1 pending shares') === 3, 'the three polls in the output file');
  check(count(fileText(), `[share] list_pending_shares called for user: ${demoId}`) === 3, 'the file holds each poll\'s lines');
  check(fileText().includes(note), 'the file holds the reply with the note');

  // Sign-in, typing, the update check and the share checks add nothing to
  // the terminal (the expected "Failed to unhide userfiles folder", which
  // reports what this system does not do, stays in the file).
  const blockAt = terminal.indexOf('Quillon is running');
  const after = () => terminal.slice(blockAt).split('\n').filter((l) => l.startsWith('['));
  check(after().length === 1 && after()[0].startsWith('[run] full output'), `nothing but the output line follows the block: ${JSON.stringify(after())}`);
  check(fs.readFileSync(outputFile(), 'utf8').includes('Failed to unhide userfiles folder'), 'the output file keeps the expected unhide line');
  check(!terminal.includes(note) && !terminal.includes(demoId) && !terminal.includes('[share]'), 'no share line, note or user id on the terminal');

  // A poll the share service answers 503: its error line is one to act on.
  fs.writeFileSync(path.join(backendDir, 'faults.json'), JSON.stringify({ 'share-snippets': { list_pending: { status: 503, body: { error: 'down for maintenance' } } } }));
  const failed = await programInvoke(p, 'share_list_pending', {});
  fs.rmSync(path.join(backendDir, 'faults.json'));
  check(!failed.ok, `the failed poll answers an error: ${JSON.stringify(failed.body)}`);
  await until(() => terminal.includes('[share] Error response: '), 'the error line on the terminal');
  check(after().length === 2 && after()[1].startsWith('[share] Error response: {"error":"down for maintenance"}'), `only the error line follows: ${JSON.stringify(after())}`);
  check(!terminal.includes('[share] Response status') && fileText().includes('[share] Response status: 503'), 'the status line stays in the file');
} catch (e) {
  check(false, String(e));
} finally {
  // Ctrl-C: the program ends and scripts/run ends with it.
  try {
    process.kill(-run.pid, 'SIGINT');
  } catch {}
  const code = await Promise.race([ended, new Promise((r) => setTimeout(() => r('timeout'), 20000))]);
  if (code === 'timeout') {
    try {
      process.kill(-run.pid, 'SIGKILL');
    } catch {}
  }
  check(code !== 'timeout', `scripts/run ends on Ctrl-C (${code})`);
  if (failures > 0) console.log(`the terminal:\n${terminal}`);
}

// A second launch whose program ends on its own with a failure (a fatal error
// on a background thread): the terminal says so and names the output file.
{
  const again = spawn('bash', [path.join(root, 'scripts/run'), '--no-build'], { env, stdio: ['ignore', 'pipe', 'pipe'], detached: true });
  let shown = '';
  again.stdout.on('data', (d) => (shown += d));
  again.stderr.on('data', (d) => (shown += d));
  const over = new Promise((resolve) => again.on('exit', (code) => resolve(code)));
  try {
    const second = await until(() => /\[run\] full output of this launch: (\S+)/.exec(shown)?.[1], 'the second launch is up', 60000);
    controlPort = await until(() => /\[Host\] control server on 127\.0\.0\.1:(\d+)/.exec(fs.readFileSync(second, 'utf8'))?.[1], 'the second control server line');
    await control('POST', '/panic', { message: 'a test of the crash path' }).catch(() => null);
    const code = await Promise.race([over, new Promise((r) => setTimeout(() => r('timeout'), 20000))]);
    check(code !== 'timeout' && code !== 0, `scripts/run ends with the program's failure (${code})`);
    check(/\[run\] the program ended with a failure \(exit \d+\); its output is in \S+\/logs\/run-\S+\.out/.test(shown), `the terminal says the program failed: ${shown}`);
  } catch (e) {
    check(false, String(e));
  } finally {
    try {
      process.kill(-again.pid, 'SIGKILL');
    } catch {}
  }
}
finish('run_output: all checks passed', (n) => `run_output: ${n} checks failed`);
