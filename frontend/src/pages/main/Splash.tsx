export function Splash({ line }: { line: string }) {
  return (
    <div className="splash" data-testid="splash">
      <img src="/icon.png" alt="" width={72} height={72} className="splash-icon" />
      <h1>Zorva Quillon</h1>
      <p className="muted">Loading...</p>
      <p data-testid="splash-line">{line}</p>
    </div>
  );
}
