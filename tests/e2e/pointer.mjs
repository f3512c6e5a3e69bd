// The pointer's feedback on the built program, signed in, with its pages in
// Chromium: Option + right click opens the context menu about the
// application in front (placed to stay on screen, the click kept from the
// application), and the caps-lock badge rides beside the pointer.
//
//   node tests/e2e/pointer.mjs <program> <local backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import { check, finish, kLimitMs, launchBrowser, programInvoke, screenshotsIn, scriptArgs, shot, sleep, startBackend, startProgram, tempDir, until } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('pointer.mjs', ['program', 'local backend', 'screenshot folder']);
screenshotsIn(shots);

const windowOf = (state, label) => state.windows.find((w) => w.label === label);

const tmp = tempDir('quillon-pointer-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
backend.addUser('demo@quillon.local', 'demo-password-1');
const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };

let p = null;
let browser = null;
try {
  p = await startProgram(program, path.join(tmp, 'data'), files);
  const login = await programInvoke(p, 'auth_login', { email: 'demo@quillon.local', password: 'demo-password-1' });
  check(login.ok && login.body?.success === true, `signed in: ${JSON.stringify(login.body)}`);

  const u = new URL(p.mainUrl);
  const pageUrl = (name) => `${u.origin}/${name}.html?label=${name}${u.hash}`;
  browser = await launchBrowser(path.join(tmp, 'profile'));
  const menu = await browser.newPage();
  await menu.goto(pageUrl('context-menu'));
  await menu.waitForSelector('[data-testid=context-menu]');
  await until(async () => (await menu.textContent('[data-testid=context-menu]'))?.includes('No window under the pointer'), 'the empty menu');
  await shot(menu, 'context-menu-empty');

  // Bad pointer input is refused whole.
  const bad = [
    [{ type: 'hover', x: 1, y: 1 }, 'an unknown type'],
    [{ type: 'click', x: 1, y: 1, button: 'fourth' }, 'an unknown button'],
    [{ type: 'move', x: 1 }, 'a missing coordinate'],
    [{ type: 'move', x: 1, y: 1, waitMs: 5001 }, 'a wait above 5000 ms'],
  ];
  for (const [event, what] of bad) {
    const r = await p.control('POST', '/pointer', { events: [{ type: 'move', x: 5, y: 5 }, event] });
    check(r.status === 400 && typeof r.body?.error === 'string', `${what} answers 400: ${JSON.stringify(r.body)}`);
  }
  check((await p.state()).pointer.x !== 5, 'a refused list posts nothing');

  // An application in front, under the pointer.
  const app = await p.control('POST', '/apps', {
    bundleId: 'com.example.editor', name: 'Editor', text: 'hello',
    windows: [{ title: 'notes.txt', frame: { x: 1000, y: 500, width: 900, height: 500 } }],
  });
  check(app.status === 200, `the application starts: ${JSON.stringify(app.body)}`);
  const seq = Math.max(0, ...((await p.control('GET', '/events')).body ?? []).map((e) => e.seq));

  const click = await p.control('POST', '/pointer', {
    events: [{ type: 'move', x: 1800, y: 900 }, { type: 'click', x: 1800, y: 900, button: 'right', modifiers: ['alt'] }],
  });
  check(click.status === 200, `the Option + right click is posted: ${JSON.stringify(click.body)}`);
  await until(() => p.stdout.includes('[ContextMenu] show_custom_context_menu at (1800, 900)'), 'the show line', kLimitMs).catch(() => null);
  check(p.stdout.includes('[ContextMenu] Alt+Right Click detected, alt_pressed=true'), 'stdout: the hook saw Option + right click');
  check(p.stdout.includes('[ContextMenu] Captured original hwnd: 0\n'), 'stdout: the click is captured, naming no window handle');
  check(p.stdout.includes('[ContextMenu] show_custom_context_menu at (1800, 900)'), 'stdout: show_custom_context_menu at the pointer');
  const shown = await until(async () => ((await p.control('GET', `/events?after=${seq}`)).body ?? []).find((e) => e.name === 'show-context-menu'), 'show-context-menu').catch(() => null);
  check(shown?.target === 'context-menu', `"show-context-menu" goes to the menu window: ${JSON.stringify(shown)}`);
  check(shown?.payload?.exe_name === 'Editor' && shown?.payload?.window_class === 'com.example.editor', `the payload names the application: ${JSON.stringify(shown?.payload)}`);
  check(shown?.payload?.window_title === 'notes.txt', 'the payload carries the focused window title');

  await until(async () => (await menu.textContent('[data-testid=context-menu-app]').catch(() => null)) === 'Editor', 'the menu shows the application').catch(() => null);
  check((await menu.textContent('[data-testid=context-menu-app]').catch(() => null)) === 'Editor', 'the page shows the menu for the application');
  check((await menu.textContent('[data-testid=context-menu-expansion]').catch(() => null)) === 'Disable Expansion', 'the first entry is the expansion switch');
  await shot(menu, 'context-menu');

  // Placement: 204 + 82 points high with the default settings; near the
  // bottom right it opens left of and above the pointer.
  const st = await until(async () => {
    const s = await p.state();
    const w = windowOf(s, 'context-menu');
    return w?.visible ? s : null;
  }, 'the menu window is visible').catch(() => p.state());
  const w = windowOf(st, 'context-menu');
  const vf = st.displays?.[0]?.visibleFrame ?? st.displays?.[0]?.frame ?? { x: 0, y: 0, width: 1920, height: 1080 };
  const h = 204 + 82;
  const wantX = 1800 + 220 > vf.x + vf.width ? 1800 - 220 : 1800;
  const wantY = 900 + h + 10 > vf.y + vf.height ? 900 - (h + 10) : 900;
  check(w && w.frame.x === wantX && w.frame.y === wantY, `the window sits at (${wantX}, ${wantY}): ${JSON.stringify(w?.frame)}`);
  check(w?.onTop === true, 'the menu stays above other windows');
  const editor = st.apps.find((a) => a.bundleId === 'com.example.editor');
  check(editor && !editor.input.some((i) => i.startsWith('click')), `the application received no click: ${JSON.stringify(editor?.input)}`);

  // Escape hides the menu.
  await menu.keyboard.press('Escape');
  await until(async () => windowOf(await p.state(), 'context-menu')?.visible === false, 'the menu hides on Escape').catch(() => null);
  check(windowOf(await p.state(), 'context-menu')?.visible === false, 'Escape hides the menu');

  // Caps Lock on: its badge rides beside the pointer and follows it.
  const caps = await browser.newPage();
  await caps.setViewportSize({ width: 1200, height: 800 });
  await caps.goto(pageUrl('capslock-indicator'));
  await p.control('POST', '/pointer', { events: [{ type: 'move', x: 500, y: 400 }] });
  const keys = await p.control('POST', '/keys', { keys: [{ key: 'CapsLock' }] });
  check(keys.status === 200, `Caps Lock is pressed: ${JSON.stringify(keys.body)}`);
  const beside = (x, y) => async () => {
    const c = windowOf(await p.state(), 'capslock-indicator');
    return c?.visible && c.frame.x === x + 16 && c.frame.y === y + 10 ? c : null;
  };
  const first = await until(beside(500, 400), 'the badge beside the pointer').catch(() => null);
  check(first !== null, `the caps-lock badge sits beside the pointer: ${JSON.stringify(windowOf(await p.state(), 'capslock-indicator')?.frame)}`);
  await p.control('POST', '/pointer', { events: [{ type: 'move', x: 650, y: 300 }, { type: 'move', x: 700, y: 250 }] });
  const moved = await until(beside(700, 250), 'the badge follows the pointer').catch(() => null);
  check(moved !== null, `the badge follows the pointer: ${JSON.stringify(windowOf(await p.state(), 'capslock-indicator')?.frame)}`);
  // A held button puts it aside, right of the desktop.
  await p.control('POST', '/pointer', { events: [{ type: 'down', x: 700, y: 250 }] });
  const aside = await until(async () => {
    const c = windowOf(await p.state(), 'capslock-indicator');
    return c && c.frame.x >= 1920 ? c : null;
  }, 'the badge steps aside').catch(() => null);
  check(aside !== null, `a held button puts the badge aside: ${JSON.stringify(windowOf(await p.state(), 'capslock-indicator')?.frame)}`);
  await p.control('POST', '/pointer', { events: [{ type: 'up', x: 700, y: 250 }] });
  const back = await until(beside(700, 250), 'the badge comes back').catch(() => null);
  check(back !== null, 'the badge comes back after the release');
  await until(async () => (await caps.$('#badge svg')) !== null, 'the badge draws');
  await shot(caps, 'capslock-indicator');

  const newline = await browser.newPage();
  await newline.goto(pageUrl('newline-indicator'));
  await until(async () => (await newline.$('#badge svg')) !== null, 'the newline badge draws');
  await shot(newline, 'newline-indicator');
  await p.control('POST', '/keys', { keys: [{ key: 'CapsLock' }] });
} catch (e) {
  check(false, e.stack || e);
  if (p) console.log(`stdout:\n${p.stdout}\nstderr:\n${p.stderr}`);
} finally {
  if (browser) await browser.close().catch(() => null);
  if (p) await p.stop();
  backend.stop();
  await sleep(50);
}
finish('all passed', (n) => `${n} failed`);
