// The report parser in Chromium and end to end, against the built program and
// the local backend, signed in. The parser page is fed "show-parser-result"
// by the test: toggling a parser parses again, the templates view generates a
// report, Apply hides the window before the text goes back, and failures show
// the error view. The template picker starts DuroZivevo mode with the chosen
// template (null for "None"). Then the whole road in a host application: the
// field's text to the parser commands and back, a text command typed into
// the field, and DuroZivevo with autoparse started by a click through the
// host's pointer. Screenshots (1200x800) go to the given folder.
//
//   node tests/e2e/parser.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import { check, failures, finish, launchBrowser, programInvoke, recordCalls, recordedCalls, screenshotsIn, scriptArgs, shot, startBackend, startProgram, tempDir, until, untilListening } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('parser.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-parser-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'parser@quillon.local';
const kPassword = 'parser-password-1';
backend.addUser(kEmail, kPassword);
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };

let p = null;
let browser = null;

async function events(after = 0) {
  return (await p.control('GET', `/events?after=${after}`)).body ?? [];
}
async function lastSeq() {
  return Math.max(0, ...(await events()).map((e) => e.seq));
}
async function invokeOk(name, args) {
  const r = await programInvoke(p, name, args);
  if (!r.ok) throw new Error(`${name} failed: ${JSON.stringify(r.body)}`);
  return r.body;
}
async function changeSettings(change) {
  const current = await invokeOk('get_settings', {});
  await invokeOk('update_settings', { settings: { ...current, ...change } });
}
const windowOf = (s, label) => s.windows.find((w) => w.label === label);

try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const login = await programInvoke(p, 'auth_login', { email: kEmail, password: kPassword, force: false });
  check(login.ok && login.body?.success === true, 'the account signs in');
  browser = await launchBrowser(path.join(tmp, 'profile'));
  await browser.addInitScript(recordCalls);
  const base = new URL(p.mainUrl).origin;
  const key = /key=([^&]+)/.exec(new URL(p.mainUrl).hash)[1];
  const calls = recordedCalls;

  // The parser page.
  {
    await p.control('POST', '/windows/ensure-ready', { label: 'parser' });
    const page = await browser.newPage();
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(String(e)));
    await page.goto(`${base}/parser.html?label=parser#key=${key}`);
    check((await page.title()) === 'Parser', 'the page is titled "Parser"');
    check(await page.isVisible('[data-testid=parser-processing]'), 'with nothing loaded it shows "Processing..."');
    await untilListening(page, 'show-parser-result');
    await until(async () => (await calls(page, 'list_report_templates')).length > 0, 'the templates are loaded');

    const input = 'quiste que mide 2 x 3 x 4 cm\nhernia discal  L4-L5 , L5-S1 \nsin otros hallazgos';
    const first = await invokeOk('parse_text_with_parsers', { input, parsers: ['prettifier', 'calculate_volume'] });
    await invokeOk('plugin:event|emit', { event: 'show-parser-result', payload: first });
    await page.waitForSelector('[data-testid=diff-right]');
    const right = () => page.textContent('[data-testid=diff-right]');
    check((await right()).includes('(volumen aproximado de 12 cc)'), 'the result column shows the volume');
    const counts = ['modified', 'removed', 'added'].filter((k) => first.stats[k]).map((k) => `${first.stats[k]} ${k}`).join(', ');
    const summary = await page.textContent('[data-testid=parser-summary]');
    check(counts !== '' && summary === counts, `the header counts the changes: ${summary}`);
    const resultRows = first.diff.filter((r) => r.right_line_num !== null).length;
    check((await page.$$('[data-testid=diff-right] .line')).length === resultRows, 'the result column skips rows without a result line');
    check(await page.isEnabled('[data-testid=parser-apply]'), '"Apply Changes" is enabled when there are changes');
    await shot(page, '01-parser-diff');

    // Toggling a parser parses the page's input again with the new set.
    await page.evaluate(() => (window.__calls.length = 0));
    await page.click('[data-testid=parser-calculate_volume]');
    await until(async () => !(await right()).includes('volumen'), 'the result without volumes');
    const reparse = (await calls(page, 'parse_text_with_parsers')).map((c) => c.args);
    check(JSON.stringify(reparse) === JSON.stringify([{ input, parsers: ['prettifier'] }]), `the toggle re-runs the parsers: ${JSON.stringify(reparse)}`);
    await page.click('[data-testid=parser-prettifier]');
    await until(async () => (await page.textContent('[data-testid=parser-summary]')) === 'No changes', 'no parser, no changes');
    check(await page.isDisabled('[data-testid=parser-apply]'), '"Apply Changes" is disabled without changes');

    // Templates: a report without findings cannot be applied.
    check((await page.getAttribute('[data-testid=tab-templates]', 'title')) === 'Use medical report templates', 'the templates tab is offered');
    await page.route('**/ipc/apply_report_template', (route) =>
      route.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify({ hallazgos: [], acute_findings: [], impresion: 'Sin hallazgos.', unmatched_user_text: [] }) }));
    await page.click('[data-testid=tab-templates]');
    await page.waitForSelector('text=No findings generated');
    check((await page.textContent('[data-testid=parser-apply]')) === 'Apply Report', 'the templates view applies a report');
    check(await page.isDisabled('[data-testid=parser-apply]'), '"Apply Report" stays disabled without findings');
    await page.unroute('**/ipc/apply_report_template');
    await page.click('[data-testid=template-pgcl]');
    await page.waitForSelector('[data-testid=report-findings]');
    const applied = (await calls(page, 'apply_report_template')).map((c) => c.args);
    check(applied.every((a) => a.input === input && a.templateSnippet === 'pgcl'), `the report is made from the page's input: ${JSON.stringify(applied)}`);
    check(/^\d+ findings/.test(await page.textContent('[data-testid=parser-summary]')), 'the header counts the findings');
    check(await page.isEnabled('[data-testid=parser-apply]'), '"Apply Report" is enabled with findings');
    await shot(page, '02-parser-report');

    // Apply: the window hides, then the text goes back 100 ms later.
    let replaced = null;
    await page.route('**/ipc/replace_text_after_parsing', (route) => {
      replaced = JSON.parse(route.request().postData());
      route.fulfill({ status: 200, contentType: 'application/json', body: 'null' });
    });
    await page.evaluate(() => (window.__calls.length = 0));
    await page.click('[data-testid=parser-apply]');
    await until(() => replaced, 'the replace call');
    const order = await page.evaluate(() => window.__calls.map((c) => [c.name, c.t]));
    const hideAt = order.find(([n]) => n === 'plugin:window|hide')?.[1];
    const replaceAt = order.find(([n]) => n === 'replace_text_after_parsing')?.[1];
    check(hideAt !== undefined && replaceAt - hideAt >= 95, `Apply hides the window first, then replaces (${Math.round(replaceAt - hideAt)} ms)`);
    const report = await invokeOk('apply_report_template', { input, templateSnippet: 'pgcl' });
    const want = `${report.hallazgos.join('\n')}\n\nIMPRESION:\n${report.impresion}`;
    check(replaced.newText === want, `the report is written as findings, a blank line and the impression: ${JSON.stringify(replaced.newText)}`);
    // The page sends the hide without waiting for its answer.
    await until(async () => windowOf(await p.state(), 'parser')?.visible !== true, 'the parser hidden').catch(() => null);
    check(windowOf(await p.state(), 'parser')?.visible !== true, 'the parser window is hidden');
    await page.waitForSelector('[data-testid=parser-processing]');
    check(true, 'after applying the page is empty again');

    // A failed replace is shown in the error view.
    await page.unroute('**/ipc/replace_text_after_parsing');
    await page.route('**/ipc/replace_text_after_parsing', (route) =>
      route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('Failed to post key events') }));
    await invokeOk('plugin:event|emit', { event: 'show-parser-result', payload: first });
    await page.waitForSelector('[data-testid=diff-right]');
    await page.click('[data-testid=parser-apply]');
    await page.waitForSelector('[data-testid=parser-error]');
    check((await page.textContent('[data-testid=parser-error-text]')) === 'Failed to post key events', 'a failed apply shows its error');
    await shot(page, '03-parser-error');
    await page.click('text=Close');
    await page.waitForSelector('[data-testid=parser-processing]');

    // "parser-error" from the back end, and Escape.
    await invokeOk('plugin:event|emit', { event: 'parser-error', payload: 'No text captured' });
    await page.waitForSelector('text=Parser Error');
    check((await page.textContent('[data-testid=parser-error-text]')) === 'No text captured', '"parser-error" shows the error view');
    await invokeOk('plugin:event|emit', { event: 'show-parser-result', payload: first });
    await page.waitForSelector('[data-testid=diff-right]');
    check(await page.isChecked('[data-testid=parser-calculate_volume]'), 'a new result resets the parsers to the default pair');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[data-testid=parser-processing]');
    check(true, 'Escape clears the result');
    check(pageErrors.length === 0, `no page errors: ${pageErrors.join('; ')}`);
    await page.close();
  }

  // The template picker.
  {
    await invokeOk('show_holy_parser_picker', {});
    const shown = windowOf(await p.state(), 'holy-parser-picker');
    check(shown?.visible && shown?.focused, 'show_holy_parser_picker shows and focuses the picker');
    const page = await browser.newPage();
    await page.goto(`${shown.url}#key=${key}`);
    check((await page.title()) === 'Template Picker', 'the page is titled "Template Picker"');
    await page.waitForSelector('[data-testid=picker-pgcl]');
    check((await page.textContent('[data-testid=picker-pgcl]')).endsWith('CT Colum...'), 'a long name is cut to 8 characters');
    check((await page.getAttribute('[data-testid=picker-pgcl]', 'title')) === 'CT Columna Lumbar (columna lumbar)', 'the tooltip names the region');
    check((await page.textContent('[data-testid=picker-pgcl] .icon')) === '🦴', 'a spine template has the spine icon');
    await shot(page, '04-picker');

    const pick = async (selector) => {
      await page.evaluate(() => (window.__calls.length = 0));
      await page.click(selector);
      // Answered, not just sent: the mode and the hidden picker are read next.
      await until(async () => {
        const sent = await calls(page, 'trigger_holy_parser_with_template');
        return sent.length === 1 && sent[0].answered;
      }, 'the trigger');
      return page.evaluate(() => window.__calls.map((c) => c.name));
    };
    let names = await pick('[data-testid=picker-pgcl]');
    check(names.indexOf('plugin:window|hide') < names.indexOf('trigger_holy_parser_with_template'), 'a click hides the picker first');
    check(JSON.stringify((await calls(page, 'trigger_holy_parser_with_template'))[0].args) === '{"template":"pgcl"}', 'the template is sent by its snippet');
    check((await invokeOk('is_holy_parser_active', {})) === true, 'DuroZivevo mode is on');
    check(windowOf(await p.state(), 'holy-parser-picker')?.visible === false, 'the picker is hidden');
    await invokeOk('cancel_holy_parser', {});
    names = await pick('[data-testid=picker-none]');
    check(JSON.stringify((await calls(page, 'trigger_holy_parser_with_template'))[0].args) === '{"template":null}', '"None" sends null');
    await invokeOk('cancel_holy_parser', {});
    check((await invokeOk('is_holy_parser_active', {})) === false, 'cancel_holy_parser ends the mode');
    await page.close();
  }

  // The field's text through the parser commands and back.
  const frame = { x: 200, y: 200, width: 800, height: 400 };
  const launch = (text) => p.control('POST', '/apps', { bundleId: 'com.example.editor', name: 'Editor', text, windows: [{ title: 'report.txt', frame }] });
  const fieldText = async () => (await p.state()).focused?.text;
  {
    await launch('Quiste que mide 2 x 3 x 4 cm.');
    const text = await invokeOk('get_selected_text_for_parsing', {});
    check(text === 'Quiste que mide 2 x 3 x 4 cm.', `get_selected_text_for_parsing answers the field's text: ${JSON.stringify(text)}`);
    const parsed = await invokeOk('parse_text_with_parsers', { input: text, parsers: ['calculate_volume'] });
    check(parsed.output.includes('(volumen aproximado de 12 cc)') && parsed.changes_made, `calculate_volume adds the volume: ${JSON.stringify(parsed.output)}`);
    await invokeOk('replace_text_after_parsing', { newText: parsed.output });
    const after = await until(async () => ((await fieldText()) === parsed.output ? true : null), 'the result in the field').catch(() => false);
    check(after, `replace_text_after_parsing leaves the result in the field: ${JSON.stringify(await fieldText())}`);
  }

  // A text command typed after the field's text.
  {
    await changeSettings({
      textCommandsEnabled: true,
      textCommands: [{ id: 'tc-1', name: 'Prettify', trigger: '/pp', action: 'parsers', parsers: ['prettifier'], templateName: null, disabled: false }],
    });
    await launch('hernia discal  L4-L5 , L5-S1 ');
    await p.control('POST', '/keys', { text: '/pp ' });
    const done = await until(async () => ((await fieldText()) === 'Hernia discal L4-L5 y L5-S1.' ? true : null), 'the transformed field').catch(() => false);
    check(done, `typing "/pp " transforms the field: ${JSON.stringify(await fieldText())}`);
    const line = await until(() => p.stdout.includes('[TextTransform] Completed - 28 chars replaced'), 'the completed line', 5000).catch(() => false);
    check(line, 'stdout: the transform completed');
  }

  // DuroZivevo with autoparse: one click in the field replaces its text.
  {
    await changeSettings({ duroZivevoAutoparse: true, duroZivevoParsers: ['prettifier', 'calculate_volume'] });
    await launch('quiste que mide 2 x 3 x 4 cm');
    const seq = await lastSeq();
    await invokeOk('trigger_holy_parser', {});
    check((await invokeOk('is_holy_parser_active', {})) === true, 'trigger_holy_parser starts the mode');
    const x = frame.x + 100, y = frame.y + 100;
    await p.control('POST', '/pointer', { events: [{ type: 'move', x, y }, { type: 'click', x, y, button: 'left' }] });
    const complete = await until(async () => (await events(seq)).find((e) => e.name === 'holy-parser-complete'), 'holy-parser-complete').catch(() => null);
    check(complete?.payload?.success === true && complete?.payload?.autoparse === true, `"holy-parser-complete" after the autoparse: ${JSON.stringify(complete?.payload)}`);
    const want = 'Quiste que mide 2 x 3 x 4 cm (volumen aproximado de 12 cc).';
    const replaced = await until(async () => ((await fieldText()) === want ? true : null), 'the replaced field').catch(() => false);
    check(replaced, `the click replaced the field's text in place: ${JSON.stringify(await fieldText())}`);
    check((await invokeOk('is_holy_parser_active', {})) === false, 'the mode ends after the autoparse');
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
