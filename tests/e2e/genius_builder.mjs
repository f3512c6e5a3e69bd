// The genius builder in Chromium against the built program and the local
// backend. First the page alone, fed requests through the event channel: the
// typed key prefix, Enter filling the defaults and expanding 50 ms later, the
// number field, the calculations and their cache, and a single expansion
// however many keys ask for it. Then a whole genius expansion: a genius
// snippet created over /ipc, its abbreviation typed into a host application,
// the form answered with keys, and the text landing in the application, which
// is frontmost again. Screenshots (1200x800) go to the given folder.
//
//   node tests/e2e/genius_builder.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import { check, finish, kLimitMs, launchBrowser, pageListening, programInvoke, recordCalls, recordedCalls, screenshotsIn, scriptArgs, shot, sleep, startBackend, startProgram, tempDir, until } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('genius_builder.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-genius-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'genius@quillon.local';
const kPassword = 'genius-password-1';
backend.addUser(kEmail, kPassword);
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };

let p = null;
let browser = null;

// A request as the back end sends it, built from segments.
let requestSeq = 0;
function request(segments, title = 'Test form') {
  return { snippet: { id: `page-${++requestSeq}`, title, abbreviation: 'tf' }, parsed: { segments, choice_count: 0 }, caret_x: 0, caret_y: 0, chars_to_delete: 2 };
}
const text = (content) => ({ type: 'text', content });
const choice = (...opts) => ({ type: 'choice', group: { choices: opts.map(([key, value, isDefault = false]) => ({ key, value, isDefault })) } });

async function events(after = 0) {
  return (await p.control('GET', `/events?after=${after}`)).body ?? [];
}

try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const login = await programInvoke(p, 'auth_login', { email: kEmail, password: kPassword, force: false });
  check(login.ok && login.body?.success === true, 'the account signs in');

  browser = await launchBrowser(path.join(tmp, 'profile'));
  // Every command call the page makes is recorded (with its time); tones are
  // recorded, and the key presses with their time.
  await browser.addInitScript(recordCalls);
  await browser.addInitScript(() => {
    window.__tones = [];
    window.__keys = [];
    class FakeParam { setValueAtTime() {} exponentialRampToValueAtTime() {} }
    class FakeNode { connect() {} }
    class FakeOscillator extends FakeNode {
      constructor() { super(); this.frequency = { value: 0 }; this.type = 'sine'; }
      start() { window.__tones.push(this.frequency.value); }
      stop() {}
    }
    window.AudioContext = class {
      constructor() { this.currentTime = 0; this.destination = new FakeNode(); }
      createOscillator() { return new FakeOscillator(); }
      createGain() { const g = new FakeNode(); g.gain = new FakeParam(); return g; }
    };
    window.addEventListener('keydown', (e) => window.__keys.push({ key: e.key, t: performance.now() }), true);
  });

  const state = await p.state();
  const builder = state.windows.find((w) => w.label === 'genius-builder');
  check(builder && builder.visible === false, 'the builder window exists, hidden, from the start');
  const key = /key=([^&]+)/.exec(new URL(p.mainUrl).hash)[1];
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  await page.goto(`${builder.url}#key=${key}`);
  check((await page.title()) === 'Genius Builder', 'the page is titled "Genius Builder"');
  await page.waitForSelector('[data-testid=genius-builder-idle]', { state: 'attached' });
  // The page's listener is in place once the program answered its listen
  // call (only then is the program's listener registered, and the page's
  // handler is added on the answer).
  const listening = () => pageListening(page, 'genius-snippet-triggered');
  await until(listening, 'the page listening');
  check(await page.evaluate(() => getComputedStyle(document.body).backgroundColor === 'rgba(0, 0, 0, 0)'), 'the page background is transparent');

  // In the page tests the expansion answers after 200 ms without the back
  // end (the requests name no stored snippet).
  const expandCalls = [];
  await page.route('**/ipc/expand_genius_snippet', async (route) => {
    expandCalls.push(JSON.parse(route.request().postData()));
    await sleep(200);
    await route.fulfill({ status: 200, contentType: 'application/json', body: 'null' });
  });
  const calls = (name) => recordedCalls(page, name);
  const trigger = async (req) => {
    expandCalls.length = 0;
    await page.evaluate(() => {
      window.__calls.length = 0;
      window.__keys.length = 0;
      window.__tones.length = 0;
    });
    const r = await programInvoke(p, 'plugin:event|emit', { event: 'genius-snippet-triggered', payload: req });
    if (!r.ok) throw new Error(`emit failed: ${JSON.stringify(r.body)}`);
    await page.waitForSelector(`[data-testid=gb-title]:has-text("${req.snippet.title}")`);
  };
  const preview = () => page.textContent('[data-testid=gb-preview]');
  const idle = () => page.waitForSelector('[data-testid=genius-builder-idle]', { state: 'attached', timeout: kLimitMs }).then(() => true, () => false);

  // Keys "ab" and "ac": "a" keeps the prefix, "b" picks "ab"; the pick on the
  // last step expands once, 50 ms later, with the chime after the click.
  {
    await trigger(request([text('Fruit: '), choice(['ab', 'Alpha'], ['ac', 'Apple'])], 'Prefix'));
    check((await page.textContent('[data-testid=gb-choice-button-0]')) === 'Select...', 'an empty choice reads "Select..."');
    await page.keyboard.press('a');
    check((await page.textContent('[data-testid=gb-choice-button-0]')) === 'a_', '"a" with keys ab and ac keeps the prefix "a_"');
    check((await page.$$('[data-testid^=gb-option-0-]')).length === 2, 'both keys still listed');
    check(expandCalls.length === 0 && (await preview()) === 'Fruit: [...]', 'nothing picked yet');
    await page.keyboard.press('b');
    await until(() => expandCalls.length > 0, 'the expansion');
    check(JSON.stringify(expandCalls[0]) === JSON.stringify({ snippetId: 'page-1', selections: [0], charsToDelete: 2 }), `"b" picks "ab" and expands: ${JSON.stringify(expandCalls[0])}`);
    const tones = await page.evaluate(() => window.__tones);
    check(JSON.stringify(tones) === JSON.stringify([800, 523.25, 659.25, 783.99, 1046.5]), `a click, then the chime: ${tones}`);
    check(await idle(), 'the builder closes after expanding');
    check((await calls('notify_genius_builder_closed')).length === 1, 'closing tells the back end');
    check((await calls('plugin:window|hide')).length === 1, 'closing hides the window');
  }

  // Enter fills the defaults; with one group left it moves there; the
  // pick then completes the form and expands 50 ms after the key.
  {
    await trigger(request([choice(['x', 'X1', true], ['y', 'Y1']), text(' and '), choice(['p', 'P'], ['q', 'Q'])], 'Defaults'));
    await shot(page, '01-choices');
    await page.keyboard.press('Enter');
    await sleep(200);
    check((await preview()) === 'X1 and [...]', 'Enter fills the default of the first group only');
    check(expandCalls.length === 0, 'with a group still empty nothing expands');
    check((await page.$$('[data-testid^=gb-option-1-]')).length === 2, 'the second group is the open step');
    await page.keyboard.press('Enter');
    await sleep(100);
    check(expandCalls.length === 0, 'Enter without any default left does nothing');

    await trigger(request([choice(['x', 'X1', true], ['y', 'Y1']), text(' and '), choice(['p', 'P'], ['q', 'Q', true])], 'All defaults'));
    await page.keyboard.press('Enter');
    await until(() => expandCalls.length > 0, 'the expansion');
    const [k] = await page.evaluate(() => window.__keys.filter((e) => e.key === 'Enter').map((e) => e.t));
    const [c] = (await calls('expand_genius_snippet')).map((e) => e.t);
    check(JSON.stringify(expandCalls[0].selections) === '[0,1]', 'Enter with defaults everywhere fills them all');
    check(c - k >= 45 && c - k < 1000, `the expansion follows 50 ms after Enter (${Math.round(c - k)} ms)`);
    check(await idle(), 'and the builder closes');
  }

  // It expands at most once: keys and the button during a slow answer.
  {
    await trigger(request([text('Only '), choice(['z', 'Zed'])], 'Once'));
    await page.keyboard.press('z');
    await sleep(60);
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await page.click('[data-testid=gb-expand]', { force: true, timeout: 500 }).catch(() => {});
    await idle();
    await sleep(100);
    check(expandCalls.length === 1, `one expansion however many keys ask (${expandCalls.length})`);
  }

  // Input fields: a number field refuses letters; Escape closes without
  // expanding.
  {
    await trigger(request([text('Qty '), { type: 'input', label: 'Amount', validation: 'number', regex: null }, text(' of '), { type: 'input', label: 'Item', validation: 'text', regex: null }], 'Inputs'));
    await page.keyboard.type('12a.5');
    check((await page.inputValue('[data-step="0"] input')) === '12.5', 'the number field keeps only the number');
    await page.keyboard.press('Enter');
    await page.keyboard.type('pens');
    check((await preview()) === 'Qty 12.5 of pens', 'Enter in a field moves to the next one');
    await shot(page, '02-inputs');
    await page.keyboard.press('Escape');
    check(await idle(), 'Escape closes the form');
    check(expandCalls.length === 0 && (await calls('notify_genius_builder_closed')).length === 1, 'without expanding, and tells the back end');
  }

  // Calculations through the back end: results, error words, and the cache
  // that empties when 512 answers are kept and another arrives.
  {
    await trigger(request([text('Ratio '), { type: 'calculate', label: 'Ratio', variables: ['a', 'b'], formula: 'a/b', decimals: 2 }], 'Ratio'));
    await page.keyboard.type('2');
    await page.keyboard.press('Tab');
    await page.keyboard.type('3');
    await until(async () => (await page.textContent('[data-testid=gb-result-0]')) === '= 0.67', 'the result of 2/3');
    check(true, 'a/b with 2 and 3 reads "= 0.67"');
    check((await preview()) === 'Ratio 0.67', 'the preview holds the value');
    await shot(page, '03-calculation');
    await page.fill('[data-testid=gb-calc-0-b]', '0');
    await until(async () => (await page.textContent('[data-testid=gb-result-0]')) === '= Infinity', 'division by zero');
    check(true, 'division by zero reads "= Infinity"');
    check((await preview()) === 'Ratio [...]', 'an error leaves the preview open');
    await page.keyboard.press('Escape');
    await idle();

    await trigger(request([{ type: 'calculate', label: 'Bad', variables: ['a'], formula: 'a+*', decimals: 2 }], 'Bad formula'));
    await page.keyboard.type('1');
    await until(async () => (await page.textContent('[data-testid=gb-result-0]')) === '= Invalid', 'an invalid formula');
    check(true, 'an invalid formula reads "= Invalid"');
    await page.keyboard.press('Escape');
    await idle();

    // A fresh page: its cache starts empty.
    await page.reload();
    await until(listening, 'the page listening again');
    await trigger(request([{ type: 'calculate', label: 'Double', variables: ['n'], formula: 'n*2', decimals: 0 }], 'Cache'));
    const field = '[data-testid=gb-calc-0-n]';
    const evaluations = async () => (await calls('evaluate_calc_formula')).length;
    const settle = (n) => until(async () => (await page.textContent('[data-testid=gb-result-0]')) === `= ${n * 2}`, `the value of ${n}`);
    for (let n = 1; n <= 512; n++) {
      await page.fill(field, String(n));
      await settle(n);
    }
    check((await evaluations()) === 512, '512 values ask the back end 512 times');
    await page.fill(field, '1');
    await settle(1);
    check((await evaluations()) === 512, 'a value asked before comes from the cache');
    await page.fill(field, '513');
    await settle(513);
    await page.fill(field, '2');
    await settle(2);
    check((await evaluations()) === 514, 'the 513th answer emptied the cache: an old value is asked again');
    await page.keyboard.press('Escape');
    await idle();
  }
  check(pageErrors.length === 0, `no page errors: ${pageErrors.join('; ')}`);
  await page.unroute('**/ipc/expand_genius_snippet');

  // A whole expansion: the abbreviation typed into a host application opens
  // the builder, which the keys answer; the text replaces the abbreviation
  // and the application is frontmost again.
  {
    const template = 'Dear $(input:Name:text), (m*: good morning/ e: good evening)!';
    const created = await programInvoke(p, 'create_genius_snippet', { snippet: { abbreviation: 'gdear', title: 'Greeting', template, tags: [] } });
    check(created.ok, `a genius snippet is created over /ipc: ${JSON.stringify(created.body)}`);
    await p.control('POST', '/apps', { bundleId: 'com.example.editor', name: 'Editor', text: '' });
    const origin = (await p.state()).focused;
    const seq = Math.max(0, ...(await events()).map((e) => e.seq));
    await page.evaluate(() => (window.__calls.length = 0));
    await p.control('POST', '/keys', { text: 'gdear ' });
    const triggered = await until(async () => (await events(seq)).find((e) => e.name === 'genius-snippet-triggered'), 'genius-snippet-triggered');
    check(triggered.payload.chars_to_delete === 'gdear'.length, `the trigger deletes the typed abbreviation (${triggered.payload.chars_to_delete})`);
    check(triggered.payload.snippet.abbreviation === 'gdear' && triggered.payload.parsed.segments.length === 5, 'it carries the snippet and its parsed template');
    check(Object.keys(triggered.payload).join() === 'snippet,parsed,caret_x,caret_y,chars_to_delete',
          `the trigger's members in their order: ${Object.keys(triggered.payload)}`);
    check(Object.keys(triggered.payload.snippet).slice(0, 3).join() === 'id,abbreviation,title',
          `the snippet's members in record order: ${Object.keys(triggered.payload.snippet)}`);
    const shown = (await p.state()).windows.find((w) => w.label === 'genius-builder');
    check(shown.visible && shown.focused, 'the builder window is shown with the focus');
    await page.waitForSelector('[data-testid=gb-title]:has-text("Greeting")');
    await shot(page, '04-triggered');
    await page.keyboard.type('Ann');
    await page.keyboard.press('Enter');
    await page.keyboard.press('e');
    const expanded = await until(async () => (await events(seq)).find((e) => e.name === 'expand-snippet'), 'expand-snippet');
    check(expanded.payload.chars_to_delete === 0, 'expand-snippet carries chars_to_delete 0');
    check(Object.keys(expanded.payload).join() === 'snippet_id,content,chars_to_delete',
          `expand-snippet's members in their order: ${Object.keys(expanded.payload)}`);
    check(expanded.payload.snippet_id === created.body?.id, 'for the genius snippet');
    const typed = await until(async () => {
      const s = await p.state();
      return s.focused?.text?.startsWith('Dear Ann, good evening!') && s;
    }, 'the text in the field');
    check(!typed.focused.text.includes('gdear'), `the text replaced the abbreviation: ${JSON.stringify(typed.focused.text)}`);
    check(typed.focused.pid === origin.pid && typed.focused.bundleId === 'com.example.editor', 'the origin application is frontmost again');
    check(typed.windows.find((w) => w.label === 'genius-builder')?.visible === false, 'the builder window is hidden');
    const useCount = async () => (await programInvoke(p, 'get_genius_snippet', { id: created.body?.id })).body?.useCount;
    await until(async () => (await useCount()) === 1, 'the use count', 5000).catch(() => null);
    const uses = await useCount();
    check(uses === 1, `the use is counted (${uses})`);
  }
} catch (e) {
  check(false, e.stack || e);
  if (p) console.log(p.stderr.slice(-4000));
} finally {
  if (browser) await browser.close().catch(() => {});
  if (p) await p.stop();
  backend.stop();
}
finish();
