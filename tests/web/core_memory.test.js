#!/usr/bin/env node
// The page's picture core gives back the memory a large picture took: after
// an 8192x4096 background and then a small one, its memory is back near
// where it started; a PNG whose pixel data inflates to 1 GiB, and a 16-bit
// 8192x8192 one whose decoding would take 1 GB (1.97 GB of the page's
// memory), are refused without growing it at all.
//
//   node tests/web/core_memory.test.js WASM_BUILD
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const {once} = require('events');
const FlakefallCore = require('../../tools/web/page_core.js');

function png(width, height, deflated, depth = 8, colour = 2) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'ascii');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(zlib.crc32(Buffer.concat([Buffer.from(type, 'ascii'), data])) >>> 0, 0);
    return Buffer.concat([head, data, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = depth;  // 8 bits, RGB unless told
  header[9] = colour;
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                        chunk('IDAT', deflated), chunk('IEND', Buffer.alloc(0))]);
}

// zlib's deflate of `bytes` zero bytes, fed a megabyte at a time so that the
// test never holds what it inflates to.
async function zeros(bytes) {
  const deflate = zlib.createDeflate({level: 9});
  const parts = [];
  deflate.on('data', (part) => parts.push(part));
  const block = Buffer.alloc(1 << 20);
  for (let left = bytes; left > 0; left -= block.length) {
    if (!deflate.write(block.subarray(0, Math.min(left, block.length)))) await once(deflate, 'drain');
  }
  deflate.end();
  await once(deflate, 'end');
  return Buffer.concat(parts);
}

async function main() {
  const build = process.argv[2];
  if (!build) throw new Error('usage: core_memory.test.js WASM_BUILD');
  const module = await WebAssembly.compile(fs.readFileSync(path.join(build, 'flakefall_page_core.wasm')));
  const core = await FlakefallCore.create(module);
  const mb = (bytes) => `${(bytes / 1048576).toFixed(0)} MB`;
  const start = core.memoryBytes();
  let failed = 0;
  const check = (name, ok, detail) => {
    console.log(`core memory: ${ok ? 'ok' : 'FAIL'}: ${name}: ${detail}`);
    if (!ok) ++failed;
  };

  const bomb = core.background(png(1, 1, await zeros(1 << 30)), 'bomb.png', 64, 48);
  check('a 1x1 PNG inflating to 1 GiB is refused', bomb.error.includes('its picture data is larger than its size says'),
        `'${bomb.error}', memory ${mb(core.memoryBytes())} from ${mb(start)}`);
  check('... without growing the memory', core.memoryBytes() <= start + (32 << 20), mb(core.memoryBytes()));

  const deep = core.background(png(8192, 8192, await zeros(8192 * (1 + 8 * 8192)), 16, 6), 'deep.png', 64, 48);
  check('a 16-bit 8192x8192 PNG is refused', deep.error.includes('decoding it would take 1074 MB'),
        `'${deep.error}'`);
  check('... without growing the memory', core.memoryBytes() <= start + (32 << 20), mb(core.memoryBytes()));

  const width = 8192, height = 4096;
  const big = core.background(png(width, height, await zeros(height * (1 + 3 * width))), 'big.png', 640, 480);
  const grown = core.memoryBytes();
  check('an 8192x4096 background is taken', big.error === '' && grown > start + (100 << 20), `memory ${mb(grown)}`);
  await core.settled();
  const small = core.background(png(2, 2, zlib.deflateSync(Buffer.alloc(2 * 7))), 'small.png', 640, 480);
  await core.settled();
  check('a small one after it gives the memory back', small.error === '' && core.memoryBytes() <= start + (32 << 20),
        `${mb(core.memoryBytes())}, from ${mb(start)} at the start and ${mb(grown)} with the large one`);
  process.exit(failed === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
