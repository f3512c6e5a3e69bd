// The workspace picker's state ("Radial options", the hotswap options view
// or a list of workspaces) and its grouped layout: rows sorted into sections
// by their source, "Quick Settings" in a narrow third column and the other
// sections spread over the first two, each to the shorter one.
export interface PickerRow {
  tag: string;
  name: string;
  summary: string;
  isActive: boolean;
  state: string;
  source: string;
}

export interface PickerState {
  title: string;
  grouped: boolean;
  items: PickerRow[];
  flashTag: string | null;
}

export const defaultTitle = 'Pick a workspace';

export function parseState(value: unknown): PickerState {
  const r = typeof value === 'object' && value !== null ? (value as Record<string, unknown>) : {};
  const items: PickerRow[] = [];
  for (const v of Array.isArray(r.items) ? r.items : []) {
    if (typeof v !== 'object' || v === null) continue;
    const i = v as Record<string, unknown>;
    if (typeof i.tag !== 'string' || typeof i.name !== 'string') continue;
    items.push({
      tag: i.tag,
      name: i.name,
      summary: typeof i.summary === 'string' ? i.summary : '',
      isActive: i.isActive === true,
      state: typeof i.state === 'string' ? i.state : '',
      source: typeof i.source === 'string' ? i.source : '',
    });
  }
  return {
    title: typeof r.title === 'string' && r.title !== '' ? r.title : defaultTitle,
    grouped: r.grouped === true,
    items,
    flashTag: typeof r.flashTag === 'string' ? r.flashTag : null,
  };
}

export interface Section {
  label: string;
  rows: PickerRow[];
}

const sectionSources: [string, string[]][] = [
  ['Workspaces', ['workspace', 'app_profile']],
  ['Monitors', ['monitor']],
  ['QuickLaunch', ['quicklaunch']],
  ['Chains', ['chain']],
  ['Starred Notes', ['note']],
  ['Hotswappables', ['hotswap']],
  ['Quick Settings', ['quick_setting']],
];

// The sections in their fixed order, then "Other"; empty ones are left out.
export function sections(rows: PickerRow[]): Section[] {
  const placed = new Set<PickerRow>();
  const out: Section[] = [];
  for (const [label, sources] of sectionSources) {
    const mine = rows.filter((r) => sources.includes(r.source));
    mine.forEach((r) => placed.add(r));
    if (mine.length > 0) out.push({ label, rows: mine });
  }
  const other = rows.filter((r) => !placed.has(r));
  if (other.length > 0) out.push({ label: 'Other', rows: other });
  return out;
}

// Three columns: "Quick Settings" in the third, every other section in the
// shorter of the first two (a section counts its rows plus its head).
export function columns(list: Section[]): Section[][] {
  const cols: Section[][] = [[], [], []];
  const height = [0, 0];
  for (const s of list) {
    if (s.label === 'Quick Settings') {
      cols[2].push(s);
      continue;
    }
    const k = height[1] < height[0] ? 1 : 0;
    cols[k].push(s);
    height[k] += s.rows.length + 1;
  }
  return cols;
}

export function statusChip(row: PickerRow): string | null {
  if (row.isActive) return 'ACTIVE';
  if (row.state === 'on') return '[ ON]';
  if (row.state === 'off') return '[OFF]';
  if (row.state === 'action') return '[RUN]';
  return null;
}
