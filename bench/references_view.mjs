// Benchmark: the references view with 5,000 papers in Chromium. Measures
// opening the view (from the click to the list drawn: once with the library
// loaded from the program, then again with the list the page holds) and a
// keystroke in the search field to its results drawn (the 150 ms debounce
// included). Targets: under 800 ms and under 200 ms.
//
//   node bench/references_view.mjs build/quillon build/tools/local_backend/quillon-local-backend \
//        [build/tests/support/references_fixture/quillon-references-fixture] [runs]
//
// The library seeder defaults to the one in the program's build folder (as
// bench/run_all runs it, with the program and the backend only). Prints the
// median, the 95th percentile and the slowest of the runs; exits 1 when a
// target is missed, 2 when it cannot run.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import os from 'node:os';
import { fillSignIn, launchBrowser, startBackend, startProgram } from '../tests/e2e/harness.mjs';

const usage = 'usage: node bench/references_view.mjs <quillon> <quillon-local-backend> [<quillon-references-fixture>] [runs]';
const [program, backendProgram, ...rest] = process.argv.slice(2);
if (!program || !backendProgram) {
  console.error(usage);
  process.exit(2);
}
const fixture = rest.length > 0 && !/^\d+$/.test(rest[0])
  ? rest.shift()
  : path.join(path.dirname(program), 'tests', 'support', 'references_fixture', 'quillon-references-fixture');
if (!fs.existsSync(fixture)) {
  console.error(`no library seeder at ${fixture} (build the target quillon-references-fixture)\n${usage}`);
  process.exit(2);
}
const runs = Number(rest[0] ?? 10);
const kPapers = 5000;
const kOpenTargetMs = 800;
const kSearchTargetMs = 200;

// Removed at the end whatever the outcome (the library is large).
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quillon-bench-refs-'));
const dataRoot = path.join(tmp, 'data');
const seeded = spawnSync(fixture, ['seed', '--data-root', dataRoot, '--papers', String(kPapers)], { encoding: 'utf8' });
if (seeded.status !== 0) {
  console.error(`seeding failed: ${seeded.stderr}`);
  fs.rmSync(tmp, { recursive: true, force: true });
  process.exit(2);
}
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
backend.addUser('bench@quillon.local', 'bench-password');
const p = await startProgram(program, dataRoot, {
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
  await fillSignIn(page, 'bench@quillon.local', 'bench-password');
  await page.waitForSelector('[data-testid=main-layout]');
  await page.click('[data-testid=open-notes]');
  await page.waitForSelector('[data-testid=subtab-references]');
  // The first open loads the library from the program; later opens draw the
  // list the page already holds and refresh it behind.
  const firstOpen = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const t0 = performance.now();
        document.querySelector('[data-testid=subtab-references]').click();
        const wait = () => {
          if (document.querySelector('[data-testid=paper-list] [data-testid=paper-row]')) requestAnimationFrame(() => resolve(performance.now() - t0));
          else requestAnimationFrame(wait);
        };
        wait();
      }),
  );

  const open = [];
  const search = [];
  for (let r = 0; r < runs; r++) {
    await page.click('[data-testid=tab-snippets]');
    await page.waitForSelector('[data-testid=paper-row]', { state: 'detached' });
    open.push(
      await page.evaluate(
        () =>
          new Promise((resolve) => {
            const t0 = performance.now();
            document.querySelector('[data-testid=open-notes]').click();
            const wait = () => {
              if (document.querySelector('[data-testid=paper-list] [data-testid=paper-row]')) requestAnimationFrame(() => resolve(performance.now() - t0));
              else requestAnimationFrame(wait);
            };
            wait();
          }),
      ),
    );
    // One keystroke that changes the results: "glacier" shown, then "coral".
    for (const [from, to] of [['glacier', 'coral'], ['coral', 'tidal']]) {
      search.push(
        await page.evaluate(
          ([a, b]) =>
            new Promise((resolve) => {
              const input = document.querySelector('[data-testid=references-search]');
              const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
              const firstTitle = () => document.querySelector('[data-testid=search-results] .refs-row-title')?.textContent ?? '';
              setValue.call(input, a);
              input.dispatchEvent(new Event('input', { bubbles: true }));
              const ready = () => {
                if (!firstTitle().toLowerCase().includes(a)) return requestAnimationFrame(ready);
                const t0 = performance.now();
                setValue.call(input, b);
                input.dispatchEvent(new Event('input', { bubbles: true }));
                const wait = () => {
                  if (firstTitle().toLowerCase().includes(b)) requestAnimationFrame(() => resolve(performance.now() - t0));
                  else requestAnimationFrame(wait);
                };
                wait();
              };
              ready();
            }),
          [from, to],
        ),
      );
    }
    await page.fill('[data-testid=references-search]', '');
  }
  const first = firstOpen < kOpenTargetMs;
  console.log(`first open with 5,000 papers, the library loaded: ${firstOpen.toFixed(1)} ms (target < ${kOpenTargetMs} ms) ${first ? 'ok' : 'OVER'}`);
  if (!first) code = 1;
  const a = summary('opening the view again with 5,000 papers', open, kOpenTargetMs);
  const b = summary('search keystroke to results drawn (150 ms debounce included)', search, kSearchTargetMs);
  if (!a || !b) code = 1;
} catch (e) {
  console.error(e.stack || String(e));
  code = 2;
} finally {
  await browser.close().catch(() => {});
  await p.stop();
  backend.stop();
  fs.rmSync(tmp, { recursive: true, force: true });
}
process.exit(code);
