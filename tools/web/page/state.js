// state.js - the page's one state record and the data the build bundled.
// Every field has one owner module, which alone changes it, through the
// named functions beside it; the others read it. What the page keeps between
// events lives here; a module's own details (the frame path's canvas, the
// sliders' elements) stay inside that module.
//
//   import {data, page, onChange, announceChange} from './state.js';
//   onChange('plugin', () => ...);  // after the owner's announceChange('plugin')
//
// Changes a lower module makes that the interface shows are announced by
// topic, so that no module calls one above it:
//   'restart'  the plug-in started afresh (restart.js)
//   'plugin'   what the plug-in holds or does changed: x, i, pause (commands.js)
//   'flakes'   a flake picture changed (pictures.js)
//   'numbers'  the five numbers changed (numbers.js)

import {$} from './dom.js';

// The parameters, commands, keys, presets, pictures and seeds (build_page.js).
export const data = JSON.parse($('flakefall-data').textContent);

export const page = {
  // restart.js: setScreenSize, setTickRate
  screen: {width: 640, height: 480},
  tickRate: 30,
  // numbers.js: setNumbers
  numbers: data.parameters.map((p) => p.start),
  layerValues: null,  // what each layer gets of each number, from the previews' code
  // commands.js: setPaused, pauseAtStart, dropMotionNote
  paused: false,
  motionNote: false,  // paused because the system asks for reduced motion
  // pictures.js: setFlake, useNightBackground, useColourBackground, useBackgroundFile, buildBackground
  background: {kind: 'night', colour: '#1d2b47', bytes: null, name: data.pictures.backgroundName},
  night: null,        // the bundled background's file bytes
  backgroundBytes: null,  // the background in the frame's layout, for the current screen
  flakes: [],  // per layer: {name, key, picture, thumbnail, bmp, warnings, note}
  pictureLoads: 0,  // files taken or refused, for the tests
  // plugin.js: takeOver, askSeed, tick, command, countLive, stoppingDone
  host: null,
  seed: data.seeds.low,  // the same on every load; the Seed field and "New seed" change it
  ticks: 0,        // Timer calls since Initialize
  journal: [],     // the lines sent since Initialize, and tick counts between them
  released: false, // "x" sent and no "i" since
  stopping: false, // "h" sent, and the count not yet read out at 0
  live: 0,         // the last "n"
  // frame_clock.js: showChange, hold, paint
  dirty: true,
  held: false,  // the tests tick by hand
  // layout.js: setZoom, fitScreen
  zoom: 'fit',     // 'fit' or a whole number
  shownScale: 0,   // the zoom the screen is shown at
};

const listeners = new Map();

export function onChange(topic, listener) {
  if (!listeners.has(topic)) listeners.set(topic, []);
  listeners.get(topic).push(listener);
}

export function announceChange(topic) {
  for (const listener of listeners.get(topic) || []) listener();
}
