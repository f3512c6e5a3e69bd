// The indicator glyphs: 8-column bitmaps, top row first (bit 7 = leftmost).
export const kChevronUp = [24, 60, 126, 231];
export const kLetterH = [198, 198, 198, 254, 198, 198, 198];
export const kReturnArrow = [6, 6, 38, 102, 254, 96, 32];
export const kGlyphScale = 1.5;
export const kGlyphShadow = 'rgba(0, 0, 0, 0.85)';
