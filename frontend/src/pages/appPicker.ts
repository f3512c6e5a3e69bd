// The app picker's rows and the part of each name the typed text covers.
// The back end decides which rows match; the page only draws them, and
// emphasises the leading part of each matching name that the query covers
// once both are normalised the same way (lower case, common Latin accents
// folded, only a to z and 0 to 9 kept).
export interface AppRow {
  id: string;
  name: string;
  icon: string | null;
}

export function parseAppRows(value: unknown): AppRow[] {
  if (!Array.isArray(value)) return [];
  const out: AppRow[] = [];
  for (const v of value) {
    if (typeof v !== 'object' || v === null) continue;
    const r = v as Record<string, unknown>;
    if (typeof r.id !== 'string' || typeof r.name !== 'string') continue;
    out.push({
      id: r.id,
      name: r.name,
      icon: typeof r.icon === 'string' && r.icon.startsWith('data:image/png;base64,') ? r.icon : null,
    });
  }
  return out;
}

const accents: Record<string, string> = {};
for (const [plain, marked] of [
  ['a', 'áàäâãåā'],
  ['e', 'éèëêē'],
  ['i', 'íìïîī'],
  ['o', 'óòöôõō'],
  ['u', 'úùüûū'],
  ['n', 'ñ'],
  ['c', 'ç'],
  ['y', 'ýÿ'],
]) {
  for (const ch of marked) accents[ch] = plain;
}

// One character's normalised form: "" when it is dropped.
function normaliseChar(ch: string): string {
  let out = '';
  for (const lc of ch.toLowerCase()) {
    const c = accents[lc] ?? lc;
    if (/^[a-z0-9]$/.test(c)) out += c;
  }
  return out;
}

export function normaliseQuery(text: string): string {
  let out = '';
  for (const ch of text) out += normaliseChar(ch);
  return out;
}

// The length (in UTF-16 units) of the shortest prefix of the name whose
// normalised form is as long as the normalised query: the whole name when
// it never gets there, 0 for an empty query.
export function coveredPrefix(name: string, query: string): number {
  const want = normaliseQuery(query).length;
  if (want === 0) return 0;
  let have = 0;
  let at = 0;
  for (const ch of name) {
    have += normaliseChar(ch).length;
    at += ch.length;
    if (have >= want) return at;
  }
  return name.length;
}
