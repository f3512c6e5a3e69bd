import { describe, expect, it } from 'vitest';
import { bindingError, bindingsWith } from './windowPickerBindings';

describe('window picker bindings', () => {
  it('accepts one letter other than I', () => {
    expect(bindingError('b')).toBeNull();
    expect(bindingError('')).toBeNull();
    expect(bindingError('i')).toMatch(/closes the picker/);
    expect(bindingError('7')).toMatch(/one letter/);
    expect(bindingError('ab')).toMatch(/one letter/);
  });
  it('sets upper case and removes on empty', () => {
    expect(bindingsWith({ mail: 'M' }, 'safari', 'b')).toEqual({ mail: 'M', safari: 'B' });
    expect(bindingsWith({ mail: 'M', safari: 'B' }, 'safari', ' ')).toEqual({ mail: 'M' });
  });
});
