// Keeps the bitmap fonts on whole device pixels: --ibm-1x .. --ibm-4x are
// k * c pixels with c = 16 * max(1, round(dpr)) / dpr.

export function ibmUnit(dpr: number): number {
  return (16 * Math.max(1, Math.round(dpr))) / dpr;
}

export function applyIbmFontVars(root: HTMLElement = document.documentElement, dpr: number = window.devicePixelRatio || 1): void {
  const c = ibmUnit(dpr);
  for (let k = 1; k <= 4; k++) root.style.setProperty(`--ibm-${k}x`, `${k * c}px`);
}

// Applies the variables now and again whenever the device pixel ratio changes.
export function installIbmFont(): void {
  applyIbmFontVars();
  const watch = () => {
    const mq = window.matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`);
    mq.addEventListener('change', () => {
      applyIbmFontVars();
      watch();
    }, { once: true });
  };
  watch();
}
