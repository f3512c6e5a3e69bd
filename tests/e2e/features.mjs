// The features view in Chromium against the built program and the local
// backend, signed in: the catalog (collapse, search), a feature switch that
// writes only its key, the skins restyling a second page, Window Rules,
// Madness's key bindings, Chords (a chain picked for a chord), the list and
// map editors, the empowered mouse's values and the Keyboard Layout Enforcer.
// Every category and several feature pages are saved as 1200x800 screenshots.
//
//   node tests/e2e/features.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, failures, finish, launchBrowser, pageInvoke, recordCalls, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, text, until, untilListening, visible, watchUnknownCommands } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('features.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

// The per-system keys (window rules among them) are kept in os_settings.json.
const osSettings = (p) => {
  const f = path.join(p.dataDir, 'os_settings.json');
  return fs.existsSync(f) ? JSON.parse(fs.readFileSync(f, 'utf8')).items?.[0]?.values ?? null : null;
};
const changedKeys = (a, b) => [...new Set([...Object.keys(a), ...Object.keys(b)])].filter((k) => JSON.stringify(a[k]) !== JSON.stringify(b[k])).sort();

const tmp = tempDir('quillon-features-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'features@quillon.local';
const kPassword = 'features-password-1';
backend.addUser(kEmail, kPassword);

let p = null;
let browser = null;

async function openFeature(page, id) {
  await page.fill('[data-testid=feature-search]', '');
  await page.click(`[data-testid=feature-${id}]`);
  await page.waitForSelector(`[data-testid=feature-page-${id}]`);
  await page.waitForSelector('[data-testid=feature-settings] >> text=Loading settings…', { state: 'detached', timeout: 5000 }).catch(() => {});
}

const kCategories = ['ascended', 'quick_menus', 'typing_expansion', 'keyboard', 'pointer', 'focus_discipline', 'windows_display'];

try {
  p = await startProgram(program, path.join(tmp, 'data'), { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) });
  browser = await launchBrowser(path.join(tmp, 'profile'));
  const page = await browser.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  const unknownCommands = watchUnknownCommands(page);

  await signInOnPage(page, p.mainUrl, kEmail, kPassword);
  check(await visible(page, '[data-testid=main-layout]'), 'signed in, the main layout shows');

  // The catalog: seven categories in order, with counts.
  await page.click('[data-testid=open-features]');
  check(await visible(page, '[data-testid=feature-list]'), 'Features opens the catalog');
  const order = await page.$$eval('.feature-category', (els) => els.map((e) => e.getAttribute('data-testid')));
  check(JSON.stringify(order) === JSON.stringify(kCategories.map((c) => `category-${c}`)), `the categories in order: ${order}`);
  check((await page.textContent('[data-testid=right-hint]')).includes('Select a feature to view details and settings'), 'the hint shows while nothing is selected');
  const variant = (await pageInvoke(page, 'get_build_variant')).body;
  check(((await page.$('[data-testid=feature-text_commands]')) === null) === (variant === 'clean'), `text_commands is listed unless the variant is clean (${variant})`);

  // Collapse and expand a category.
  await page.click('[data-testid=category-head-keyboard]');
  check((await page.$('[data-testid=feature-chords]')) === null, 'a collapsed category hides its features');
  check((await page.textContent('[data-testid=category-keyboard] [data-testid=category-count]')) === '7', 'a collapsed category keeps its count');
  await shot(page, '01-keyboard-collapsed');
  await page.click('[data-testid=category-head-keyboard]');
  check(await visible(page, '[data-testid=feature-chords]', 2000), 'expanding shows the features again');

  // Search "mouse".
  await page.fill('[data-testid=feature-search]', 'mouse');
  const shown = await page.$$eval('.feature-category', (els) => els.map((e) => e.getAttribute('data-testid')));
  check(!shown.includes('category-ascended') && !shown.includes('category-focus_discipline'), `categories without a match are hidden: ${shown}`);
  check((await page.textContent('[data-testid=category-pointer] [data-testid=category-count]')) === '4', 'the pointer category counts its four matches');
  await shot(page, '02-search-mouse');
  await page.fill('[data-testid=feature-search]', 'no such feature');
  check(await visible(page, '[data-testid=no-features]', 2000), 'a search without matches says so');
  await page.fill('[data-testid=feature-search]', '');

  // One screenshot per category, with its first feature's page open.
  for (const [i, c] of kCategories.entries()) {
    const first = await page.$eval(`[data-testid=category-${c}] .feature-entry`, (e) => e.getAttribute('data-testid').slice('feature-'.length));
    await openFeature(page, first);
    await page.locator(`[data-testid=category-head-${c}]`).scrollIntoViewIfNeeded();
    await shot(page, `03-category-${i + 1}-${c}`);
  }

  // Minato Mode: the switch writes only its key; its controls follow it.
  await openFeature(page, 'minato_mode');
  check(await page.isDisabled('[data-testid=control-minatoDelayMs]'), 'Minato Delay is disabled while the feature is off');
  await shot(page, '04-minato-off');
  const before = await until(() => p.settingsFile(), 'settings.json');
  check(before.minatoMode !== true, 'Minato Mode starts off');
  await page.click('[data-testid=feature-switch]');
  const after = await until(() => { const s = p.settingsFile(); return s && s.minatoMode === true && s; }, 'minatoMode in settings.json');
  check(JSON.stringify(changedKeys(before, after)) === JSON.stringify(['minatoMode', 'settingsUpdatedAt']), `only minatoMode and the stamp changed: ${changedKeys(before, after)}`);
  await until(async () => !(await page.isDisabled('[data-testid=control-minatoDelayMs]')), 'Minato Delay enabled');
  check(!(await page.isDisabled('[data-testid=control-minatoMouseExitTrigger]')), 'both Minato controls are enabled once it is on');
  check((await page.$('[data-testid=feature-minato_mode] [data-testid=status-dot].on')) !== null, 'the status dot turns green');
  // An out-of-range delay is brought to the nearest end.
  await page.fill('[data-testid=control-minatoDelayMs]', '5000');
  await page.press('[data-testid=control-minatoDelayMs]', 'Enter');
  await until(() => p.settingsFile()?.minatoDelayMs === 2000, 'minatoDelayMs clamped to 2000');
  check(true, 'a delay of 5000 is stored as 2000');
  await shot(page, '05-minato-on');

  // Skins: retro restyles a second open page; win95 as well.
  const origin = new URL(p.mainUrl).origin;
  const key = /key=([^&]+)/.exec(p.mainUrl)[1];
  await browser.addInitScript(recordCalls);
  const popup = await browser.newPage();
  await popup.goto(`${origin}/popup.html?label=popup#key=${key}`);
  await popup.waitForSelector('.popup');
  // The popup reads the skin, then listens for changes: a change before that is missed.
  await untilListening(popup, 'skin-changed');
  const popupBg = () => popup.evaluate(() => getComputedStyle(document.querySelector('.popup')).backgroundColor);
  const plainBg = await popupBg();
  await openFeature(page, 'skins');
  await page.selectOption('[data-testid=control-activeSkin]', 'retro');
  await until(async () => (await popup.evaluate(() => document.documentElement.getAttribute('data-skin'))) === 'retro', 'the popup follows the retro skin');
  check((await popupBg()) !== plainBg, `the popup restyled: ${plainBg} -> ${await popupBg()}`);
  check((await page.evaluate(() => document.documentElement.getAttribute('data-skin'))) === 'retro', 'the main window is retro');
  check(p.settingsFile()?.activeSkin === 'retro', 'activeSkin is stored');
  await shot(page, '06-skins-retro');
  await page.selectOption('[data-testid=control-activeSkin]', 'win95');
  await until(async () => (await popup.evaluate(() => document.documentElement.getAttribute('data-skin'))) === 'win95', 'the popup follows the win95 skin');
  await shot(page, '07-skins-win95');
  await openFeature(page, 'chords');
  await shot(page, '08-chords-win95');
  await page.selectOption('[data-testid=control-activeSkin]', 'standard').catch(() => {});
  await openFeature(page, 'skins');
  await page.selectOption('[data-testid=control-activeSkin]', 'standard');
  await until(async () => (await popup.evaluate(() => document.documentElement.getAttribute('data-skin'))) === null, 'the popup back to standard');
  await popup.close();

  // Window Rules: snippets in a folder and its subfolder.
  const work = (await pageInvoke(page, 'create_snippet_folder', { folder: { name: 'Work' } })).body;
  const mail = (await pageInvoke(page, 'create_snippet_folder', { folder: { name: 'Mail', parentId: work.id } })).body;
  const sig = (await pageInvoke(page, 'create_snippet', { snippet: { name: 'Signature', abbreviation: 'sig', content: 'Best, A.', tags: [], folderId: mail.id } })).body;
  const top = (await pageInvoke(page, 'create_snippet', { snippet: { name: 'Hello', abbreviation: 'hlo', content: 'Hello there', tags: [], folderId: work.id } })).body;
  check(!!sig?.id && !!top?.id, 'snippets in a folder and its subfolder exist');
  const form = (await pageInvoke(page, 'create_genius_snippet', { snippet: { abbreviation: 'gform', title: 'Order form', template: 'Qty $(input:Qty:text)', tags: [] } })).body;
  check(!!form?.id, 'a genius snippet exists');
  await openFeature(page, 'ignore_windows');
  await page.click('[data-testid=add-rule]');
  await page.waitForSelector('[data-testid=rule-0]');
  await page.selectOption('[data-testid=rule-0-match]', 'title_words');
  await page.fill('[data-testid=rule-0-title]', '12 of 34');
  await page.press('[data-testid=rule-0-title]', 'Enter');

  check(await visible(page, '[data-testid=no-title-words]'), '"12 of 34" shows the no-words notice');
  check((await page.textContent('[data-testid=no-title-words]')) === 'No usable words — this rule matches nothing', 'the notice text');
  await page.selectOption('[data-testid=rule-0-mode]', 'only');
  await page.waitForSelector('[data-testid=rule-0-picker] [data-testid=folder-Work]');
  // The genius snippets come from their own command, named by their title.
  const geniusRow = page.locator('[data-testid=rule-0-picker] .pick-row', { hasText: 'Order form' });
  check((await geniusRow.count()) === 1 && (await geniusRow.textContent()).includes('gform') && (await geniusRow.textContent()).includes('Genius'),
    'the genius snippet is listed by its title with its abbreviation and the Genius badge');
  check((await page.locator('[data-testid=rule-0-picker] .error').count()) === 0, 'the picker reports no loading error');
  await page.click('[data-testid=rule-0-picker] [data-testid=folder-Work]');
  const rule = await until(() => {
    const r = osSettings(p)?.windowRules?.[0];
    return r && r.policy?.selection?.folderIds?.length > 0 && r;
  }, 'the rule with its folder in os_settings.json');
  check(rule.matcher.matchType === 'title_words' && rule.matcher.title === '12 of 34', `the matcher is stored: ${JSON.stringify(rule.matcher)}`);
  check(rule.policy.mode === 'only', 'the policy is "only"');
  check(rule.policy.selection.folderIds.includes(mail.id), 'the subfolder is selected with its folder');
  check(rule.policy.selection.snippetIds.includes(sig.id) && rule.policy.selection.snippetIds.includes(top.id), 'the subfolder\'s snippets are saved too');
  await page.locator('[data-testid=rule-0]').scrollIntoViewIfNeeded();
  await shot(page, '09-window-rules');
  await page.click('[data-testid=rule-0-remove]');
  await until(() => (osSettings(p)?.windowRules ?? []).length === 0, 'the rule removed');
  check(true, '"Remove rule" removes it');

  // Chords: with Madness on, its system chord is listed and locked.
  await openFeature(page, 'madness_mode');
  await page.click('[data-testid=feature-switch]');
  await until(() => p.settingsFile()?.madnessModeEnabled === true, 'Madness on');
  await page.reload();
  await page.waitForSelector('[data-testid=main-layout]');
  await page.click('[data-testid=open-features]');
  // Madness's key bindings: a key is saved, then previewed with the bindings
  // as stored; a sequence is checked as a whole.
  await openFeature(page, 'madness_mode');
  const binding = page.locator('[data-testid=binding-left] input').first();
  await binding.fill('k');
  await binding.press('Enter');
  await until(() => p.settingsFile()?.madnessKeyBindings?.left === 'k', 'the left binding stored');
  check(await until(async () => (await page.textContent('[data-testid=binding-left] [data-testid=binding-note]')) === 'k: Move left', 'note')
    .then(() => true, () => false), `the new key previews as "Move left": ${await page.textContent('[data-testid=binding-left] [data-testid=binding-note]')}`);
  const up = page.locator('[data-testid=binding-up] input').first();
  await up.fill('shift:;');
  await up.press('Enter');
  check(await visible(page, '[data-testid=binding-up] .error', 3000), 'a refused binding says why');
  check(p.settingsFile()?.madnessKeyBindings?.up === undefined, 'and is not stored');
  await page.fill('input[aria-label="Key sequence"]', 'ck');
  await page.click('[data-testid=try-sequence]');
  check(await visible(page, '[data-testid=sequence-result] >> text=Valid sequence.', 3000), '"ck" is a valid sequence');
  check((await page.textContent('[data-testid=sequence-result] li:nth-child(2)'))?.includes('Copy → left'), 'its second step copies to the left');
  await page.locator('[data-testid=binding-left]').scrollIntoViewIfNeeded();
  await shot(page, '09b-madness-bindings');
  await page.fill('input[aria-label="Key sequence"]', 'c');
  await page.click('[data-testid=try-sequence]');
  check(await visible(page, '[data-testid=sequence-result] >> text=/sequence ends mid-command/', 3000), 'a verb alone ends mid-command');

  // Highlight Mode: its hold behaviour is named for what the release does.
  await openFeature(page, 'highlight_mode');
  const behaviours = await page.$$eval('[data-testid=control-highlightModeTriggerMode] option', (els) => els.map((e) => e.textContent));
  check(JSON.stringify(behaviours) === JSON.stringify(['Toggle', 'Hold to stay (release exits)']), `Highlight Mode's shortcut behaviours: ${behaviours}`);
  await page.selectOption('[data-testid=control-highlightModeTriggerMode]', 'hold').catch(() => null);
  await until(() => p.settingsFile()?.highlightModeTriggerMode === 'hold', 'the hold behaviour stored').catch(() => null);
  check(p.settingsFile()?.highlightModeTriggerMode === 'hold', 'choosing it stores "hold"');
  await shot(page, '09b2-highlight-behaviour');
  // Its shortcut is captured from a key press, not typed as text.
  await page.click('[data-testid=shortcut-highlightModeShortcut]').catch(() => null);
  await page.keyboard.down('Control');
  await page.keyboard.down('Shift');
  await page.keyboard.press('KeyH');
  await page.keyboard.up('Shift');
  await page.keyboard.up('Control');
  const captured = await text(page, '[data-testid=recording-highlightModeShortcut]');
  check(captured === 'Ctrl+Shift+H', `the shortcut field reads the keys pressed (${captured})`);
  await shot(page, '09b3-shortcut-captured');
  await page.click('[data-testid=recorder-highlightModeShortcut] button:has-text("Confirm")').catch(() => null);
  const storedShortcut = async () => (await pageInvoke(page, 'get_settings')).body?.highlightModeShortcut;
  await until(async () => (await storedShortcut()) === 'Ctrl+Shift+H', 'the captured shortcut stored').catch(() => null);
  check((await storedShortcut()) === 'Ctrl+Shift+H', 'Confirm stores the captured shortcut');
  check(await visible(page, '[data-testid=shortcut-highlightModeShortcut] >> text=Ctrl+Shift+H', 5000), 'and the field shows it');

  // A chain to pick for a chord.
  const chain = await pageInvoke(page, 'chain_upsert', {
    chain: { id: '6f0e2a3c-1b2d-4e5f-8a9b-0c1d2e3f4a5b', name: 'Morning', showInRadial: false, steps: [{ type: 'wait', ms: 500 }] },
  });
  check(chain.ok, `a chain is saved: ${JSON.stringify(chain.body)}`);
  await openFeature(page, 'chords');
  check(await visible(page, '[data-testid="chord-system:madness-toggle"]'), 'the Madness system chord is listed');
  await page.click('[data-testid=add-chord]');
  await page.fill('[data-testid=chord-keys]', 'j l');
  await page.selectOption('[data-testid=chord-action-kind]', 'run_chain');
  // The editor reads the chains when it opens; the picker shows once they are in.
  const chainChoices = () => page.$$eval('[data-testid=chord-chain] option', (os) => os.map((o) => o.textContent));
  await until(async () => (await chainChoices()).includes('Morning'), 'the chains read').catch(() => null);
  check((await chainChoices()).includes('Morning'), 'the chain picker lists the chain');
  check((await page.textContent('[data-testid=run-chain-note]'))?.includes('does not start the chain'), 'beside it: a chord does not start a chain on this platform');
  await page.locator('[data-testid=run-chain-note]').scrollIntoViewIfNeeded();
  await shot(page, '09c-chords-run-chain');
  await page.selectOption('[data-testid=chord-chain]', '6f0e2a3c-1b2d-4e5f-8a9b-0c1d2e3f4a5b');
  await page.click('[data-testid=save-chord]');
  await page.waitForSelector('[data-testid=chord-editor]', { state: 'detached' });
  check((await pageInvoke(page, 'get_settings')).body.chords?.some((c) => c.action?.type === 'run_chain' && c.action.chainId === '6f0e2a3c-1b2d-4e5f-8a9b-0c1d2e3f4a5b'),
    'the chord is saved with its chain');
  check(await visible(page, '.chord-action >> text=Run Chain: Morning', 2000), 'and listed by the chain\'s name');
  // A command chord stores the name the chord executor acts on.
  await page.click('[data-testid=add-chord]');
  await page.fill('[data-testid=chord-keys]', 'k l');
  await page.selectOption('[data-testid=chord-action-kind]', 'command');
  const commandValues = await page.$$eval('[data-testid=chord-command] option', (os) => os.map((o) => o.value));
  check(['cycle_case', 'didivovuv', 'radial_menu', 'ocr_to_clipboard', 'dictation_set_anchor', 'tether_push', 'tether_discard'].every((v) => commandValues.includes(v)),
    `the commands carry the executor's names: ${commandValues}`);
  // What a command does on this platform shows in its choice before it is
  // picked, and beside the choice once picked, in the executor's words.
  const commandLabels = Object.fromEntries(await page.$$eval('[data-testid=chord-command] option', (os) => os.map((o) => [o.value, o.textContent])));
  check(['madness', 'power_user', 'highlight', 'gestures', 'cycle_case', 'radial_menu', 'dictation_set_anchor'].every((v) => commandLabels[v]?.endsWith(' — not available on this computer')),
    `the commands the executor does not carry out say so in their choice: ${JSON.stringify(commandLabels)}`);
  check(['toggle_newline', 'toggle_expansion', 'toggle_didivovuv', 'toggle_smart_editor'].every((v) => commandLabels[v]?.endsWith(' — does nothing on this computer')),
    'the four toggles say they do nothing here');
  check(['didivovuv', 'tether_push', 'tether_discard'].every((v) => !commandLabels[v]?.includes('macOS')), 'the commands that run here carry no note');
  check((await page.$$eval('[data-testid=chord-action-kind] option', (os) => os.map((o) => o.textContent))).includes('Run Chain — does nothing on this computer'),
    'Run Chain says so before it is picked');
  await page.selectOption('[data-testid=chord-command]', 'radial_menu');
  const radialNote = await page.textContent('[data-testid=chord-command-note]').catch(() => '');
  check(radialNote.includes("never fires") && radialNote.includes("\"command 'radial_menu' not available on macOS — no-op\""),
    `beside a picked command: what the chord does here, in the executor's words: ${radialNote}`);
  await page.selectOption('[data-testid=chord-command]', 'madness');
  check((await page.textContent('[data-testid=chord-command-note]').catch(() => '')).includes('The system chord "Madness mode toggle" starts it.'), 'the Madness command points at the system chord');
  await page.locator('[data-testid=chord-command-note]').scrollIntoViewIfNeeded();
  await shot(page, '09d-chords-command-note');
  await page.selectOption('[data-testid=chord-command]', { label: 'Trigger Didivovuv' });
  check((await page.$('[data-testid=chord-command-note]')) === null, 'a command that runs here shows no note');
  await page.click('[data-testid=save-chord]');
  await page.waitForSelector('[data-testid=chord-editor]', { state: 'detached' });
  const commandChord = (await pageInvoke(page, 'get_settings')).body.chords?.find((c) => JSON.stringify([...c.keys].sort()) === '["k","l"]');
  check(commandChord?.action?.type === 'command' && commandChord.action.command === 'didivovuv', `"Trigger Didivovuv" is stored as didivovuv: ${JSON.stringify(commandChord?.action)}`);
  await page.click('[data-testid=add-chord]');
  await page.fill('[data-testid=chord-keys]', 'a s d');
  await page.selectOption('[data-testid=chord-action-kind]', 'text');
  await page.fill('input[aria-label=Text]', 'hello');
  await page.click('[data-testid=save-chord]');
  await page.waitForSelector('[data-testid=chord-editor]', { state: 'detached' });
  const chordsNow = async () => (await pageInvoke(page, 'get_settings')).body.chords ?? [];
  check((await chordsNow()).some((c) => JSON.stringify([...c.keys].sort()) === '["a","d","s"]'), 'the chord A+S+D is saved');
  await page.click('[data-testid=add-chord]');
  await page.fill('[data-testid=chord-keys]', 'd a s');
  await page.selectOption('[data-testid=chord-action-kind]', 'text');
  await page.fill('input[aria-label=Text]', 'again');
  await page.click('[data-testid=save-chord]');
  check((await page.textContent('[data-testid=chord-error]')).includes('already used by the chord'), 'the same keys in another order are refused');
  check((await chordsNow()).filter((c) => JSON.stringify([...c.keys].sort()) === '["a","d","s"]').length === 1, 'the duplicate is not saved');
  await page.fill('[data-testid=chord-keys]', 'q');
  await page.click('[data-testid=save-chord]');
  check((await page.textContent('[data-testid=chord-error]')) === 'Need at least 2 distinct chord keys.', 'one key is refused');
  await shot(page, '10-chords-refused');
  await page.click('[data-testid=chord-editor] button:has-text("Cancel")');
  await page.click('[data-testid="chord-system:madness-toggle"] [data-testid=edit-chord]');
  check(await visible(page, '[data-testid=locked-action]', 2000), 'a system chord shows its action locked');
  check((await page.$('[data-testid=chord-editor] [data-testid=chord-action-kind]')) === null, 'a system chord offers no action choice');
  await shot(page, '11-chords-system');
  await page.click('[data-testid=chord-editor] button:has-text("Cancel")');

  // Keyboard Layout Enforcer: this system cannot list keyboards; the page shows why.
  // Features whose shortcut or key answers this platform's refusal, or that
  // do nothing here, say so above their settings before anything is pressed.
  const platformNotes = [
    ['mouse_throttle', '“Mouse speed control not available on this platform”'],
    ['selfish_mode', '“Selfish Mode is only available on Windows”'],
    ['screen_ocr', '“Screen capture failed: Screen capture is only supported on Windows”'],
    ['mouse_focuser', 'no mouse focuser'],
    ['border_focuser', 'no border focuser'],
    ['alt_tab_marker', 'no Alt-Tab marker'],
  ];
  for (const [id, words] of platformNotes) {
    await openFeature(page, id);
    const note = (await page.textContent('[data-testid=feature-platform-note]', { timeout: 3000 }).catch(() => '')) ?? '';
    check(note.includes(words), `${id}: the page says what it does here (${note})`);
  }
  await openFeature(page, 'mouse_throttle');
  await shot(page, '11b-platform-note');
  await openFeature(page, 'smart_editor_tools');
  check((await page.textContent('[data-testid=row-autoCloseBracketsEnabled]'))?.includes('Has no effect on this computer.'), 'a switch without use here says so');
  await openFeature(page, 'radial_menu');
  check((await page.textContent('[data-testid=row-radialMenuIncludeWorkspaces]'))?.includes('“Workspaces are only supported on Windows”') &&
        (await page.textContent('[data-testid=row-radialMenuIncludeMonitors]'))?.includes('“Monitor handling is only available on Windows”'),
    'the radial menu\'s workspace and monitor items say what choosing one answers here');

  await openFeature(page, 'force_keyboard_layout');
  check(await visible(page, '[data-testid=layout-off]', 2000), 'while off, the page asks to switch the feature on');
  await page.click('[data-testid=feature-switch]');
  check(await visible(page, '[data-testid=layouts-error]'), 'a failed get_installed_keyboard_layouts shows its text');
  await shot(page, '12-layout-error');
  // A host that has keyboards: they are listed by klid, the first of equal klids winning.
  const layouts = [
    { hkl: '1', displayName: 'English', languageTag: 'en-US', klid: '00000409', keyboardName: 'US' },
    { hkl: '2', displayName: 'German', languageTag: 'de-DE', klid: '00000407', keyboardName: 'German' },
    { hkl: '3', displayName: 'English (2)', languageTag: 'en-GB', klid: '00000409', keyboardName: 'US duplicate' },
  ];
  let currentCalls = 0;
  await page.route('**/ipc/get_installed_keyboard_layouts', (r) => r.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(layouts) }));
  await page.route('**/ipc/get_current_keyboard_layout', (r) => { currentCalls++; r.fulfill({ status: 200, contentType: 'application/json', body: JSON.stringify(layouts[1]) }); });
  await page.click('[data-testid=feature-switch]');
  await page.waitForSelector('[data-testid=layout-off]');
  await page.click('[data-testid=feature-switch]');
  await page.waitForSelector('[data-testid=layout-select]');
  const options = await page.$$eval('[data-testid=layout-select] option', (os) => os.map((o) => o.textContent));
  check(JSON.stringify(options) === JSON.stringify(['Select a keyboard...', 'US', 'German']), `the installed keyboards: ${options}`);
  await until(() => currentCalls >= 2, 'the current keyboard polled');
  check((await page.textContent('[data-testid=layout-current]')) === 'German', 'the current keyboard shows');
  await page.selectOption('[data-testid=layout-select]', '00000407');
  await until(() => p.settingsFile()?.forcedKeyboardKlid === '00000407', 'forcedKeyboardKlid stored');
  await shot(page, '13-layout-enforcer');
  await page.click('[data-testid=feature-switch]');
  // A poll sent just before the switch can still reach the route after it: wait
  // until the page shows the feature off and no request is in flight any more.
  await page.waitForSelector('[data-testid=layout-off]');
  for (let last = -1, i = 0; last !== currentCalls && i < 10; i++) {
    last = currentCalls;
    await page.waitForTimeout(500);
  }
  const stopped = currentCalls;
  await page.waitForTimeout(2200);
  check(currentCalls === stopped, 'polling stops when the feature is off');

  // The list and map editors, and the empowered mouse's values.
  await openFeature(page, 'smart_editor_tools');
  await page.fill('[data-testid=control-smartEditorToolsExcludedApps]', ' Code, Xcode ,code');
  await page.press('[data-testid=control-smartEditorToolsExcludedApps]', 'Enter');
  await until(() => JSON.stringify(p.settingsFile()?.smartEditorToolsExcludedApps) === '["Code","Xcode","code"]', 'the excluded apps stored');
  check(true, 'the excluded apps are stored as a list');
  await openFeature(page, 'half_qwerty');
  await page.fill('[data-testid=control-keyboardInverterCustomMap] input[aria-label=Key]', 'Q');
  await page.fill('[data-testid=control-keyboardInverterCustomMap] input[aria-label="Mirrored to"]', 'P');
  await page.click('[data-testid=control-keyboardInverterCustomMap] button:has-text("Add")');
  await until(() => p.settingsFile()?.keyboardInverterCustomMap?.Q === 'P', 'the custom map stored');
  check(await visible(page, '[data-testid=control-keyboardInverterCustomMap] li >> text=Q', 2000), 'the mirror override Q → P is listed');
  await openFeature(page, 'empowered_mouse');
  const leftAction = page.locator('[data-testid=control-empoweredMouseLeftAction]');
  check(JSON.stringify(await leftAction.locator('option').evaluateAll((os) => os.map((o) => o.value))) === '["none","select_line","select_to_start","select_to_end"]',
    'the empowered mouse offers the values the program acts on');
  await leftAction.selectOption('select_line');
  await until(() => p.settingsFile()?.empoweredMouseLeftAction === 'select_line', 'the left action stored');
  check(true, 'choosing "Select the whole line" stores select_line');
  await shot(page, '13b-empowered-mouse');

  // New layers and Alt profiles: the first layer is a Space layer, the
  // first profile "Default"; later ones are named by their place.
  await openFeature(page, 'keyboard_layers');
  const stored = async (key) => (await pageInvoke(page, 'get_settings')).body[key] ?? [];
  await page.click('[data-testid=add-layer]');
  await page.waitForSelector('[data-testid="layer-Space Layer"]');
  await page.click('[data-testid=add-layer]');
  const layers = await until(async () => ((await stored('keyboardLayers')).length === 2 ? stored('keyboardLayers') : null), 'two layers stored');
  check(layers[0].name === 'Space Layer' && layers[0].triggerKey === 'Space' && layers[0].activationDelayMs === 150 && layers[0].playSound === true,
    `the first layer: ${JSON.stringify(layers[0])}`);
  check(layers[1].name === 'Layer 2' && layers[1].triggerKey === '', `the second layer: ${JSON.stringify(layers[1])}`);
  check(await page.locator('[data-testid="layer-Space Layer"] [data-testid=layer-trigger]').inputValue() === 'space', 'the Space layer shows the Spacebar as its trigger');
  await shot(page, '13c-keyboard-layers-added');
  await openFeature(page, 'empowered_alt');
  await page.click('[data-testid=alt-page] >> text=Add profile');
  await until(async () => (await stored('empoweredAltProfiles')).length === 1, 'the first profile stored');
  await page.click('[data-testid=alt-page] >> text=Add profile');
  const alt = await until(async () => {
    const s = (await pageInvoke(page, 'get_settings')).body;
    return s.empoweredAltProfiles?.length === 2 ? s : null;
  }, 'two profiles stored');
  check(alt.empoweredAltProfiles[0].name === 'Default' && alt.empoweredAltActiveProfileId === alt.empoweredAltProfiles[0].id,
    `the first profile: ${JSON.stringify(alt.empoweredAltProfiles[0])}`);
  check(alt.empoweredAltProfiles[1].name === 'Profile 2', `the second profile: ${alt.empoweredAltProfiles[1].name}`);

  // A few more pages as they look.
  for (const [i, id] of ['half_qwerty', 'musical_notes', 'keyboard_layers', 'empowered_alt', 'radial_menu', 'brutaloid_mode'].entries()) {
    await openFeature(page, id);
    await shot(page, `14-page-${i + 1}-${id}`);
  }

  // Entering the view again clears the selection.
  await page.click('[data-testid=open-settings]');
  await page.click('[data-testid=open-features]');
  check(await visible(page, '[data-testid=right-hint]', 2000), 'entering Features again shows no feature');
  // The Mouse Menu's chooser names each snippet once, with its abbreviation, by name.
  for (const [name, abbreviation] of [['zzaddr', 'zzaddr'], ['Signature', 'sig']]) {
    await pageInvoke(page, 'create_snippet', { snippet: { name, abbreviation, content: `${name} text`, tags: [] } });
  }
  await openFeature(page, 'mouse_menu');
  await until(async () => (await page.$$('[data-testid=mouse-menu-choice] option')).length >= 3, 'the chooser').catch(() => null);
  const chooser = await page.$$eval('[data-testid=mouse-menu-choice] option', (os) => os.map((o) => o.textContent).slice(1));
  const byName = [...chooser].sort((a, b) => a.toLowerCase().localeCompare(b.toLowerCase()));
  check(chooser.includes('Signature — sig') && chooser.includes('zzaddr') && !chooser.some((t) => t.includes('zzaddr — zzaddr')) && JSON.stringify(chooser) === JSON.stringify(byName),
    `the chooser names each snippet once, in name order (${JSON.stringify(chooser)})`);
  await shot(page, '20-mouse-menu-chooser');
  check(pageErrors.length === 0, `no page errors: ${pageErrors.join('; ')}`);
  check(unknownCommands.length === 0, `the page called no command the program lacks: ${unknownCommands.join('; ')}`);
} catch (e) {
  check(false, e?.stack ?? e);
} finally {
  await browser?.close().catch(() => {});
  if (p) {
    await p.stop();
    if (failures) console.log(p.stderr.slice(-4000));
  }
  await backend.stop?.();
}
finish('all passed', (n) => `${n} failed`);
