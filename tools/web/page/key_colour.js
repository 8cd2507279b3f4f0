// key_colour.js - the key colour the WebGL2 path fills the frame with: one
// that none of the host's pictures holds, so that after Draw only the pixels
// the plug-in painted differ from it. Each picture's colours are marked as
// bits, each picture once; a colour once in one stays taken for the host's
// life.
//
//   if (keyFrame()) ... Draw, then collect what differs from currentKey()

import {fillKey, shown} from './frame_memory.js';

// The first key tried: a dark colour that drawn pictures seldom hold.
const kFirstKey = 0x030201;

// This host's search: its colours taken (null until a picture is looked at),
// the pictures looked at, and the key (-1 once every colour is taken).
let search = null;

function searchOfThisHost() {
  if (search === null || search.host !== shown.host) search = {host: shown.host, colours: null, marked: new WeakSet(), key: null};
  return search;
}

export function currentKey() {
  return searchOfThisHost().key;
}

// Readies the frame for Draw over the key: false where no colour is free
// of the host's pictures. The pictures are looked at before the plug-in
// can have them (before any Draw after they are given), each once.
export function keyFrame() {
  const own = searchOfThisHost();
  let taken = false;
  for (const picture of own.host.pictures.values()) {
    if (own.marked.has(picture)) continue;
    own.marked.add(picture);
    own.colours = own.colours || new Uint32Array((1 << 24) / 32);
    taken = markColours(own.colours, picture, own.key) || taken;
  }
  const fresh = own.key === null || taken;
  if (fresh) own.key = own.colours === null ? kFirstKey : freeColour(own.colours, kFirstKey);  // -1: looked for no more
  if (own.key < 0) return false;
  if (fresh || !shown.keyed) fillKey(own.key);
  return true;
}

// Each colour of a picture (rows `stride` bytes apart, as the host hands
// them over) as a bit; true where `key` was one.
function markColours(colours, {width, height, stride, bits}, key) {
  let taken = false;
  for (let y = 0; y < height; ++y) {
    for (let at = y * stride, end = at + width * 3; at < end; at += 3) {
      const colour = bits[at] | (bits[at + 1] << 8) | (bits[at + 2] << 16);
      colours[colour >>> 5] |= 1 << (colour & 31);
      if (colour === key) taken = true;
    }
  }
  return taken;
}

// The first colour from `start` on (going round) that no picture holds, or -1.
function freeColour(colours, start) {
  for (let n = 0; n < 1 << 24; ++n) {
    const colour = (start + n) & 0xFFFFFF;
    if ((colours[colour >>> 5] & (1 << (colour & 31))) === 0) return colour;
  }
  return -1;
}
