// number_controls.js - the five numbers on the page: a slider and a number
// field each, what each layer gets of it, the reasons a typed number is
// refused, and the presets' buttons that set all five at once.
//
//   renderNumberControls();   // once: the rows and the preset buttons; they follow 'numbers' from then on

import {$, codeElement, showCommitted} from './dom.js';
import {applyPreset, setNumber} from './commands.js';
import {readTypedNumber} from './numbers.js';
import {data, onChange, page} from './state.js';

// Sliders on a squared scale: the small values, where most snow lives, get
// most of the track; the number field and the arrow keys step by one.
const kTrack = 1000;
// The slider's thumb width in pixels, as page.css draws it.
const kThumb = 16;
// How far a finger moves sideways before it drags the thumb, in pixels.
const kTouchSlop = 6;
const numberInputs = [];  // per number: {range, field, note, derived}

function trackOf(parameter, value) {
  const top = Math.max(Math.abs(parameter.low), Math.abs(parameter.high));
  return Math.sign(value) * Math.round(kTrack * Math.sqrt(Math.abs(value) / top));
}
function valueOf(parameter, position) {
  const top = Math.max(Math.abs(parameter.low), Math.abs(parameter.high));
  return Math.sign(position) * Math.round(top * (position / kTrack) ** 2);
}

function changeNumber(index, value) {
  showRefusal(numberInputs[index].note, '');
  setNumber(index, value);
}

function renderNumbers() {
  const box = $('numbers');
  data.parameters.forEach((parameter, index) => {
    const row = document.createElement('div');
    row.className = 'number';
    const id = `number-${index}`;
    row.innerHTML =
      `<div class="number-head"><label for="${id}">${parameter.name}</label>` +
      `<span class="derived" id="${id}-derived"></span></div>` +
      `<div class="number-controls"><div class="slider" role="slider" tabindex="0" id="${id}-range" ` +
      `aria-label="${parameter.name}" aria-valuemin="${parameter.low}" aria-valuemax="${parameter.high}" ` +
      `aria-orientation="horizontal" aria-describedby="${id}-note"><span class="slider-track">` +
      `<span class="slider-fill"></span></span><span class="slider-thumb"></span></div>` +
      `<input type="number" id="${id}" min="${parameter.low}" max="${parameter.high}" step="1" ` +
      `aria-describedby="${id}-note"></div>` +
      `<p class="number-note" id="${id}-note" aria-live="polite"><span>${parameter.explanation}; ` +
      `${parameter.low} to ${parameter.high}</span><span class="why"></span></p>`;
    box.append(row);
    const range = row.querySelector('.slider');
    const field = row.querySelector('input[type="number"]');
    const note = row.querySelector('.number-note');
    dragSlider(range, (fraction) => {
      const low = trackOf(parameter, parameter.low);
      changeNumber(index, valueOf(parameter, Math.round(low + fraction * (trackOf(parameter, parameter.high) - low))));
    });
    range.addEventListener('keydown', (event) => {
      const steps = {ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1, PageDown: -10, PageUp: 10};
      const ends = {Home: parameter.low, End: parameter.high};
      if (!(event.key in steps) && !(event.key in ends)) return;
      event.preventDefault();
      changeNumber(index, event.key in ends ? ends[event.key] : page.numbers[index] + steps[event.key]);
    });
    field.addEventListener('change', () => {
      const typed = readTypedNumber(field.value, parameter.low, parameter.high, page.numbers[index], field.validity.badInput);
      showRefusal(note, typed.why);
      if (typed.why) showCommitted(field, String(page.numbers[index]));
      else changeNumber(index, typed.value);
    });
    numberInputs.push({range, field, note, derived: row.querySelector('.derived')});
  });
}

// The sliders are drawn by the page rather than the browser, so that the
// accessibility tree holds the numbers themselves while the track keeps
// its squared scale. The thumb's centre runs from half a thumb inside one
// end to half a thumb inside the other.
function placeSlider(slider, parameter, value) {
  const low = trackOf(parameter, parameter.low);
  const fraction = (trackOf(parameter, value) - low) / (trackOf(parameter, parameter.high) - low);
  slider.style.setProperty('--fraction', String(fraction));
}

function dragSlider(slider, use) {
  const fractionAt = (event) => {
    const box = slider.getBoundingClientRect();
    return Math.max(0, Math.min(1, (event.clientX - box.left - kThumb / 2) / (box.width - kThumb)));
  };
  // A mouse moves the thumb at once. A finger may be scrolling the page
  // (touch-action: pan-y leaves vertical swipes to the browser, which then
  // cancels the pointer): the thumb follows it only once it moves sideways,
  // or where it lifts after a tap.
  let touch = null;
  slider.addEventListener('pointerdown', (event) => {
    if (event.button !== 0) return;
    if (event.pointerType === 'touch') {
      touch = {id: event.pointerId, x: event.clientX, y: event.clientY};
      return;
    }
    event.preventDefault();
    slider.focus();
    slider.setPointerCapture(event.pointerId);
    use(fractionAt(event));
  });
  slider.addEventListener('pointermove', (event) => {
    if (touch !== null && touch.id === event.pointerId && !slider.hasPointerCapture(event.pointerId)) {
      const sideways = Math.abs(event.clientX - touch.x);
      if (sideways < kTouchSlop || sideways < Math.abs(event.clientY - touch.y)) return;
      slider.focus();
      slider.setPointerCapture(event.pointerId);
    }
    if (slider.hasPointerCapture(event.pointerId)) use(fractionAt(event));
  });
  slider.addEventListener('pointerup', (event) => {
    if (touch !== null && touch.id === event.pointerId && !slider.hasPointerCapture(event.pointerId)) {
      slider.focus();
      use(fractionAt(event));
    }
    touch = null;
  });
  slider.addEventListener('pointercancel', () => (touch = null));
}

// The reason takes the explanation's place for a while, in the same box.
function showRefusal(note, why) {
  clearTimeout(note.refusalTimer);
  note.querySelector('.why').textContent = why;
  note.classList.toggle('refused', why !== '');
  if (why !== '') note.refusalTimer = setTimeout(() => note.classList.remove('refused'), 8000);
}

function showNumbers() {
  const values = page.layerValues;
  numberInputs.forEach((inputs, index) => {
    placeSlider(inputs.range, data.parameters[index], page.numbers[index]);
    // The track is a squared scale; a screen reader gets the number itself.
    inputs.range.setAttribute('aria-valuenow', String(page.numbers[index]));
    showCommitted(inputs.field, String(page.numbers[index]));
    const shown = values[index];
    inputs.derived.innerHTML = shown.length === 1 ? `all layers <b>${shown[0]}</b>`
                                                  : `near <b>${shown[0]}</b> · middle <b>${shown[1]}</b> · far <b>${shown[2]}</b>`;
    inputs.range.setAttribute('aria-valuetext', `${page.numbers[index]}: ${inputs.derived.textContent}`);
  });
  showCurrentPreset();
}

// ---- presets ----------------------------------------------------------------

// One button per preset, so that any of them can be picked again (a menu
// ignores picking what it shows); the one whose numbers are in force is
// pressed, and "Custom" is shown when none is.
function renderPresets() {
  const group = $('presets');
  const texts = $('preset-texts');
  const custom = document.createElement('p');
  custom.textContent = 'Your own numbers: no preset has them. Copy the s line below into your script.';
  custom.dataset.preset = 'custom';
  texts.append(custom);
  data.presets.forEach((preset, index) => {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'small';
    button.id = `preset-${index}`;
    button.textContent = preset.title;
    button.setAttribute('aria-pressed', 'false');
    button.addEventListener('click', () => {
      numberInputs.forEach((inputs) => showRefusal(inputs.note, ''));
      applyPreset(preset);
    });
    group.append(button);
    const text = document.createElement('p');
    const tool = preset.name === 'default' ? 'flakefall-preview' : `flakefall-preview --preset ${preset.name}`;
    const sentence = preset.description.charAt(0).toUpperCase() + preset.description.slice(1);
    text.append(`${sentence}. `, codeElement(tool));
    text.dataset.preset = String(index);
    texts.append(text);
  });
}

function showCurrentPreset() {
  const index = data.presets.findIndex((preset) => preset.numbers.every((n, k) => n === page.numbers[k]));
  data.presets.forEach((preset, k) => $(`preset-${k}`).setAttribute('aria-pressed', String(k === index)));
  $('preset-current').textContent = index >= 0 ? data.presets[index].title : 'Custom';
  for (const text of $('preset-texts').children) {
    text.classList.toggle('current', text.dataset.preset === (index >= 0 ? String(index) : 'custom'));
  }
}


export function renderNumberControls() {
  renderNumbers();
  renderPresets();
  onChange('numbers', showNumbers);
  showNumbers();
}
