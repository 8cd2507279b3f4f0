// script.js - what the user takes to their game: the s and i lines and the
// whole script in order, with what each line does, copied or downloaded with
// the scene and a PNG still, and the notes beside them (the flake density,
// the same frames again, the Windows files).
//
//   startScript();   // once; the lines and notes follow 'numbers', 'flakes' and 'restart'
//   showDensity();   // now and then: the live count changes it

import {$, codeElement, plural, saveBytes} from './dom.js';
import {iLine, sceneText, seedText, sLine} from './plugin.js';
import {data, onChange, page} from './state.js';
import {strToU8, zipSync} from 'fflate';

function updateLines() {
  $('line-s').textContent = sLine();
  // Where it wraps, it wraps after a comma.
  $('line-i').replaceChildren(...iLine().split(',').flatMap((part, k) => (k > 0 ? [',', document.createElement('wbr'), part] : [part])));
  showILineNote();
  renderScript();
}

// The one rule for the i line, beside it, and which of one's own files
// each name stands for, since the line does not say them. The second
// part is one line whatever the names (cut short, whole in its title),
// so that a long name moves nothing.
function showILineNote() {
  const code = codeElement;
  const rule = Object.assign(document.createElement('span'), {className: 'rule',
    textContent: 'The i line names the files each flake slot\'s "Save BMP" writes, for your game\'s folder.'});
  const own = Object.assign(document.createElement('span'), {className: 'own'});
  page.flakes.forEach((flake, layer) => {
    if (!flake || flake.name === data.pictures.flakeNames[layer]) return;
    own.append(own.childNodes.length > 0 ? '; ' : '', code(data.flakeFiles[layer]), ' is your ', code(flake.name));
  });
  own.append(own.childNodes.length > 0 ? '.' : 'They are the bundled flakes now.');
  own.title = own.textContent;
  $('line-i-note').replaceChildren(rule, ' ', own);
}

// The whole script in order, each line with what it does (from the shared
// command table where it has the words).
function scriptLines() {
  const explain = (letter) => (data.commands.find((c) => c.letter === letter) || {explanation: ''}).explanation;
  return [
    [sLine(), 'the five numbers'],
    [iLine(), 'the pictures: the files each slot\'s "Save BMP" writes, in the game\'s folder'],
    ['f', `optional, ${explain('f')}`],
    ['', `then the engine calls Timer ${page.tickRate} ${plural(page.tickRate, 'time')} a second and Draw on every frame`],
    ['h', `when the snow should end: ${explain('h')}`],
    ['n', 'then now and then, until it answers 0'],
    ['x', explain('x')],
  ];
}

// Each line with what it does under it; a step without a line of its own
// is a note alone.
function renderScript() {
  const list = $('script');
  list.textContent = '';
  for (const [line, note] of scriptLines()) {
    const item = document.createElement('li');
    if (line) item.append(codeElement(line));
    item.append(Object.assign(document.createElement('span'), {className: 'note', textContent: note}));
    list.append(item);
  }
}

function renderWindowsNote() {
  const note = $('windows-note');
  const code = codeElement;
  note.append('On Windows, ', code(`flakefall-${data.version}-win32.zip`), ' holds ', code('flakefall.dll'),
              ', the plug-in for your engine, and ', code('flakefall-preview.exe'),
              ', which plays these lines in a window with the same keys (', code('--preset blizzard'),
              ' or a scene file of your own).');
}

// How many flakes, in one sentence with the figures in force. Each
// figure sits in a box as wide as its usual largest value, so that a new
// count does not re-wrap the sentence and move what is under it.
export function showDensity() {
  if (!page.layerValues) return;
  const {height} = page.screen;
  const speed = Number(page.layerValues[1][0]) * page.tickRate;
  const live = page.live || 0;
  const crossing = speed > 0 ? (height / speed).toFixed(1) : '∞';
  const figure = (value, width) => Object.assign(document.createElement('span'), {
    className: 'figure', textContent: String(value), style: `min-width: ${width}ch`});
  const words = [
    'The plug-in keeps as many flakes as are in flight, so a taller screen holds more: ', figure(live, 4),
    ' live now at ', figure(height, 3), ' pixels high. The tick rate sets the speed, not the count: at ',
    figure(page.tickRate, 2), ` ${plural(page.tickRate, 'tick')} a second near flakes fall `, figure(speed, 4),
    ` ${plural(speed, 'pixel')} a second and cross the screen in `, figure(crossing, 3), ' s.'];
  const text = words.map((w) => (typeof w === 'string' ? w : w.textContent)).join('');
  const box = $('density');
  if (box.dataset.text !== text) {
    box.dataset.text = text;
    box.replaceChildren(...words);
  }
}

function showRepeatNote() {
  const code = codeElement;
  $('repeat-note').replaceChildren(
    `The same frames again: the plug-in seeds itself at Initialize from FreeDIB's address, which the page ` +
    `chooses (${seedText()} here; the Seed field sets it), and moves only on ticks, which the page ` +
    'counts (none while paused; Step gives one). The same seed, lines and ticks give the same frame. ' +
    '"Download the scene" saves them, with ', code('seed'), ' and ', code('run N'), ' lines, in a zip with the ' +
    'pictures the scene names: unpacked into a folder, ', code('flakefall-preview flakefall-page.scene'),
    ' plays the same flakes, and ', code('-o still.png'), ' writes the frame shown here.');
}

// The script as the card shows it: each line, with when it is sent and
// what it does under it, and the steps without a line of their own.
function scriptText() {
  return scriptLines().map(([line, note]) => (line ? `${line}\n    ${note}` : note)).join('\n') + '\n';
}

// The scene with every file it names, so that it plays as it is once
// unpacked into a folder of its own: each flake as its slot's Save BMP
// writes it, and the background's file (a plain colour needs none).
function sceneBundle() {
  const files = {};
  if (page.background.kind !== 'colour') files[page.background.name] = page.background.bytes;
  page.flakes.forEach((flake, layer) => {
    if (flake) files[data.flakeFiles[layer]] = flake.bmp;
  });
  files['flakefall-page.scene'] = strToU8(sceneText(Object.keys(files)));
  return zipSync(files);
}

async function copyText(text, what) {
  try {
    await navigator.clipboard.writeText(text);
  } catch (error) {
    const area = document.createElement('textarea');
    area.value = text;
    document.body.append(area);
    area.select();
    document.execCommand('copy');
    area.remove();
  }
  $('copied').textContent = `${what} copied`;
  setTimeout(() => ($('copied').textContent = ''), 1500);
}

export function startScript() {
  $('copy-s').addEventListener('click', () => copyText(sLine(), 'The s line'));
  $('copy-i').addEventListener('click', () => copyText(iLine(), 'The i line'));
  $('copy-script').addEventListener('click', () => copyText(scriptText(), 'The script'));
  $('save-scene').addEventListener('click', () => saveBytes(sceneBundle(), 'flakefall-page.zip', 'application/zip'));
  $('save-png').addEventListener('click', () => {
    $('screen').toBlob((blob) => saveBytes(blob, `flakefall-${page.screen.width}x${page.screen.height}.png`, 'image/png'),
                       'image/png');
  });

  renderWindowsNote();
  for (const topic of ['numbers', 'flakes']) onChange(topic, () => {
    updateLines();
    showDensity();
  });
  onChange('restart', () => {
    updateLines();
    showDensity();
    showRepeatNote();
  });
}
