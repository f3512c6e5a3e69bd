import { describe, expect, it } from 'vitest';
import { isSpineTemplate, pickerLabel, pickerTooltip, reportText, statsLine, toggleParser } from './parserView';

describe('parser page text', () => {
  it('names the changes, or says there are none', () => {
    expect(statsLine({ modified: 2, removed: 0, added: 1 })).toBe('2 modified, 1 added');
    expect(statsLine({ modified: 0, removed: 3, added: 0 })).toBe('3 removed');
    expect(statsLine({ modified: 0, removed: 0, added: 0 })).toBe('No changes');
  });

  it('keeps the parsers in their fixed order whatever order they are toggled in', () => {
    expect(toggleParser(['calculate_volume'], 'prettifier')).toEqual(['prettifier', 'calculate_volume']);
    expect(toggleParser(['prettifier', 'calculate_volume'], 'prettifier')).toEqual(['calculate_volume']);
  });

  it('writes a report as findings, a blank line and the impression', () => {
    expect(reportText({ hallazgos: ['A.', 'B.'], acute_findings: [], impresion: 'Normal.' })).toBe('A.\nB.\n\nIMPRESION:\nNormal.');
  });
});

describe('template picker buttons', () => {
  it.each([
    ['CT Columna', 'CT Columna'],
    ['CT Columna Lumbar', 'CT Colum...'],
    ['Ñandú áéíóúü', 'Ñandú áé...'],
  ])('labels %s as %s', (name, label) => expect(pickerLabel(name)).toBe(label));

  it('shows the region in the tooltip and picks the spine icon by name or region', () => {
    expect(pickerTooltip({ name: 'CT', lugar: 'columna lumbar', snippet: 'x' })).toBe('CT (columna lumbar)');
    expect(pickerTooltip({ name: 'CT', lugar: null, snippet: 'x' })).toBe('CT');
    expect(isSpineTemplate({ name: 'RM CERVICAL', snippet: 'x' })).toBe(true);
    expect(isSpineTemplate({ name: 'Abdomen', lugar: 'Dorsal', snippet: 'x' })).toBe(true);
    expect(isSpineTemplate({ name: 'Abdomen', lugar: 'abdomen', snippet: 'x' })).toBe(false);
  });
});
