// The editor's two exports. Compile: the save dialog for "<name>.md", the
// Markdown and the print-ready HTML assembled from the note
// (compiledDocument.ts), and notes_compile_note, which writes <name>.md,
// <name>.pdf, <name>.assets and, with Pandoc, <name>.docx. Flashcards: the
// save dialog for "<name>.txt" and notes_flashcards_export. Each note has at
// most one compile at a time; its state and last outcome live in `exportsStore`
// so that the editor shows them ("Compiling...", "Compiled to ...",
// "Compile failed: ...").
import { invoke } from '../../../shared/bridge';
import { saveDialog } from '../../../shared/plugins';
import { citationStyleOf } from '../references/referencesLogic';
import { loadReferences, referencesStore } from '../references/referencesStore';
import { settingsStore } from '../settingsStore';
import { Store } from '../store';
import { showToast } from '../toastStore';
import {
  compileBaseName,
  compiledHtml,
  compiledMarkdown,
  defaultCompileFileName,
  numberTokens,
  scanTokens,
  type ResolvedPaper,
} from './compiledDocument';
import { imageDataUrls, libraryCitations } from './noteImages';
import type { Figure, NoteReference } from './notesLogic';
import { flushPending, noteById } from './notesStore';

export interface CompileResult {
  mdPath: string;
  pdfPath: string;
  assetsDir?: string;
  docxPath?: string | null;
}

export interface ExportNotice {
  text: string;
  danger: boolean;
}

export const exportsStore = new Store<{ compiling: Record<string, boolean>; notices: Record<string, ExportNotice> }>({
  compiling: {},
  notices: {},
});

const errorText = (e: unknown) => String(e);

function notice(noteId: string, n: ExportNotice | null): void {
  const notices = { ...exportsStore.get().notices };
  if (n) notices[noteId] = n;
  else delete notices[noteId];
  exportsStore.set({ notices });
  if (n) showToast(n.text, n.danger ? 'danger' : 'highlight');
}

export const dismissNotice = (noteId: string) => notice(noteId, null);

export function compiledPaths(r: CompileResult): string {
  return [r.mdPath, r.pdfPath, ...(r.docxPath ? [r.docxPath] : [])].join(' + ');
}

// The files of one note at the chosen path.
export async function compileNote(noteId: string, chosenPath: string): Promise<CompileResult> {
  await flushPending(noteId);
  const note = noteById(noteId);
  if (!note) throw 'Note not found';
  const [references, figures] = await Promise.all([invoke('notes_refs_get', { noteId }), invoke('notes_figs_get', { noteId })]);

  const numbering = numberTokens(scanTokens(note.content));
  const papers = new Map<string, ResolvedPaper>();
  if (numbering.libIds.length > 0) {
    if (!referencesStore.get().loaded) await loadReferences();
    const style = citationStyleOf(settingsStore.get().settings.referencesCitationStyle);
    const cited = await libraryCitations(numbering.libIds, style);
    for (const id of numbering.libIds) {
      const paper = referencesStore.get().papers.find((p) => p.id === id);
      if (paper) papers.set(id, { title: paper.title, citation: cited.get(id) ?? '' });
    }
  }
  const input = {
    title: note.title,
    content: note.content,
    references: (Array.isArray(references) ? references : []) as NoteReference[],
    figures: (Array.isArray(figures) ? figures : []) as Figure[],
    papers,
    baseName: compileBaseName(chosenPath),
  };
  const mdContent = compiledMarkdown(input);
  const htmlContent = compiledHtml(input, await imageDataUrls(numbering.images));
  return (await invoke('notes_compile_note', { basePath: chosenPath, mdContent, htmlContent, imageIds: numbering.images })) as CompileResult;
}

// The compile button: asks where, then compiles, telling how it went.
export async function compileWithDialog(noteId: string, title: string): Promise<void> {
  if (exportsStore.get().compiling[noteId]) return;
  let chosen: string | null;
  try {
    chosen = await saveDialog({
      title: 'Compile note',
      defaultPath: defaultCompileFileName(title),
      filters: [{ name: 'Markdown + PDF + DOCX (if Pandoc installed)', extensions: ['md'] }],
    });
  } catch (e) {
    notice(noteId, { text: `Compile failed: ${errorText(e)}`, danger: true });
    return;
  }
  if (!chosen) return;
  exportsStore.set({ compiling: { ...exportsStore.get().compiling, [noteId]: true } });
  notice(noteId, null);
  try {
    const r = await compileNote(noteId, chosen);
    notice(noteId, { text: `Compiled to ${compiledPaths(r)}`, danger: false });
  } catch (e) {
    notice(noteId, { text: `Compile failed: ${errorText(e)}`, danger: true });
  } finally {
    const compiling = { ...exportsStore.get().compiling };
    delete compiling[noteId];
    exportsStore.set({ compiling });
  }
}

interface AnkiExportResult {
  path: string;
  cards: number;
  skippedDisabled: number;
  skippedEmpty: number;
}

export function ankiMessage(r: AnkiExportResult): string {
  const skipped = [r.skippedDisabled ? `${r.skippedDisabled} disabled` : '', r.skippedEmpty ? `${r.skippedEmpty} without an answer` : '']
    .filter(Boolean)
    .join(', ');
  return `Exported ${r.cards} card${r.cards === 1 ? '' : 's'} to ${r.path}${skipped ? ` (skipped: ${skipped})` : ''}`;
}

// The flashcards' export: asks where, then writes the Anki import file.
export async function exportFlashcards(noteId: string, title: string): Promise<void> {
  let chosen: string | null;
  try {
    chosen = await saveDialog({
      title: 'Export flashcards to Anki',
      defaultPath: `${defaultCompileFileName(title)}.txt`,
      filters: [{ name: 'Anki import file', extensions: ['txt'] }],
    });
  } catch (e) {
    notice(noteId, { text: `Anki export failed: ${errorText(e)}`, danger: true });
    return;
  }
  if (!chosen) return;
  try {
    const r = (await invoke('notes_flashcards_export', { noteId, destPath: chosen })) as AnkiExportResult;
    notice(noteId, { text: ankiMessage(r), danger: false });
  } catch (e) {
    notice(noteId, { text: `Anki export failed: ${errorText(e)}`, danger: true });
  }
}
