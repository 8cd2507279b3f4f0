// settings.js - the Screen card: the game screen's size (a new size restarts
// the plug-in, which reads it once), the ticks per second, the seed (typed,
// or a new one at random: a restart too), and the choice of background (the
// night picture, a plain colour, a file or a dropped picture).
//
//   createSettings(page, data, parts);  // fills the size menu and listens from here on
//
// `parts` is the page's modules (main.js).

function createSettings(page, data, parts) {
  const screenSizes = ['320x240', '640x480', '800x600', '1024x768', '1280x720', '1366x768', '1600x900', '1920x1080'];

  const sizeSelect = $('screen-size');
  for (const size of screenSizes) sizeSelect.add(new Option(size.replace('x', ' × '), size, false, size === '640x480'));
  sizeSelect.addEventListener('change', async () => {
    const [width, height] = sizeSelect.value.split('x').map(Number);
    page.screen = {width, height};
    await parts.plugin.start();
  });

  $('tick-rate').addEventListener('change', () => {
    const input = $('tick-rate');
    const typed = parts.numbers.readTypedNumber(input.value, Number(input.min), Number(input.max), page.tickRate,
                                                input.validity.badInput);
    if (typed.why && typed.value === 0 && input.value.trim() !== '') typed.why = `0 ticks a second would stop the snow: at least 1; kept ${page.tickRate}.`;
    $('tick-rate-why').textContent = typed.why;
    if (typed.why) {
      input.value = String(page.tickRate);
      return;
    }
    if (typed.value === page.tickRate) return;
    page.tickRate = typed.value;
    parts.script.renderScript();
    parts.script.showDensity();
    parts.plugin.start();
  });

  // A seed of the range the previews' --seed takes, decimal or 0x hexadecimal.
  function readSeed(text) {
    const {low, high} = data.seeds;
    const trimmed = text.trim();
    const value = /^0x[0-9a-f]+$/i.test(trimmed) ? parseInt(trimmed.slice(2), 16) : /^[0-9]+$/.test(trimmed) ? Number(trimmed) : NaN;
    if (value >= low && value <= high) return {value};
    const hex = (n) => `0x${n.toString(16).padStart(8, '0')}`;
    return {why: `Seeds are ${low} to ${high} (${hex(low)} to ${hex(high)}), decimal or 0x hexadecimal: ${data.seeds.why}. ` +
                 `Kept ${parts.plugin.seedText()}.`};
  }
  async function useSeed(seed) {
    $('seed-why').textContent = '';
    if (seed === page.seed) return;
    page.seed = seed;
    await parts.plugin.start();
  }
  $('seed-field').addEventListener('change', () => {
    const typed = readSeed($('seed-field').value);
    if (typed.why) {
      $('seed-why').textContent = typed.why;
      $('seed-field').value = parts.plugin.seedText();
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

  $('background').addEventListener('change', () => {
    const kind = $('background').value;
    if (kind === 'picture') {
      $('background-file').click();
      $('background').value = page.background.kind;
      return;
    }
    page.background.kind = kind;
    page.background.bytes = kind === 'night' ? page.night : null;
    page.background.name = data.pictures.backgroundName;
    parts.pictures.buildBackground();
  });
  $('background-colour').addEventListener('input', () => {
    page.background.colour = $('background-colour').value;
    if (page.background.kind !== 'colour') {
      page.background.kind = 'colour';
      page.background.bytes = null;
      $('background').value = 'colour';
    }
    parts.pictures.buildBackground();
  });
  $('background-file').addEventListener('change', () => {
    const files = $('background-file').files;
    if (files.length > 0) parts.pictures.useBackgroundFile(files[0]);
  });
  acceptDrops($('drop-stage'), (file) => parts.pictures.useBackgroundFile(file));
  // A file dropped beside the drop zones must not replace the page.
  for (const type of ['dragover', 'drop']) document.addEventListener(type, (event) => event.preventDefault());
}
