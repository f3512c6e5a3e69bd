// The madness layer's look, inside its shadow root.
const font = `font-family: 'IBM VGA', 'Cascadia Code', Consolas, monospace; font-synthesis: none;`;
const panel =
  `padding: 3px 6px; background: #0f172aeb; border: 1px solid rgba(220, 40, 40, 0.6); color: #fca5a5; ` +
  `font-size: var(--ibm-1x, 16px); line-height: 1; box-shadow: 2px 2px 0 #000000a6; ${font}`;

export const madnessStyle = `
#tint { position: fixed; inset: 0; box-shadow: inset 0 0 80px 20px rgba(220, 40, 40, 0.45); }
#tint.tint-off { display: none; }
#highlights, #caret-locator-layer, #rewind-marker-layer { position: fixed; inset: 0; }
#mode-title { position: fixed; top: 12px; left: 50%; transform: translateX(-50%); ${panel} }
#buffer-label { position: fixed; top: calc(26px + var(--ibm-1x, 16px)); left: 50%; transform: translateX(-50%); ${panel} }
#buffer-label.hidden { display: none; }
#legend { position: fixed; bottom: 12px; left: 50%; transform: translateX(-50%); text-align: center; white-space: nowrap;
  ${panel} border-color: rgba(220, 40, 40, 0.4); color: #fca5a5d9; display: flex; flex-direction: column; gap: 3px; }
#legend:empty { display: none; }
.ml-group-label { color: #fca5a580; margin-right: 4px; }
.legend-key { color: #fde68a; }
.legend-sep { color: #fca5a566; margin: 0 5px; }
.madness-highlight { position: absolute; box-sizing: border-box; background: #facc1552;
  border: 1px solid rgba(220, 38, 38, 0.85); border-radius: 2px; }
.madness-highlight.selected { background: #facc158c; border: 2px solid #dc2626; box-shadow: 0 0 6px 1px #dc262699; }
.madness-highlight.anchor { background: #fb923c80; border: 2px solid #ea580c; box-shadow: 0 0 7px 1px #ea580cbf; }
.madness-highlight.anchor.anchor-locking { animation: madness-anchor-blink 0.4s ease-in-out 1; }
@keyframes madness-anchor-blink {
  25%, 75% { background: #fed7aae6; box-shadow: 0 0 13px 3px #fb923cf2; }
}
.madness-hint-label { position: absolute; padding: 1px 3px; background: #0f172af2; border: 1px solid rgba(250, 204, 21, 0.85);
  color: #facc15; font-size: 16px; line-height: 1; text-transform: lowercase; white-space: nowrap;
  text-shadow: 1px 1px 0 #0009; ${font} }
.madness-hint-label.compact { font-size: 12px; padding: 1px 2px; }
.madness-caret-bar { position: absolute; background: #fef3c7; border-radius: 2px;
  box-shadow: 0 0 5px 2px #fde68af2, 0 0 16px 6px #fbbf24a6, 0 0 40px 14px #f9731659;
  animation: madness-caret-glow 1.3s ease-out forwards; }
@keyframes madness-caret-glow {
  0% { opacity: 0; transform: scale(2.5, 0.3); }
  10% { opacity: 1; transform: scale(1, 1.2); }
  20% { transform: scale(1, 1); }
  32%, 46% { box-shadow: 0 0 8px 3px #fde68a, 0 0 26px 10px #fbbf24d9, 0 0 60px 22px #f9731680; }
  60% { opacity: 1; }
  100% { opacity: 0; box-shadow: 0 0 5px 2px #fde68af2, 0 0 16px 6px #fbbf24a6, 0 0 40px 14px #f9731659; }
}
.madness-rewind-marker { position: absolute; line-height: 0; }
`;
