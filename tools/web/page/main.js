// main.js - the playground's start: the page is the game engine. It owns
// the screen, the files, the canvas and the clipboard, ticks the plug-in at
// the chosen rate and shows each frame. The snow comes from flakefall.wasm
// itself; the pictures, keys and numbers from the previews' own code
// (flakefall_page_core.wasm, through page_core.js).
//
// Each module is a create function over the one state record (state.js)
// and `parts`, the other modules, which it calls only once the page runs;
// build_page.js puts them into the page's one script, this file last.

async function startPage() {
  const data = JSON.parse($('flakefall-data').textContent);

  // The module uses wasm SIMD and bulk memory (browsers since 2021-2023).
  let pluginModule;
  try {
    pluginModule = await WebAssembly.compile(decodeBase64(data.plugin));
  } catch (error) {
    throw new Error('this browser cannot run the plug-in\'s WebAssembly, which needs SIMD and bulk memory ' +
                    '(Chrome or Edge 91, Firefox 89, Safari 16.4 or later)');
  }
  const core = await FlakefallCore.create(await WebAssembly.compile(decodeBase64(data.core)));
  const convertModule = await WebAssembly.compile(decodeBase64(data.convert));

  const {page, stats} = createPageState(data);
  const parts = {};
  parts.plugin = createPlugin(page, data, pluginModule, parts);
  parts.frames = createFrameLoop(page, stats, convertModule, parts);
  parts.pictures = createPictures(page, data, core, parts);
  parts.numbers = createNumbers(page, data, core, parts);
  parts.commands = createCommands(page, data, parts);
  parts.keys = createKeys(page, data, core, parts);
  parts.layout = createLayout(page);
  parts.access = createAccessibility(page, parts);
  parts.script = createScript(page, data, parts);
  createSettings(page, data, parts);
  window.flakefall = {
    page, stats, core,
    send: parts.plugin.send,
    step: parts.frames.step,
    hold: parts.frames.hold,
    frame: parts.frames.shownFrame,  // the frame shown: blue, green, red, lowest row first
    restart: () => parts.plugin.start(),
    stepOneTick: () => parts.commands.stepOneTick(),
  };

  // The header's figures every half second, with the screen's description
  // every 3 s: a description, not a ticker.
  function showFigures() {
    parts.frames.showStats();
    parts.script.showDensity();
    parts.commands.reportStopping();
    if (stats.shown++ % 6 === 0) parts.access.describeScreen();
  }

  await parts.pictures.loadBundled();
  parts.numbers.render();
  parts.keys.render();
  parts.pictures.renderBundledDownloads();
  parts.script.renderWindowsNote();
  if (data.presets.length > 0) page.numbers = data.presets[0].numbers.slice();
  parts.numbers.showNumbers();
  parts.access.startPausedForReducedMotion();
  await parts.plugin.start();
  parts.script.render();
  stats.since = performance.now();
  showFigures();  // at once: the header keeps its final shape from the start
  setInterval(showFigures, 500);
  parts.frames.requestFrame();
  document.body.dataset.ready = 'true';
}

startPage().catch((error) => {
  document.body.dataset.failed = String(error && error.message);
  const stats = document.getElementById('stats');
  if (stats) stats.textContent = `The page could not start: ${error && error.message}`;
  throw error;
});
