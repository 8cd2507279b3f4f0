// main.js - the playground's start: the page is the game engine. It owns
// the screen, the files, the canvas and the clipboard, ticks the plug-in at
// the chosen rate and shows each frame. The snow comes from flakefall.wasm
// itself; the pictures, keys and numbers from the previews' own code
// (flakefall_page_core.wasm, through page_core.js).
//
// The modules import one another in one direction, in layers: the state
// (dom, state, wasm_modules, announcer), then the plug-in and the frames
// (plugin, figures, frame_memory, key_colour, the two renderers,
// frame_clock), then the pictures, numbers and commands (pictures, numbers,
// commands, restart), then the interface (the cards and controls), and this
// file last. A lower module tells the interface of a change through
// state.js's announceChange; build_page.js bundles them into the page.

import FlakefallHost from '../plugin_host.js';
import {describeScreen} from './accessibility.js';
import {pauseAtStart, reportStopping, stepOneTick} from './commands.js';
import {startControls} from './controls.js';
import {showStats, startFigures, stats} from './figures.js';
import {hold, missingPath, shownFrame, startClock, step} from './frame_clock.js';
import {startKeys} from './keys.js';
import {startLayout} from './layout.js';
import {renderNumberControls} from './number_controls.js';
import {setNumbers} from './numbers.js';
import {renderPictureCard, showScreenMessage} from './picture_slots.js';
import {loadBundled} from './pictures.js';
import {send} from './plugin.js';
import {restart} from './restart.js';
import {showDensity, startScript} from './script.js';
import {startSettings} from './settings.js';
import {data, page} from './state.js';
import {core, loadModules} from './wasm_modules.js';

async function startPage() {
  await loadModules();
  window.flakefall = {
    page, stats, core,
    send,
    step,
    hold,
    frame: shownFrame,  // the frame shown: blue, green, red, lowest row first
    restart,
    stepOneTick,
    Host: FlakefallHost,  // for a second plug-in beside the page's
  };

  loadBundled();
  setNumbers(data.presets.length > 0 ? data.presets[0].numbers : page.numbers);
  renderNumberControls();
  startKeys();
  startLayout();
  startControls();
  renderPictureCard();
  startScript();
  startSettings();
  pauseAtStart();
  await restart();
  if (missingPath()) showScreenMessage(missingPath());

  // The header's figures every half second, with the screen's description
  // every 3 s: a description, not a ticker.
  function showFigures() {
    if (showStats()) describeScreen();
    showDensity();
    reportStopping();
  }
  startFigures();
  showFigures();  // at once: the header keeps its final shape from the start
  setInterval(showFigures, 500);
  startClock();
  document.body.dataset.ready = 'true';
}

startPage().catch((error) => {
  document.body.dataset.failed = String(error && error.message);
  const stats = document.getElementById('stats');
  if (stats) stats.textContent = `The page could not start: ${error && error.message}`;
  throw error;
});
