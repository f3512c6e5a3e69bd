// The rules of the Absolute Focus and Accountability Check pages that do not
// need a page: list fields, the profile form, the hardcore password form and
// the check-in log's order.
import type { CommandArgs } from '../../../shared/bridge';

export interface FocusProfile {
  id: string;
  name: string;
  deviceId: string;
  blockedApps: string[];
  blockedWebsites: string[];
  blockScreen: boolean;
  blockScreenMessage: string;
  createdAt: string;
  updatedAt: string;
}

// `focus_get_status`: [enforcing, id of the active profile or null].
export type FocusStatus = [boolean, string | null];

export interface CheckInEntry {
  id: string;
  timestamp: string;
  interval_mins: number;
  response: string;
}

// A list field: split at commas and line breaks, each piece trimmed and
// lower-cased, empty pieces dropped.
export function splitList(text: string): string[] {
  return text
    .split(/[,\r\n]+/)
    .map((s) => s.trim().toLowerCase())
    .filter((s) => s.length > 0);
}

export function joinList(items: readonly string[]): string {
  return items.join(', ');
}

export interface ProfileDraft {
  id: string | null;
  name: string;
  apps: string;
  websites: string;
}

export function draftOf(p: FocusProfile | null): ProfileDraft {
  return p ? { id: p.id, name: p.name, apps: joinList(p.blockedApps), websites: joinList(p.blockedWebsites) } : { id: null, name: '', apps: '', websites: '' };
}

// The arguments of `focus_create_profile` / `focus_update_profile`, or the
// reason the draft cannot be saved.
export function profileArgs(d: ProfileDraft): { error: string } | { args: CommandArgs['focus_create_profile'] | CommandArgs['focus_update_profile'] } {
  const name = d.name.trim();
  if (name.length === 0) return { error: 'Name is required' };
  const lists = { name, blockedApps: splitList(d.apps), blockedWebsites: splitList(d.websites) };
  return { args: d.id === null ? lists : { id: d.id, ...lists } };
}

export const kHardcoreMinLength = 4;

// The hardcore password typed twice: the first problem, or null.
export function hardcorePasswordError(password: string, again: string): string | null {
  if (password.length < kHardcoreMinLength) return 'Password must be at least 4 characters';
  if (password !== again) return 'Passwords do not match';
  return null;
}

// The log as the page lists it: newest first. Entries are appended in time
// order, so the file's order reversed is the newest first.
export function newestFirst(entries: readonly CheckInEntry[]): CheckInEntry[] {
  return [...entries].reverse();
}

// The time of an entry in the viewer's local time; a stamp that does not
// parse is shown as stored.
export function localTime(stamp: string): string {
  const t = Date.parse(stamp);
  return Number.isNaN(t) ? stamp : new Date(t).toLocaleString();
}
