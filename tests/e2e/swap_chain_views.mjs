// The main window's hotswap and chain views in Chromium against the built
// program, the local backend and a host application: Didivovuv on shows the
// tab; a pattern hotswap is tried on sample text, refused without an anchor,
// saved, and offered when its text is selected in the application; AND mode
// sends scope "line"; a stored hotswap with two swaps is listed and switched
// off. Chains on shows the tab; a chain built from steps types into the
// application, reads "Abort" while it runs and reports completion, fails on
// a step this platform cannot play, and stops on Abort; a secret text is
// masked and never logged; turning chains off falls back to Snippets.
// Screenshots (1200x800) go to the given folder.
//
//   node tests/e2e/swap_chain_views.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import {
  check, finish, kLimitMs, launchBrowser, pageListening, programInvoke, recordCalls, recordedCalls, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend,
  startProgram, tempDir, until, visible, watchUnknownCommands,
} from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('swap_chain_views.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const eventually = (fn, what, limit = kLimitMs) => until(fn, what, limit).then(() => true, () => false);

// An event as another window emits it (a page does not hear its own).
async function emitEvent(p, event, payload = null) {
  const u = new URL(p.mainUrl);
  const res = await fetch(`${u.origin}/ipc/${encodeURIComponent('plugin:event|emit')}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillon-Key': /key=([^&]+)/.exec(u.hash)[1], 'X-Quillon-Label': 'popup' },
    body: JSON.stringify({ event, payload }),
  });
  if (!res.ok) throw new Error(`emit ${event}: ${await res.text()}`);
}

// The field's first cell is 12 points right of and 40 below the window's
// corner; cells are 8 points wide and rows 16 high.
const kLeft = 100 + 12;
const kTop = 100 + 40;
const colX = (col) => kLeft + 8 * col;
const rowY = (row) => kTop + 16 * row + 8;

const tmp = tempDir('quillon-swapchain-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'swaps@quillon.local';
const kPassword = 'swaps-password-1';
const kSecret = 'pin-7319-secret';
backend.addUser(kEmail, kPassword);

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), {
    'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }),
  });
  browser = await launchBrowser(path.join(tmp, 'profile'));
  await browser.addInitScript(recordCalls);
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const unknownCommands = watchUnknownCommands(page);
  await signInOnPage(page, p.mainUrl, kEmail, kPassword);
  await page.waitForSelector('[data-testid=snippet-list]');
  const events = async (name) => (await p.control('GET', '/events?after=0')).body.filter((e) => e.name === name);
  const focusedText = async () => (await p.state()).focused?.text;
  const toast = (text) => visible(page, `.toast:has-text(${JSON.stringify(text)})`);
  const switchFeature = async (id, key) => {
    await page.click('[data-testid=open-features]');
    await page.fill('[data-testid=feature-search]', '');
    await page.click(`[data-testid=feature-${id}]`);
    await page.waitForSelector(`[data-testid=feature-page-${id}]`);
    await page.click('[data-testid=feature-switch]');
    await until(() => p.settingsFile()?.[key] === true, `${key} on`);
  };

  // ---- Hotswaps ----
  check((await page.$('[data-testid=tab-hotswaps]')) === null, 'no Hotswappables tab while Didivovuv is off');
  await switchFeature('didivovuv_mode', 'didivovuvEnabled');
  await page.click('[data-testid=control-didivovuvHotswapsEnabled]');
  await until(() => p.settingsFile()?.didivovuvHotswapsEnabled === true, 'hotswaps in selections on');
  check(await visible(page, '[data-testid=tab-hotswaps]'), 'turning Didivovuv on shows the tab');
  check((await page.getAttribute('[data-testid=tab-hotswaps]', 'title')) === 'Didivovuv Hotswappables', 'titled "Didivovuv Hotswappables"');
  await page.click('[data-testid=tab-hotswaps]');
  check(await visible(page, '[data-testid=hotswap-list] >> text=No hotswaps yet. Create one!'), 'the empty list says so');

  await page.click('[data-testid=new-hotswap]');
  check(await visible(page, '[data-testid=hotswap-editor]'), '"New Hotswap" opens the editor');
  await page.click('[data-testid=mode-pattern]');
  await page.fill('input[name=hotswap-trigger]', 'dear {{name}}');
  await page.fill('[name=hotswap-swap-0]', 'Hello {{name}}');
  await page.fill('input[name=hotswap-sample]', 'dear Ana');
  check(await visible(page, '[data-testid=hotswap-preview][data-matched=true]'), 'the test on "dear Ana" matches');
  check((await page.textContent('[data-testid=preview-capture]'))?.includes('“Ana”'), 'and shows the capture {{name}} = Ana');
  check((await page.textContent('[data-testid=preview-output]')) === 'Becomes: Hello Ana', 'and the swap it makes');
  await shot(page, 'hs-01-pattern-test');

  // Pattern errors: one the page refuses, one the back end answers.
  await page.fill('input[name=hotswap-trigger]', '{{name}}');
  check((await page.textContent('[data-testid=pattern-error]').catch(() => null)) === 'Nothing to anchor on — this matches every selection.', 'a pattern of captures only is refused');
  check(await page.isDisabled('[data-testid=save-hotswap]'), 'and Save is blocked');
  await page.fill('input[name=hotswap-trigger]', 'dear {{a}}{{b}}');
  check(await visible(page, '[data-testid=pattern-error]:has-text("side by side")'), "the preview's pattern error shows under the pattern");
  check(await page.isDisabled('[data-testid=save-hotswap]'), 'and blocks Save');
  await shot(page, 'hs-02-pattern-error');
  await page.fill('input[name=hotswap-trigger]', 'dear {{name}}');
  await page.waitForSelector('[data-testid=pattern-error]', { state: 'detached' });
  await page.click('[data-testid=save-hotswap]');
  check(await toast('Hotswap created!'), '"Hotswap created!"');
  check(await visible(page, '[data-testid=hotswap-line]:text-is("dear {{name}} ⇄ Hello {{name}}")'), 'the list shows "dear {{name}} ⇄ Hello {{name}}"');
  const all = async () => (await programInvoke(p, 'didivovuv_hotswaps_get_all')).body;
  const dear = (await all()).find((h) => h.trigger === 'dear {{name}}');
  check(dear?.pattern === true && dear.matchMode === 'exact' && dear.swaps[0]?.scope === 'trigger', `stored as a pattern with match mode exact: ${JSON.stringify(dear)}`);

  // Selecting the text in an application offers the swap.
  await p.control('POST', '/apps', {
    bundleId: 'com.example.editor', name: 'Editor', text: 'dear Ana',
    windows: [{ title: 'Draft', frame: { x: 100, y: 100, width: 600, height: 400 } }],
  });
  await p.control('POST', '/pointer', {
    events: [
      { type: 'down', x: colX(0) - 2, y: rowY(0) },
      { type: 'move', x: colX(8) + 6, y: rowY(0), waitMs: 150 },
      { type: 'up', x: colX(8) + 6, y: rowY(0) },
    ],
  });
  const offered = await until(async () => (await events('show-SmartComplete')).at(-1), 'the popup', kLimitMs).catch(() => null);
  const first = offered?.payload?.matches?.[0];
  check(first?.type === 'hotswap' && first.content === 'Hello Ana', `selecting "dear Ana" offers "Hello Ana" (${JSON.stringify(first)})`);

  // AND mode sends scope "line" for every swap.
  await page.click('[data-testid=new-hotswap]');
  await page.click('[data-testid=mode-and]');
  check((await page.textContent('[data-testid=mode-help]')) === 'AND matches replace the whole line', 'AND says it replaces the whole line');
  await page.fill('input[name=hotswap-trigger]', 'kg');
  await page.fill('[name=hotswap-swap-0]', 'kilogram');
  await page.click('[data-testid=add-swap]');
  await page.fill('[name=hotswap-swap-1]', 'kilos');
  await page.click('[data-testid=save-hotswap]');
  check(await toast('Hotswap created!'), 'the AND hotswap is created');
  const created = (await recordedCalls(page, 'didivovuv_hotswaps_create')).at(-1)?.args?.hotswap;
  check(created?.matchMode === 'and' && created.pattern === false && created.swaps.length === 2 && created.swaps.every((s) => s.scope === 'line'),
    `AND sends scope "line" for every swap: ${JSON.stringify(created)}`);

  // A stored hotswap with two swaps, announced by "hotswaps-changed".
  const asap = await programInvoke(p, 'didivovuv_hotswaps_create', { hotswap: { trigger: 'asap', swaps: [{ replacement: 'as soon as possible' }, { replacement: 'right away' }] } });
  await emitEvent(p, 'hotswaps-changed');
  const asapRow = `[data-testid=hotswap-row][data-id="${asap.body.id}"]`;
  check(await visible(page, `${asapRow} [data-testid=hotswap-line]:text-is("asap ⇄ as soon as possible, right away")`), 'hotswaps-changed lists the stored hotswap with both swaps');
  await page.click(`${asapRow} [data-testid=hotswap-switch]`);
  check(await eventually(async () => (await all()).find((h) => h.id === asap.body.id)?.enabled === false, 'off'), 'switching it off persists (didivovuv_hotswaps_get_all)');
  check(await visible(page, `${asapRow}.disabled`), 'and the row shows it off');
  await page.click(`${asapRow} .flat-body`);
  check(await visible(page, '[data-testid=hotswap-editor] >> text=Edit Hotswap'), 'a click opens it in the editor');
  check((await page.isChecked('input[name=hotswap-enabled]')) === false, 'which shows it switched off');
  // The list's switch while it is open: the editor follows, and a Save keeps it.
  await page.click(`${asapRow} [data-testid=hotswap-switch]`);
  check(await eventually(async () => page.isChecked('input[name=hotswap-enabled]'), 'editor on'), 'switched on in the list, the open editor follows');
  await page.fill('[name=hotswap-swap-1]', 'right now');
  // A swap may hold two lines.
  await page.click('[name=hotswap-swap-0]');
  await page.keyboard.press('End');
  await page.keyboard.press('Enter');
  await page.keyboard.type('(ASAP)');
  await page.click('[data-testid=save-hotswap]');
  check(await eventually(async () => (await all()).find((x) => x.id === asap.body.id)?.swaps[0]?.replacement === 'as soon as possible\n(ASAP)', 'two lines'),
    'Enter in a swap starts its second line, and the two lines are stored');
  check(await eventually(async () => { const h = (await all()).find((x) => x.id === asap.body.id); return h?.enabled === true && h.swaps[1]?.replacement === 'right now'; }, 'saved'),
    'a Save from the editor keeps it on');
  await shot(page, 'hs-03-list');
  // A hotswap deleted elsewhere clears the editor.
  await programInvoke(p, 'didivovuv_hotswaps_delete', { id: asap.body.id });
  await emitEvent(p, 'hotswaps-changed');
  check(await visible(page, '[data-testid=right-hint]:has-text("Select a hotswap or create a new one")'), 'a hotswap deleted elsewhere clears the editor');

  // "open-hotswap-creator" opens a new hotswap with the selection as trigger.
  await page.click('[data-testid=tab-snippets]');
  await emitEvent(p, 'open-hotswap-creator', { trigger: 'brb' });
  check(await visible(page, '[data-testid=hotswap-editor] >> text=New Hotswap'), 'open-hotswap-creator opens a new hotswap');
  check((await page.inputValue('input[name=hotswap-trigger]')) === 'brb', 'with the trigger it was given');
  await page.click('[data-testid=hotswap-editor] button:has-text("Cancel")');
  if (await visible(page, '[data-testid=unsaved-dialog]', 2000)) await page.click('[data-testid=unsaved-discard]');

  // ---- Chains ----
  check((await page.$('[data-testid=tab-chains]')) === null, 'no Chains tab while chains are off');
  await switchFeature('chains', 'chainsEnabled');
  check(await visible(page, '[data-testid=tab-chains]'), 'turning chains on shows the tab');
  await page.click('[data-testid=tab-chains]');
  check(await visible(page, '[data-testid=chain-list] >> text=No chains yet. Create one!'), 'the empty chain list says so');
  await page.click('[data-testid=new-chain]');
  await page.waitForSelector('[data-testid=chain-editor]');
  check((await page.locator('[data-testid=chain-step]').count()) === 1 && (await page.getAttribute('[data-testid=chain-step]', 'data-kind')) === 'wait' &&
    (await page.inputValue('input[name=step-0-ms]')) === '500', 'a new chain starts with one Wait step of 500 ms');
  await until(() => pageListening(page, 'chain-status'), 'the editor listening to chain-status');

  // Type Text, then a wait long enough to see it run.
  await page.fill('input[name=chain-name]', 'Greet');
  await page.selectOption('select[name=step-0-kind]', 'type_text');
  await page.fill('textarea[name=step-0-text]', 'Hello from a chain');
  await page.click('[data-testid=add-step]');
  await page.fill('input[name=step-1-ms]', '2500');
  // Kinds change and reset, steps move.
  await page.click('[data-testid=add-step]');
  await page.selectOption('select[name=step-2-kind]', 'type_text');
  await page.fill('textarea[name=step-2-text]', 'draft');
  await page.selectOption('select[name=step-2-kind]', 'press_key');
  await page.selectOption('select[name=step-2-kind]', 'type_text');
  check((await page.inputValue('textarea[name=step-2-text]')) === '', 'changing the kind resets the step');
  const chainKindLabels = await page.$$eval('select[name=step-2-kind] option', (os) => Object.fromEntries(os.map((o) => [o.value, o.textContent])));
  check(['launch_app', 'launch_quicklaunch', 'focus_window', 'press_key', 'key_combo', 'apply_workspace', 'apply_monitor_profile'].every((k) => chainKindLabels[k]?.endsWith(' — fails on this computer')) &&
        ['type_text', 'wait', 'ocr_click', 'clipboard_set'].every((k) => chainKindLabels[k] && !chainKindLabels[k].includes('macOS')),
    `the step kinds that fail a run here say so before they are picked: ${JSON.stringify(chainKindLabels)}`);
  await page.selectOption('select[name=step-2-kind]', 'apply_workspace');
  check(await visible(page, 'select[name=step-2-profileId]'), 'the workspace picker fills from workspace_get_all_profiles');
  await page.click('[data-testid=chain-step]:nth-child(3) button[aria-label="Move step up"]');
  check(JSON.stringify(await page.$$eval('[data-testid=chain-step]', (els) => els.map((e) => e.dataset.kind))) === '["type_text","apply_workspace","wait"]', 'a step moves up');
  await page.click('[data-testid=chain-step]:nth-child(2) button[aria-label="Remove step"]');
  check((await page.locator('[data-testid=chain-step]').count()) === 2, 'a step is removed');
  await page.click('[data-testid=chain-shortcut]');
  await page.keyboard.down('Control');
  await page.keyboard.down('Alt');
  await page.keyboard.press('g');
  await page.keyboard.up('Alt');
  await page.keyboard.up('Control');
  await page.click('[data-testid=chain-recorder] button:has-text("Confirm")');
  await page.check('input[name=chain-radial]');
  await shot(page, 'chain-01-editor');

  await p.control('POST', '/apps', { bundleId: 'com.example.chat', name: 'Chat', text: '' });
  await page.click('[data-testid=run-chain]');
  check(await toast('Chain created!'), 'Run saves the new chain first');
  check(await visible(page, '[data-testid=run-chain]:text-is("Abort")'), 'the Run button reads "Abort" while it runs');
  check(await eventually(async () => (await focusedText()) === 'Hello from a chain', 'the text'), `the application's field receives the text (${JSON.stringify(await focusedText())})`);
  await shot(page, 'chain-02-running');
  check(await visible(page, '[data-testid=chain-status][data-state=done]:has-text("Done — chain completed.")'), '"Done — chain completed." follows');
  check(await visible(page, '[data-testid=run-chain]:text-is("▶ Run")'), 'and the button reads "▶ Run" again');
  check(await toast('Chain "Greet" completed'), 'the shell toasts the completion');
  const greet = (await programInvoke(p, 'chains_get_all')).body.find((c) => c.name === 'Greet');
  check(greet?.shortcut === 'Ctrl+Alt+G' && greet.showInRadial === true && greet.steps.length === 2, `stored with its shortcut and radial entry: ${JSON.stringify(greet)}`);

  // Press Key cannot be played on this platform: the run fails there.
  await page.click('[data-testid=add-step]');
  await page.selectOption('select[name=step-2-kind]', 'press_key');
  check((await page.inputValue('select[name=step-2-key]')) === 'Enter', 'a Press Key step starts on Enter');
  check((await page.textContent('[data-testid=chain-step]:nth-child(3) [data-testid=step-platform-note]'))?.includes('“PressKey is only supported on Windows”'),
    'beside the step, before the run: the error it ends in on this platform');
  check((await page.locator('[data-testid=chain-step]:nth-child(1) [data-testid=step-platform-note]').count()) === 0, 'a step that can act says nothing');
  await page.fill('input[name=step-1-ms]', '0');
  await p.control('POST', '/apps', { bundleId: 'com.example.chat2', name: 'Chat 2', text: '' });
  const upserts = (await recordedCalls(page, 'chain_upsert')).length;
  await page.click('[data-testid=run-chain]');
  check(await eventually(async () => (await recordedCalls(page, 'chain_upsert')).length === upserts + 1, 'the save'), 'Run saves the changed chain first');
  check(await eventually(async () => (await focusedText()) === 'Hello from a chain', 'the text'), 'the text is typed before the key');
  check(await visible(page, `.toast-danger:has-text('Chain "Greet" failed: PressKey is only supported on Windows')`), 'the failure toast names the step that failed');
  check(await visible(page, '[data-testid=chain-status][data-state=failed]'), 'the editor shows the failure');
  await shot(page, 'chain-05-failed');

  // Abort stops a run.
  await page.fill('input[name=step-1-ms]', '60000');
  await page.click('[data-testid=run-chain]');
  await page.waitForSelector('[data-testid=run-chain]:text-is("Abort")');
  await page.click('[data-testid=run-chain]');
  check(await visible(page, '[data-testid=chain-status][data-state=aborted]'), 'Abort stops the run');

  // A bad value answered by chain_upsert keeps the fields and shows the error.
  await page.click('[data-testid=add-step]');
  await page.selectOption('select[name=step-3-kind]', 'ocr_click');
  await page.fill('input[name=step-3-occurrence]', '5000000000');
  await page.click('[data-testid=save-chain]');
  check(await visible(page, '[data-testid=editor-problem]:has-text("chain")'), `an unreadable chain shows the error (${await page.textContent('[data-testid=editor-problem]').catch(() => null)})`);
  check((await page.inputValue('input[name=step-3-occurrence]')) === '5000000000' && (await page.inputValue('input[name=chain-name]')) === 'Greet', 'and the editor keeps its fields');
  await page.click('[data-testid=chain-step]:nth-child(4) button[aria-label="Remove step"]');
  await page.click('[data-testid=save-chain]');
  check(await toast('Chain updated!'), 'the chain saves once the value is fixed');

  // A picker whose command fails shows the error in place of its choices.
  await page.route('**/ipc/monitor_get_all_profiles', (route) => route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify('Monitor profiles could not be read') }));
  await page.click('[data-testid=new-chain]');
  await page.fill('input[name=chain-name]', 'Desk');
  await page.selectOption('select[name=step-0-kind]', 'apply_monitor_profile');
  check(await visible(page, '[data-testid=picker-error]:text-is("Monitor profiles could not be read")'), "a failed picker shows its command's error");
  await page.click('[data-testid=add-step]');
  await page.selectOption('select[name=step-1-kind]', 'activate_focus_profile');
  check(await visible(page, 'select[name=step-1-profileId]'), 'and blocks no other picker');
  await shot(page, 'chain-03-picker-error');
  await page.click('[data-testid=save-chain]');
  check(await toast('Chain created!'), 'nor Save');
  await page.unroute('**/ipc/monitor_get_all_profiles');

  // A secret text: masked on the page, typed into the application, never logged.
  await page.click('[data-testid=new-chain]');
  await page.fill('input[name=chain-name]', 'Unlock');
  await page.selectOption('select[name=step-0-kind]', 'type_text');
  await page.check('input[name=step-0-secret]');
  check((await page.getAttribute('input[name=step-0-text]', 'type')) === 'password', 'a secret text is typed into a password field');
  await page.fill('input[name=step-0-text]', kSecret);
  await p.control('POST', '/apps', { bundleId: 'com.example.locker', name: 'Locker', text: '' });
  await page.click('[data-testid=run-chain]');
  check(await eventually(async () => (await focusedText()) === kSecret, 'the secret'), 'the secret text reaches the application');
  await page.waitForSelector('[data-testid=chain-status][data-state=done]');
  await page.click('[data-testid=chain-row]:has-text("Greet") .flat-body');
  await page.click('[data-testid=chain-row]:has-text("Unlock") .flat-body');
  check((await page.getAttribute('input[name=step-0-text]', 'type')) === 'password', 'reopened, the secret is still masked');
  check(!(await page.textContent('[data-testid=chain-editor]')).includes(kSecret), 'and its text is nowhere on the page');
  await shot(page, 'chain-04-secret');
  check(await visible(page, '[data-testid=chain-row]:has-text("Greet") >> text=Ctrl+Alt+G'), 'the list shows a chain with its shortcut');
  const log = p.sessionLog();
  check(log.includes('run complete') && !log.includes(kSecret), 'the session log never holds the secret text');
  check(!JSON.stringify(await events('chain-status')).includes(kSecret), 'nor does any chain-status event');

  // chainsEnabled off while Chains is open (an editor with changes on screen)
  // falls back to Snippets.
  await page.fill('input[name=chain-name]', 'Unlock later');
  await page.waitForSelector('[data-testid=chain-editor] [data-testid=unsaved-marker]');
  await programInvoke(p, 'update_settings', { settings: { ...(await programInvoke(p, 'get_settings')).body, chainsEnabled: false } });
  await emitEvent(p, 'expansion-disabled-changed');
  check(await eventually(async () => (await page.$('[data-testid=tab-chains]')) === null, 'tab gone'), 'turning chains off removes the tab');
  check(await visible(page, '[data-testid=snippet-list]'), 'and the open Chains view falls back to Snippets');

  // The views follow the interface language.
  await programInvoke(p, 'update_settings', { settings: { ...(await programInvoke(p, 'get_settings')).body, uiLanguage: 'es-CL' } });
  await emitEvent(p, 'language-changed', { uiLanguage: 'es-CL' });
  await page.click('[data-testid=tab-hotswaps]');
  await page.click('[data-testid=new-hotswap]');
  check(await visible(page, '[data-testid=hotswap-editor] >> text=Nuevo intercambio'), 'in Spanish (Chile) the editor reads "Nuevo intercambio"');
  await page.click('[data-testid=mode-pattern]');
  await page.fill('input[name=hotswap-trigger]', '{{nombre}}');
  check((await page.textContent('[data-testid=pattern-error]').catch(() => null)) === 'Nada en qué anclarse: esto coincide con cualquier selección.', 'and refuses an anchorless pattern in Spanish');
  await shot(page, 'hs-04-es-CL');

  check(pageErrors.length === 0, `no page errors: ${pageErrors.join('; ')}`);
  check(unknownCommands.length === 0, `the page called no command the program lacks: ${unknownCommands.join('; ')}`);
} catch (e) {
  check(false, e.stack || e);
  if (p) console.log(p.stderr.slice(-4000));
} finally {
  if (browser) await browser.close().catch(() => {});
  if (p) await p.stop();
  backend.stop();
}
finish();
