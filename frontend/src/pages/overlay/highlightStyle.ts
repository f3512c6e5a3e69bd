// The highlight layer's look, inside its shadow root.
const font = `font-family: 'IBM VGA', 'Cascadia Code', Consolas, monospace; font-synthesis: none;`;
const panel =
  `padding: 3px 6px; background: #0f172aeb; border: 1px solid rgba(34, 197, 94, 0.6); color: #86efac; ` +
  `font-size: var(--ibm-1x, 16px); line-height: 1; box-shadow: 2px 2px 0 #000000a6; ${font}`;

export const highlightStyle = `
#border { position: fixed; inset: 0; box-shadow: inset 0 0 0 2px #22c55e, inset 0 0 24px 4px rgba(34, 197, 94, 0.3); }
#highlights { position: fixed; inset: 0; }
#buffer-label { position: fixed; top: 12px; left: 50%; transform: translateX(-50%); ${panel} }
#buffer-label.hidden { display: none; }
#legend { position: fixed; bottom: 12px; left: 50%; transform: translateX(-50%); white-space: nowrap; ${panel}
  color: #86efacd9; border-color: rgba(34, 197, 94, 0.4); }
.legend-key { color: #fde68a; }
.legend-sep { color: #86efac66; margin: 0 5px; }
.highlight-rect { position: absolute; box-sizing: border-box; background: #22c55e33;
  border: 1px solid rgba(34, 197, 94, 0.9); border-radius: 2px; }
.highlight-rect.anchor { background: #facc1559; border: 2px solid #f59e0b; box-shadow: 0 0 7px 1px #f59e0bbf; }
.highlight-rect.anchor.anchor-locking { animation: highlight-anchor-blink 0.4s ease-in-out 1; }
@keyframes highlight-anchor-blink {
  25%, 75% { background: #fef3c7e6; box-shadow: 0 0 13px 3px #fbbf24f2; }
}
.highlight-rect.image-rect { background: none; border: 2px solid #22c55e; box-shadow: 0 0 6px 1px #22c55e99; }
.highlight-rect.image-rect.drillable { border: 2px dashed #22d3ee; }
.highlight-rect.image-rect.anchor { border: 3px solid #4ade80; }
.highlight-hint-label { position: absolute; padding: 1px 3px; background: #0f172af2; border: 1px solid rgba(34, 197, 94, 0.9);
  color: #86efac; font-size: 16px; line-height: 1; text-transform: lowercase; white-space: nowrap;
  text-shadow: 1px 1px 0 #0009; ${font} }
.highlight-hint-label.compact { font-size: 12px; padding: 1px 2px; }
.highlight-hint-label.drillable { border-color: #22d3ee; color: #22d3ee; }
`;
