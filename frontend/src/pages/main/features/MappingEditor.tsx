// A list of key mappings: a source key, what it types, and optionally what it
// types with Shift. Rows are edited locally and written with "Save mappings".
import { useEffect, useState } from 'react';

interface MapRow {
  key: string;
  out: string;
  shiftOut: string;
}

function toRows(plain: Record<string, string>, shifted: Record<string, string>): MapRow[] {
  const keys = [...new Set([...Object.keys(plain), ...Object.keys(shifted)])];
  return keys.map((k) => ({ key: k, out: plain[k] ?? '', shiftOut: shifted[k] ?? '' }));
}

export function MappingEditor({ mappings, shifted, keyLabel, shiftLabel, onSave, testId }: {
  mappings: Record<string, string>; shifted: Record<string, string>; keyLabel: string; shiftLabel: string;
  onSave: (m: Record<string, string>, s: Record<string, string>) => Promise<boolean>; testId: string;
}) {
  const [rows, setRows] = useState<MapRow[]>(() => toRows(mappings, shifted));
  const [error, setError] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const source = JSON.stringify([mappings, shifted]);
  useEffect(() => setRows(toRows(mappings, shifted)), [source]); // eslint-disable-line react-hooks/exhaustive-deps
  const set = (i: number, r: Partial<MapRow>) => { setSaved(false); setRows(rows.map((x, j) => (j === i ? { ...x, ...r } : x))); };
  const save = async () => {
    const seen = new Set<string>();
    const m: Record<string, string> = {};
    const s: Record<string, string> = {};
    for (const r of rows) {
      const k = r.key.trim().toLowerCase();
      if (k === '' && r.out === '' && r.shiftOut === '') continue;
      if (k.length !== 1) return setError(`"${r.key}" is not a single key.`);
      if (seen.has(k)) return setError(`The key ${k.toUpperCase()} is mapped twice.`);
      if (r.out === '' && r.shiftOut === '') return setError(`Enter what ${k.toUpperCase()} types.`);
      seen.add(k);
      if (r.out !== '') m[k] = r.out;
      if (r.shiftOut !== '') s[k] = r.shiftOut;
    }
    setError(null);
    if (await onSave(m, s)) setSaved(true);
    else setError('The mappings could not be saved; see the log.');
  };
  return (
    <div className="mapping-editor" data-testid={testId}>
      {rows.length === 0 && <p className="muted small">No mappings yet.</p>}
      {rows.length > 0 && (
        <div className="mapping-row head"><span>{keyLabel}</span><span>Types</span><span>{shiftLabel}</span><span /></div>
      )}
      {rows.map((r, i) => (
        <div key={i} className="mapping-row">
          <input type="text" aria-label={keyLabel} maxLength={1} value={r.key} onChange={(e) => set(i, { key: e.target.value })} />
          <input type="text" aria-label="Types" placeholder="key or text" value={r.out} onChange={(e) => set(i, { out: e.target.value })} />
          <input type="text" aria-label={shiftLabel} placeholder="optional" value={r.shiftOut} onChange={(e) => set(i, { shiftOut: e.target.value })} />
          <button type="button" className="icon" aria-label="Remove mapping" onClick={() => { setSaved(false); setRows(rows.filter((_, j) => j !== i)); }}>✕</button>
        </div>
      ))}
      {error && <p className="error small">{error}</p>}
      <div className="buttons">
        <button type="button" onClick={() => { setSaved(false); setRows([...rows, { key: '', out: '', shiftOut: '' }]); }}>Add mapping</button>
        <button type="button" className="primary" onClick={() => void save()}>Save mappings</button>
        {saved && <span className="muted small">Saved.</span>}
      </div>
    </div>
  );
}
