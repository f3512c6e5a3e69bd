import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const invoke = vi.fn();
vi.mock('../../../shared/bridge', () => ({ invoke: (...a: unknown[]) => invoke(...a), addListener: vi.fn(), channelOpen: vi.fn(), pageLabel: 'main' }));

import { toastStore } from '../toastStore';
import {
  actionableError,
  authorsLine,
  bytesToBase64,
  citationHtml,
  citationRuns,
  folderTree,
  formFromPaper,
  healedToast,
  inFolder,
  ingestErrorText,
  paperFrom,
  paperUpdateFrom,
  pdfiumFoundToast,
  pdfiumMissingNote,
  refreshStartedText,
  watchdogSweep,
  type QueuedIngest,
} from './referencesLogic';
import { dropPdfs, handleIngestProgress, openPdf, referencesStore, resetReferencesForTesting, runWatchdog, setReferencesClock, setSearchQuery } from './referencesStore';

const item = (stage: string, updatedAt: number): QueuedIngest => ({ fileId: stage, fileName: `${stage}.pdf`, stage, sourcePath: `/in/${stage}.pdf`, updatedAt });

describe('the ingest watchdog', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(1_000_000);
    setReferencesClock(() => Date.now());
    resetReferencesForTesting();
    invoke.mockReset();
    invoke.mockResolvedValue([]);
  });
  afterEach(() => vi.useRealTimers());

  it('fails an item that has not moved for 45 s, and only then', () => {
    handleIngestProgress({ fileId: 'f1', fileName: 'slow.pdf', stage: 'hashing', sourcePath: '/in/slow.pdf' });
    vi.advanceTimersByTime(20_000);
    handleIngestProgress({ fileId: 'f1', fileName: 'slow.pdf', stage: 'crossref' });
    vi.advanceTimersByTime(44_999);
    runWatchdog();
    expect(Object.keys(referencesStore.get().ingestQueue)).toEqual(['f1']);
    vi.advanceTimersByTime(1);
    runWatchdog();
    const s = referencesStore.get();
    expect(s.ingestQueue).toEqual({});
    expect(s.failedIngests).toEqual([
      {
        fileId: 'f1',
        fileName: 'slow.pdf',
        message: 'No progress for 45s — ingest may have hung (last stage: crossref)',
        errorCode: 'watchdog_timeout',
        sourcePath: '/in/slow.pdf',
        at: 1_065_000,
        retrying: false,
      },
    ]);
    expect(toastStore.get().message).toBe('Import failed: slow.pdf — No progress for 45s — ingest may have hung (last stage: crossref)');
  });

  it('never fails a settled item, however old', () => {
    const queue = { done: item('done', 0), duplicate: item('duplicate', 0), error: item('error', 0), copying: item('copying', 0) };
    const { queue: kept, failed } = watchdogSweep(queue, 10 * 60_000);
    expect(Object.keys(kept)).toEqual(['done', 'duplicate', 'error']);
    expect(failed.map((f) => f.fileId)).toEqual(['copying']);
  });

  it('keeps a finished file 4000 ms and reloads the library once it is done', () => {
    handleIngestProgress({ fileId: 'f2', fileName: 'a.pdf', stage: 'done', paperId: 'p' });
    expect(invoke).toHaveBeenCalledWith('references_list');
    vi.advanceTimersByTime(3_999);
    expect(referencesStore.get().ingestQueue.f2?.stage).toBe('done');
    vi.advanceTimersByTime(1);
    expect(referencesStore.get().ingestQueue).toEqual({});
  });

  it('moves a failed file to the failed list with the text the toast shows', () => {
    handleIngestProgress({ fileId: 'f3', fileName: 'gone.pdf', stage: 'hashing', sourcePath: '/in/gone.pdf' });
    handleIngestProgress({ fileId: 'f3', fileName: 'gone.pdf', stage: 'error', errorCode: 'missing_source' });
    expect(referencesStore.get().failedIngests).toMatchObject([{ fileId: 'f3', message: 'missing_source', sourcePath: '/in/gone.pdf' }]);
    expect(toastStore.get().message).toBe('Import failed: gone.pdf — missing_source');
  });
});

describe('search as you type', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetReferencesForTesting();
    invoke.mockReset();
  });
  afterEach(() => vi.useRealTimers());

  it('asks once, 150 ms after the last keystroke, and an empty query clears the results', async () => {
    invoke.mockResolvedValue([{ paper: { id: 'p1', title: 'Atlas', authors: [], tags: [], kind: 'paper' }, rank: -1, snippet: 'an <<atlas>>' }]);
    setSearchQuery('at');
    vi.advanceTimersByTime(100);
    setSearchQuery('atlas');
    vi.advanceTimersByTime(149);
    expect(invoke).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(invoke).toHaveBeenCalledWith('references_search', { query: 'atlas', fullText: true, limit: 100 });
    await vi.runAllTimersAsync();
    expect(referencesStore.get().searchResults?.map((h) => h.paper.id)).toEqual(['p1']);
    setSearchQuery('');
    expect(referencesStore.get().searchResults).toBeNull();
    vi.advanceTimersByTime(1000);
    expect(invoke).toHaveBeenCalledTimes(1);
  });

  it('drops the answer of a query the user has typed past', async () => {
    let answerFirst: (v: unknown) => void = () => {};
    invoke.mockReturnValueOnce(new Promise((r) => (answerFirst = r))).mockResolvedValueOnce([]);
    setSearchQuery('old');
    vi.advanceTimersByTime(150);
    setSearchQuery('new');
    vi.advanceTimersByTime(150);
    await vi.runAllTimersAsync();
    answerFirst([{ paper: { id: 'stale', title: 'Stale', authors: [], tags: [] }, rank: 0 }]);
    await vi.runAllTimersAsync();
    expect(referencesStore.get().searchResults).toEqual([]);
  });
});

describe('texts', () => {
  it.each([
    [{ message: 'Copy PDF: disk full', errorCode: 'copy_failed' }, 'Copy PDF: disk full'],
    [{ message: '', errorCode: 'copy_failed' }, 'copy_failed'],
    [{ errorCode: null }, 'Unknown error'],
  ])('an ingest error %o reads %s', (p, text) => expect(ingestErrorText(p)).toBe(text));

  it.each([
    [0, 'All metadata already up to date'],
    [1, 'Refreshing metadata for 1 paper…'],
    [3, 'Refreshing metadata for 3 papers…'],
  ])('a refresh of %i papers reads %s', (n, text) => expect(refreshStartedText(n)).toBe(text));

  it('tells of healed papers only when some were healed', () => {
    expect(healedToast(4, 2)).toBe('Completed the details of 2 of 4 papers from CrossRef');
    expect(healedToast(1, 1)).toBe('Completed the details of 1 of 1 paper from CrossRef');
    expect(healedToast(4, 0)).toBeNull();
    expect(healedToast(0, 0)).toBeNull();
  });

  const lee = { given: 'Ann', family: 'Lee' };
  it.each([
    [[lee], 'failed', 'Ann Lee'],
    [[lee, lee, lee, lee], 'done', 'Ann Lee, Ann Lee, Ann Lee et al.'],
    [[], 'failed', 'Authors come from Crossref when it can be reached'],
    [[{ given: ' ', family: '' }], 'not_attempted', 'Authors come from Crossref (not looked up yet)'],
    [[], 'not_found', 'Crossref lists no authors'],
  ])('authors %j with Crossref %s read %s', (authors, crossrefStatus, line) =>
    expect(authorsLine({ authors: authors.map((a) => ({ ...a, orcid: undefined })), crossrefStatus })).toBe(line));

  const plain = (text: string) => ({ text, italic: false });
  const italic = (text: string) => ({ text, italic: true });
  it.each([
    ['Lovelace, A. (1995). A survey. *Nature*, *1*(2), 3-4.', [plain('Lovelace, A. (1995). A survey. '), italic('Nature'), plain(', '), italic('1'), plain('(2), 3-4.')]],
    ['*Only a title*', [italic('Only a title')]],
    ['No emphasis at all', [plain('No emphasis at all')]],
    ['A lone * star and 2*3', [plain('A lone * star and 2*3')]],
    ['<b>not markup</b> *x*', [plain('<b>not markup</b> '), italic('x')]],
  ])('a citation %s is cut into plain and italic runs', (text, runs) => expect(citationRuns(text)).toEqual(runs));

  it.each([
    ['CrossRef request: Could not resolve host: api.crossref.org', 'CrossRef could not be reached. Check the connection (or the proxy in Settings) and try again.'],
    ['CrossRef title search: Timeout was reached', 'CrossRef could not be reached. Check the connection (or the proxy in Settings) and try again.'],
    ['No DOI on this paper', 'No DOI on this paper'],
  ])('the failure %j reads %j', (raw, shown) => expect(actionableError(raw)).toBe(shown));

  it.each([
    ['pdfium found at /opt/q/libpdfium.so', 'PDFium found: thumbnails and PDF text use it from now on'],
    ['', 'PDFium found'],
  ])('"Look for PDFium again" answering %j reads %j', (answer, shown) => expect(pdfiumFoundToast(answer)).toBe(shown));

  it('gives a citation as HTML with its italics and its texts escaped', () =>
    expect(citationHtml('A & B. *<Nature>*, *1*(2).')).toBe('A &amp; B. <i>&lt;Nature&gt;</i>, <i>1</i>(2).'));
});

describe('the metadata editor', () => {
  it('clears an emptied field and keeps the rest as typed', () => {
    const paper = paperFrom({ id: 'p', title: 'T', authors: [{ given: 'Ann', family: 'Lee' }], journal: 'Cell', year: 2019, tags: ['a'], kind: 'book' })!;
    const form = { ...formFromPaper(paper), journal: '  ', year: '', tags: 'a, b, a', authors: [{ given: ' ', family: '' }, { given: 'Bo', family: 'Ng ' }] };
    expect(paperUpdateFrom(form)).toMatchObject({
      title: 'T',
      kind: 'book',
      journal: null,
      year: null,
      tags: ['a', 'b'],
      authors: [{ given: 'Bo', family: 'Ng', orcid: null }],
    });
  });
});

describe('folders', () => {
  const f = (id: string, name: string, parentId?: string, sortOrder = 0) => ({ id, name, parentId, sortOrder });
  const folders = [f('work', 'Work'), f('inbox', 'Inbox', 'work'), f('archive', 'Archive', undefined, 1), f('x', 'X', 'y'), f('y', 'Y', 'x')];
  const paper = (folderId?: string) => paperFrom({ id: 'p', title: 'T', folderId })!;

  it('lists folders in tree order and still lists the folders of a cycle', () => {
    expect(folderTree(folders).map(({ folder, depth }) => `${depth}:${folder.name}`)).toEqual(['0:Work', '1:Inbox', '0:Archive', '0:X', '1:Y']);
  });

  it.each([
    [undefined, null, true],
    ['inbox', 'work', true],
    ['work', 'inbox', false],
    [undefined, 'work', false],
    ['x', 'archive', false],
  ])('a paper in %s shows under %s: %s', (paperFolder, shownFolder, shows) => expect(inFolder(paper(paperFolder), shownFolder, folders)).toBe(shows));
});

describe('dropped files', () => {
  beforeEach(() => {
    resetReferencesForTesting();
    invoke.mockReset();
    toastStore.set({ message: null });
  });

  const fromBase64 = (b64: string) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  // A drop as a page receives it when no file entries are offered.
  const drop = (files: File[]) => ({ items: [], files }) as unknown as DataTransfer;

  it('sends each PDF in Base64 chunks at their offsets, then ingests the uploads', async () => {
    const big = new Uint8Array(2503).map((_, i) => i % 251);
    let token = 0;
    invoke.mockImplementation(async (cmd: string, args: Record<string, unknown>) => {
      if (cmd === 'references_drop_begin') return `t${++token}`;
      if (cmd === 'references_drop_chunk') return 0;
      if (cmd === 'references_drop_ingest') return (args.tokens as string[]).length;
      throw new Error(cmd);
    });
    const n = await dropPdfs(drop([new File([big], 'big.PDF'), new File(['x'], 'notes.txt'), new File(['%PDF'], 'small.pdf')]), 1000);
    expect(n).toBe(2);
    const calls = invoke.mock.calls.map(([cmd, args]) => [cmd, args]);
    expect(calls.map(([cmd]) => cmd)).toEqual([
      'references_drop_begin', 'references_drop_chunk', 'references_drop_chunk', 'references_drop_chunk',
      'references_drop_begin', 'references_drop_chunk', 'references_drop_ingest',
    ]);
    expect(calls[0][1]).toEqual({ name: 'big.PDF', size: big.length });
    const chunks = calls.filter(([cmd]) => cmd === 'references_drop_chunk').map(([, a]) => a as { token: string; offset: number; dataB64: string });
    expect(chunks.map((c) => [c.token, c.offset])).toEqual([['t1', 0], ['t1', 1000], ['t1', 2000], ['t2', 0]]);
    const sent = chunks.slice(0, 3).flatMap((c) => [...fromBase64(c.dataB64)]);
    expect(sent).toEqual([...big]);
    expect(atob(chunks[3].dataB64)).toBe('%PDF');
    expect(calls[6][1]).toEqual({ tokens: ['t1', 't2'] });
  });

  it('encodes large chunks in Base64 whole', () => {
    const bytes = new Uint8Array(100_000).map((_, i) => (i * 7) % 256);
    expect([...fromBase64(bytesToBase64(bytes))]).toEqual([...bytes]);
    expect(bytesToBase64(new TextEncoder().encode('%PDF-1.7'))).toBe('JVBERi0xLjc=');
  });

  it('says so when a drop holds no PDF', async () => {
    expect(await dropPdfs(drop([new File(['x'], 'notes.txt')]))).toBe(0);
    expect(invoke).not.toHaveBeenCalled();
    expect(toastStore.get().message).toBe('No PDF files in drop');
  });
});

describe('Open PDF', () => {
  beforeEach(() => {
    invoke.mockReset();
    toastStore.set({ message: null });
  });

  it('tells a PDF that is not on this device from other failures', async () => {
    invoke.mockRejectedValueOnce('PDF file missing: /Users/ann/papers/a.pdf');
    expect(await openPdf('p1')).toBe('missing');
    expect(toastStore.get().message).toBe(null);
    invoke.mockRejectedValueOnce('Open PDF: no opener');
    expect(await openPdf('p1')).toBe('failed');
    expect(toastStore.get().message).toBe('Open PDF: no opener');
    invoke.mockResolvedValueOnce(null);
    expect(await openPdf('p1')).toBe('opened');
  });
});

describe('the PDFium note beside "Look for PDFium again"', () => {
  it('is said only in a build without the stand-in, in the words the search answers', () => {
    expect(pdfiumMissingNote('ON')).toBeNull();
    expect(pdfiumMissingNote(undefined)).toBeNull();
    const note = pdfiumMissingNote('OFF');
    expect(note).toContain('“pdfium.dll still not found at any candidate path — check the dev console for the probe log”');
  });
});
