import { describe, expect, it } from 'vitest';
import type { MonitorInfo } from './monitorRules';
import { workspaceArgs, workspaceDraftError, workspaceDraftOf, workspaceSummary, type WorkspaceProfile } from './workspaceRules';

const display = (n: number, primary = false): MonitorInfo => ({
  deviceName: `display-${n}`, devicePath: '', displayName: `Display ${n}`, width: 1920, height: 1080, active: true, positionX: 0, positionY: 0, isPrimary: primary,
});

describe('workspace drafts', () => {
  it('starts a new profile with a 2 × 2 grid on the main display', () => {
    const d = workspaceDraftOf(null, [display(1), display(2, true)]);
    expect(d.grids.map((g) => g.used)).toEqual([false, true]);
    expect(workspaceDraftError(d)).toBeNull();
    const args = workspaceArgs(d, () => 'new-app');
    expect(args.name).toBe('Untitled Workspace');
    expect(args.monitorGrids).toEqual([{ monitorId: 'display-2', monitorName: 'Display 2', rows: 2, cols: 2, cells: [] }]);
    expect(args.appProfiles).toEqual([{ id: 'new-app', name: 'Default', monitorCells: [{ monitorId: 'display-2', cells: [] }] }]);
    expect(args.activeAppProfileId).toBe('new-app');
  });

  it('refuses what the back end would refuse, in words a person can act on', () => {
    const d = workspaceDraftOf(null, [display(1, true)]);
    expect(workspaceDraftError({ ...d, grids: [{ ...d.grids[0], used: false }] })).toBe('Choose at least one display for the grid.');
    expect(workspaceDraftError({ ...d, grids: [{ ...d.grids[0], rows: 11 }] })).toBe('Rows and columns must be 1 to 10 (Display 1).');
    const place = (exeName: string, row: number, col: number, rowSpan = 1, colSpan = 1) => ({ monitorId: 'display-1', exeName, row, col, rowSpan, colSpan });
    expect(workspaceDraftError({ ...d, placements: [place('Term', 1, 0, 2)] })).toBe('“Term” does not fit in the 2 × 2 grid of Display 1.');
    expect(workspaceDraftError({ ...d, placements: [place('Term', 0, 0, 1, 2), place('Mail', 0, 1)] })).toBe('“Mail” overlaps “Term” at row 1, column 2.');
    expect(workspaceDraftError({ ...d, placements: [place(' ', 0, 0)] })).toBe('Every placed app needs an application name.');
  });

  it('keeps the other app profiles and edits the active one', () => {
    const p: WorkspaceProfile = {
      id: 'w', name: 'Desk', deviceId: 'fp', showInRadial: true, createdAt: 'c', updatedAt: 'u', activeAppProfileId: 'b',
      monitorGrids: [{ monitorId: 'display-1', monitorName: 'Display 1', rows: 1, cols: 2, cells: [] }],
      appProfiles: [
        { id: 'a', name: 'Coding', monitorCells: [{ monitorId: 'display-1', cells: [] }] },
        { id: 'b', name: 'Mail', monitorCells: [{ monitorId: 'display-1', cells: [{ row: 0, col: 1, rowSpan: 1, colSpan: 1, exeName: 'Mail', noSpawn: false, autoTopmost: false }] }] },
      ],
    };
    const d = workspaceDraftOf(p, [display(1, true)]);
    expect(d.placements).toEqual([{ monitorId: 'display-1', exeName: 'Mail', row: 0, col: 1, rowSpan: 1, colSpan: 1 }]);
    const args = workspaceArgs({ ...d, placements: [] }, () => 'unused');
    expect(args.appProfiles.map((a) => a.id)).toEqual(['a', 'b']);
    expect(args.appProfiles[1].monitorCells[0].cells).toEqual([]);
    expect(args.activeAppProfileId).toBe('b');
    expect(workspaceSummary(p)).toBe('1 × 2 on Display 1 · 1 app');
  });
});
