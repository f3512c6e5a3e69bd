// The Option key's features on the built program, signed in: a remapping
// profile turns Option + g into "x" in the application in front; the
// held-modifier bar follows a held Control key (window, frame, hook call and
// the chip on the page in Chromium); both Shift keys print the emergency
// release.
//
//   node tests/e2e/option_key.mjs <program> <local backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import { check, finish, kLimitMs, launchBrowser, programInvoke, screenshotsIn, scriptArgs, startBackend, startProgram, tempDir, until } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('option_key.mjs', ['program', 'local backend', 'screenshot folder']);
screenshotsIn(shots);

const windowOf = (state, label) => state.windows.find((w) => w.label === label);

const tmp = tempDir('quillon-optkey-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
backend.addUser('demo@quillon.local', 'demo-password-1');
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const login = await programInvoke(p, 'auth_login', { email: 'demo@quillon.local', password: 'demo-password-1' });
  check(login.ok && login.body?.success === true, `signed in: ${JSON.stringify(login.body)}`);

  const app = await p.control('POST', '/apps', { bundleId: 'com.example.editor', name: 'Editor', text: '' });
  check(app.status === 200, `the application starts: ${JSON.stringify(app.body)}`);

  // Remapping: the profile {"G": "X"} in force, Option held, g pressed.
  const current = await programInvoke(p, 'get_settings');
  const settings = {
    ...current.body,
    empoweredAltEnabled: true,
    empoweredAltProfiles: [{ id: 'p1', name: 'Letters', mappings: { G: 'X' }, superchargedMappings: {} }],
    empoweredAltActiveProfileId: 'p1',
  };
  const saved = await programInvoke(p, 'update_settings', { settings });
  check(saved.ok, `settings saved: ${JSON.stringify(saved.body).slice(0, 200)}`);
  const typed = await p.control('POST', '/keys', {
    keys: [{ key: 'Alt', action: 'down' }, { key: 'KeyG' }, { key: 'Alt', action: 'up' }],
  });
  check(typed.status === 200, `keys played: ${JSON.stringify(typed.body)}`);
  const field = await until(async () => ((await p.state()).focused.text === 'x' ? 'x' : null), 'the field holds "x"').catch(
    async () => (await p.state()).focused.text,
  );
  check(field === 'x', `Option + g typed "x" (field: ${JSON.stringify(field)})`);

  // The held-modifier bar.
  const u = new URL(p.mainUrl);
  browser = await launchBrowser(path.join(tmp, 'profile'));
  const bar = await browser.newPage();
  const loaded = await bar.goto(`${u.origin}/modifier-overlay.html?label=modifier-overlay${u.hash}`);
  check(loaded.status() === 200, 'modifier-overlay.html is served');
  await bar.waitForFunction(() => typeof window.modifierOverlaySet === 'function');
  check((await bar.locator('#modifier-container .modifier-key').count()) === 0, 'the bar starts empty');

  const on = await programInvoke(p, 'set_modifier_overlay_enabled', { enabled: true });
  check(on.ok && on.body === null, `set_modifier_overlay_enabled answers null: ${JSON.stringify(on.body)}`);
  await until(() => p.stdout.includes('[ModifierOverlay] Enabled state changed to: true'), 'the enabled line').catch(() => null);
  check(p.stdout.includes('[ModifierOverlay] Enabled state changed to: true'), 'stdout: the enabled line');
  const seq = Math.max(0, ...((await p.control('GET', '/events')).body ?? []).map((e) => e.seq));
  await p.control('POST', '/keys', { keys: [{ key: 'ControlLeft', action: 'down' }] });
  const shown = await until(async () => {
    const w = windowOf(await p.state(), 'modifier-overlay');
    return w?.visible ? w : null;
  }, 'the bar is shown').catch(() => null);
  check(!!shown, 'holding Control shows "modifier-overlay"');
  const displays = (await p.state()).displays ?? [];
  const mon = displays[0]?.frame ?? { x: 0, y: 0, width: 1920, height: 1080 };
  check(shown?.frame?.x === mon.x + mon.width - 55 - 26 && shown?.frame?.y === mon.y + mon.height - 38,
        `placed bottom right for one chip: ${JSON.stringify(shown?.frame)}`);
  const hook = await until(async () => ((await p.control('GET', `/events?after=${seq}`)).body ?? []).find(
    (e) => e.name === 'hook:modifierOverlaySet' && e.target === 'modifier-overlay' && e.payload?.[0]?.length === 1), 'the hook call').catch(() => null);
  check(JSON.stringify(hook?.payload) === JSON.stringify([[{ kind: 'modifier', label: 'Ctrl' }]]),
        `the hook call carries one chip: ${JSON.stringify(hook?.payload)}`);
  const chip = await until(async () => (await bar.locator('#modifier-container span.modifier-key.modifier').allTextContents()).join(','),
    'the chip on the page').catch(() => '');
  check(chip === 'Ctrl', `the page shows the Ctrl chip (${chip})`);
  await bar.screenshot({ path: path.join(shots, 'modifier-overlay.png') });

  await p.control('POST', '/keys', { keys: [{ key: 'ControlLeft', action: 'up' }] });
  const hidden = await until(async () => (windowOf(await p.state(), 'modifier-overlay')?.visible === false ? true : null),
    'the bar hides').catch(() => false);
  check(hidden, 'releasing Control hides the bar');
  const cleared = await until(async () => ((await bar.locator('#modifier-container .modifier-key').count()) === 0 ? true : null),
    'the page clears').catch(() => false);
  check(cleared, 'the page clears its chips');

  // The brutaloid: the left Option key held puts modal editing in force,
  // its release leaves it.
  const fresh = await programInvoke(p, 'get_settings');
  const brutal = await programInvoke(p, 'update_settings', {
    settings: { ...fresh.body, brutaloidEnabled: true, brutaloidVariant: 'full', brutaloidLeftLayer: 'madness', madnessModeEnabled: true },
  });
  check(brutal.ok, `brutaloid settings saved: ${JSON.stringify(brutal.body).slice(0, 120)}`);
  await p.control('POST', '/keys', { keys: [{ key: 'Alt', action: 'down' }] });
  const entered = await until(async () => (await programInvoke(p, 'madness_status')).body === true, 'modal editing entered').catch(() => false);
  check(entered, 'holding the left Option key enters modal editing');
  await p.control('POST', '/keys', { keys: [{ key: 'Alt', action: 'up' }] });
  const left = await until(async () => (await programInvoke(p, 'madness_status')).body === false, 'modal editing left').catch(() => false);
  check(left, 'releasing it leaves modal editing');
  check(/reconcile none -> madness bits L=true R=false gen=\d+/.test(p.sessionLog()), 'the session log has the reconcile line');

  // Both Shift keys together.
  await p.control('POST', '/keys', {
    keys: [{ key: 'ShiftLeft', action: 'down' }, { key: 'ShiftRight', action: 'down' },
           { key: 'ShiftRight', action: 'up' }, { key: 'ShiftLeft', action: 'up' }],
  });
  const line = '[Emergency] Both Shift keys detected - releasing all modifiers';
  await until(() => p.stdout.includes(line), 'the emergency line', kLimitMs).catch(() => null);
  check(p.stdout.includes(line), 'stdout: both Shift keys release everything');
} catch (e) {
  check(false, e.stack || e);
} finally {
  if (browser) await browser.close().catch(() => null);
  if (p) {
    const code = await p.stop();
    check(code === 0, `the program exits 0 (${code})`);
  }
  await backend.stop?.();
}
finish();
