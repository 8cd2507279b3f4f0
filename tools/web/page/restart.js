// restart.js - the plug-in started afresh, as a game starts it when it
// loads: on load, and after a new size, seed, picture or tick rate. It owns
// the game screen's size and the tick rate, which a restart brings in.
//
//   await restart();
//   await setScreenSize(800, 600);  // and setTickRate(60), setSeed(0x12345)
//
// 'restart' is announced once the new host shows its first frame.

import {attach, prepare} from './frame_clock.js';
import {askSeed, createHost, takeOver} from './plugin.js';
import {buildBackground} from './pictures.js';
import {announceChange, page} from './state.js';

export async function restart() {
  const {width, height} = page.screen;
  const seed = page.seed;
  const host = await createHost();
  const convert = await prepare(host);
  // A later restart for another size or seed is on its way: it takes over.
  if (width !== page.screen.width || height !== page.screen.height || seed !== page.seed) return;
  // From here on nothing waits, so that no frame sees half a restart.
  takeOver(host);
  attach(host, convert);
  buildBackground();
  announceChange('restart');
}

export function setScreenSize(width, height) {
  page.screen = {width, height};
  return restart();
}

export function setTickRate(rate) {
  page.tickRate = rate;
  return restart();
}

export function setSeed(seed) {
  if (seed === page.seed) return Promise.resolve();
  askSeed(seed);
  return restart();
}
