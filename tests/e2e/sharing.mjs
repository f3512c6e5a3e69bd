// Snippet sharing in Chromium between two accounts on one local backend, each
// with its own program and data folder: A shares two snippets and a genius
// snippet through the share dialog; B's title bar counts the pending shares;
// B previews and accepts the first, whose trigger then expands in B's host
// application, and declines the second, after which the count is gone.
// Screenshots (1200x800) go to the given folder.
//
//   node tests/e2e/sharing.mjs <quillon> <quillon-local-backend> <screenshot folder>
//
// Exits 0 on success, 1 on a failure.
import path from 'node:path';
import { check, finish, kLimitMs, launchBrowser, pageInvoke, screenshotsIn, scriptArgs, shot, signInOnPage, startBackend, startProgram, tempDir, until, visible } from './harness.mjs';

const [program, backendProgram, shots] = scriptArgs('sharing.mjs', ['quillon', 'quillon-local-backend', 'screenshot folder']);
screenshotsIn(shots);

const eventually = (fn, what, limit = kLimitMs) => until(fn, what, limit).then(() => true, () => false);

const tmp = tempDir('quillon-sharing-');
const backend = await startBackend(backendProgram, path.join(tmp, 'backend'));
const accounts = { a: ['alice@quillon.local', 'alice-password-1'], b: ['bob@quillon.local', 'bob-password-1'] };
for (const [email, password] of Object.values(accounts)) backend.addUser(email, password);

const programs = [];
let browser = null;
try {
  const files = { 'backend.json': JSON.stringify({ url: backend.url, anonKey: backend.anonKey }) };
  const pa = await startProgram(program, path.join(tmp, 'data-a'), files);
  programs.push(pa);
  const pb = await startProgram(program, path.join(tmp, 'data-b'), files);
  programs.push(pb);

  browser = await launchBrowser(path.join(tmp, 'profile'));
  const signIn = async (p, [email, password]) => {
    const page = await browser.newPage();
    await signInOnPage(page, p.mainUrl, email, password);
    await page.waitForSelector('[data-testid=snippet-list]');
    return page;
  };

  // A: two snippets and a genius snippet, shared through the dialog.
  const a = await signIn(pa, accounts.a);
  for (const [abbreviation, content] of [['addr', '221B Baker Street'], ['sig', '<b>Best</b> regards']]) {
    const r = await pageInvoke(a, 'create_snippet', { snippet: { name: abbreviation, abbreviation, content, tags: [], isRichText: abbreviation === 'sig' } });
    check(r.ok, `A creates "${abbreviation}" (${JSON.stringify(r.body).slice(0, 120)})`);
  }
  const g = await pageInvoke(a, 'create_genius_snippet', { snippet: { abbreviation: 'gdear', title: 'Greeting', template: 'Dear $(input:Name:text)', tags: [] } });
  check(g.ok, 'A creates a genius snippet');
  await a.reload();
  await a.waitForSelector('[data-testid=item-row]:has-text("sig")');
  await a.click('[data-testid=item-row]:has-text("addr")', { modifiers: ['Control'] });
  await a.click('[data-testid=item-row]:has-text("sig")', { modifiers: ['Control'] });
  check(await visible(a, '[data-testid=bulk-share]:has-text("Share 2 selected snippets")'), 'the bulk bar offers "Share 2 selected snippets"');
  await a.click('[data-testid=bulk-share]');
  check(await visible(a, '[data-testid=share-dialog]:has-text("Share Items")'), 'the share dialog opens');
  await a.fill('input[name=share-recipient]', 'not-an-address');
  check(await visible(a, '[data-testid=share-email-invalid]'), 'a malformed address is pointed out');
  check(await a.isDisabled('[data-testid=share-send]'), 'and cannot be sent');
  await a.fill('input[name=share-recipient]', 'nobody@quillon.local');
  await a.click('[data-testid=share-send]');
  check(await visible(a, '[data-testid=share-error]:has-text("Recipient not found")'), 'an unknown recipient gets the service\'s message');
  await a.fill('input[name=share-recipient]', '  Bob@Quillon.Local ');
  await a.fill('textarea[name=share-message]', 'Two for you');
  await shot(a, '01-share-dialog');
  await a.click('[data-testid=share-send]');
  check(await visible(a, '[data-testid=share-sent]:has-text("bob@quillon.local will receive your shared items")'), '"Share Request Sent!" names the recipient');
  await shot(a, '02-share-sent');
  check(await eventually(async () => (await a.$('[data-testid=share-dialog]')) === null, 'dialog closes'), 'the dialog closes by itself');

  await a.click('[data-testid=tab-genius]');
  await a.waitForSelector('[data-testid=item-row]:has-text("gdear")');
  await a.click('[data-testid=item-row]:has-text("gdear")', { modifiers: ['Control'] });
  check(await visible(a, '[data-testid=bulk-share]:has-text("Share 1 selected snippet")'), 'one pick reads "Share 1 selected snippet"');
  await a.click('[data-testid=bulk-share]');
  await a.fill('input[name=share-recipient]', 'bob@quillon.local');
  await a.click('[data-testid=share-send]');
  check(await visible(a, '[data-testid=share-sent]'), 'the genius snippet is sent');

  // B: the count, the preview, accept and decline.
  const b = await signIn(pb, accounts.b);
  check(await visible(b, '[data-testid=share-count]:has-text("2")'), 'B\'s title bar shows 2 pending shares');
  await b.click('[data-testid=open-settings]');
  await b.click('[data-testid=section-sync-button]');
  check(await visible(b, '[data-testid=open-pending-shares]:has-text("You have 2 pending share requests")'),
    'Settings › Cloud Sync reads "You have 2 pending share requests"');
  await shot(b, '03-settings-sync');
  await b.click('[data-testid=open-pending-shares]');
  check(await visible(b, '[data-testid=pending-shares-dialog]:has-text("2 pending requests")'), 'which opens the pending-shares dialog');
  check(await visible(b, '[data-testid=share-entry]:has-text("2 snippets")'), 'an entry names what the share holds');
  await b.click('[data-testid=pending-shares-dialog] button:has-text("Close")');
  await b.click('[data-testid=tab-snippets]');
  await b.click('[data-testid=share-badge]');
  check(await visible(b, '[data-testid=pending-shares-dialog]:has-text("2 pending requests")'), 'the title bar opens the same list');
  await shot(b, '04-pending-shares');
  await b.click('[data-testid=share-entry]:has-text("Two for you")');
  check(await visible(b, '[data-testid=share-preview]:has-text("From: alice@quillon.local")'), 'the preview names the sender');
  check(await visible(b, '[data-testid=share-preview]:has-text("Snippets (2)")'), 'and lists the two snippets');
  check((await b.$('[data-testid=share-preview] b')) === null && (await visible(b, '[data-testid=share-preview]:has-text("Best regards")')),
    'rich content is shown as text, not as HTML');
  await shot(b, '05-share-preview');
  await b.click('[data-testid=share-accept]');
  check(await visible(b, '[data-testid=share-imported]:has-text("Successfully imported 2 items!")'), '"Successfully imported 2 items!"');
  check(await visible(b, '[data-testid=item-row]:has-text("addr")'), 'the snippet list shows the received snippets');
  await pb.control('POST', '/apps', { bundleId: 'com.example.notes', name: 'Notes', text: '' });
  await pb.control('POST', '/keys', { text: 'addr ' });
  check(await eventually(async () => (await pb.state()).focused?.text?.startsWith('221B Baker Street'), 'the expansion'),
    `"addr " expands at once in B's application (${JSON.stringify((await pb.state()).focused?.text)})`);

  await b.click('[data-testid=share-entry]');
  check(await visible(b, '[data-testid=share-preview]:has-text("Genius Snippets (1)")'), 'the second share holds the genius snippet');
  await b.click('[data-testid=share-decline]');
  check(await visible(b, '[data-testid=no-shares]:has-text("No pending share requests")'), 'after the decline nothing is pending');
  await shot(b, '06-no-shares');
  await b.click('[data-testid=pending-shares-dialog] button:has-text("Close")');
  check(await eventually(async () => (await b.$('[data-testid=share-count]')) === null, 'count gone'), 'the title bar count goes at once');
  await b.reload();
  await b.waitForSelector('[data-testid=snippet-list]');
  check(await eventually(async () => (await b.$('[data-testid=share-count]')) === null, 'count gone'), 'and stays gone after a reload');
  const genius = await pageInvoke(b, 'get_all_genius_snippets');
  check(genius.ok && !JSON.stringify(genius.body).includes('gdear'), 'the declined genius snippet was not added');
} catch (e) {
  check(false, e.stack ?? e);
} finally {
  if (browser) await browser.close().catch(() => {});
  for (const p of programs) await p.stop().catch(() => {});
  backend.stop();
}
finish();
