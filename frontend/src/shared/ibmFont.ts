// The bitmap faces "IBM VGA" (8 x 16) and "IBM BIOS" (8 x 8), built with the
// front end from Debian's console fonts, and the sizes that keep them on whole
// device pixels: --ibm-1x .. --ibm-4x are k * c pixels with
// c = 16 * max(1, round(dpr)) / dpr.

export const kBitmapFaces: ReadonlyArray<{ family: string; url: string }> = [
  { family: 'IBM VGA', url: '/fonts/IBM-VGA-8x16.woff' },
  { family: 'IBM BIOS', url: '/fonts/IBM-BIOS-8x8.woff' },
];

// Declares the two faces once per document (a page that draws on a canvas
// waits for document.fonts.load before drawing with them).
export function installBitmapFonts(doc: Document = document): void {
  if (doc.getElementById('bitmap-faces')) return;
  const style = doc.createElement('style');
  style.id = 'bitmap-faces';
  style.textContent = kBitmapFaces
    .map((f) => `@font-face { font-family: '${f.family}'; src: url('${f.url}') format('woff'); font-display: block; }`)
    .join('\n');
  doc.head.appendChild(style);
}

export function ibmUnit(dpr: number): number {
  return (16 * Math.max(1, Math.round(dpr))) / dpr;
}

export function applyIbmFontVars(root: HTMLElement = document.documentElement, dpr: number = window.devicePixelRatio || 1): void {
  const c = ibmUnit(dpr);
  for (let k = 1; k <= 4; k++) root.style.setProperty(`--ibm-${k}x`, `${k * c}px`);
}

// Applies the variables now and again whenever the device pixel ratio changes.
export function installIbmFont(): void {
  installBitmapFonts();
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
