// The genius snippet editor's blocks and their template text. A form is
// edited as a row of blocks and stored as template text; opening a stored
// form parses the text back (parse_genius_template) into blocks. The checks
// here refuse what the template parser would read back differently, so a
// saved form always reopens as the blocks it was saved from.

export type Validation = 'text' | 'number' | 'regex';

export interface ChoiceOption {
  key: string;
  value: string;
  isDefault: boolean;
}

export type Block =
  | { type: 'text'; content: string }
  | { type: 'input'; label: string; validation: Validation; regex: string }
  | { type: 'choice'; options: ChoiceOption[] }
  | { type: 'calculate'; label: string; variables: string[]; formula: string; decimals: number };

export const kDefaultDecimals = 2;

// A segment as parse_genius_template answers it.
export interface Segment {
  type: string;
  content?: string;
  label?: string;
  validation?: string;
  regex?: string | null;
  variables?: string[];
  formula?: string;
  decimals?: number;
  group?: { choices?: Array<{ key?: string; value?: string; isDefault?: boolean }> };
}

function blockText(b: Block): string {
  switch (b.type) {
    case 'text':
      return b.content;
    case 'input':
      return `$(input:${b.label}:${b.validation}${b.validation === 'regex' ? `:${b.regex}` : ''})`;
    case 'choice': {
      const opts = b.options.filter((o) => o.key.length > 0);
      if (opts.length === 0) return '';
      return `(${opts.map((o) => `${o.key}${o.isDefault ? '*' : ''}: ${o.value}`).join('/ ')})`;
    }
    case 'calculate': {
      const vars = b.variables.map((v) => v.trim()).filter((v) => v.length > 0);
      if (vars.length === 0) return '';
      const decimals = b.decimals === kDefaultDecimals ? '' : `:${b.decimals}`;
      return `$(calc:${b.label}:${vars.join(',')}:${b.formula}${decimals})`;
    }
  }
}

// What the form will type, with each field as [its label] (a field still
// without one as [field]): the blocks in order, joined by one space as the
// template joins them, empty ones dropped.
export function blocksPreview(blocks: readonly Block[]): string {
  return blocks
    .map((b) => {
      switch (b.type) {
        case 'text':
          return b.content;
        case 'input':
          return `[${b.label.trim() || 'field'}]`;
        case 'choice': {
          const opts = b.options.filter((o) => o.key.length > 0);
          if (opts.length === 0) return '';
          return `[${(opts.find((o) => o.isDefault) ?? opts[0]).value}]`;
        }
        case 'calculate':
          return b.variables.some((v) => v.trim().length > 0) ? `[${b.label.trim() || 'result'}]` : '';
      }
    })
    .filter((t) => t.length > 0)
    .join(' ');
}

// The template text: the blocks joined by one space, empty ones dropped.
export function serializeBlocks(blocks: readonly Block[]): string {
  return blocks
    .map(blockText)
    .filter((t) => t.length > 0)
    .join(' ');
}

const kOptionKey = /^[A-Za-z0-9_]+$/;
const kVariable = /^[A-Za-z_][A-Za-z0-9_]*$/;
// A "/" that starts another option inside a value.
const kOptionStart = /\/\s*[A-Za-z0-9_]+\*?\s*:/;

function balanced(s: string): boolean {
  let depth = 0;
  for (const ch of s) {
    if (ch === '(') depth++;
    else if (ch === ')' && --depth < 0) return false;
  }
  return depth === 0;
}

// The first problem of the blocks, naming the block and the field, or null.
export function blockProblem(blocks: readonly Block[]): string | null {
  for (let i = 0; i < blocks.length; i++) {
    const b = blocks[i];
    const where = `Block ${i + 1}`;
    if (b.type === 'input') {
      if (b.label.trim() === '') return `${where}: the input label is empty`;
      if (b.label.includes(':') || b.label.includes(')')) return `${where}: the input label may not contain ":" or ")"`;
      if (b.validation === 'regex') {
        if (b.regex === '') return `${where}: the regex pattern is empty`;
        if (b.regex.includes(')')) return `${where}: the regex pattern may not contain ")"`;
      }
    } else if (b.type === 'choice') {
      const named = b.options.filter((o) => o.key.length > 0 || o.value.length > 0);
      if (named.length === 0) return `${where}: the choice group has no options`;
      for (const o of named) {
        if (!kOptionKey.test(o.key)) return `${where}: the option key "${o.key}" may hold only letters, digits and underscores`;
        if (o.value.trim() !== o.value) return `${where}: the value of option "${o.key}" may not start or end with spaces`;
        if (!balanced(o.value) || kOptionStart.test(o.value))
          return `${where}: the value of option "${o.key}" may not hold unbalanced parentheses or "/ key:"`;
      }
      if (named.filter((o) => o.isDefault).length > 1) return `${where}: only one option can be the default`;
    } else if (b.type === 'calculate') {
      if (b.label.trim() === '') return `${where}: the calculation label is empty`;
      if (b.label.includes(':') || b.label.includes(')')) return `${where}: the calculation label may not contain ":" or ")"`;
      const vars = b.variables.map((v) => v.trim()).filter((v) => v.length > 0);
      for (const v of vars) if (!kVariable.test(v)) return `${where}: the variable name "${v}" must be a letter or "_" followed by letters, digits or "_"`;
      if (b.formula.trim() === '') return `${where}: the formula is empty`;
      if (b.formula.includes(':')) return `${where}: the formula may not contain ":"`;
      if (!Number.isInteger(b.decimals) || b.decimals < 0 || b.decimals > 255) return `${where}: decimal places must be a whole number from 0 to 255`;
    } else if (b.type === 'text') {
      if (b.content.includes('$(') || /\([^()]*:[^()]*\)/.test(b.content))
        return `${where}: the text would read as a form field; use an input or choice block instead`;
    }
  }
  return null;
}

// Blocks from a parsed template. Serialising puts one space between blocks,
// so that one space is taken off a text next to another block.
export function blocksFromSegments(segments: readonly Segment[]): Block[] {
  const out: Block[] = [];
  segments.forEach((s, i) => {
    switch (s.type) {
      case 'input': {
        const v = s.validation === 'number' || s.validation === 'regex' ? s.validation : 'text';
        out.push({ type: 'input', label: s.label ?? '', validation: v, regex: s.regex ?? '' });
        return;
      }
      case 'choice':
        out.push({
          type: 'choice',
          options: (s.group?.choices ?? []).map((c) => ({ key: c.key ?? '', value: c.value ?? '', isDefault: c.isDefault === true })),
        });
        return;
      case 'calculate':
        out.push({ type: 'calculate', label: s.label ?? '', variables: s.variables ?? [], formula: s.formula ?? '', decimals: s.decimals ?? kDefaultDecimals });
        return;
      default: {
        if (s.type !== 'text') console.warn('[GeniusEditor] Unknown segment type:', s.type);
        let t = s.content ?? '';
        if (i > 0 && t.startsWith(' ')) t = t.slice(1);
        if (i < segments.length - 1 && t.endsWith(' ')) t = t.slice(0, -1);
        if (t.length > 0) out.push({ type: 'text', content: t });
      }
    }
  });
  return out;
}

// The blocks as they come back after a save: empty blocks and options without
// a key dropped, variables trimmed, neighbouring texts joined by the space
// that serialising puts between them.
export function normalizeBlocks(blocks: readonly Block[]): Block[] {
  const out: Block[] = [];
  for (const b of blocks) {
    let n: Block | null = b;
    if (b.type === 'text') n = b.content.length > 0 ? b : null;
    else if (b.type === 'input') n = { ...b, regex: b.validation === 'regex' ? b.regex : '' };
    else if (b.type === 'choice') {
      const options = b.options.filter((o) => o.key.length > 0);
      n = options.length > 0 ? { ...b, options } : null;
    } else {
      const variables = b.variables.map((v) => v.trim()).filter((v) => v.length > 0);
      n = variables.length > 0 ? { ...b, variables } : null;
    }
    if (!n) continue;
    const last = out[out.length - 1];
    if (n.type === 'text' && last?.type === 'text') out[out.length - 1] = { type: 'text', content: `${last.content} ${n.content}` };
    else out.push(n);
  }
  return out;
}

// True when the parser's answer for the serialised blocks reads back as the
// same blocks.
export function readsBack(blocks: readonly Block[], segments: readonly Segment[]): boolean {
  return JSON.stringify(blocksFromSegments(segments)) === JSON.stringify(normalizeBlocks(blocks));
}
