// The records of the QuickLaunch and Autorun pages as the back end sends
// them, the editors' drafts, their checks and the arguments a save sends.
import type { AnyStep } from '../vault/autoLoginSteps';

export interface QuickLaunchApp {
  id: string;
  name: string;
  deviceId: string;
  exePath: string;
  matchQuery?: string;
  args: string;
  autologinEnabled: boolean;
  autologinSteps: AnyStep[];
  showInRadial: boolean;
}

export interface PreviewCandidate {
  displayName: string;
  exePath: string;
}

export type QuickLaunchMode = 'universal' | 'bound';

export interface QuickLaunchDraft {
  id: string | null;
  name: string;
  mode: QuickLaunchMode;
  matchQuery: string;
  exePath: string;
  args: string;
  autologinEnabled: boolean;
  autologinSteps: AnyStep[];
}

export function isUniversal(app: QuickLaunchApp): boolean {
  return (app.matchQuery ?? '').trim() !== '';
}

export function quickLaunchDraftOf(app: QuickLaunchApp | null): QuickLaunchDraft {
  if (!app) return { id: null, name: '', mode: 'universal', matchQuery: '', exePath: '', args: '', autologinEnabled: false, autologinSteps: [] };
  return {
    id: app.id,
    name: app.name,
    mode: isUniversal(app) ? 'universal' : 'bound',
    matchQuery: app.matchQuery ?? '',
    exePath: app.exePath,
    args: app.args,
    autologinEnabled: app.autologinEnabled,
    autologinSteps: app.autologinSteps ?? [],
  };
}

// Why the draft cannot be saved, or null.
export function quickLaunchDraftError(d: QuickLaunchDraft, stepError: (s: AnyStep) => string | null): string | null {
  if (!d.name.trim()) return 'Enter a name for the app.';
  if (d.mode === 'universal' && !d.matchQuery.trim()) return "Enter the app's name to look for on each device.";
  if (d.mode === 'bound' && !d.exePath.trim()) return "Enter the app's path on this Mac.";
  if (d.autologinEnabled) {
    if (d.autologinSteps.length === 0) return 'Add at least one login step, or switch the login off.';
    for (const [i, s] of d.autologinSteps.entries()) {
      const e = stepError(s);
      if (e) return `Login step ${i + 1}: ${e}`;
    }
  }
  return null;
}

// The fields create and update send: a universal app sends an empty path,
// a bound one an empty query (which makes an update bind it to this device).
export function quickLaunchArgs(d: QuickLaunchDraft) {
  const universal = d.mode === 'universal';
  return {
    name: d.name.trim(),
    exePath: universal ? '' : d.exePath.trim(),
    args: d.args,
    autologinEnabled: d.autologinEnabled,
    autologinSteps: d.autologinSteps,
    matchQuery: universal ? d.matchQuery.trim() : '',
  };
}

// The main window's toast for an app added to QuickLaunch (its name, or an
// object carrying it).
export function quickLaunchAddedText(payload: unknown): string {
  const name = typeof payload === 'string' ? payload : (payload as { name?: unknown } | null)?.name;
  return `Added "${typeof name === 'string' ? name : ''}" to QuickLaunch`;
}

export function quickLaunchStatusText(state: string, message: string): string {
  switch (state) {
    case 'running':
      return 'Launching…';
    case 'login':
      return 'Signing in…';
    case 'done':
      return 'Opened';
    case 'focused':
      return 'Brought to the front';
    case 'failed':
      return message ? `Failed: ${message}` : 'Failed';
    default:
      return state;
  }
}

// ---- Autorun ----------------------------------------------------------------

export type CloseOnLogoff = 'launched' | 'always' | 'never';

export type AutorunStep =
  | { type: 'apply_monitor_profile'; profileId: string }
  | { type: 'apply_workspace'; profileId: string }
  | { type: 'launch_quicklaunch'; appId: string; closeOnLogoff: CloseOnLogoff }
  | { type: 'launch_app'; exePath: string; args: string; closeOnLogoff: CloseOnLogoff }
  | { type: 'run_chain'; chainId: string }
  | { type: 'wait'; ms: number };

export interface AutorunSequence {
  id: string;
  name: string;
  delayMs: number;
  steps: AutorunStep[];
}

export interface AutorunAssignment {
  id: string;
  deviceLabel: string;
  sequenceId: string;
}

export interface AutorunState {
  sequences: AutorunSequence[];
  assignments: AutorunAssignment[];
  deviceId: string;
  deviceLabel: string;
}

export interface AutorunStatus {
  sequenceId: string;
  name: string;
  state: string;
  stepIndex: number;
  totalSteps: number;
  stepLabel: string;
  errors: number;
  message: string;
}

export const kAutorunStepKinds: Array<{ type: AutorunStep['type']; label: string }> = [
  { type: 'launch_quicklaunch', label: 'Launch a QuickLaunch app' },
  { type: 'launch_app', label: 'Launch an app by path' },
  { type: 'run_chain', label: 'Run a chain' },
  { type: 'apply_workspace', label: 'Apply a workspace' },
  { type: 'apply_monitor_profile', label: 'Apply a monitor profile' },
  { type: 'wait', label: 'Wait' },
];

// The steps that cannot act on this platform, with the error the run counts
// for them (it goes on with the next step).
export const kAutorunStepFailures: Readonly<Partial<Record<AutorunStep['type'], string>>> = {
  apply_workspace: 'ApplyWorkspace: Workspaces are only supported on Windows',
  apply_monitor_profile: 'ApplyMonitorProfile: Monitor handling is only available on Windows',
};

// A kind's choice label, marked when it fails here.
export const autorunStepChoiceLabel = (k: { type: AutorunStep['type']; label: string }): string =>
  kAutorunStepFailures[k.type] ? `${k.label} — fails on this computer` : k.label;

export const kCloseChoices: Array<[CloseOnLogoff, string]> = [
  ['launched', 'Close at logoff if started'],
  ['always', 'Always close at logoff'],
  ['never', 'Keep open at logoff'],
];

export const kMaxStartDelayMs = 60000;
export const kStartDelayStepMs = 500;

export function newAutorunStep(type: AutorunStep['type']): AutorunStep {
  switch (type) {
    case 'apply_monitor_profile':
    case 'apply_workspace':
      return { type, profileId: '' };
    case 'launch_quicklaunch':
      return { type, appId: '', closeOnLogoff: 'launched' };
    case 'launch_app':
      return { type, exePath: '', args: '', closeOnLogoff: 'launched' };
    case 'run_chain':
      return { type, chainId: '' };
    case 'wait':
      return { type, ms: 1000 };
  }
}

export function newSequence(): AutorunSequence {
  return { id: '', name: '', delayMs: 2000, steps: [] };
}

function autorunStepError(s: AutorunStep): string | null {
  switch (s.type) {
    case 'apply_monitor_profile':
      return s.profileId ? null : 'choose a monitor profile.';
    case 'apply_workspace':
      return s.profileId ? null : 'choose a workspace.';
    case 'launch_quicklaunch':
      return s.appId ? null : 'choose an app.';
    case 'launch_app':
      return s.exePath.trim() ? null : "enter the app's path.";
    case 'run_chain':
      return s.chainId ? null : 'choose a chain.';
    case 'wait':
      return Number.isInteger(s.ms) && s.ms >= 0 ? null : 'the wait must be a whole number of milliseconds.';
  }
}

// Why the sequence cannot be saved, or null.
export function sequenceError(s: AutorunSequence): string | null {
  if (!s.name.trim()) return 'Enter a name for the sequence.';
  if (!(Number.isInteger(s.delayMs) && s.delayMs >= 0 && s.delayMs <= kMaxStartDelayMs))
    return `The start delay must be 0 to ${kMaxStartDelayMs} ms.`;
  if (s.steps.length === 0) return 'Add at least one step.';
  for (const [i, step] of s.steps.entries()) {
    const e = autorunStepError(step);
    if (e) return `Step ${i + 1}: ${e}`;
  }
  return null;
}

// One line per step, with the names the pickers know (the id when a target is gone).
export function autorunStepText(s: AutorunStep, names: Map<string, string>): string {
  const name = (id: string) => names.get(id) ?? `missing (${id || 'none'})`;
  switch (s.type) {
    case 'apply_monitor_profile':
      return `Apply monitor profile ${name(s.profileId)}`;
    case 'apply_workspace':
      return `Apply workspace ${name(s.profileId)}`;
    case 'launch_quicklaunch':
      return `Launch ${name(s.appId)}`;
    case 'launch_app':
      return `Launch ${s.exePath}${s.args ? ` ${s.args}` : ''}`;
    case 'run_chain':
      return `Run chain ${name(s.chainId)}`;
    case 'wait':
      return `Wait ${s.ms} ms`;
  }
}

export function autorunStatusText(s: AutorunStatus): string {
  const failed = s.errors > 0 ? `, ${s.errors} failed` : '';
  switch (s.state) {
    case 'running':
      return `Running “${s.name}”: step ${s.stepIndex + 1} of ${s.totalSteps}${failed}`;
    case 'done':
      return `“${s.name}” finished: ${s.totalSteps} ${s.totalSteps === 1 ? 'step' : 'steps'}${failed}`;
    case 'aborted':
      return `“${s.name}” was stopped before step ${s.stepIndex + 1}`;
    default:
      return `“${s.name}”: ${s.state}`;
  }
}
