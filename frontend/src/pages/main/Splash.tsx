// The splash while the sign-in is checked or the data loads: the product
// name and one line saying what is happening.
export function Splash({ line }: { line: string }) {
  return (
    <div className="splash" data-testid="splash" aria-busy="true">
      <img src="/icon.png" alt="" width={72} height={72} className="splash-icon" />
      <h1>Zorva Quillon</h1>
      <p className="muted" data-testid="splash-line">
        {line}…
      </p>
    </div>
  );
}
