// plugin.js - the plug-in as a game runs it: a host taken on afresh
// (Initialize and its seed, the first lines), lines sent, Timer called, the
// two lines a game writes (s and i), and the journal of what was sent and
// ticked, which "Download the scene" turns into a scene file. It owns the
// host, the seed, the tick count, the journal and what the lines sent mean
// for the plug-in (released, stopping, the live count).
//
//   const host = await createHost();   // for page.screen and the seed asked for
//   takeOver(host);                    // nothing waits from here on
//   command('f');                      // sent and recorded; the result cell
//   tick(3);                           // three Timer calls, recorded
//   sLine();                           // 's,3,6,2,4,6': the one place it is written

import FlakefallHost from '../plugin_host.js';
import {plural} from './dom.js';
import {data, page} from './state.js';
import {pluginModule} from './wasm_modules.js';

// Sends one line, unrecorded (the page's own questions, such as "n"); the
// result cell, 0 before the first start.
export function send(text) {
  return page.host ? page.host.message(text) : 0;
}

export function sLine() {
  return 's,' + page.numbers.join(',');
}

// The line a game sends names the files each slot's "Save BMP" writes
// (near.bmp, mid.bmp, far.bmp, as --save-flakes does), whatever the chosen
// files were called, so that what is copied works with what was saved.
// The plug-in here gets the pictures' content names.
export function iLine() {
  return 'i,' + page.flakes.map((f, layer) => (f ? data.flakeFiles[layer] : '')).join(',');
}
function pluginILine() {
  return 'i,' + page.flakes.map((f) => (f ? f.key : '')).join(',');
}

// The seed the next start gives Initialize.
export function askSeed(seed) {
  page.seed = seed;
}

export function createHost() {
  return FlakefallHost.create(pluginModule, page.screen, page.seed);
}

// The new host in place of the old, as a game starts the plug-in when it
// loads: Initialize, the parameters, the pictures, a full screen. Frames
// never depend on what was tried before.
export function takeOver(host) {
  if (page.host) page.host.finalize();
  for (const flake of page.flakes) if (flake) host.addPicture(flake.key, flake.picture);
  page.host = host;
  page.seed = host.initialize();
  page.ticks = 0;
  page.released = false;
  page.stopping = false;
  page.journal = [];
  command(sLine());
  loadPictures();
  command('f');
  if (page.paused) command('p');
}

// Every line the page sends for the game goes through here: sent, recorded,
// and what it means for the plug-in kept. `game` is the line as a game would
// send it, where the plug-in here gets another.
export function command(text, game = text) {
  const result = send(text);
  if (page.host) record(game);
  if (text === 'x') page.released = true;
  if (text.startsWith('i')) page.released = false;
  if (text === 'h') page.stopping = true;
  else if (['f', 'e', 'x'].includes(text) || text.startsWith('i') || text.startsWith('s')) page.stopping = false;
  return result;
}

// "i": the plug-in gets the pictures' content names, the journal the files'.
export function loadPictures() {
  return command(pluginILine(), iLine());
}

// Timer `count` times, as the game's timer calls it.
export function tick(count) {
  for (let t = 0; t < count; ++t) page.host.timer();
  page.ticks += count;
  if (count > 0) recordTicks(count);
}

// One tick while paused, to look at the motion frame by frame: the plug-in
// ignores Timer while paused, so it is resumed for exactly that one call.
// Steps in a row are recorded as one resume, their ticks and one pause
// ("r", "run 50", "p"), which plays the same.
export function tickWhilePaused() {
  send('r');
  const journal = page.journal;
  const end = journal.length;
  if (end >= 3 && journal[end - 1] === 'p' && typeof journal[end - 2] === 'number' && journal[end - 3] === 'r') journal.pop();
  else record('r');
  tick(1);
  send('p');
  record('p');
}

// "n", the flakes live now.
export function countLive() {
  page.live = send('n');
  return page.live;
}

// "Stop gradually" has run down to 0 and was said so.
export function stoppingDone() {
  page.stopping = false;
}

export function seedText() {
  return `0x${page.seed.toString(16).padStart(8, '0')}`;
}

// ---- the page's history as a scene: what was sent, and the ticks between --

function record(line) {
  page.journal.push(line);
}
function recordTicks(count) {
  const last = page.journal.length - 1;
  if (typeof page.journal[last] === 'number') page.journal[last] += count;
  else page.journal.push(count);
}

// `beside`: the files that come with it, said in its first lines.
export function sceneText(beside = []) {
  const {width, height} = page.screen;
  const background = page.background.kind === 'colour' ? page.background.colour : page.background.name;
  const lines = [`# Played on the flakefall page: seed ${seedText()}, ${page.ticks} ${plural(page.ticks, 'tick')}, ` +
                 `${page.tickRate} ${plural(page.tickRate, 'tick')} a second.`];
  if (beside.length > 0) lines.push(`# It reads ${beside.join(', ')} from its own folder.`);
  lines.push(`seed ${seedText()}`, `screen ${width}x${height}`);
  lines.push(`background ${background}`);
  for (const entry of page.journal) lines.push(typeof entry === 'number' ? `run ${entry}` : entry);
  if (typeof page.journal[page.journal.length - 1] !== 'number') lines.push('hold 1');
  return lines.join('\n') + '\n';
}
