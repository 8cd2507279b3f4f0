#!/usr/bin/env node
// Times the module's Draw on the benchmark's typical scene beside the native
// Draw on the same scene, and prints both (a figure, not a pass or fail: the
// machine is shared). The scene is checked first: the module must paint the
// native frame byte for byte, so both time the same work.
//
//   node tests/web/draw_timing.js WASM_BUILD NATIVE_BUILD
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync} = require('child_process');
const FlakefallHost = require('../../tools/web/plugin_host.js');

function fail(message) {
  process.stderr.write(`draw timing: ${message}\n`);
  process.exit(1);
}

async function main() {
  const [wasmBuild, nativeBuild] = process.argv.slice(2);
  if (!wasmBuild || !nativeBuild) fail('usage: draw_timing.js WASM_BUILD NATIVE_BUILD');
  const tool = path.join(nativeBuild, 'tests/web/flakefall_typical_scene');
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'flakefall-scene-'));
  let scene;
  let blob;
  try {
    execFileSync(tool, [work], {stdio: ['ignore', 'inherit', 'inherit']});
    scene = JSON.parse(fs.readFileSync(path.join(work, 'scene.json'), 'utf8'));
    blob = fs.readFileSync(path.join(work, 'scene.bin'));
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
  const bytes = ([offset, size]) => blob.subarray(offset, offset + size);

  const module = await WebAssembly.compile(fs.readFileSync(path.join(wasmBuild, 'flakefall.wasm')));
  const [width, height] = scene.screen;
  const host = await FlakefallHost.create(module, {width, height});
  for (const [name, picture] of Object.entries(scene.pictures)) {
    host.addPicture(name, {width: picture.width, height: picture.height, bits: new Uint8Array(bytes(picture.bits))});
  }
  const seed = host.initialize();
  for (const command of scene.commands) host.message(command);
  const background = new Uint8Array(host.frameBytes);
  host.draw(background);
  if (Buffer.compare(Buffer.from(host.frame()), bytes(scene.painted)) !== 0) {
    fail(`the module's frame differs from the native one (seed ${seed}; the native scene uses its own fixed seed)`);
  }

  for (let i = 0; i < 2000; ++i) host.draw(null);  // past the baseline compiler
  const batches = [];
  for (let b = 0; b < 25; ++b) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < 200; ++i) host.draw(null);
    batches.push(Number(process.hrtime.bigint() - start) / 200);
  }
  const wasm = Math.min(...batches);  // other work on the machine only adds time
  const native = scene.nativeDrawNanoseconds;
  process.stdout.write(`draw timing: ${scene.name} scene (${width}x${height}, ${scene.live} flakes), full-screen Draw, best of 25 batches: ` +
                       `wasm ${(wasm / 1000).toFixed(1)} us, native ${(native / 1000).toFixed(1)} us, ` +
                       `wasm/native ${(wasm / native).toFixed(2)}\n`);
}

main().catch((error) => fail(error.stack || String(error)));
