#!/usr/bin/env node
// The same frames in the browser's module as in the native library: replays
// the cross-target digest scenario on flakefall.wasm through the page's own
// host (tools/web/plugin_host.js) and compares every result and every painted
// frame, byte for byte, with the native run at the module's seed.
//
//   node tests/web/wasm_digests.test.js WASM_BUILD NATIVE_BUILD [LINES_FILE]
//
// LINES_FILE receives the scenario's printed lines (seed, then one per frame
// with its digests) for the seed both runs used; without it they go to stdout.
//
// The native half (flakefall_scenario_trace) records the scenario's calls,
// pictures and frames; the module's seed is what its Initialize returns (the
// table index of its FreeDIB import), so the native run is put on that seed.
'use strict';

const fs = require('fs');
const os = require('os');
const path = require('path');
const {execFileSync} = require('child_process');
const FlakefallHost = require('../../tools/web/plugin_host.js');

function fail(message) {
  process.stderr.write(`wasm digests: ${message}\n`);
  process.exit(1);
}

async function main() {
  const [wasmBuild, nativeBuild, linesFile] = process.argv.slice(2);
  if (!wasmBuild || !nativeBuild) fail('usage: wasm_digests.test.js WASM_BUILD NATIVE_BUILD [LINES_FILE]');
  const wasmFile = path.join(wasmBuild, 'flakefall.wasm');
  const traceTool = path.join(nativeBuild, 'tests/web/flakefall_scenario_trace');
  for (const file of [wasmFile, traceTool]) {
    if (!fs.existsSync(file)) fail(`missing ${file} (run make web and make native first)`);
  }
  const module = await WebAssembly.compile(fs.readFileSync(wasmFile));

  // The module's interface: exactly the five exports, the memory, the table
  // and FreeDIB's slot in it (where a host puts the seed), and the three services.
  const exported = WebAssembly.Module.exports(module).map((e) => e.name).sort().join(' ');
  const imported = WebAssembly.Module.imports(module).map((i) => `${i.module}.${i.name}`).sort().join(' ');
  if (exported !== 'Draw Finalize FlakefallFreeDIBSlot Initialize Message Timer __indirect_function_table memory') fail(`unexpected exports: ${exported}`);
  if (imported !== 'env.AllocDIB env.FreeDIB env.VelmGetWindowSize') fail(`unexpected imports: ${imported}`);

  const probe = await FlakefallHost.create(module, {width: 1, height: 1});
  const seed = probe.initialize();

  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'flakefall-trace-'));
  let trace;
  let blob;
  try {
    execFileSync(traceTool, ['--seed', String(seed), work], {stdio: ['ignore', 'inherit', 'inherit']});
    trace = JSON.parse(fs.readFileSync(path.join(work, 'trace.json'), 'utf8'));
    blob = fs.readFileSync(path.join(work, 'trace.bin'));
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
  const bytes = ([offset, size]) => blob.subarray(offset, offset + size);

  const [width, height] = trace.screen;
  const host = await FlakefallHost.create(module, {width, height});
  for (const [name, picture] of Object.entries(trace.pictures)) {
    host.addPicture(name, {width: picture.width, height: picture.height, bits: new Uint8Array(bytes(picture.bits))});
  }

  let frames = 0;
  trace.calls.forEach((call, index) => {
    const where = `call ${index} (${call.call}${call.text ? ` "${call.text}"` : ''})`;
    switch (call.call) {
      case 'Initialize': {
        const got = host.initialize();
        if (got !== seed) fail(`${where}: seed ${got}, first instance said ${seed}`);
        break;
      }
      case 'Message': {
        const got = host.message(call.text);
        if (got !== call.result) fail(`${where}: result cell ${got}, native ${call.result}`);
        break;
      }
      case 'Timer': {
        const got = host.timer();
        if (got !== call.result) fail(`${where}: returned ${got}, native ${call.result}`);
        break;
      }
      case 'Draw': {
        host.draw(bytes(call.background), call.rect);
        const got = host.frame();
        const want = bytes(call.painted);
        if (got.length !== want.length) fail(`${where}: frame of ${got.length} bytes, native ${want.length}`);
        for (let i = 0; i < want.length; ++i) {
          if (got[i] !== want[i]) {
            const pixel = Math.floor(i / 3);
            fail(`${where}: frame byte ${i} (screen column ${pixel % width}, row ${height - 1 - Math.floor(pixel / width)}) ` +
                 `is ${got[i]}, native ${want[i]}`);
          }
        }
        ++frames;
        break;
      }
      case 'Finalize':
        host.finalize();
        break;
      default:
        fail(`${where}: unknown call in the trace`);
    }
  });
  if (host.openRecords() !== 0) fail(`${host.openRecords()} picture record(s) were never released`);
  if (frames === 0) fail('the trace held no frames');

  // The module cannot give pages back: released blocks must be reused, so a
  // page changing the numbers and the pictures all session stays in bounds.
  const names = Object.keys(trace.pictures);
  const churn = await FlakefallHost.create(module, {width, height});
  for (const [name, picture] of Object.entries(trace.pictures)) {
    churn.addPicture(name, {width: picture.width, height: picture.height, bits: new Uint8Array(bytes(picture.bits))});
  }
  churn.initialize();
  const pages = () => churn.frame().buffer.byteLength / 65536;
  const cycle = (k) => {
    churn.message(`s,${1 + (k % 7)},${1 + (k % 5)},2,4,6`);
    churn.message(k % 2 ? `i,${names.join(',')}` : `i,${names.slice().reverse().join(',')}`);
    churn.message('f');
  };
  for (let k = 0; k < 20; ++k) cycle(k);
  const settled = pages();
  for (let k = 0; k < 1000; ++k) cycle(k);
  if (pages() !== settled) fail(`memory grew from ${settled} to ${pages()} pages over 1000 changes of numbers and pictures`);

  const lines = trace.lines.map((line) => `${line}\n`).join('');
  if (linesFile) {
    fs.mkdirSync(path.dirname(linesFile), {recursive: true});
    fs.writeFileSync(linesFile, lines);
  } else {
    process.stdout.write(lines);
  }
  process.stdout.write(`wasm digests: ${frames} frames and ${trace.calls.length} calls matched the native run ` +
                       `byte for byte (seed ${seed}); memory steady at ${settled} pages over 1000 reloads\n`);
}

main().catch((error) => fail(error.stack || String(error)));
