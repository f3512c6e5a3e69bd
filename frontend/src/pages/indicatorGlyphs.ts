// The indicator glyphs: 8-column bitmaps, top row first (bit 7 = leftmost).
export const kChevronUp = [24, 60, 126, 231];
export const kLetterH = [198, 198, 198, 254, 198, 198, 198];
export const kReturnArrow = [6, 6, 38, 102, 254, 96, 32];
export const kGlyphScale = 1.5;
export const kGlyphShadow = 'rgba(0, 0, 0, 0.85)';
export const kLetterT = [126, 90, 24, 24, 24, 24, 60];
// Four columns wide (bit 3 = leftmost).
export const kRightChevron = [8, 12, 14, 7, 7, 14, 12, 8];
export const kDocument = [248, 140, 142, 130, 186, 130, 186, 254];
export const kFloppy = [252, 190, 178, 190, 130, 186, 186, 254];
export const kDigits: readonly (readonly number[])[] = [
  [124, 198, 206, 222, 246, 230, 124],
  [48, 112, 48, 48, 48, 48, 252],
  [120, 204, 12, 56, 96, 204, 252],
  [120, 204, 12, 56, 12, 204, 120],
  [28, 60, 108, 204, 254, 12, 30],
  [252, 192, 248, 12, 12, 204, 120],
  [56, 96, 192, 248, 204, 204, 120],
  [252, 204, 12, 24, 48, 48, 48],
  [120, 204, 204, 120, 204, 204, 120],
  [120, 204, 204, 124, 12, 24, 112],
];
