// frame_clock.js - the frame loop: ticks the plug-in as a game's timer would,
// at the chosen rate, lets the plug-in draw, and has the frame shown over the
// background on the canvas, by the WebGL2 renderer where it can and the 2D
// renderer otherwise. The page's address can choose: ?canvas=2d or
// ?canvas=webgl2 (where there is none, the 2D path shows the frame and
// missingPath() says why). Paused (or held by a test) with nothing changed,
// no frame is even asked for.
//
//   const convert = await prepare(host);  // before the host is taken on
//   attach(host, convert);                // the canvas for page.screen
//   showChange();                         // after anything that changes the picture
//   hold(true); step(3);                  // the tests tick by hand
//   shownFrame();                         // the frame shown, its bytes

import {start2d} from './canvas2d_renderer.js';
import {$} from './dom.js';
import {countFrame, countPath} from './figures.js';
import {drawOverBackground, prepareConverter, restoreBackground, useHost} from './frame_memory.js';
import {keyFrame} from './key_colour.js';
import {tick} from './plugin.js';
import {page} from './state.js';
import {startWebGl} from './webgl2_renderer.js';

const wanted = new URLSearchParams(location.search).get('canvas');
const loop = {
  lastTime: performance.now(),
  tickDebt: 0,
  frameAsked: false,
  webgl: null,   // the WebGL2 renderer while it lasts
  flat: null,    // the 2D renderer
  triedGl: false,
  missing: '',   // why the path asked for is not the one shown
};

export const prepare = prepareConverter;

export function attach(host, convert) {
  const {width, height} = page.screen;
  useHost(host, convert);
  if (!loop.triedGl && wanted !== '2d') {
    loop.triedGl = true;
    loop.webgl = startWebGl($('screen'), wanted === 'webgl2', () => fallBackTo2d());
    if (loop.webgl === null) {
      replaceCanvas();
      if (wanted === 'webgl2') loop.missing = '?canvas=webgl2 asks for WebGL2, which this browser does not give: the 2D canvas shows the frame.';
    }
  }
  const canvas = $('screen');
  canvas.width = width;
  canvas.height = height;
  if (loop.webgl !== null && !loop.webgl.size(width, height)) fallBackTo2d();
  if (loop.webgl === null && loop.flat === null) loop.flat = start2d(canvas);
  countPath(loop.webgl !== null ? 'webgl2' : '2d');
}

// Why the canvas path asked for in the address is not the one in use, or ''.
export function missingPath() {
  return loop.missing;
}

// A canvas keeps the kind of context it first gave: the 2D path after
// WebGL2 needs a new one, the same element otherwise.
function replaceCanvas() {
  const old = $('screen');
  const canvas = old.cloneNode(false);
  old.replaceWith(canvas);
  return canvas;
}

// A lost context, or a screen wider than the GPU's textures, gives the
// frame to the 2D path from then on.
function fallBackTo2d() {
  if (loop.webgl === null) return;
  loop.webgl = null;
  loop.flat = start2d(replaceCanvas());
  countPath('2d');
  showChange();
}

function requestFrame() {
  if (loop.frameAsked) return;
  loop.frameAsked = true;
  requestAnimationFrame(frame);
}

// The picture changed: the next frame paints even without a tick.
export function showChange() {
  page.dirty = true;
  requestFrame();
}

// Starts the loop; it asks for frames by itself from then on.
export const startClock = requestFrame;

function frame(now) {
  loop.frameAsked = false;
  if (!page.host) return;
  const still = page.paused || page.held;
  // A frame's time can lie before a lastTime taken by performance.now().
  const elapsed = Math.max(0, Math.min(now - loop.lastTime, 250));
  loop.lastTime = now;
  loop.tickDebt = still ? 0 : loop.tickDebt + (elapsed * page.tickRate) / 1000;
  const ticks = Math.floor(loop.tickDebt);
  loop.tickDebt -= ticks;
  if (!still) requestFrame();
  if (ticks === 0 && !page.dirty) return;
  paint(ticks);
}

// `ticks` Timer calls, then Draw, and the frame shown.
export function paint(ticks) {
  const start = performance.now();
  tick(ticks);
  if (loop.webgl !== null && loop.webgl.lost()) fallBackTo2d();
  const keyed = loop.webgl !== null && keyFrame();
  if (!keyed) restoreBackground();  // the game's own picture first
  const drawStart = performance.now();
  page.host.draw(null);
  const drawEnd = performance.now();
  if (keyed) loop.webgl.showRuns();
  else if (loop.webgl !== null) loop.webgl.showWholeFrame();
  else loop.flat.show();
  const end = performance.now();
  page.dirty = false;
  countFrame({ticks, start, drawStart, drawEnd, end});
}

// The frame as the canvas shows it (blue, green, red, lowest row first):
// painted afresh over the background, for readers and tests.
export function shownFrame() {
  drawOverBackground();
  return page.host.frame().slice();
}

// Time paused or held does not count as time to catch up on.
export function resetClock() {
  loop.lastTime = performance.now();
}

// For the tests: hold the timer, then tick and paint by hand.
export function hold(held) {
  page.held = held;
  resetClock();
  requestFrame();
}
export const step = paint;
