// picture_slots.js - the Flake pictures card: the three layers' slots with
// their messages, a file chosen or dropped on a slot (which restarts the
// plug-in), the bundled pictures and their downloads; and a background file
// chosen or dropped on the screen, refused there in the previews' words.
//
//   renderPictureCard();    // once; the slots follow 'flakes', 'plugin' and 'restart'
//   takeBackgroundFile(file);

import {announce} from './announcer.js';
import {$, acceptDrops, decodeBase64, encodeBase64, fileBytes, saveBytes} from './dom.js';
import {countPictureLoad, setFlake, useBackgroundFile, useBundledFlakes} from './pictures.js';
import {restart} from './restart.js';
import {data, onChange, page} from './state.js';
import {core} from './wasm_modules.js';

const layerNames = ['Near', 'Middle', 'Far'];

// A refusal is brought into view (the slots may be below the fold).
function showPictureMessage(text, reveal = false) {
  $('picture-message').textContent = text;
  if (reveal) $('picture-message').scrollIntoView({block: 'nearest'});
}

// A large picture takes the previews' code a second: said first, and
// painted, so that the page is not silent while it works.
async function useFlakeFile(layer, file) {
  showPictureMessage(`Reading ${file.name}…`);
  await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const why = setFlake(layer, await fileBytes(file), file.name);
  showPictureMessage(why, why !== '');
  if (why === '') await restart();
  countPictureLoad();
}

// The bundled flakes as files, in both formats an engine is likely to load.
// The BMP is the one a slot's Save BMP writes for the bundled flake, made by
// the same code.
function renderBundledDownloads() {
  const box = $('bundled-downloads');
  box.append('Download: ');
  const files = [];
  data.pictures.flakeNames.forEach((name, layer) => {
    files.push([name, `data:image/png;base64,${data.pictures.flakes[layer]}`]);
    const {bmp} = core.flake(decodeBase64(data.pictures.flakes[layer]), name);
    files.push([data.flakeFiles[layer], `data:image/bmp;base64,${encodeBase64(bmp)}`]);
  });
  files.push([data.pictures.backgroundName, `data:image/png;base64,${data.pictures.background}`]);
  files.forEach(([name, url], index) => {
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    link.textContent = name;
    box.append(index > 0 ? ' · ' : '', link);
  });
}

function renderSlots() {
  const slots = $('slots');
  slots.textContent = '';
  layerNames.forEach((layerName, layer) => {
    const flake = page.flakes[layer];
    const slot = document.createElement('div');
    slot.className = page.released ? 'slot released' : 'slot';
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = 'image/png,image/bmp,image/gif,image/jpeg,.tga';
    input.id = `flake-file-${layer}`;
    input.hidden = true;
    input.addEventListener('change', () => {
      if (input.files.length > 0) useFlakeFile(layer, input.files[0]);
    });
    const thumb = document.createElement('div');
    thumb.className = 'thumb';
    const img = document.createElement('img');
    img.alt = flake ? `${layerName} layer's flake, ${flake.name}: ${flake.picture.width} by ${flake.picture.height} pixels` +
                      (page.released ? ', released by the plug-in' : '') : `${layerName} layer: no picture`;
    if (flake) {
      img.src = flake.thumbnail.url;
      img.style.width = `${flake.picture.width * flake.thumbnail.scale}px`;
    }
    thumb.append(img);
    const title = document.createElement('div');
    title.className = 'layer';
    title.textContent = layerName;
    const name = document.createElement('div');
    name.className = 'name';
    name.textContent = flake ? `${flake.name} (${flake.picture.width}x${flake.picture.height})` : '\u00a0';
    name.title = name.textContent;
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'small choose';
    button.textContent = 'Choose…';
    button.setAttribute('aria-label', `Choose the ${layerName.toLowerCase()} layer's picture`);
    button.addEventListener('click', () => input.click());
    const save = document.createElement('button');
    save.type = 'button';
    save.className = 'small save';
    save.id = `flake-save-${layer}`;
    save.textContent = 'Save BMP';
    save.disabled = !flake;
    save.title = `The picture as the plug-in receives it: 24-bit, transparency in the key colour (${data.flakeFiles[layer]})`;
    save.setAttribute('aria-label', `Save BMP: the ${layerName.toLowerCase()} layer's picture as ${data.flakeFiles[layer]}`);
    save.addEventListener('click', () => saveBytes(page.flakes[layer].bmp, data.flakeFiles[layer], 'image/bmp'));
    // One line per warning, each a sentence of its own.
    const note = document.createElement('ul');
    note.className = 'message warnings';
    note.id = `flake-note-${layer}`;
    for (const warning of flake ? flake.warnings : []) {
      note.append(Object.assign(document.createElement('li'), {textContent: warning}));
    }
    // What was done to it, as the previews' --verbose says.
    const done = document.createElement('p');
    done.className = 'hint';
    done.id = `flake-done-${layer}`;
    done.textContent = flake ? flake.note : '';
    slot.append(title, thumb, name, button, save, note, done, input);
    acceptDrops(slot, (file) => useFlakeFile(layer, file));
    slots.append(slot);
  });
}

// A refused background is said on the screen it was meant for, where
// the eye is, and read out at once.
let screenMessageTimer = 0;
export function showScreenMessage(text) {
  clearTimeout(screenMessageTimer);
  $('screen-message-text').textContent = text;
  $('screen-message').hidden = text === '';
  if (text === '') return;
  announce(text, true);
  screenMessageTimer = setTimeout(() => showScreenMessage(''), 20000);
}

export async function takeBackgroundFile(file) {
  const why = useBackgroundFile(await fileBytes(file), file.name);
  showScreenMessage(why);
  if (why === '') $('background').value = 'picture';
}

export function renderPictureCard() {
  renderBundledDownloads();
  $('screen-message-close').addEventListener('click', () => showScreenMessage(''));
  $('use-bundled').addEventListener('click', () => {
    useBundledFlakes();
    showPictureMessage('');
    restart();
  });
  for (const topic of ['flakes', 'plugin', 'restart']) onChange(topic, renderSlots);
  renderSlots();
}
