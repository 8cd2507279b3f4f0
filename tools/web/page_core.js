// page_core.js - the previews' shared core (flakefall_page_core.wasm) for the
// page and for node: the WASI calls it makes, and its calls with JS values.
//
//   const core = await FlakefallCore.create(coreModule);
//   const flake = core.flake(fileBytes, 'near.png');
//   // {error, warnings, note, width, height, stride, bits, bmp, rgba}: error is '' or
//   // the previews' words; bits is the block AllocDIB hands over, rows stride bytes apart
//   const background = core.background(fileBytes, 'sky.jpg', 640, 480);  // {error, frame}
//   core.keyCommands('right', [4, 4, 1, 3, 5], false);   // {lines: ['s', 'f'], numbers: [4, 4, 2, 3, 5]}
//   core.setNumber([4, 4, 1, 3, 5], 1, 7);               // {lines: ['s', 'f'], numbers: [4, 7, 1, 3, 5]}
//   core.layerValues([4, 4, 1, 3, 5]);                   // [['4', '3', '2'], ...]
//   // "s" in lines is the s line of the new numbers, which the caller writes.
//   // After a large picture the core starts afresh, giving its memory back:
//   await core.settled();  core.memoryBytes();                // near the start again
(function (root) {
  'use strict';

  // The core never opens a file: its C library only flushes the standard
  // streams, which go to the console.
  function wasiImports(memory) {
    const kBadFile = 8;
    let pending = '';
    return {
      fd_write(fd, iovs, count, written) {
        const view = new DataView(memory().buffer);
        let total = 0;
        for (let i = 0; i < count; ++i) {
          const base = view.getUint32(iovs + 8 * i, true);
          const length = view.getUint32(iovs + 8 * i + 4, true);
          pending += new TextDecoder().decode(new Uint8Array(memory().buffer, base, length));
          total += length;
        }
        const lines = pending.split('\n');
        pending = lines.pop();
        for (const line of lines) console.warn(`flakefall core (fd ${fd}): ${line}`);
        view.setUint32(written, total, true);
        return 0;
      },
      fd_seek() {
        return kBadFile;
      },
      fd_close() {
        return 0;
      },
    };
  }

  // A large picture grows the core's memory, which WebAssembly never gives
  // back: past this much more than it started with, a fresh core takes over
  // after the call, and the old one's memory goes with it.
  const kRenewAfterGrowth = 32 << 20;

  async function create(coreModule) {
    async function instantiate() {
      let own = null;
      const instance = await WebAssembly.instantiate(coreModule, {
        wasi_snapshot_preview1: wasiImports(() => own.memory),
      });
      own = instance.exports;
      own._initialize();
      return own;
    }
    let exports = await instantiate();
    const memory = () => exports.memory;
    const startBytes = memory().buffer.byteLength;
    let renewal = Promise.resolve();
    let renewing = false;
    function renewIfGrown() {
      if (renewing || memory().buffer.byteLength <= startBytes + kRenewAfterGrowth) return;
      renewing = true;
      renewal = instantiate()
        .then((fresh) => {
          exports = fresh;
        })
        .finally(() => {
          renewing = false;
        });
    }

    const encoder = new TextEncoder();
    const decoder = new TextDecoder();
    function put(index, bytes) {
      const address = exports.CoreInput(index, bytes.length);
      new Uint8Array(memory().buffer, address, bytes.length).set(bytes);
      return bytes.length;
    }
    const putText = (index, text) => put(index, encoder.encode(text));
    function text(address) {
      const all = new Uint8Array(memory().buffer);
      let end = address;
      while (all[end] !== 0) ++end;
      return decoder.decode(all.subarray(address, end));
    }
    const lines = (address) => text(address).split('\n').filter((line) => line.length > 0);
    const copy = (address, size) => new Uint8Array(memory().buffer, address, size).slice();
    // The numbers go in and come out as numbers (CoreNumbers).
    const kNumberCount = 5;
    const putNumbers = (numbers) => new Int32Array(memory().buffer, exports.CoreNumbers(), kNumberCount).set(numbers);
    const answer = (address) => {
      const made = lines(address);
      return {lines: made, numbers: Array.from(new Int32Array(memory().buffer, exports.CoreNumbers(), kNumberCount))};
    };

    return {
      flake(bytes, name) {
        const size = put(0, bytes);
        const error = text(exports.CoreFlake(size, putText(1, name)));
        if (error) {
          renewIfGrown();
          return {error, warnings: []};
        }
        const width = exports.CoreFlakeWidth();
        const height = exports.CoreFlakeHeight();
        const made = {
          error,
          warnings: lines(exports.CoreFlakeWarnings()),
          note: text(exports.CoreFlakeNote()),
          width,
          height,
          stride: exports.CoreFlakeStride(),
          bits: copy(exports.CoreFlakeBlock(), exports.CoreFlakeBlockSize()),
          bmp: copy(exports.CoreFlakeBmp(), exports.CoreFlakeBmpSize()),
          rgba: copy(exports.CoreFlakeRgba(), width * height * 4),
        };
        renewIfGrown();
        return made;
      },
      background(bytes, name, width, height) {
        const error = text(exports.CoreBackground(put(0, bytes), putText(1, name), width, height));
        const made = {error, frame: error ? null : copy(exports.CoreFrame(), width * height * 3)};
        renewIfGrown();
        return made;
      },
      // The core's memory now, and a promise kept once a renewal under way
      // is done.
      memoryBytes: () => memory().buffer.byteLength,
      settled: () => renewal,
      solidBackground(red, green, blue, width, height) {
        exports.CoreSolidBackground(red, green, blue, width, height);
        return {error: '', frame: copy(exports.CoreFrame(), width * height * 3)};
      },
      keyCommands(key, numbers, paused) {
        putNumbers(numbers);
        return answer(exports.CoreKeyCommands(putText(0, key), paused ? 1 : 0));
      },
      setNumber(numbers, field, value) {
        putNumbers(numbers);
        return answer(exports.CoreSetNumber(field, value));
      },
      layerValues(numbers) {
        putNumbers(numbers);
        return lines(exports.CoreLayerValues()).map((line) => line.split(' '));
      },
    };
  }

  const api = {create};
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.FlakefallCore = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
