// Workspaces on the built program against the local backend. In Chromium:
// the Workspaces section lists, creates (a refused grid size first), edits,
// applies (the platform's refusal) and deletes this device's profiles, and the
// file keeps the other device's profile first; the snap overlay page loads
// and announces itself. Then power-user navigation with one host window: G, 2,
// 2 builds a 2 x 2 grid ("power-user-grid" with four cells), holding 1 and
// letting go moves the window onto cell 1, and applying a stored profile
// answers "Workspaces are only supported on Windows" and removes
// workspace_scratch.json. Screenshots (1200x800) go to the given folder.
//
//   node tests/e2e/workspaces.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import fs from 'node:fs';
import path from 'node:path';
import { check, failures, finish, launchBrowser, pageInvoke, programInvoke, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, text, until, visible } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('workspaces.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const tmp = tempDir('quillon-workspaces-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const kEmail = 'workspaces@quillon.local';
const kPassword = 'workspaces-password-1';
backend.addUser(kEmail, kPassword);
const otherDevice = {
  id: 'bbbbbbbb-1111-4111-8111-111111111111', name: 'Laptop (other device)', deviceId: 'e'.repeat(64),
  monitorGrids: [{ monitorId: 'display-9', monitorName: 'Elsewhere', rows: 1, cols: 2, cells: [] }],
  appProfiles: [{ id: 'cccccccc-1111-4111-8111-111111111111', name: 'Default', monitorCells: [{ monitorId: 'display-9', cells: [] }] }],
  activeAppProfileId: 'cccccccc-1111-4111-8111-111111111111',
  showInRadial: true, createdAt: '2026-01-01T00:00:00+00:00', updatedAt: '2026-01-01T00:00:00+00:00',
};
const files = {
  'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }),
  'workspace_profiles.json': JSON.stringify({ profiles: [otherDevice] }, null, 2),
};

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const profilesFile = () => JSON.parse(fs.readFileSync(path.join(p.dataDir, 'workspace_profiles.json'), 'utf8'));
  const scratchFile = path.join(p.dataDir, 'workspace_scratch.json');
  browser = await launchBrowser(path.join(tmp, 'profile'));
  const u = new URL(p.mainUrl);
  const pageUrl = (page, label) => `${u.origin}/${page}.html?label=${label}${u.hash}`;
  const pageErrors = [];

  const main = await browser.newPage();
  main.on('pageerror', (e) => pageErrors.push(`main: ${e}`));
  await signInOnPage(main, p.mainUrl, kEmail, kPassword);
  check(await visible(main, '[data-testid=main-layout]'), 'signed in, the main layout shows');

  await main.click('[data-testid=open-features]');
  await main.click('[data-testid=feature-workspace_manager]');
  check(await visible(main, '[data-testid=workspace-off]'), 'while the feature is off the section says how to start');
  await main.click('[data-testid=feature-switch]');
  check(await visible(main, '[data-testid=workspace-empty]'), 'with no profiles of this device the section says how to start');
  check((await text(main, '[data-testid=workspace-displays]'))?.includes('Built-in Display'), 'the display is listed');

  await main.click('[data-testid=workspace-add]');
  await main.fill('[data-testid=workspace-name]', 'Desk');
  const grid = '[data-testid^=workspace-grid-display-]';
  check(await visible(main, grid), 'the editor offers the display');
  const rowsBox = await main.$('[data-testid^=workspace-rows-display-]');
  const colsBox = await main.$('[data-testid^=workspace-cols-display-]');
  await rowsBox.fill('11');
  check((await text(main, '[data-testid=workspace-editor-error]')) === 'Rows and columns must be 1 to 10 (Built-in Display).', 'eleven rows are refused');
  check(await main.isDisabled('[data-testid=workspace-save]'), 'and the profile cannot be saved');
  await rowsBox.fill('2');
  await colsBox.fill('3');
  await main.click('[data-testid=workspace-add-app]');
  await main.fill('[data-testid=workspace-app-0]', 'Terminal');
  await main.fill('[data-testid=workspace-colspan-0]', '4');
  check((await text(main, '[data-testid=workspace-editor-error]'))?.includes('does not fit'), 'an app wider than the grid is refused');
  await main.fill('[data-testid=workspace-colspan-0]', '2');
  await shot(main, '01-workspace-editor');
  await main.click('[data-testid=workspace-save]');
  check(await visible(main, '[data-testid="workspace-profile-Desk"]'), 'the new profile is listed');
  check((await text(main, '[data-testid="workspace-profile-Desk"] [data-testid=workspace-summary]')) === '2 × 3 on Built-in Display · 1 app', 'with its grid and app');

  await main.click('[data-testid="workspace-profile-Desk"] [data-testid=workspace-radial]');
  await until(() => profilesFile().profiles.find((x) => x.name === 'Desk')?.showInRadial === false, 'showInRadial saved as false');
  check(true, 'unticking "Show in Radial Menu" saves it');
  check((await text(main, '[data-testid=workspace-platform-note]'))?.includes('answer “Workspaces are only supported on Windows”'),
    'before Apply is pressed the page says what it answers here');
  await main.click('[data-testid="workspace-profile-Desk"] [data-testid=workspace-apply]');
  check(await visible(main, '[data-testid=workspace-notice]'), 'apply answers');
  check((await text(main, '[data-testid=workspace-notice]')) === 'Workspaces are only supported on Windows', 'apply shows the platform\'s refusal');

  await main.click('[data-testid="workspace-profile-Desk"] [data-testid=workspace-edit]');
  await main.fill('[data-testid=workspace-name]', 'Desk 2');
  await main.click('[data-testid=workspace-save]');
  check(await visible(main, '[data-testid="workspace-profile-Desk 2"]'), 'the edited name is listed');
  await main.click('[data-testid=workspace-add]');
  await main.click('[data-testid=workspace-save]');
  check(await visible(main, '[data-testid="workspace-profile-Untitled Workspace"]'), 'an empty name becomes "Untitled Workspace"');
  await shot(main, '02-workspace-profiles');

  const onFile = profilesFile();
  check(JSON.stringify(onFile.profiles[0]) === JSON.stringify(otherDevice), 'the other device\'s profile stays first and unchanged');
  check(onFile.profiles.length === 3 && typeof onFile.ownerId === 'string', 'the file holds three profiles and the owner');
  const desk = onFile.profiles.find((x) => x.name === 'Desk 2');
  check(desk?.monitorGrids?.[0]?.rows === 2 && desk?.appProfiles?.[0]?.monitorCells?.[0]?.cells?.[0]?.colSpan === 2, 'the grid and the app\'s cells are stored');

  await main.click('[data-testid="workspace-profile-Untitled Workspace"] [data-testid=workspace-delete]');
  await until(async () => (await main.$('[data-testid="workspace-profile-Untitled Workspace"]')) === null, 'the profile gone from the list');
  check(profilesFile().profiles.map((x) => x.name).join('|') === 'Laptop (other device)|Desk 2', 'the file lost that profile alone');

  // The snap overlay page.
  const snap = await browser.newPage();
  snap.on('pageerror', (e) => pageErrors.push(`snap: ${e}`));
  await snap.goto(pageUrl('workspace-snap-overlay', 'workspace-snap-overlay'));
  check((await snap.title()) === 'Snap Overlay', 'the snap overlay page is titled "Snap Overlay"');
  check((await snap.$('[data-testid=snap-grid]')) !== null, 'it holds the empty grid container');
  await shot(snap, '03-snap-overlay');

  // Power-user navigation: G, 2, 2, then hold 1.
  const fresh = (await programInvoke(p, 'get_settings')).body;
  const upd = await programInvoke(p, 'update_settings', {
    settings: { ...fresh, powerUserNavEnabled: true, powerUserNavShortcut: 'Ctrl+Alt+P', powerUserNavTriggerMode: 'toggle', powerUserNavCenterCursorOnPick: false },
  });
  check(upd.ok, 'power-user navigation enabled');
  const overlay = await browser.newPage();
  overlay.on('pageerror', (e) => pageErrors.push(`overlay: ${e}`));
  await overlay.goto(pageUrl('command-overlay', 'command-overlay-0'));
  const app = await p.control('POST', '/apps', {
    bundleId: 'com.example.grid', name: 'Grid', focus: true,
    windows: [{ title: 'Grid window', frame: { x: 700, y: 400, width: 400, height: 300 } }],
  });
  check(app.status === 200, 'a host window starts');
  const events = async (after) => (await p.control('GET', `/events?after=${after}`)).body ?? [];
  const seq = Math.max(0, ...(await events(0)).map((e) => e.seq));
  await p.control('POST', '/keys', { keys: [{ key: 'p', modifiers: ['ctrl', 'alt'] }] });
  await until(async () => (await events(seq)).some((e) => e.name === 'power-user-state' && e.payload?.active === true), 'power-user navigation on');
  await p.control('POST', '/keys', { keys: [{ key: 'g' }] });
  const prompt = await until(async () => (await events(seq)).find((e) => e.name === 'power-user-grid-prompt' && e.payload?.active === true), 'the grid prompt');
  check(prompt.payload.monitorName === 'Built-in Display', `the prompt names the display: ${JSON.stringify(prompt.payload)}`);
  const promptText = (sel) => overlay.evaluate((q) => [...(document.getElementById('layer-power-user')?.shadowRoot?.querySelectorAll(`#prompt ${q}`) ?? [])].map((e) => e.textContent).join('|'), sel);
  // The overlay draws the card when the event reaches it.
  await until(async () => (await promptText('h2')) === 'Set a grid for this screen', 'the card drawn').catch(() => null);
  check((await promptText('h2')) === 'Set a grid for this screen', 'the overlay asks for a grid for this screen');
  check((await promptText('.monitor')) === 'Built-in Display', `the monitor line names the display: ${await promptText('.monitor')}`);
  check((await promptText('.slot')) === '·rows|·cols' && (await promptText('.slot.pulse')) === '·rows', 'the rows slot waits, pulsing');
  check((await promptText('.hint')) === 'Type rows, then columns · max 9 cells · Esc to cancel', 'the hint');
  const area = prompt.payload.area;
  const at = await overlay.evaluate(() => { const b = document.getElementById('layer-power-user').shadowRoot.getElementById('prompt'); return [b.style.left, b.style.top]; });
  const want = area ? [`${area.x + area.w / 2 - (prompt.payload.originX ?? 0)}px`, `${area.y + area.h / 2 - (prompt.payload.originY ?? 0)}px`] : ['50%', '50%'];
  check(JSON.stringify(at) === JSON.stringify(want), `the card is centred on the screen area: ${JSON.stringify(at)} for ${JSON.stringify(area)}`);
  await shot(overlay, '04-grid-prompt');
  await p.control('POST', '/keys', { keys: [{ key: '2' }] });
  await until(async () => (await promptText('.slot.pulse')) === '·cols', 'the cols slot pulses').catch(() => null);
  check((await promptText('.slot')) === '2rows|·cols' && (await promptText('.bands span').then((t) => t.split('|').length)) === 2,
    'rows known: the rows slot shows 2, the preview two bands');
  await shot(overlay, '04-grid-prompt-rows');
  await p.control('POST', '/keys', { keys: [{ key: '2' }] });
  const drawn = await until(async () => (await events(seq)).find((e) => e.name === 'power-user-grid' && e.payload?.cells?.length > 0), '"power-user-grid"');
  check(drawn.payload.cells.length === 4, `"power-user-grid" has four cells: ${JSON.stringify(drawn.payload.cells).slice(0, 200)}`);
  const cellsDrawn = () => overlay.evaluate(() => document.getElementById('layer-power-user')?.shadowRoot?.querySelectorAll('.pu-cell').length);
  await until(async () => (await cellsDrawn()) === 4, 'the cells drawn').catch(() => null);
  check((await cellsDrawn()) === 4, 'the overlay draws four cells');
  await shot(overlay, '05-power-user-grid');
  const cell = drawn.payload.cells[0];
  await p.control('POST', '/keys', { keys: [{ key: '1', action: 'down' }, { waitMs: 50 }, { key: '1', action: 'up' }] });
  const frameOf = async () => (await p.state()).apps.find((a) => a.bundleId === 'com.example.grid')?.windows?.[0]?.frame;
  const near = (f) => f && Math.abs(f.x - cell.x) <= 6 && Math.abs(f.y - cell.y) <= 6 && Math.abs(f.x + f.width - cell.x - cell.w) <= 6 && Math.abs(f.y + f.height - cell.y - cell.h) <= 6;
  const placed = await until(async () => { const f = await frameOf(); return near(f) ? f : null; }, 'the window on cell 1').catch(() => null);
  check(placed !== null, `the window's frame equals cell 1 within 6 px: ${JSON.stringify(await frameOf())} vs ${JSON.stringify(cell)}`);
  const hidden = await until(async () => (await events(seq)).some((e) => e.name === 'power-user-grid' && e.payload?.cells?.length === 0), 'the grid hidden').catch(() => false);
  check(hidden, 'the grid closes after the placement');
  check(fs.existsSync(scratchFile), 'the grid went into workspace_scratch.json');
  await p.control('POST', '/keys', { keys: [{ key: 'Escape' }] });

  const stored = profilesFile().profiles.find((x) => x.name === 'Desk 2');
  const applied = await pageInvoke(main, 'workspace_apply_profile', { id: stored.id });
  check(!applied.ok && applied.body === 'Workspaces are only supported on Windows', `apply answers the refusal: ${JSON.stringify(applied.body)}`);
  check(!fs.existsSync(scratchFile), 'and workspace_scratch.json is gone');
  check(pageErrors.length === 0, `no page errors: ${pageErrors.join('; ')}`);
} catch (e) {
  check(false, e?.stack ?? e);
} finally {
  await browser?.close().catch(() => {});
  if (p) {
    await p.stop();
    if (failures) console.log(p.stderr.slice(-4000));
  }
  await backend.stop?.();
  fs.rmSync(tmp, { recursive: true, force: true });
}
finish('all passed', (n) => `${n} failed`);
