// The current window: its label and the operations pages use on it. Positions
// and sizes are physical pixels.
import { invoke, pageLabel } from './bridge';

export interface PhysicalPosition {
  x: number;
  y: number;
}
export interface PhysicalSize {
  width: number;
  height: number;
}
export interface Monitor {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  scaleFactor: number;
}

export class PageWindow {
  constructor(readonly label: string) {}
  hide(): Promise<void> {
    return invoke('plugin:window|hide', { label: this.label });
  }
  show(): Promise<void> {
    return invoke('plugin:window|show', { label: this.label });
  }
  minimize(): Promise<void> {
    return invoke('plugin:window|minimize', { label: this.label });
  }
  unminimize(): Promise<void> {
    return invoke('plugin:window|unminimize', { label: this.label });
  }
  setFocus(): Promise<void> {
    return invoke('plugin:window|set_focus', { label: this.label });
  }
  setPosition(p: PhysicalPosition): Promise<void> {
    return invoke('plugin:window|set_position', { label: this.label, value: { Physical: p } });
  }
  setSize(s: PhysicalSize): Promise<void> {
    return invoke('plugin:window|set_size', { label: this.label, value: { Physical: s } });
  }
  outerPosition(): Promise<PhysicalPosition> {
    return invoke<PhysicalPosition>('plugin:window|outer_position', { label: this.label });
  }
  isVisible(): Promise<boolean> {
    return invoke<boolean>('plugin:window|is_visible', { label: this.label });
  }
}

const current = new PageWindow(pageLabel);

export function getCurrentWindow(): PageWindow {
  return current;
}

export function availableMonitors(): Promise<Monitor[]> {
  return invoke<Monitor[]>('plugin:window|available_monitors', { label: pageLabel });
}
