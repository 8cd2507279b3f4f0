// frame_memory.js - the frame in the plug-in's memory, where the page works
// on it: the host's frame, the background's copy beside it, and the frame
// converter (flakefall_frame_convert.wasm), which runs in that memory so that
// neither is copied through JS. Each host gets its own.
//
//   const convert = await prepareConverter(host);  // before the host is taken on
//   useHost(host, convert);                       // then `shown` is this host's
//   restoreBackground();                          // the background under the next Draw
//   drawOverBackground();                         // the frame painted afresh over it

import {page} from './state.js';
import {convertModule} from './wasm_modules.js';

// This host's frame: its size (page.screen may already name the next one
// while a restart is under way), its blocks in its memory (the background's
// copy) and the converter; `keyed`: the frame in memory is all key but for
// what Draw paints next.
export let shown = null;

export async function prepareConverter(host) {
  return (await WebAssembly.instantiate(convertModule, {env: {memory: host.memory}})).exports;
}

export function useHost(host, convert) {
  const {width, height} = page.screen;
  shown = {host, convert, width, height, background: host.obtain(host.frameBytes), copied: null, memory: null,
           keyed: false};
}

// The background lives beside the frame in the plug-in's memory, copied
// there once for each new background or host; each frame it is one
// memory.copy away. The frame is no longer all key after it.
export function restoreBackground() {
  const {host, convert, background} = shown;
  if (shown.copied !== page.backgroundBytes) {
    new Uint8Array(host.memory.buffer).set(page.backgroundBytes, background);
    shown.copied = page.backgroundBytes;
  }
  convert.CopyBytes(host.frameAddress, background, host.frameBytes);
  shown.keyed = false;
}

// The frame all key (`keyed`), for Draw to paint over: once, and after a
// frame painted over the background.
export function fillKey(key) {
  shown.convert.FillKey(shown.host.frameAddress, shown.host.frameBytes, key);
  shown.keyed = true;
}

// Draw again over the background: Draw paints the same picture until the
// next tick.
export function drawOverBackground() {
  restoreBackground();
  page.host.draw(null);
}

// Views of the whole memory, bytes and words, made again once growth has
// replaced it.
export function memoryViews() {
  const buffer = shown.host.memory.buffer;
  if (shown.memory === null || shown.memory.bytes.buffer !== buffer) {
    shown.memory = {bytes: new Uint8Array(buffer), words: new Uint32Array(buffer)};
  }
  return shown.memory;
}
