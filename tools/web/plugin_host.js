// plugin_host.js - a host for flakefall.wasm, in the page and in node.
//
//   const host = await FlakefallHost.create(wasmModule, {width: 640, height: 480}, 0x2f1a0);
//   host.addPicture('near.png', {width, height, bits});  // a block as AllocDIB gives it
//   host.initialize();                 // returns the seed: 0x2f1a0 (without one, where the module put FreeDIB)
//   host.message('s,3,6,2,4,6');       // returns the result cell ("n" writes it)
//   host.timer();
//   host.draw(background);             // background: Uint8Array of frameBytes
//   host.frame();                      // the painted frame's bytes
//
// Pixels are blue, green, red, lowest row first, as the previews store them
// (the page's core module makes the blocks and backgrounds).
// The host owns the screen size and the pictures, and implements the three
// services the module imports. Its own blocks (frame, pictures, texts) come
// from memory.grow like the module's, kept in a free list so that repeated
// picture loads reuse pages. Every memory.grow replaces memory.buffer and
// detaches the views made on the old one, so views are made afresh after any
// call that may grow it.
(function (root) {
  'use strict';

  const kPageSize = 65536;

  // Whole-page spans of the module's memory for the host's own blocks.
  function createPageHeap(memory) {
    const free = [];  // {first, count} in pages
    return {
      obtain(size) {
        const pages = Math.max(1, Math.ceil(size / kPageSize));
        let best = -1;
        for (let i = 0; i < free.length; ++i) {
          if (free[i].count >= pages && (best < 0 || free[i].count < free[best].count)) best = i;
        }
        if (best >= 0) {
          const span = free[best];
          const address = span.first * kPageSize;
          span.first += pages;
          span.count -= pages;
          if (span.count === 0) free.splice(best, 1);
          return {address, pages};
        }
        const first = memory.grow(pages);
        return {address: first * kPageSize, pages};
      },
      release(block) {
        free.push({first: block.address / kPageSize, count: block.pages});
      },
    };
  }

  // A module of one import, env.FreeDIB, exported again: a JS function made a
  // wasm function, which a function table can hold.
  const kFreeDIBModule = new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,
    0x01, 0x05, 0x01, 0x60, 0x01, 0x7f, 0x00,  // type 0: (i32) -> ()
    0x02, 0x0f, 0x01, 0x03, 0x65, 0x6e, 0x76, 0x07, 0x46, 0x72, 0x65, 0x65, 0x44, 0x49, 0x42, 0x00, 0x00,
    0x07, 0x0b, 0x01, 0x07, 0x46, 0x72, 0x65, 0x65, 0x44, 0x49, 0x42, 0x00, 0x00,
  ]);

  let freeDIBModule = null;

  // The plug-in seeds itself from FreeDIB's address, its table index in
  // wasm: FreeDIB goes at index seed of the grown table, and the module's
  // slot for it says so (read by its lookup at Initialize). Synchronous (the
  // module is tiny), so that a restart takes no longer than without a seed.
  function placeFreeDIB(exports, freeDIB, seed) {
    const table = exports.__indirect_function_table;
    if (seed >= table.length) table.grow(seed + 1 - table.length);
    freeDIBModule = freeDIBModule || new WebAssembly.Module(kFreeDIBModule);
    const wrapper = new WebAssembly.Instance(freeDIBModule, {env: {FreeDIB: freeDIB}});
    table.set(seed, wrapper.exports.FreeDIB);
    new DataView(exports.memory.buffer).setUint32(exports.FlakefallFreeDIBSlot.value, seed, true);
  }

  async function create(wasmModule, screen, seed) {
    const host = {screen: {width: screen.width, height: screen.height}, pictures: new Map(), log: []};
    let exports = null;
    let memory = null;
    let heap = null;
    const records = new Map();  // DIBInfo address -> block

    function bytes() {
      return new Uint8Array(memory.buffer);
    }
    function readName(address) {
      const all = bytes();
      let end = address;
      while (all[end] !== 0) ++end;
      return new TextDecoder().decode(all.subarray(address, end));
    }

    const env = {
      VelmGetWindowSize(widthCell, heightCell) {
        const view = new DataView(memory.buffer);
        view.setInt32(widthCell, host.screen.width, true);
        view.setInt32(heightCell, host.screen.height, true);
      },
      AllocDIB(info, nameAddress) {
        const name = readName(nameAddress);
        const picture = host.pictures.get(name);
        host.log.push({service: 'AllocDIB', name, found: picture !== undefined});
        if (picture === undefined) return;  // the record stays as given, as after a failed load
        const block = heap.obtain(picture.bits.length);
        bytes().set(picture.bits, block.address);
        const view = new DataView(memory.buffer);
        view.setInt32(info, picture.width, true);
        view.setInt32(info + 4, picture.height, true);
        view.setUint32(info + 8, 0, true);
        view.setUint32(info + 12, block.address, true);
        records.set(info, block);
      },
      FreeDIB(info) {
        host.log.push({service: 'FreeDIB'});
        const block = records.get(info);
        if (block === undefined) return;
        records.delete(info);
        heap.release(block);
      },
    };

    const instance = await WebAssembly.instantiate(wasmModule, {env});
    exports = instance.exports;
    memory = exports.memory;
    if (seed) placeFreeDIB(exports, env.FreeDIB, seed);
    heap = createPageHeap(memory);

    const frameBytes = host.screen.width * host.screen.height * 3;
    // 16 bytes of room after the frame for the canvas conversion's loads.
    const frame = heap.obtain(frameBytes + 16);
    // Texts, the result cell and the rectangle share one page.
    const scratch = heap.obtain(kPageSize);
    const resultCell = scratch.address;
    const rectCell = scratch.address + 16;
    const textCell = scratch.address + 32;
    const maxText = kPageSize - 33;

    host.frameBytes = frameBytes;
    host.initialize = () => exports.Initialize() >>> 0;
    host.finalize = () => exports.Finalize();
    host.timer = () => exports.Timer();
    host.addPicture = (name, picture) => host.pictures.set(name, picture);

    // Sends one command; returns the result cell, which only "n" writes.
    host.message = (text) => {
      const encoded = new TextEncoder().encode(text);
      if (encoded.length > maxText) throw new RangeError(`command of ${encoded.length} bytes is too long`);
      const all = bytes();
      all.set(encoded, textCell);
      all[textCell + encoded.length] = 0;
      new DataView(memory.buffer).setInt32(resultCell, -1, true);
      exports.Message(textCell, resultCell);
      return new DataView(memory.buffer).getInt32(resultCell, true);
    };

    // Paints the flakes over `background` (frameBytes bytes, the frame's own
    // layout) within the rectangle, the whole screen by default.
    host.draw = (background, rect) => {
      const r = rect || [0, 0, host.screen.width, host.screen.height];
      const all = bytes();
      if (background) all.set(background, frame.address);
      const view = new Int32Array(memory.buffer, rectCell, 4);
      view.set(r);
      exports.Draw(frame.address, rectCell);
    };

    // The frame as it stands, a fresh view (valid until memory grows).
    host.frame = () => new Uint8Array(memory.buffer, frame.address, frameBytes);

    // Where the frame lies in the module's memory, and room there for more
    // (the canvas pixels), so that the frame is converted where it is.
    host.memory = memory;
    host.frameAddress = frame.address;
    host.obtain = (size) => heap.obtain(size).address;

    host.openRecords = () => records.size;
    return host;
  }

  const api = {create};
  if (typeof module === 'object' && module.exports) module.exports = api;
  else root.FlakefallHost = api;
})(typeof globalThis !== 'undefined' ? globalThis : this);
