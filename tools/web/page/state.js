// state.js - the page's one state record, which every module is handed, and
// the frame loop's figures. What the page keeps between events lives here;
// a module's own details (the frame path's canvas, the sliders' elements)
// stay inside that module.
//
//   const {page, stats} = createPageState(data);

function createPageState(data) {
  const page = {
    screen: {width: 640, height: 480},
    numbers: data.parameters.map((p) => p.start),
    tickRate: 30,
    paused: false,
    motionNote: false,  // paused because the system asks for reduced motion
    background: {kind: 'night', colour: '#1d2b47', bytes: null, name: data.pictures.backgroundName},
    night: null,        // the bundled background's file bytes
    backgroundBytes: null,  // the background in the frame's layout, for the current screen
    flakes: [],  // per layer: {name, key, picture, thumbnail, bmp, warnings, note}
    layerValues: null,  // what each layer gets of each number, from the previews' code
    host: null,
    seed: data.seeds.low,  // the same on every load; the Seed field and "New seed" change it
    dirty: true,
    held: false,  // the tests tick by hand
    pictureLoads: 0,  // files taken or refused, for the tests
    ticks: 0,        // Timer calls since Initialize
    journal: [],     // the lines sent since Initialize, and tick counts between them
    released: false, // "x" sent and no "i" since
    stopping: false, // "h" sent, and the count not yet read out at 0
    zoom: 'fit',     // 'fit' or a whole number
    shownScale: 0,   // the zoom the screen is shown at
    live: 0,         // the last "n"
  };
  // path: 'webgl2' or '2d', what shows the frame; the totals are each part of
  // the painted frames' time since the start, for the performance check, as
  // are the WebGL2 path's runs and blocks sent and its frames sent whole.
  const stats = {shown: 0, ticks: 0, frames: 0, frameMs: 0, drawMs: 0, longFrames: 0, maxFrameMs: 0, since: 0,
                 path: '', restoreTotalMs: 0, drawTotalMs: 0, showTotalMs: 0, runs: 0, blocks: 0, collectTotalMs: 0, wholeFrames: 0};
  return {page, stats};
}
