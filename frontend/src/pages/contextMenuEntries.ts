// The context menu's entries for a "show-context-menu" state: what each one
// says and which command it calls with which arguments.
import type { CommandArgs, CommandName } from '../shared/bridge';

export interface ContextMenuState {
  window_title: string;
  window_class: string;
  exe_name: string;
  full_exe_path: string;
  exe_args: string;
  expansion_disabled: boolean;
  templates_enabled: boolean;
  quick_launch_enabled: boolean;
  is_window_ignored: boolean;
  chords_enabled: boolean;
  chords_disabled_here: boolean;
  empowered_mouse_enabled: boolean;
  empowered_mouse_disabled_here: boolean;
}

export const emptyState: ContextMenuState = {
  window_title: '',
  window_class: '',
  exe_name: '',
  full_exe_path: '',
  exe_args: '',
  expansion_disabled: false,
  templates_enabled: false,
  quick_launch_enabled: false,
  is_window_ignored: false,
  chords_enabled: false,
  chords_disabled_here: false,
  empowered_mouse_enabled: false,
  empowered_mouse_disabled_here: false,
};

// A command with the arguments the table gives it.
type EntryCommand = { [N in CommandName]: { command: N; args: CommandArgs[N] } }[CommandName];

export type MenuEntry = EntryCommand & {
  id: string;
  label: string;
  // The entry hides the menu before its command runs (after this many ms).
  hideFirstMs?: number;
  // A window entry does nothing without a window to name.
  needsWindow: boolean;
};

export function hasWindow(s: ContextMenuState): boolean {
  return s.window_title !== '' || s.window_class !== '' || s.exe_name !== '';
}

export function menuEntries(s: ContextMenuState): MenuEntry[] {
  const win = { title: s.window_title, className: s.window_class, exeName: s.exe_name };
  const out: MenuEntry[] = [
    {
      id: 'expansion',
      label: s.expansion_disabled ? 'Enable Expansion' : 'Disable Expansion',
      command: 'toggle_expansion_disabled',
      args: {},
      needsWindow: false,
    },
  ];
  if (s.templates_enabled)
    out.push({
      id: 'template',
      label: 'Add page to Templates',
      command: 'trigger_template_creation_from_page',
      args: {},
      hideFirstMs: 100,
      needsWindow: false,
    });
  out.push({
    id: 'ignore',
    label: s.is_window_ignored ? 'Remove from ignored windows' : 'Add to ignore windows',
    command: s.is_window_ignored ? 'remove_ignored_window' : 'add_ignored_window',
    args: win,
    needsWindow: true,
  });
  if (s.chords_enabled)
    out.push({
      id: 'chords',
      label: s.chords_disabled_here ? 'Enable chords here' : 'Disable chords here',
      command: 'set_window_chords',
      args: { ...win, enabled: s.chords_disabled_here },
      needsWindow: true,
    });
  if (s.empowered_mouse_enabled)
    out.push({
      id: 'empowered-mouse',
      label: s.empowered_mouse_disabled_here ? 'Enable Empowered Mouse here' : 'Disable Empowered Mouse here',
      command: 'set_window_empowered_mouse',
      args: { ...win, enabled: s.empowered_mouse_disabled_here },
      needsWindow: true,
    });
  return out;
}
