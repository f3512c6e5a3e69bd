// Benchmark: the snippet list with 10,000 snippets in Chromium. Measures the
// first render (from the Snippets tab's click to the rows on screen, the
// list's load included) and the time from a search keystroke to the
// filtered list on screen. Targets: under 1 s and under 50 ms.
//
//   node bench/snippet_list.mjs build/quillon build/tools/local_backend/quillon-local-backend [runs]
//
// Prints the median, the 95th percentile and the slowest of the runs.
import fs from 'node:fs';
import path from 'node:path';
import { launchBrowser, pageInvoke, startBackend, startProgram, tempDir } from '../tests/e2e/harness.mjs';

const [program, backendProgram, runsText] = process.argv.slice(2);
if (!program || !backendProgram) {
  console.error('usage: node bench/snippet_list.mjs <quillon> <quillon-local-backend> [runs]');
  process.exit(2);
}
const runs = Number(runsText ?? 10);
const kSnippets = 10000;
const kRenderTargetMs = 1000;
const kSearchTargetMs = 50;

const tmp = tempDir('quillon-bench-list-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
backend.addUser('bench@quillon.local', 'bench-password');
const p = await startProgram(program, path.join(tmp, 'data'), {
  'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }),
});
const browser = await launchBrowser(path.join(tmp, 'profile'));

function summary(name, values, target) {
  const s = [...values].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  const ok = at(0.5) < target;
  console.log(`${name}: median ${at(0.5).toFixed(1)} ms, p95 ${at(0.95).toFixed(1)} ms, max ${s[s.length - 1].toFixed(1)} ms (target < ${target} ms) ${ok ? 'ok' : 'OVER'}`);
  return ok;
}

let code = 0;
try {
  const page = await browser.newPage();
  await page.goto(p.mainUrl);
  await page.waitForSelector('[data-testid=login-screen]');
  const login = await pageInvoke(page, 'auth_login', { email: 'bench@quillon.local', password: 'bench-password', force: false });
  if (!login.ok || !login.body.success) throw new Error(`sign-in failed: ${JSON.stringify(login.body)}`);
  const entries = {};
  for (let i = 0; i < kSnippets; i++) entries[`s${i}`] = `Snippet number ${i} with some text to search through`;
  const file = path.join(tmp, 'snippets-import.json');
  fs.writeFileSync(file, JSON.stringify({ snippets: entries }));
  const imported = await pageInvoke(page, 'import_snippets_json', { filePath: file });
  if (!imported.ok || imported.body.count !== kSnippets) throw new Error(`import failed: ${JSON.stringify(imported.body)}`);
  await page.reload();
  await page.waitForSelector('[data-testid=item-row]', { timeout: 60000 });

  const render = [];
  const search = [];
  for (let r = 0; r < runs; r++) {
    await page.click('[data-testid=tab-genius]');
    await page.waitForSelector('[data-testid=genius-list]');
    render.push(
      await page.evaluate(
        () =>
          new Promise((resolve) => {
            const t0 = performance.now();
            document.querySelector('[data-testid=tab-snippets]').click();
            const wait = () => {
              if (document.querySelector('[data-testid=item-row]')) requestAnimationFrame(() => resolve(performance.now() - t0));
              else requestAnimationFrame(wait);
            };
            wait();
          }),
      ),
    );
    // Keystrokes that narrow the list: "s1" -> "s12" -> "s123".
    for (const [before, after] of [['s1', 's12'], ['s12', 's123']]) {
      search.push(
        await page.evaluate(
          ([from, to]) =>
            new Promise((resolve) => {
              const input = document.querySelector('input[placeholder="Search snippets..."]');
              const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
              setValue.call(input, from);
              input.dispatchEvent(new Event('input', { bubbles: true }));
              requestAnimationFrame(() =>
                setTimeout(() => {
                  const rows = () => document.querySelectorAll('[data-testid=item-row]').length;
                  const start = rows();
                  const t0 = performance.now();
                  setValue.call(input, to);
                  input.dispatchEvent(new Event('input', { bubbles: true }));
                  const wait = () => {
                    if (rows() !== start) requestAnimationFrame(() => resolve(performance.now() - t0));
                    else requestAnimationFrame(wait);
                  };
                  wait();
                }, 50),
              );
            }),
          [before, after],
        ),
      );
    }
    await page.fill('input[placeholder="Search snippets..."]', '');
  }
  const a = summary('first render of 10,000 snippets', render, kRenderTargetMs);
  const b = summary('search keystroke to filtered list', search, kSearchTargetMs);
  if (!a || !b) code = 1;
} catch (e) {
  console.error(e.stack || String(e));
  code = 1;
} finally {
  await browser.close().catch(() => {});
  await p.stop();
  backend.stop();
}
process.exit(code);
