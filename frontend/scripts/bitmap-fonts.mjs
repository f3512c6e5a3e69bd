// Builds the front end's two bitmap faces from Debian's console fonts
// (console-setup-linux, /usr/share/consolefonts; licence in
// frontend/fonts/README.md): "IBM VGA" from the 8x16 VGA font and "IBM BIOS"
// from the 8x8 one. Each set pixel becomes a square of outline (runs of a row
// merged, equal runs of adjacent rows merged into one rectangle), so the
// faces draw crisp at whole multiples of their cell size. Output: WOFF 1.0
// files, written only when their content changes.
//
// Usage: node bitmap-fonts.mjs <output folder> [console fonts folder]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

export const kFaces = [
  { source: 'Uni2-VGA16.psf.gz', file: 'IBM-VGA-8x16.woff', family: 'IBM VGA', postscript: 'IBMVGA', ascentRows: 12 },
  { source: 'Uni2-VGA8.psf.gz', file: 'IBM-BIOS-8x8.woff', family: 'IBM BIOS', postscript: 'IBMBIOS', ascentRows: 7 },
];

const kUnitsPerEm = 1024;

// A PC Screen Font (version 1 or 2): glyph bitmaps and the code points each serves.
export function readPsf(bytes) {
  let width, height, count, bytesPerGlyph, offset, unicode, hasTable;
  if (bytes[0] === 0x36 && bytes[1] === 0x04) {
    const mode = bytes[2];
    height = bytes[3];
    width = 8;
    count = mode & 0x01 ? 512 : 256;
    bytesPerGlyph = height;
    offset = 4;
    hasTable = (mode & 0x06) !== 0;
    unicode = 'ucs2';
  } else if (bytes.readUInt32LE(0) === 0x864ab572) {
    offset = bytes.readUInt32LE(8);
    hasTable = (bytes.readUInt32LE(12) & 1) === 1;
    count = bytes.readUInt32LE(16);
    bytesPerGlyph = bytes.readUInt32LE(20);
    height = bytes.readUInt32LE(24);
    width = bytes.readUInt32LE(28);
    unicode = 'utf8';
  } else {
    throw new Error('not a PC Screen Font');
  }
  const rowBytes = Math.ceil(width / 8);
  const glyphs = [];
  for (let g = 0; g < count; g++) {
    const rows = [];
    for (let y = 0; y < height; y++) {
      const row = [];
      for (let x = 0; x < width; x++) {
        const b = bytes[offset + g * bytesPerGlyph + y * rowBytes + (x >> 3)];
        row.push((b >> (7 - (x & 7))) & 1);
      }
      rows.push(row);
    }
    glyphs.push(rows);
  }
  const codes = new Map(); // code point -> glyph index (first wins)
  let p = offset + count * bytesPerGlyph;
  if (hasTable) {
    for (let g = 0; g < count && p < bytes.length; g++) {
      let inSequence = false;
      if (unicode === 'ucs2') {
        for (;;) {
          const v = bytes.readUInt16LE(p);
          p += 2;
          if (v === 0xffff) break;
          if (v === 0xfffe) inSequence = true;
          else if (!inSequence && !codes.has(v)) codes.set(v, g);
        }
      } else {
        let end = p;
        while (bytes[end] !== 0xff) end++;
        const entry = bytes.subarray(p, end);
        p = end + 1;
        const single = entry.subarray(0, entry.indexOf(0xfe) < 0 ? entry.length : entry.indexOf(0xfe));
        for (const ch of single.toString('utf8')) if (!codes.has(ch.codePointAt(0))) codes.set(ch.codePointAt(0), g);
      }
    }
  } else {
    for (let g = 0; g < Math.min(count, 256); g++) codes.set(g, g);
  }
  return { width, height, glyphs, codes };
}

// The rectangles (pixel units, rows from the top) that cover a glyph's set pixels.
export function glyphRects(rows) {
  const done = [];
  let open = [];
  rows.forEach((row, y) => {
    const runs = [];
    for (let x = 0; x < row.length; x++) {
      if (!row[x]) continue;
      let e = x;
      while (e + 1 < row.length && row[e + 1]) e++;
      runs.push([x, e + 1]);
      x = e;
    }
    const next = [];
    for (const [x0, x1] of runs) {
      const i = open.findIndex((r) => r.x0 === x0 && r.x1 === x1);
      if (i >= 0) {
        open[i].y1 = y + 1;
        next.push(open[i]);
        open.splice(i, 1);
      } else next.push({ x0, x1, y0: y, y1: y + 1 });
    }
    done.push(...open);
    open = next;
  });
  return [...done, ...open];
}

class Writer {
  constructor() {
    this.parts = [];
  }
  u8(v) { this.parts.push(Buffer.from([v & 0xff])); return this; }
  u16(v) { const b = Buffer.alloc(2); b.writeUInt16BE(v & 0xffff); this.parts.push(b); return this; }
  i16(v) { const b = Buffer.alloc(2); b.writeInt16BE(v); this.parts.push(b); return this; }
  u32(v) { const b = Buffer.alloc(4); b.writeUInt32BE(v >>> 0); this.parts.push(b); return this; }
  bytes(b) { this.parts.push(Buffer.from(b)); return this; }
  done() { return Buffer.concat(this.parts); }
}

function pad4(b) {
  return b.length % 4 ? Buffer.concat([b, Buffer.alloc(4 - (b.length % 4))]) : b;
}

function checksum(b) {
  const p = pad4(b);
  let sum = 0;
  for (let i = 0; i < p.length; i += 4) sum = (sum + p.readUInt32BE(i)) >>> 0;
  return sum;
}

// A TrueType font from a PSF font, one square per pixel of `unit` font units.
export function buildSfnt(psf, face) {
  const unit = kUnitsPerEm / psf.height;
  const ascent = face.ascentRows * unit;
  const descent = kUnitsPerEm - ascent;
  const advance = psf.width * unit;
  // Glyph 0 is an empty .notdef; PSF glyph i is glyph i + 1.
  const outlines = [{ contours: [] }];
  for (const rows of psf.glyphs) {
    const contours = glyphRects(rows).map((r) => {
      const x0 = r.x0 * unit, x1 = r.x1 * unit;
      const yTop = ascent - r.y0 * unit, yBottom = ascent - r.y1 * unit;
      return [[x0, yBottom], [x0, yTop], [x1, yTop], [x1, yBottom]]; // clockwise
    });
    outlines.push({ contours });
  }
  const numGlyphs = outlines.length;
  const glyf = [];
  const loca = [0];
  let maxPoints = 0, maxContours = 0;
  const box = { xMin: 0, yMin: -descent, xMax: advance, yMax: ascent };
  const lsb = [];
  let minRsb = advance, maxExtent = 0, minLsb = advance;
  for (const o of outlines) {
    if (o.contours.length === 0) {
      lsb.push(0);
      loca.push(loca[loca.length - 1]);
      continue;
    }
    const pts = o.contours.flat();
    const xs = pts.map((q) => q[0]), ys = pts.map((q) => q[1]);
    const gb = { xMin: Math.min(...xs), yMin: Math.min(...ys), xMax: Math.max(...xs), yMax: Math.max(...ys) };
    box.xMin = Math.min(box.xMin, gb.xMin);
    box.yMin = Math.min(box.yMin, gb.yMin);
    box.xMax = Math.max(box.xMax, gb.xMax);
    box.yMax = Math.max(box.yMax, gb.yMax);
    lsb.push(gb.xMin);
    minLsb = Math.min(minLsb, gb.xMin);
    minRsb = Math.min(minRsb, advance - gb.xMax);
    maxExtent = Math.max(maxExtent, gb.xMax);
    maxPoints = Math.max(maxPoints, pts.length);
    maxContours = Math.max(maxContours, o.contours.length);
    const w = new Writer().i16(o.contours.length).i16(gb.xMin).i16(gb.yMin).i16(gb.xMax).i16(gb.yMax);
    let end = -1;
    for (const c of o.contours) w.u16((end += c.length));
    w.u16(0); // no instructions
    for (let i = 0; i < pts.length; i++) w.u8(0x01); // on curve, 16-bit deltas
    let px = 0, py = 0;
    for (const [x] of pts) { w.i16(x - px); px = x; }
    for (const [, y] of pts) { w.i16(y - py); py = y; }
    const data = pad4(w.done());
    glyf.push(data);
    loca.push(loca[loca.length - 1] + data.length);
  }
  if (minLsb === advance) minLsb = 0;

  const codes = [...psf.codes.entries()].filter(([c]) => c <= 0xfffe && c !== 0xffff).sort((a, b) => a[0] - b[0]);
  const firstChar = codes.length ? codes[0][0] : 0x20;
  const lastChar = codes.length ? codes[codes.length - 1][0] : 0x20;

  // cmap: one format 4 subtable (Windows, Unicode BMP), a segment per code point.
  const segs = codes.map(([c, g]) => ({ start: c, end: c, delta: (g + 1 - c) & 0xffff }));
  segs.push({ start: 0xffff, end: 0xffff, delta: 1 });
  const segCount = segs.length;
  const searchRange = 2 * 2 ** Math.floor(Math.log2(segCount));
  const sub = new Writer().u16(4).u16(16 + segCount * 8).u16(0).u16(segCount * 2).u16(searchRange)
    .u16(Math.log2(searchRange / 2)).u16(segCount * 2 - searchRange);
  for (const s of segs) sub.u16(s.end);
  sub.u16(0);
  for (const s of segs) sub.u16(s.start);
  for (const s of segs) sub.u16(s.delta);
  for (let i = 0; i < segCount; i++) sub.u16(0);
  const cmap = new Writer().u16(0).u16(1).u16(3).u16(1).u32(12).bytes(sub.done()).done();

  const head = new Writer().u32(0x00010000).u32(0x00010000).u32(0).u32(0x5f0f3cf5).u16(0x000b).u16(kUnitsPerEm)
    .u32(0).u32(0).u32(0).u32(0)
    .i16(box.xMin).i16(box.yMin).i16(box.xMax).i16(box.yMax).u16(0).u16(8).i16(2).i16(1).i16(0).done();
  const hhea = new Writer().u32(0x00010000).i16(ascent).i16(-descent).i16(0).u16(advance).i16(minLsb).i16(minRsb)
    .i16(maxExtent).i16(1).i16(0).i16(0).i16(0).i16(0).i16(0).i16(0).i16(0).u16(numGlyphs).done();
  const hmtx = new Writer();
  for (let g = 0; g < numGlyphs; g++) hmtx.u16(advance).i16(lsb[g]);
  const maxp = new Writer().u32(0x00010000).u16(numGlyphs).u16(maxPoints).u16(maxContours).u16(0).u16(0).u16(2)
    .u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).u16(0).done();
  const os2 = new Writer().u16(4).i16(advance).u16(400).u16(5).u16(0)
    .i16(kUnitsPerEm / 2).i16(kUnitsPerEm / 2).i16(0).i16(unit * 2)
    .i16(kUnitsPerEm / 2).i16(kUnitsPerEm / 2).i16(0).i16(unit * 4)
    .i16(unit).i16(Math.round(ascent / 2)).i16(0)
    .bytes([2, 0, 5, 9, 0, 0, 0, 0, 0, 0])
    .u32(1).u32(0).u32(0).u32(0).bytes(Buffer.from('NONE', 'ascii')).u16(0x40)
    .u16(Math.min(firstChar, 0xffff)).u16(Math.min(lastChar, 0xffff))
    .i16(ascent).i16(-descent).i16(0).u16(ascent).u16(descent).u32(1).u32(0)
    .i16(Math.round(ascent * 0.6)).i16(ascent - 2 * unit).u16(0).u16(32).u16(1).done();
  const names = [
    [0, 'Built from the public-domain VGA console fonts of Debian console-setup'],
    [1, face.family], [2, 'Regular'], [3, `${face.family} Regular`], [4, face.family], [5, 'Version 1.0'], [6, face.postscript],
  ];
  const strings = names.map(([, s]) => Buffer.from(s, 'utf16le').swap16());
  const nameW = new Writer().u16(0).u16(names.length).u16(6 + names.length * 12);
  let at = 0;
  names.forEach(([id], i) => {
    nameW.u16(3).u16(1).u16(0x409).u16(id).u16(strings[i].length).u16(at);
    at += strings[i].length;
  });
  for (const s of strings) nameW.bytes(s);
  const post = new Writer().u32(0x00030000).u32(0).i16(-unit).i16(unit).u32(1).u32(0).u32(0).u32(0).u32(0).done();
  const locaW = new Writer();
  for (const o of loca) locaW.u32(o);

  const tables = {
    'OS/2': os2, cmap, glyf: Buffer.concat(glyf), head, hhea, hmtx: hmtx.done(), loca: locaW.done(), maxp, name: nameW.done(), post,
  };
  const tags = Object.keys(tables).sort();
  const n = tags.length;
  const entrySelector = Math.floor(Math.log2(n));
  const dir = new Writer().u32(0x00010000).u16(n).u16(16 * 2 ** entrySelector).u16(entrySelector).u16(n * 16 - 16 * 2 ** entrySelector);
  let offset = 12 + 16 * n;
  const body = [];
  const records = [];
  for (const tag of tags) {
    const data = tables[tag];
    records.push({ tag, offset, length: data.length, sum: checksum(data), data });
    dir.bytes(Buffer.from(tag, 'ascii')).u32(checksum(data)).u32(offset).u32(data.length);
    body.push(pad4(data));
    offset += pad4(data).length;
  }
  const sfnt = Buffer.concat([dir.done(), ...body]);
  const headRecord = records.find((r) => r.tag === 'head');
  sfnt.writeUInt32BE((0xb1b0afba - checksum(sfnt)) >>> 0, headRecord.offset + 8);
  headRecord.data = sfnt.subarray(headRecord.offset, headRecord.offset + headRecord.length);
  return { sfnt, records };
}

// WOFF 1.0 around the font's tables, each compressed when that makes it smaller.
export function toWoff({ sfnt, records }) {
  const n = records.length;
  let offset = 44 + 20 * n;
  const dir = new Writer();
  const body = [];
  for (const r of records) {
    const orig = Buffer.from(r.data);
    const packed = zlib.deflateSync(orig, { level: 9 });
    const data = packed.length < orig.length ? packed : orig;
    dir.bytes(Buffer.from(r.tag, 'ascii')).u32(offset).u32(data.length).u32(orig.length).u32(checksum(orig));
    body.push(pad4(data));
    offset += pad4(data).length;
  }
  const header = new Writer().bytes(Buffer.from('wOFF', 'ascii')).u32(0x00010000).u32(offset).u16(n).u16(0)
    .u32(sfnt.length).u16(1).u16(0).u32(0).u32(0).u32(0).u32(0).u32(0).done();
  return Buffer.concat([header, dir.done(), ...body]);
}

export function buildFace(face, fontsDir) {
  const psf = readPsf(zlib.gunzipSync(fs.readFileSync(path.join(fontsDir, face.source))));
  return { psf, woff: toWoff(buildSfnt(psf, face)) };
}

if (process.argv[1] && path.resolve(process.argv[1]) === path.resolve(new URL(import.meta.url).pathname)) {
  const out = process.argv[2];
  const fontsDir = process.argv[3] ?? '/usr/share/consolefonts';
  if (!out) {
    console.error('usage: node bitmap-fonts.mjs <output folder> [console fonts folder]');
    process.exit(2);
  }
  fs.mkdirSync(out, { recursive: true });
  for (const face of kFaces) {
    let built;
    try {
      built = buildFace(face, fontsDir);
    } catch (e) {
      console.error(`bitmap-fonts: ${face.source} in ${fontsDir}: ${e.message} (the package console-setup-linux provides it)`);
      process.exit(1);
    }
    const target = path.join(out, face.file);
    const old = fs.existsSync(target) ? fs.readFileSync(target) : null;
    if (!old || !old.equals(built.woff)) fs.writeFileSync(target, built.woff);
  }
}
