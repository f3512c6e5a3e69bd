// The two folder lists (snippets and genius snippets) differ only in the
// commands they call, their words and their local-storage key; this table
// holds those differences so one list component serves both.
import { geniusItem, snippetItem, type GeniusSnippet, type ListItem, type Snippet } from './items';

export type ListKind = 'snippet' | 'genius';

export interface KindConfig {
  kind: ListKind;
  // "snippet" / "genius snippet" in messages.
  noun: string;
  searchPlaceholder: string;
  emptyText: string;
  collapsedKey: string;
  // Where the list's chosen order is kept.
  sortKey: string;
  auditorTitle: string;
  auditorButton: string;
  // The commands, by the contract's names.
  getAll: 'get_all_snippets' | 'get_all_genius_snippets';
  getFolders: 'get_snippet_folders' | 'get_genius_folders';
  deleteOne: 'delete_snippet' | 'delete_genius_snippet';
  bulkDelete: 'bulk_delete_snippets' | 'bulk_delete_genius';
  bulkRestore: 'bulk_restore_snippets' | 'bulk_restore_genius';
  bulkAddTags: 'bulk_add_tags_snippets' | 'bulk_add_tags_genius';
  bulkRemoveTags: 'bulk_remove_tags_snippets' | 'bulk_remove_tags_genius';
  bulkToggle: 'bulk_toggle_disabled_snippets' | 'bulk_toggle_disabled_genius';
  bulkEnableAll: 'bulk_enable_all_snippets' | 'bulk_enable_all_genius';
  bulkEnableOnly: 'bulk_enable_only_snippets_with_tag' | 'bulk_enable_only_genius_with_tag';
  bulkSetDisabledByTag: 'bulk_set_snippets_disabled_by_tag' | 'bulk_set_genius_disabled_by_tag';
  createFolder: 'create_snippet_folder' | 'create_genius_folder';
  updateFolder: 'update_snippet_folder' | 'update_genius_folder';
  deleteFolder: 'delete_snippet_folder' | 'delete_genius_folder';
  moveToFolder: 'move_snippets_to_folder' | 'move_genius_to_folder';
  reorder: 'snippets_reorder' | 'genius_reorder';
  toItem: (raw: never) => ListItem;
}

export const kSnippetKind: KindConfig = {
  kind: 'snippet',
  noun: 'snippet',
  searchPlaceholder: 'Search snippets...',
  emptyText: 'No snippets yet. Create one!',
  collapsedKey: 'collapsedFolders_snippets',
  sortKey: 'itemSort_snippets',
  auditorTitle: 'Snippet Auditor',
  auditorButton: 'Snippet Auditor — find unused snippets',
  getAll: 'get_all_snippets',
  getFolders: 'get_snippet_folders',
  deleteOne: 'delete_snippet',
  bulkDelete: 'bulk_delete_snippets',
  bulkRestore: 'bulk_restore_snippets',
  bulkAddTags: 'bulk_add_tags_snippets',
  bulkRemoveTags: 'bulk_remove_tags_snippets',
  bulkToggle: 'bulk_toggle_disabled_snippets',
  bulkEnableAll: 'bulk_enable_all_snippets',
  bulkEnableOnly: 'bulk_enable_only_snippets_with_tag',
  bulkSetDisabledByTag: 'bulk_set_snippets_disabled_by_tag',
  createFolder: 'create_snippet_folder',
  updateFolder: 'update_snippet_folder',
  deleteFolder: 'delete_snippet_folder',
  moveToFolder: 'move_snippets_to_folder',
  reorder: 'snippets_reorder',
  toItem: ((s: Snippet) => snippetItem(s)) as (raw: never) => ListItem,
};

export const kGeniusKind: KindConfig = {
  kind: 'genius',
  noun: 'genius snippet',
  searchPlaceholder: 'Search genius snippets...',
  emptyText: 'No genius snippets yet. Create one!',
  collapsedKey: 'collapsedFolders_genius',
  sortKey: 'itemSort_genius',
  auditorTitle: 'Genius Snippet Auditor',
  auditorButton: 'Genius Snippet Auditor — find unused genius snippets',
  getAll: 'get_all_genius_snippets',
  getFolders: 'get_genius_folders',
  deleteOne: 'delete_genius_snippet',
  bulkDelete: 'bulk_delete_genius',
  bulkRestore: 'bulk_restore_genius',
  bulkAddTags: 'bulk_add_tags_genius',
  bulkRemoveTags: 'bulk_remove_tags_genius',
  bulkToggle: 'bulk_toggle_disabled_genius',
  bulkEnableAll: 'bulk_enable_all_genius',
  bulkEnableOnly: 'bulk_enable_only_genius_with_tag',
  bulkSetDisabledByTag: 'bulk_set_genius_disabled_by_tag',
  createFolder: 'create_genius_folder',
  updateFolder: 'update_genius_folder',
  deleteFolder: 'delete_genius_folder',
  moveToFolder: 'move_genius_to_folder',
  reorder: 'genius_reorder',
  toItem: ((g: GeniusSnippet) => geniusItem(g)) as (raw: never) => ListItem,
};

export const kKinds: Record<ListKind, KindConfig> = { snippet: kSnippetKind, genius: kGeniusKind };
