#!/usr/bin/env node
// The page's frame module on its own, in node: the painted runs it collects
// from a frame over the key, drawn over a background as the page's shader
// draws them, give exactly the frame painted over that background, and the
// frame is all key again after; past its capacity it says so. Frames of
// widths that 16 divides and that it does not, pixels that differ from the
// key in one byte only, a painted last pixel, and rows 4096 and 8192 pixels
// wide painted whole (one run wider than 12 bits can say).
//
//   node tests/web/frame_convert.test.js WASM_BUILD
'use strict';

const fs = require('fs');
const path = require('path');
const {Checks} = require('./harness');

const checks = new Checks();
const kKey = 0x030201;

// A small generator of its own, so that a failure can be had again.
function makeRandom(seed) {
  let state = seed >>> 0;
  return (limit) => {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    return (state >>> 8) % limit;
  };
}

// The frame as the page shows it: the background, then every run's pixels
// that are not the key (kRunFragmentShader).
function drawRuns(background, blocks, runs, runCount, width) {
  const shown = background.slice();
  for (let r = 0; r < runCount; ++r) {
    const left = runs[2 * r] & 0xFFFF;
    const y = runs[2 * r] >>> 16;
    const first = runs[2 * r + 1] & 0x7FFFF;
    const runWidth = Math.min((runs[2 * r + 1] >>> 19) * 16, width - left);
    for (let x = left; x < left + runWidth; ++x) {
      const from = first * 48 + (x - left) * 3;
      if ((blocks[from] | (blocks[from + 1] << 8) | (blocks[from + 2] << 16)) === kKey) continue;
      shown.set(blocks.subarray(from, from + 3), 3 * (y * width + x));
    }
  }
  return shown;
}

async function main() {
  const [wasmBuild] = process.argv.slice(2);
  if (!wasmBuild) throw new Error('usage: frame_convert.test.js WASM_BUILD');
  const memory = new WebAssembly.Memory({initial: 1200});
  const bytes = fs.readFileSync(path.join(wasmBuild, 'flakefall_frame_convert.wasm'));
  const convert = (await WebAssembly.instantiate(bytes, {env: {memory}})).instance.exports;

  // [width, height, painted pixels, seed, a row painted whole]
  const cases = [[1920, 1080, 40000, 1], [1366, 768, 20000, 2], [17, 5, 30, 3], [16, 1, 16, 4], [320, 240, 0, 5],
                 [4096, 6, 300, 6, 2], [8192, 4, 300, 7, 1], [8191, 3, 100, 8, 0], [65535, 1, 50, 9, 0]];
  for (const [width, height, painted, seed, wholeRow] of cases) {
    const random = makeRandom(seed);
    const frameBytes = width * height * 3;
    const frame = 65536;
    const blocksAt = frame + Math.ceil(frameBytes / 16) * 16 + 65536;
    const capacity = Math.ceil((width * height) / 16) + height;
    const runsAt = blocksAt + capacity * 48;
    const countAt = runsAt + capacity * 8;
    const all = new Uint8Array(memory.buffer);
    convert.FillKey(frame, frameBytes, kKey);
    const background = new Uint8Array(frameBytes).map(() => random(256));
    const expected = background.slice();
    const view = all.subarray(frame, frame + frameBytes);
    // Snow-like pixels, some of them one byte off the key, and the last pixel.
    for (let n = 0; n < painted; ++n) {
      const at = 3 * random(width * height);
      const colour = n % 3 === 0 ? kKey ^ (0xFF << (8 * random(3))) : 0xE0E0E0 + random(0x1F1F1F);
      for (let c = 0; c < 3; ++c) view[at + c] = expected[at + c] = (colour >> (8 * c)) & 0xFF;
    }
    if (painted > 0) for (let c = 0; c < 3; ++c) view[frameBytes - 3 + c] = expected[frameBytes - 3 + c] = 0xEE;
    if (wholeRow !== undefined) {
      for (let at = wholeRow * width * 3; at < (wholeRow + 1) * width * 3; ++at) view[at] = expected[at] = 0xD0 + (at % 7);
    }
    const runCount = convert.CollectPainted(frame, width, height, kKey, blocksAt, runsAt, capacity, countAt);
    const blocks = all.subarray(blocksAt, blocksAt + capacity * 48);
    const runs = new Uint32Array(memory.buffer, runsAt, capacity * 2);
    const shown = runCount >= 0 ? drawRuns(background, blocks, runs, runCount, width) : null;
    const key = new Uint8Array(frameBytes).map((_, i) => (kKey >> (8 * (i % 3))) & 0xFF);
    checks.check(`${width}x${height}, ${painted} painted pixels: the runs over the background are the painted frame`,
                 shown !== null && Buffer.compare(Buffer.from(shown), Buffer.from(expected)) === 0, `${runCount} runs`);
    checks.check(`${width}x${height}: the frame is all key afterwards`, Buffer.compare(Buffer.from(view), Buffer.from(key)) === 0);
    if (width * height >= 64) {
      // Pixels in two blocks: one block of room is too little (the first
      // may have been put back before it found out).
      view[0] = view[frameBytes - 1] = 0xFF;
      const short = convert.CollectPainted(frame, width, height, kKey, blocksAt, runsAt, 1, countAt);
      const whole = convert.CollectPainted(frame, width, height, kKey, blocksAt, runsAt, capacity, countAt);
      checks.check(`${width}x${height}: past its capacity it returns -1`, short === -1 && whole >= 1, `${short}, then ${whole} runs`);
    }
  }
  checks.finish('frame module');
}

main().catch((error) => {
  process.stderr.write(`frame module: ${error.stack || error}\n`);
  process.exit(1);
});
