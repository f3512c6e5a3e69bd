// Benchmark: loading the main window signed in with 1,000 snippets, from
// navigation to the main layout (the splash's deliberate 500 ms included).
// Target: under 1.5 s.
//
//   node bench/main_window_load.mjs build/quillon build/tools/local_backend/quillon-local-backend [runs]
//
// Prints the median, the 95th percentile and the slowest of the runs.
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, pageInvoke, startBackend, startProgram, tempDir } from '../tests/e2e/harness.mjs';

const [program, backendProgram, runsText] = process.argv.slice(2);
if (!program || !backendProgram) {
  console.error('usage: node bench/main_window_load.mjs <quillon> <quillon-local-backend> [runs]');
  process.exit(2);
}
const runs = Number(runsText ?? 20);
const kSnippets = 1000;
const kTargetMs = 1500;

const tmp = tempDir('quillon-bench-main-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
backend.addUser('bench@quillon.local', 'bench-password');
const p = await startProgram(program, path.join(tmp, 'data'), {
  'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }),
});
const browser = await launchBrowser(path.join(tmp, 'profile'));
let code = 0;
try {
  const page = await browser.newPage();
  await page.goto(p.mainUrl);
  await page.waitForSelector('[data-testid=login-screen]');
  const login = await pageInvoke(page, 'auth_login', { email: 'bench@quillon.local', password: 'bench-password', force: false });
  if (!login.ok || !login.body.success) throw new Error(`sign-in failed: ${JSON.stringify(login.body)}`);
  await page.evaluate(async (n) => {
    const key = /key=([^&]+)/.exec(location.hash)[1];
    for (let i = 0; i < n; i++) {
      const res = await fetch('/ipc/create_snippet', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': key, 'X-Quillon-Label': 'main' },
        body: JSON.stringify({ snippet: { name: `Snippet ${i}`, abbreviation: `sn${i}`, content: `Text of snippet ${i} `.repeat(8), tags: [] } }),
      });
      if (!res.ok) throw new Error(await res.text());
    }
  }, kSnippets);
  const times = [];
  for (let i = 0; i < runs; i++) {
    await page.goto('about:blank');
    await page.goto(p.mainUrl, { waitUntil: 'commit' });
    // Milliseconds since the navigation started, taken in the page on the
    // first animation frame that shows the main layout.
    const ms = await page.waitForFunction(() => document.querySelector('[data-testid=main-layout]') && performance.now(), null, { polling: 'raf', timeout: 20000 });
    times.push(await ms.jsonValue());
  }
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`main window load, signed in, ${kSnippets} snippets, ${runs} runs: median ${at(0.5).toFixed(0)} ms, p95 ${at(0.95).toFixed(0)} ms, max ${times[times.length - 1].toFixed(0)} ms (target < ${kTargetMs} ms)`);
  if (at(0.5) >= kTargetMs) code = 1;
} catch (e) {
  console.error(e.stack || String(e));
  code = 1;
} finally {
  await browser.close().catch(() => {});
  await p.stop();
  backend.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
}
process.exit(code);
