// accessibility.js - the game screen described in words for a screen
// reader, after anything the screen shows changed and every few seconds.
//
//   describeScreen();

import {$, plural} from './dom.js';
import {sLine} from './plugin.js';
import {page} from './state.js';

export function describeScreen() {
  const {width, height} = page.screen;
  const backgrounds = {night: 'the night picture', colour: `plain ${page.background.colour}`, picture: 'your picture'};
  const state = page.released ? 'released, so nothing falls' :
    `${page.live || 0} ${plural(page.live || 0, 'flake')} in three layers (${page.flakes.map((f) => f.name).join(', ')}) with ${sLine()}`;
  const label = `The game screen, ${width} by ${height} pixels: ${state}, over ` +
                `${backgrounds[page.background.kind]}${page.paused ? '; paused' : ''}.`;
  if ($('screen').getAttribute('aria-label') !== label) $('screen').setAttribute('aria-label', label);
}
