// settings.js - the Screen card: the game screen's size (a new size restarts
// the plug-in, which reads it once), the ticks per second, the seed (typed,
// or a new one at random: a restart too), and the choice of background (the
// night picture, a plain colour, a file or a dropped picture).
//
//   startSettings();   // fills the size menu and listens from here on

import {$, acceptDrops, showCommitted} from './dom.js';
import {readTypedNumber} from './numbers.js';
import {takeBackgroundFile} from './picture_slots.js';
import {useColourBackground, useNightBackground} from './pictures.js';
import {seedText} from './plugin.js';
import {setScreenSize, setSeed, setTickRate} from './restart.js';
import {data, onChange, page} from './state.js';

const screenSizes = ['320x240', '640x480', '800x600', '1024x768', '1280x720', '1366x768', '1600x900', '1920x1080'];

// A seed of the range the previews' --seed takes, decimal or 0x hexadecimal.
function readSeed(text) {
  const {low, high} = data.seeds;
  const trimmed = text.trim();
  const value = /^0x[0-9a-f]+$/i.test(trimmed) ? parseInt(trimmed.slice(2), 16) : /^[0-9]+$/.test(trimmed) ? Number(trimmed) : NaN;
  if (value >= low && value <= high) return {value};
  const hex = (n) => `0x${n.toString(16).padStart(8, '0')}`;
  return {why: `Seeds on this page are ${low} to ${high} (${hex(low)} to ${hex(high)}), decimal or 0x hexadecimal: ` +
               `that is the page's limit, and the previews' --seed takes the same. Kept ${seedText()}.`};
}

function useSeed(seed) {
  $('seed-why').textContent = '';
  setSeed(seed);
}

function showSeed() {
  $('seed').textContent = seedText();
  showCommitted($('seed-field'), seedText());
}

export function startSettings() {
  const sizeSelect = $('screen-size');
  for (const size of screenSizes) sizeSelect.add(new Option(size.replace('x', ' × '), size, false, size === '640x480'));
  sizeSelect.addEventListener('change', () => {
    const [width, height] = sizeSelect.value.split('x').map(Number);
    setScreenSize(width, height);
  });

  // The field shows the rate as it is taken: "1e2" becomes "100".
  $('tick-rate').addEventListener('change', () => {
    const input = $('tick-rate');
    const typed = readTypedNumber(input.value, Number(input.min), Number(input.max), page.tickRate, input.validity.badInput);
    if (typed.why && typed.value === 0 && input.value.trim() !== '') typed.why = `0 ticks a second would stop the snow: at least 1; kept ${page.tickRate}.`;
    $('tick-rate-why').textContent = typed.why;
    showCommitted(input, String(typed.why ? page.tickRate : typed.value));
    if (!typed.why && typed.value !== page.tickRate) setTickRate(typed.value);
  });

  $('seed-field').addEventListener('change', () => {
    const typed = readSeed($('seed-field').value);
    if (typed.why) {
      $('seed-why').textContent = typed.why;
      showCommitted($('seed-field'), seedText());
      return;
    }
    useSeed(typed.value);
  });
  $('new-seed').addEventListener('click', () => {
    const {low, high} = data.seeds;
    let seed = page.seed;
    while (seed === page.seed) seed = low + Math.floor(Math.random() * (high - low + 1));
    useSeed(seed);
  });
  onChange('restart', showSeed);

  $('background').addEventListener('change', () => {
    const kind = $('background').value;
    if (kind === 'picture') {
      $('background-file').click();
      $('background').value = page.background.kind;
    } else if (kind === 'colour') {
      useColourBackground(page.background.colour);
    } else {
      useNightBackground();
    }
  });
  $('background-colour').addEventListener('input', () => {
    useColourBackground($('background-colour').value);
    $('background').value = 'colour';
  });
  $('background-file').addEventListener('change', () => {
    const files = $('background-file').files;
    if (files.length > 0) takeBackgroundFile(files[0]);
  });
  acceptDrops($('drop-stage'), (file) => takeBackgroundFile(file));
  // A file dropped beside the drop zones must not replace the page.
  for (const type of ['dragover', 'drop']) document.addEventListener(type, (event) => event.preventDefault());
}
