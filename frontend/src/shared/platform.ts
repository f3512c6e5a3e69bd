// Whether the page runs on macOS.
export function isMac(userAgent: string = navigator.userAgent): boolean {
  return /mac/i.test(userAgent);
}
