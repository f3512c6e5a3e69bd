// The workspace profiles' page rules: the records the commands answer, the
// draft the editor works on, the checks before a save and the arguments of
// the save.
import type { MonitorInfo } from './monitorRules';

export interface CellAssignment {
  row: number;
  col: number;
  rowSpan: number;
  colSpan: number;
  exeName: string;
  exePath?: string;
  label?: string;
  url?: string;
  titleMatch?: string;
  noSpawn: boolean;
  autoTopmost: boolean;
}

export interface MonitorGrid {
  monitorId: string;
  monitorName: string;
  rows: number;
  cols: number;
  cells: CellAssignment[];
}

export interface MonitorAppCells {
  monitorId: string;
  cells: CellAssignment[];
}

export interface AppProfile {
  id: string;
  name: string;
  monitorCells: MonitorAppCells[];
}

export interface WorkspaceProfile {
  id: string;
  name: string;
  deviceId: string;
  monitorGrids: MonitorGrid[];
  appProfiles: AppProfile[];
  activeAppProfileId?: string;
  showInRadial: boolean;
  createdAt: string;
  updatedAt: string;
}

export interface RunningWindow {
  exeName: string;
  exePath: string;
  windowTitle: string;
  hwndId: number;
}

export const kUntitledWorkspace = 'Untitled Workspace';
export const kMaxSide = 10;

// One display row of the editor: whether the profile has a grid there, and its shape.
export interface DraftGrid {
  monitorId: string;
  monitorName: string;
  used: boolean;
  rows: number;
  cols: number;
  cells: CellAssignment[];
}

// One app placed on a grid by the active app profile.
export interface DraftPlacement {
  monitorId: string;
  exeName: string;
  row: number;
  col: number;
  rowSpan: number;
  colSpan: number;
}

export interface WorkspaceDraft {
  id: string | null;
  name: string;
  grids: DraftGrid[];
  // The app profiles as stored; the editor changes the placements of the active one.
  appProfiles: AppProfile[];
  activeAppProfileId: string | null;
  placements: DraftPlacement[];
}

const kEmptyCell = { rowSpan: 1, colSpan: 1, noSpawn: false, autoTopmost: false };

// The editor's start: the profile's grids on the displays there are now
// (and on displays that are gone, kept as they are), its active app profile's cells.
export function workspaceDraftOf(p: WorkspaceProfile | null, displays: MonitorInfo[]): WorkspaceDraft {
  const grids: DraftGrid[] = displays.map((d) => {
    const g = p?.monitorGrids.find((x) => x.monitorId === d.deviceName);
    return { monitorId: d.deviceName, monitorName: d.displayName, used: !!g || (!p && d.isPrimary), rows: g?.rows ?? 2, cols: g?.cols ?? 2, cells: g?.cells ?? [] };
  });
  for (const g of p?.monitorGrids ?? [])
    if (!grids.some((x) => x.monitorId === g.monitorId))
      grids.push({ monitorId: g.monitorId, monitorName: g.monitorName || g.monitorId, used: true, rows: g.rows, cols: g.cols, cells: g.cells });
  if (!p && grids.length > 0 && !grids.some((g) => g.used)) grids[0].used = true;
  const apps = p?.appProfiles ?? [];
  const active = apps.find((a) => a.id === p?.activeAppProfileId) ?? apps[0] ?? null;
  const placements: DraftPlacement[] = [];
  for (const mc of active?.monitorCells ?? [])
    for (const c of mc.cells) placements.push({ monitorId: mc.monitorId, exeName: c.exeName, row: c.row, col: c.col, rowSpan: c.rowSpan, colSpan: c.colSpan });
  return { id: p?.id ?? null, name: p?.name ?? '', grids, appProfiles: apps, activeAppProfileId: active?.id ?? null, placements };
}

function inRange(n: number): boolean {
  return Number.isInteger(n) && n >= 1 && n <= kMaxSide;
}

// The first thing that keeps the draft from being saved, or null.
export function workspaceDraftError(d: WorkspaceDraft): string | null {
  const used = d.grids.filter((g) => g.used);
  if (used.length === 0) return 'Choose at least one display for the grid.';
  for (const g of used)
    if (!inRange(g.rows) || !inRange(g.cols)) return `Rows and columns must be 1 to 10 (${g.monitorName}).`;
  const taken = new Map<string, string>();
  for (const p of d.placements) {
    const g = used.find((x) => x.monitorId === p.monitorId);
    if (!g) return `“${p.exeName || 'An app'}” is placed on a display without a grid.`;
    if (p.exeName.trim() === '') return 'Every placed app needs an application name.';
    if (p.rowSpan < 1 || p.colSpan < 1) return `“${p.exeName}” needs a span of at least one cell.`;
    if (p.row + p.rowSpan > g.rows || p.col + p.colSpan > g.cols) return `“${p.exeName}” does not fit in the ${g.rows} × ${g.cols} grid of ${g.monitorName}.`;
    for (let r = p.row; r < p.row + p.rowSpan; r++)
      for (let c = p.col; c < p.col + p.colSpan; c++) {
        const key = `${p.monitorId}|${r}|${c}`;
        const other = taken.get(key);
        if (other !== undefined) return `“${p.exeName}” overlaps “${other}” at row ${r + 1}, column ${c + 1}.`;
        taken.set(key, p.exeName);
      }
  }
  return null;
}

// The grids and app profiles a save sends. Cells that no longer fit a
// reshaped grid are dropped from the grid's own list.
export function workspaceArgs(d: WorkspaceDraft, newId: () => string) {
  const monitorGrids: MonitorGrid[] = d.grids.filter((g) => g.used).map((g) => ({
    monitorId: g.monitorId, monitorName: g.monitorName, rows: g.rows, cols: g.cols,
    cells: g.cells.filter((c) => c.row + c.rowSpan <= g.rows && c.col + c.colSpan <= g.cols),
  }));
  const ids = new Set(monitorGrids.map((g) => g.monitorId));
  const monitorCells: MonitorAppCells[] = monitorGrids.map((g) => ({
    monitorId: g.monitorId,
    cells: d.placements.filter((p) => p.monitorId === g.monitorId).map((p) => ({ ...kEmptyCell, row: p.row, col: p.col, rowSpan: p.rowSpan, colSpan: p.colSpan, exeName: p.exeName.trim() })),
  }));
  let appProfiles: AppProfile[];
  let activeAppProfileId: string | undefined;
  if (d.activeAppProfileId) {
    appProfiles = d.appProfiles.map((a) => (a.id === d.activeAppProfileId ? { ...a, monitorCells } : { ...a, monitorCells: a.monitorCells.filter((m) => ids.has(m.monitorId)) }));
    activeAppProfileId = d.activeAppProfileId;
  } else {
    const id = newId();
    appProfiles = [{ id, name: 'Default', monitorCells }];
    activeAppProfileId = id;
  }
  const name = d.name.trim() === '' ? kUntitledWorkspace : d.name.trim();
  return { name, monitorGrids, appProfiles, activeAppProfileId };
}

// "2 × 3 on Built-in Display · 4 apps"
export function workspaceSummary(p: WorkspaceProfile): string {
  if (p.monitorGrids.length === 0) return 'No grids';
  const grids = p.monitorGrids.map((g) => `${g.rows} × ${g.cols} on ${g.monitorName || g.monitorId}`).join(', ');
  const active = p.appProfiles.find((a) => a.id === p.activeAppProfileId);
  const apps = (active?.monitorCells ?? []).reduce((n, m) => n + m.cells.length, 0);
  return `${grids} · ${apps} app${apps === 1 ? '' : 's'}`;
}
