// The token menu: fixed tokens and the date/time token builder with its
// live preview from the back end.
import { useEffect, useState } from 'react';
import { invoke } from '../../../shared/bridge';
import { composeToken, initialChoice, kCustomStart, kDateFormats, kDateUnits, kSnaps, kTimeFormats, kTimeUnits, type Snap, type TokenChoice, type TokenKind } from './tokenBuilder';

const kPreviewDelayMs = 120;

export const kFixedTokens: Array<[string, string]> = [
  ['{{clipboard}}', 'Clipboard content'],
  ['{{cursor}}', 'Cursor position after expansion'],
  ['{{ocr}}', 'Screen capture with OCR text extraction'],
];

export function TokenMenu({ onInsert }: { onInsert: (token: string) => void }) {
  const [open, setOpen] = useState<'menu' | 'builder' | null>(null);
  return (
    <div className="token-menu">
      <button type="button" data-testid="token-menu" aria-expanded={open !== null} onClick={() => setOpen(open ? null : 'menu')}>
        Insert token
      </button>
      {open === 'menu' && (
        <div className="menu" role="menu">
          {kFixedTokens.map(([token, label]) => (
            <button key={token} type="button" role="menuitem" onClick={() => { onInsert(token); setOpen(null); }}>
              <code>{token}</code> <span className="muted small">{label}</span>
            </button>
          ))}
          <button type="button" role="menuitem" data-testid="open-token-builder" onClick={() => setOpen('builder')}>
            Date or time…
          </button>
        </div>
      )}
      {open === 'builder' && <TokenBuilder onInsert={(t) => { onInsert(t); setOpen(null); }} onClose={() => setOpen(null)} />}
    </div>
  );
}

function TokenBuilder({ onInsert, onClose }: { onInsert: (token: string) => void; onClose: () => void }) {
  const [c, setC] = useState<TokenChoice>(initialChoice('date'));
  const [preview, setPreview] = useState<string>('');
  const token = composeToken(c);
  const set = (patch: Partial<TokenChoice>) => setC((prev) => ({ ...prev, ...patch }));

  useEffect(() => {
    let live = true;
    const t = setTimeout(() => {
      invoke<string>('preview_datetime_token', { token })
        .then((v) => live && setPreview(typeof v === 'string' && v !== token ? v : 'invalid format'))
        .catch(() => live && setPreview('invalid format'));
    }, kPreviewDelayMs);
    return () => {
      live = false;
      clearTimeout(t);
    };
  }, [token]);

  const formats = c.kind === 'date' ? kDateFormats : kTimeFormats;
  const units = c.kind === 'date' ? kDateUnits : kTimeUnits;
  return (
    <div className="token-builder panel" data-testid="token-builder">
      <div className="builder-row">
        {(['date', 'time'] as TokenKind[]).map((kind) => (
          <label key={kind} className="check-line">
            <input type="radio" name="token-kind" checked={c.kind === kind} onChange={() => setC(initialChoice(kind))} /> {kind === 'date' ? 'Date' : 'Time'}
          </label>
        ))}
      </div>
      <label className="field">
        <span>Format</span>
        <select
          name="token-format"
          value={c.custom !== null ? '__custom' : c.format}
          onChange={(e) => (e.target.value === '__custom' ? set({ custom: kCustomStart[c.kind] }) : set({ format: e.target.value, custom: null }))}
        >
          {formats.map(([v, label]) => (
            <option key={v} value={v}>
              {label}
            </option>
          ))}
          <option value="__custom">Custom…</option>
        </select>
      </label>
      {c.custom !== null && (
        <label className="field">
          <span>Custom format (strftime)</span>
          <input name="token-custom" value={c.custom} onChange={(e) => set({ custom: e.target.value.replace(/[|}]/g, '') })} />
        </label>
      )}
      <div className="builder-row">
        <label className="field">
          <span>Offset</span>
          <input type="number" name="token-offset" step={1} value={c.offset ?? ''} onChange={(e) => set({ offset: e.target.value === '' ? null : Math.trunc(Number(e.target.value)) })} />
        </label>
        <label className="field">
          <span>Unit</span>
          <select name="token-unit" value={c.unit} onChange={(e) => set({ unit: e.target.value as TokenChoice['unit'] })}>
            {units.map(([v, label]) => (
              <option key={v} value={v}>
                {label}
              </option>
            ))}
          </select>
        </label>
        {c.kind === 'date' && (
          <label className="field">
            <span>Snap to</span>
            <select name="token-snap" value={c.snap ?? ''} onChange={(e) => set({ snap: e.target.value === '' ? null : (e.target.value as Snap) })}>
              <option value="">None</option>
              {kSnaps.map(([v, label]) => (
                <option key={v} value={v}>
                  {label}
                </option>
              ))}
            </select>
          </label>
        )}
      </div>
      <label className="check-line">
        <input type="checkbox" name="token-cap" checked={c.cap} onChange={(e) => set({ cap: e.target.checked })} /> Capitalize the first letter
      </label>
      <p className="small">
        <code data-testid="token-text">{token}</code> → <span data-testid="token-preview">{preview}</span>
      </p>
      <div className="button-row">
        <button type="button" onClick={onClose}>Cancel</button>
        <button type="button" className="primary" data-testid="insert-token" onClick={() => onInsert(token)}>
          Insert
        </button>
      </div>
    </div>
  );
}
