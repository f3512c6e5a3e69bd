// The gesture pad's pieces: the actions a gesture can run, the arrows that
// show a direction sequence, and the SVG path of drawn points.
export const kGestureActions: ReadonlyArray<[string, string]> = [
  ['activate_power_user_nav', 'Power User'],
  ['activate_madness', 'Madness'],
  ['activate_highlight_mode', 'Highlight'],
  ['activate_element_hints', 'Element Hints'],
  ['activate_window_picker', 'Window Picker'],
  ['text', 'Text'],
];

const kArrows: Readonly<Record<string, string>> = { u: '↑', d: '↓', l: '←', r: '→', ur: '↗', ul: '↖', dr: '↘', dl: '↙' };

export function arrows(directions: readonly string[]): string {
  return directions.map((d) => kArrows[d] ?? '?').join(' ');
}

export function pointsPath(points: ReadonlyArray<readonly [number, number]>): string {
  return points.map(([x, y], i) => `${i ? 'L' : 'M'} ${x.toFixed(1)} ${y.toFixed(1)}`).join(' ');
}

// The action record of a choice ("text" carries its content).
export function actionOf(type: string, content: string): Record<string, unknown> {
  return type === 'text' ? { type, content } : { type };
}

export function actionLabel(action: { type?: string } | null | undefined): string {
  const hit = kGestureActions.find(([t]) => t === action?.type);
  return hit ? hit[1] : String(action?.type ?? 'unknown');
}
