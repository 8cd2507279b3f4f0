// wasm_modules.js - the page's three WebAssembly modules, compiled once from
// the bundled data: the plug-in itself, the previews' core (as its JS
// calls, page_core.js) and the frame converter, which runs in each host's
// memory.
//
//   await loadModules();    // once, before anything uses them
//   core.flake(bytes, 'near.png');
//   FlakefallHost.create(pluginModule, screen, seed);

import FlakefallCore from '../page_core.js';
import {decodeBase64} from './dom.js';
import {data} from './state.js';

export let pluginModule = null;
export let convertModule = null;
export let core = null;

export async function loadModules() {
  // The module uses wasm SIMD and bulk memory (browsers since 2021-2023).
  try {
    pluginModule = await WebAssembly.compile(decodeBase64(data.plugin));
  } catch {
    throw new Error('this browser cannot run the plug-in\'s WebAssembly, which needs SIMD and bulk memory ' +
                    '(Chrome or Edge 91, Firefox 89, Safari 16.4 or later)');
  }
  core = await FlakefallCore.create(await WebAssembly.compile(decodeBase64(data.core)));
  convertModule = await WebAssembly.compile(decodeBase64(data.convert));
}
