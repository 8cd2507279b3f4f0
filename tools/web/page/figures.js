// figures.js - the frame path's figures: the header's line (screen size,
// ticks a second, the frame's and Draw's time), the counts under the screen
// (live flakes, ticks), and the totals the performance check reads. It owns
// `stats`, which the others change through the count* functions.
//
//   countFrame({ticks, start, drawStart, drawEnd, end});  // after each painted frame
//   showCounts();   // "n" asked, and the counts under the screen written
//   showStats();    // every half second

import {$, setText} from './dom.js';
import {countLive} from './plugin.js';
import {page} from './state.js';

// path: 'webgl2' or '2d', what shows the frame; the totals are each part of
// the painted frames' time since the start, for the performance check, as
// are the WebGL2 path's runs and blocks sent and its frames sent whole.
export const stats = {shown: 0, ticks: 0, frames: 0, frameMs: 0, drawMs: 0, longFrames: 0, maxFrameMs: 0, since: 0,
                      path: '', restoreTotalMs: 0, drawTotalMs: 0, showTotalMs: 0, runs: 0, blocks: 0, collectTotalMs: 0,
                      wholeFrames: 0, lastTicks: 0};

const kCountsEveryMs = 250;
const counts = {shown: 0, stale: false};

export function countPath(path) {
  stats.path = path;
}

export function countRuns(runs, blocks, collectMs) {
  stats.runs += runs;
  stats.blocks += blocks;
  stats.collectTotalMs += collectMs;
}

export function countWholeFrame() {
  stats.wholeFrames += 1;
}

// One painted frame's times (performance.now() at each step).
export function countFrame({ticks, start, drawStart, drawEnd, end}) {
  const frameMs = end - start;
  stats.ticks += ticks;
  stats.frames += 1;
  stats.frameMs = stats.frameMs * 0.9 + frameMs * 0.1;
  stats.drawMs = stats.drawMs * 0.9 + (drawEnd - drawStart) * 0.1;
  stats.restoreTotalMs += drawStart - start;
  stats.drawTotalMs += drawEnd - drawStart;
  stats.showTotalMs += end - drawEnd;
  stats.maxFrameMs = Math.max(stats.maxFrameMs, frameMs);
  if (frameMs > 1000 / 60) stats.longFrames += 1;
  // The counts under the screen a few times a second while it runs: each
  // new text costs the page a layout and a paint, many times Draw.
  counts.stale = !(page.held || page.paused || end - counts.shown >= kCountsEveryMs);
  if (!counts.stale) showCounts();
}

// The live count and the tick count under the screen; the screen reader
// hears them only when announced.
export function showCounts() {
  $('live-count').textContent = String(countLive());
  $('tick-count').textContent = String(page.ticks);
  counts.shown = performance.now();
  counts.stale = false;
}

export function startFigures() {
  stats.since = performance.now();
}

// Each figure in a box of its own and of fixed width, so the line keeps its
// shape as the numbers change. True every sixth time (every 3 s): the
// screen's description follows at that pace.
export function showStats() {
  if (counts.stale) showCounts();
  const now = performance.now();
  const seconds = (now - stats.since) / 1000;
  const rate = seconds > 0 ? (stats.ticks - stats.lastTicks) / seconds : 0;
  stats.lastTicks = stats.ticks;
  stats.since = now;
  const figures = [`${page.screen.width}x${page.screen.height}`, `${rate.toFixed(0).padStart(3)} ticks/s`,
                   `frame ${stats.frameMs.toFixed(2).padStart(5)} ms`, `Draw ${stats.drawMs.toFixed(2).padStart(5)} ms`];
  const box = $('stats');
  if (box.children.length !== figures.length) box.replaceChildren(...figures.map(() => document.createElement('span')));
  // Written only when they change: paused, nothing is redone.
  figures.forEach((text, index) => setText(box.children[index], (index > 0 ? ' · ' : '') + text));
  return stats.shown++ % 6 === 0;
}
