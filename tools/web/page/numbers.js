// numbers.js - the five numbers of the s line as the page holds them: they
// travel as numbers, and plugin.js's sLine() writes them out. It owns
// page.numbers and what each layer gets of them (page.layerValues), and
// says why a typed number is refused.
//
//   setNumbers([4, 7, 1, 3, 5]);               // then 'numbers' is announced
//   readTypedNumber('12', 1, 240, 30);         // {value: 12, why: ''}

import {announceChange, page} from './state.js';
import {core} from './wasm_modules.js';

export function setNumbers(numbers) {
  page.numbers = numbers.slice();
  page.layerValues = core.layerValues(page.numbers);
  announceChange('numbers');
}

// A number typed into a field: a whole number within low..high, or the
// reason it is refused (the field then keeps `kept`, its last good value).
// A number field reports what it cannot read (1e309, "--3") as empty, and
// says so in `unreadable`.
export function readTypedNumber(text, low, high, kept, unreadable = false) {
  const trimmed = text.trim();
  const value = Number(trimmed);
  let why = '';
  if (unreadable) why = `Not a number this field can take: kept ${kept}.`;
  else if (trimmed === '') why = `Empty: kept ${kept}.`;
  else if (!Number.isFinite(value)) why = `${trimmed} is not a number this field takes: kept ${kept}.`;
  else if (!Number.isInteger(value)) why = `${trimmed}: whole numbers only; kept ${kept}.`;
  else if (value < low) why = `${trimmed} is below ${low}, the lowest: kept ${kept}.`;
  else if (value > high) why = `${trimmed} is above ${high}, the highest: kept ${kept}.`;
  return {value, why};
}
