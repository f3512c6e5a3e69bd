// "How it works": the illustration of a feature by its visual type.
import type { Feature, FlowStep, PreviewItem, VisualPanel } from './catalog';
import { kKeyboardRows, kMirrorLeft, noteName } from './catalog';

function Panel({ panel, side }: { panel: VisualPanel; side: string }) {
  return (
    <div className={`visual-panel ${side}`}>
      <div className="visual-panel-label">{panel.label}</div>
      {panel.lines.map((l, i) => <div key={i} className={`visual-line ${l.style ?? ''}`}>{l.text}</div>)}
    </div>
  );
}

export function Illustration({ feature }: { feature: Feature }) {
  const cfg = feature.visualConfig as Record<string, unknown>;
  switch (feature.visualType) {
    case 'before_after':
      return (
        <div className="visual before-after" data-testid="visual-before_after">
          <Panel panel={cfg.before as VisualPanel} side="before" />
          <span className="visual-arrow">→</span>
          <Panel panel={cfg.after as VisualPanel} side="after" />
        </div>
      );
    case 'flow_diagram': {
      const steps = (cfg.steps as FlowStep[]) ?? [];
      return (
        <div className="visual flow" data-testid="visual-flow_diagram">
          {steps.map((s, i) => (
            <div key={i} className="flow-item">
              {i > 0 && <span className="visual-arrow">→</span>}
              <div className="flow-step">
                <div className="flow-icon">{s.icon}</div>
                <strong>{s.label}</strong>
                <small>{s.description}</small>
              </div>
            </div>
          ))}
        </div>
      );
    }
    case 'keyboard_demo': {
      const mode = cfg.mode as string | undefined;
      const keys = new Set(((cfg.keys as string[]) ?? []).map((k) => k.toUpperCase()));
      return (
        <div className="visual keyboard" data-testid="visual-keyboard_demo">
          {kKeyboardRows.map((row, r) => (
            <div key={row} className="kb-row" style={{ paddingLeft: r * 14 }}>
              {row.split('').map((ch) => {
                const cls = mode === 'mirror' ? (kMirrorLeft.has(ch) ? 'mirror-left' : 'mirror-right') : mode === 'shortcut' && keys.has(ch) ? 'hot' : '';
                return (
                  <span key={ch} className={`kb-key ${cls}`} data-testid={`kb-${ch}`}>
                    {ch}
                    {mode === 'notes' && <small className="kb-note">{noteName(ch)}</small>}
                  </span>
                );
              })}
            </div>
          ))}
          <p className="muted small">{String(cfg.description ?? '')}</p>
        </div>
      );
    }
    case 'mouse_demo':
    case 'overlay_preview': {
      const items = (cfg.items as PreviewItem[]) ?? [];
      return (
        <div className={`visual preview ${feature.visualType}`} data-testid={`visual-${feature.visualType}`}>
          <div className="preview-title">{feature.visualType === 'mouse_demo' ? '🖱️ ' : '🪟 '}{String(cfg.title ?? '')}</div>
          <ul>
            {items.map((it, i) => <li key={i}><strong>{it.label}</strong> <span className="muted">{it.description}</span></li>)}
          </ul>
        </div>
      );
    }
    default:
      return <p className="muted" data-testid="visual-none">No visual available</p>;
  }
}
