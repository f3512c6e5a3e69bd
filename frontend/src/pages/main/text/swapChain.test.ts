import { createElement } from 'react';
import { renderToString } from 'react-dom/server';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { translator } from '../i18n';
import { changeKind, chainPayload, defaultStep, kStepDefaults, kStepKinds, maskSecrets, moveStep, newChain, readStatus, statusToast, type Chain, type ChainStep } from './chainRules';
import { fieldsOf, hotswapLine, hotswapPayload, isAnchorless, saveProblem, type HotswapFields } from './hotswapRules';
import { kViewStrings } from './viewStrings';

const calls: Array<[string, Record<string, unknown>]> = [];
const answers = new Map<string, (args: Record<string, unknown>) => unknown>();

vi.mock('../../../shared/bridge', () => ({
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push([cmd, args]);
    const a = answers.get(cmd);
    if (!a) throw `no answer for ${cmd}`;
    return a(args);
  },
}));
vi.mock('../../../shared/event', () => ({ listen: async () => () => {} }));

const store = await import('./swapChainStore');
const { default: ChainEditor } = await import('./ChainEditor');

beforeEach(() => {
  calls.length = 0;
  answers.clear();
});

describe('the hotswap form', () => {
  const f = (mode: HotswapFields['mode'], swaps = ['kilo', ' ', 'kg.']): HotswapFields => ({ mode, trigger: '  kg ', swaps, enabled: true });

  it.each([
    ['exact', 'exact', false, 'trigger'],
    ['included', 'included', false, 'trigger'],
    ['and', 'and', false, 'line'],
    ['pattern', 'exact', true, 'trigger'],
  ] as const)('mode %s sends match mode %s, pattern %s and scope %s on every swap', (mode, matchMode, pattern, scope) => {
    expect(hotswapPayload(f(mode))).toEqual({
      trigger: 'kg',
      matchMode,
      pattern,
      swaps: [{ replacement: 'kilo', scope }, { replacement: 'kg.', scope }],
      enabled: true,
    });
  });

  it('reads a stored hotswap back into the mode it was saved from, and lists it with its swaps', () => {
    const stored = { id: 'h', trigger: 'dear {{name}}', matchMode: 'exact' as const, pattern: true, swaps: [{ replacement: 'Hi {{name}}', scope: 'trigger' as const }, { replacement: 'Hello', scope: 'line' as const }], enabled: false };
    expect(fieldsOf(stored)).toEqual({ mode: 'pattern', trigger: 'dear {{name}}', swaps: ['Hi {{name}}', 'Hello'], enabled: false });
    expect(hotswapLine(stored)).toBe('dear {{name}} ⇄ Hi {{name}}, Hello');
    expect(fieldsOf({ ...stored, pattern: false, matchMode: 'and' }).mode).toBe('and');
  });

  it.each([
    ['{{name}}', true],
    [' {{a}} {{b}} ', true],
    ['{{}}', true],
    ['dear {{name}}', false],
    ['{{n}} kg', false],
    ['no captures', false],
  ])('a pattern %j anchors on nothing: %s', (trigger, anchorless) => {
    expect(isAnchorless(trigger)).toBe(anchorless);
    expect(saveProblem({ mode: 'pattern', trigger, swaps: ['x'], enabled: true }) === 'anchorless').toBe(anchorless);
  });

  it('needs a trigger and at least one swap that is not blank', () => {
    expect(saveProblem({ mode: 'exact', trigger: ' ', swaps: ['x'], enabled: true })).toBe('needTrigger');
    expect(saveProblem({ mode: 'exact', trigger: 'kg', swaps: ['', '  '], enabled: true })).toBe('needSwap');
    expect(saveProblem({ mode: 'and', trigger: 'kg', swaps: ['kilo'], enabled: true })).toBeNull();
  });
});

describe('saving a pattern hotswap', () => {
  const fields: HotswapFields = { mode: 'pattern', trigger: 'dear {{name}}', swaps: ['Hi {{name}}'], enabled: true };

  it("is blocked by the preview's pattern error, and then nothing is created", async () => {
    answers.set('didivovuv_hotswaps_preview', () => ({ matched: false, patternError: 'Two captures can’t sit side by side', captures: [], outputs: [] }));
    const r = await store.checkHotswapSave({ ...fields, trigger: 'x {{a}}{{b}}' }, '');
    expect(r).toMatchObject({ patternError: 'Two captures can’t sit side by side' });
    expect(calls.map(([c]) => c)).toEqual(['didivovuv_hotswaps_preview']);
  });

  it('refuses an anchorless pattern without asking the back end', async () => {
    expect(await store.checkHotswapSave({ ...fields, trigger: '{{name}}' }, 'dear Ana')).toEqual({ problem: 'anchorless' });
    expect(calls).toEqual([]);
  });

  it('sends the checked payload once the preview has no error, or when the preview fails', async () => {
    answers.set('didivovuv_hotswaps_preview', () => ({ matched: true, captures: [{ name: 'name', value: 'Ana' }], outputs: ['Hi Ana'] }));
    const ok = await store.checkHotswapSave(fields, 'dear Ana');
    expect(ok).toMatchObject({ payload: { trigger: 'dear {{name}}', pattern: true, matchMode: 'exact' }, preview: { matched: true, outputs: ['Hi Ana'] } });
    expect(calls[0][1]).toEqual({ hotswap: hotswapPayload(fields), sample: 'dear Ana' });
    answers.set('didivovuv_hotswaps_preview', () => {
      throw 'offline';
    });
    expect(await store.checkHotswapSave(fields, '')).toMatchObject({ payload: { pattern: true }, preview: null });
  });
});

describe('chain steps', () => {
  it('a new chain starts with one Wait step of 500 ms', () => {
    expect(newChain('c1')).toEqual({ id: 'c1', name: '', showInRadial: false, steps: [{ type: 'wait', ms: 500 }] });
  });

  it.each([
    ['type_text', 'press_key', { type: 'press_key', key: 'Enter' }],
    ['press_key', 'type_text', { type: 'type_text', text: '', secret: false }],
    ['wait', 'ocr_click', { type: 'ocr_click', query: '', click: 'left', timeoutMs: 15000, occurrence: 1, matchMode: 'contains' }],
    ['ocr_click', 'ocr_wait', { type: 'ocr_wait', query: '', timeoutMs: 15000, matchMode: 'contains' }],
    ['clipboard_set', 'launch_quicklaunch', { type: 'launch_quicklaunch', appId: '', runAutologin: true }],
  ] as const)('changing %s to %s resets the step to the defaults', (from, to, expected) => {
    const edited: ChainStep = { ...defaultStep(from), text: 'typed', key: 'F5', ms: 9, query: 'OK', appId: 'a1' };
    const steps = [defaultStep('wait'), edited];
    expect(changeKind(steps, 1, to)).toEqual([{ type: 'wait', ms: 500 }, expected]);
  });

  it('keeps a step whose kind is chosen again, and moves steps within bounds', () => {
    const s: ChainStep = { type: 'wait', ms: 1200 };
    expect(changeKind([s], 0, 'wait')).toEqual([s]);
    expect(moveStep(['a', 'b', 'c'], 2, -1)).toEqual(['a', 'c', 'b']);
    expect(moveStep(['a', 'b', 'c'], 0, -1)).toEqual(['a', 'b', 'c']);
    expect(moveStep(['a', 'b', 'c'], 2, 1)).toEqual(['a', 'b', 'c']);
  });

  it('has the thirteen kinds, each labelled in both languages', () => {
    expect(kStepKinds).toHaveLength(13);
    const en = translator('en');
    expect(kStepKinds.map((k) => en(`chains.kind.${k}`))).toEqual([
      'Launch App', 'Launch QuickLaunch App', 'Focus Window', 'OCR Click', 'OCR Wait For Text', 'Type Text', 'Press Key', 'Key Combo', 'Wait',
      'Apply Workspace', 'Apply Monitor Profile', 'Activate Focus Profile', 'Set Clipboard',
    ]);
    expect(Object.keys(kViewStrings['es-CL']).sort()).toEqual(Object.keys(kViewStrings.en).sort());
    for (const [kind] of kStepDefaults) expect(translator('es-CL')(`chains.kind.${kind}`)).not.toBe(en(`chains.kind.${kind}`));
  });

  it('checks the chain before Save and leaves empty optional parts out', () => {
    const fields = { name: ' Morning ', shortcut: null, showInRadial: true, steps: [{ type: 'focus_window', exeName: 'Mail', titleContains: '' } as ChainStep] };
    expect(chainPayload('c', fields)).toEqual({ id: 'c', name: 'Morning', showInRadial: true, steps: [{ type: 'focus_window', exeName: 'Mail' }] });
    expect(chainPayload('c', { ...fields, shortcut: 'Ctrl+Alt+M' })).toMatchObject({ shortcut: 'Ctrl+Alt+M' });
    expect(chainPayload('c', { ...fields, name: '  ' })).toEqual({ key: 'needName' });
    expect(chainPayload('c', { ...fields, steps: [] })).toEqual({ key: 'needStep' });
    expect(chainPayload('c', { ...fields, steps: [defaultStep('wait'), { type: 'wait', ms: Number.NaN }] })).toEqual({ key: 'badNumber', step: 2, field: 'ms' });
    expect(chainPayload('c', { ...fields, steps: [{ ...defaultStep('ocr_click'), occurrence: 0 }] })).toEqual({ key: 'badNumber', step: 1, field: 'occurrence' });
  });
});

describe('a secret step', () => {
  const kSecret = 'hunter2-secret';
  const chain: Chain = { id: 'c1', name: 'Login', showInRadial: false, steps: [{ type: 'type_text', text: kSecret, secret: true }, { type: 'type_text', text: 'plain', secret: false }] };
  const lines: string[] = [];
  beforeEach(() => {
    lines.length = 0;
    for (const level of ['log', 'info', 'warn', 'error', 'debug'] as const)
      vi.spyOn(console, level).mockImplementation((...args: unknown[]) => void lines.push(args.map(String).join(' ')));
  });
  afterEach(() => vi.restoreAllMocks());

  it("never reaches the page's log lines or the shown error when the back end quotes it", async () => {
    answers.set('chain_upsert', () => {
      throw `invalid args \`chain\` for command \`chain_upsert\`: invalid type: string "${kSecret}", expected a boolean`;
    });
    answers.set('chain_run', () => {
      throw `Chain refused: ${kSecret}`;
    });
    const saved = await store.saveChainMasked(chain);
    const ran = await store.runChainMasked(chain, false);
    expect(saved).toEqual({ error: expect.stringContaining('invalid type: string "••••••••"') });
    expect(ran).toBe('Chain refused: ••••••••');
    expect(lines.length).toBeGreaterThanOrEqual(2);
    expect(lines.join('\n')).not.toContain(kSecret);
    // Only secret texts are masked.
    expect(maskSecrets('plain and hunter2-secret', chain.steps)).toBe('plain and ••••••••');
  });

  it('is edited in a password field, and a plain text in a text area', () => {
    const html = renderToString(createElement(ChainEditor, { chain }));
    expect(html).toMatch(/<input type="password" name="step-0-text"/);
    expect(html).toMatch(/<textarea name="step-1-text"/);
  });
});

describe('chain status', () => {
  const status = (state: string, message = '') => readStatus({ chainId: 'c1', name: 'Morning', state, stepIndex: 0, totalSteps: 2, stepLabel: 'TypeText(secret)', message })!;
  it.each([
    ['failed', 'PressKey is only supported on Windows', { text: 'Chain "Morning" failed: PressKey is only supported on Windows', danger: true }],
    ['failed', '', { text: 'Chain "Morning" failed', danger: true }],
    ['done', '', { text: 'Chain "Morning" completed', danger: false }],
    ['running', '', null],
    ['aborted', 'Aborted by user input', null],
  ])('%s (%j) toasts %j', (state, message, toast) => {
    expect(statusToast(status(state, message), translator('en'))).toEqual(toast);
  });

  it('reads only a status with a state', () => {
    expect(readStatus(null)).toBeNull();
    expect(readStatus({ chainId: 'c1' })).toBeNull();
    expect(statusToast(status('done'), translator('es-CL'))?.text).toBe('Cadena "Morning" completada');
  });
});

describe('the lists', () => {
  it('clear the editor when a reload no longer finds its item (deleted elsewhere)', async () => {
    let items = [{ id: 'a', trigger: 'x', matchMode: 'exact', pattern: false, swaps: [], enabled: true }];
    answers.set('didivovuv_hotswaps_get_all', () => items);
    await store.reloadHotswaps();
    store.selectHotswap({ id: 'a' });
    await store.reloadHotswaps();
    expect(store.hotswapList.get().editing).toEqual({ id: 'a' });
    items = [];
    await store.reloadHotswaps();
    expect(store.hotswapList.get().editing).toBeNull();
    // A new item stays in the editor whatever the list holds.
    store.selectHotswap({ id: null });
    await store.reloadHotswaps();
    expect(store.hotswapList.get().editing).toEqual({ id: null });
  });

  it('switch a hotswap on or off with only `enabled`, and keep a failure as the list error', async () => {
    answers.set('didivovuv_hotswaps_get_all', () => []);
    answers.set('didivovuv_hotswaps_update', () => ({}));
    expect(await store.setHotswapEnabled('a', false)).toBeNull();
    expect(calls.find(([c]) => c === 'didivovuv_hotswaps_update')?.[1]).toEqual({ id: 'a', hotswap: { enabled: false } });
    answers.set('didivovuv_hotswaps_update', () => {
      throw 'Hotswap not found: a';
    });
    expect(await store.setHotswapEnabled('a', true)).toBe('Hotswap not found: a');
    expect(store.hotswapList.get().error).toBe('Hotswap not found: a');
  });
});
