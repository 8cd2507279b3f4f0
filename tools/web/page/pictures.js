// pictures.js - the flake pictures and the background as the page holds
// them: files made ready by the previews' code (flakefall_page_core.wasm),
// the bundled pictures, and the background in the frame's layout for the
// current screen. It owns page.flakes and page.background with its bytes.
//
//   await loadBundled();                  // once, before the plug-in starts
//   setFlake(0, bytes, 'near.png');       // '' or the previews' words why not
//   useBackgroundFile(bytes, 'sky.jpg');  // '' or why not
//   buildBackground();                    // after a new size or background choice
//
// On an unusable file the slot or background keeps what it had.

import {decodeBase64} from './dom.js';
import {showChange} from './frame_clock.js';
import {announceChange, data, page} from './state.js';
import {core} from './wasm_modules.js';

// The plug-in knows a picture by the name in "i"; the page names each by
// its content, so that two files of one name stay two pictures and one
// picture chosen again is the same.
function contentName(picture) {
  let hash = 0x811c9dc5;
  const mix = (byte) => (hash = Math.imul(hash ^ byte, 16777619));
  for (const side of [picture.width, picture.height]) for (let k = 0; k < 4; ++k) mix((side >>> (8 * k)) & 255);
  for (const byte of picture.bits) mix(byte);
  return `picture-${(hash >>> 0).toString(16).padStart(8, '0')}-${picture.bits.length}`;
}

function thumbnailOf(prepared) {
  const canvas = document.createElement('canvas');
  canvas.width = prepared.width;
  canvas.height = prepared.height;
  const image = new ImageData(new Uint8ClampedArray(prepared.rgba.buffer), prepared.width, prepared.height);
  canvas.getContext('2d').putImageData(image, 0, 0);
  return {url: canvas.toDataURL(), scale: Math.max(1, Math.floor(52 / Math.max(prepared.width, prepared.height)))};
}

// A flake file made ready by the previews' code: '' once it is the layer's,
// or the previews' words why not.
export function setFlake(layer, bytes, name) {
  const prepared = core.flake(bytes, name);
  if (prepared.error) return prepared.error;
  const picture = {width: prepared.width, height: prepared.height, stride: prepared.stride, bits: prepared.bits};
  page.flakes[layer] = {name, key: contentName(picture), picture, thumbnail: thumbnailOf(prepared),
                        bmp: prepared.bmp, warnings: prepared.warnings, note: prepared.note};
  announceChange('flakes');
  return '';
}

// A file taken or refused, for the tests.
export function countPictureLoad() {
  page.pictureLoads += 1;
}

// The pictures the page starts with, and goes back to: three flakes.
export function useBundledFlakes() {
  for (let layer = 0; layer < 3; ++layer) {
    setFlake(layer, decodeBase64(data.pictures.flakes[layer]), data.pictures.flakeNames[layer]);
  }
}

// The pictures the page starts with: the night background and three flakes.
export function loadBundled() {
  page.night = decodeBase64(data.pictures.background);
  page.background.bytes = page.night;
  useBundledFlakes();
}

// The background in the frame's layout for the current screen, made by
// the previews' code: a picture scaled to cover the screen, or a colour.
export function buildBackground() {
  const {width, height} = page.screen;
  let made;
  if (page.background.kind === 'colour' || page.background.bytes === null) {
    const colour = page.background.colour;
    const channel = (k) => parseInt(colour.slice(1 + 2 * k, 3 + 2 * k), 16);
    made = core.solidBackground(channel(0), channel(1), channel(2), width, height);
  } else {
    made = core.background(page.background.bytes, page.background.name, width, height);
  }
  page.backgroundBytes = made.frame;
  showChange();
}

export function useNightBackground() {
  Object.assign(page.background, {kind: 'night', bytes: page.night, name: data.pictures.backgroundName});
  buildBackground();
}

export function useColourBackground(colour) {
  Object.assign(page.background, {kind: 'colour', colour, bytes: null, name: data.pictures.backgroundName});
  buildBackground();
}

// A picture to cover the screen: '' once it is the background, or the
// previews' words why not.
export function useBackgroundFile(bytes, name) {
  const tried = core.background(bytes, name, 1, 1);
  if (tried.error) return tried.error;
  Object.assign(page.background, {kind: 'picture', bytes, name});
  buildBackground();
  return '';
}
