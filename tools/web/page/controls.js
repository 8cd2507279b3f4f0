// controls.js - the commands under the screen (fill, stop, empty, pause,
// step, release, load) with their tooltips from the shared command table,
// the live count's button, and the note on the screen about what the
// plug-in holds after "x" or while paused for reduced motion.
//
//   startControls();   // listens from here on

import {describeScreen} from './accessibility.js';
import {announce} from './announcer.js';
import {$} from './dom.js';
import {showCounts} from './figures.js';
import {announceCommand, flakesLive, reloadPictures, runCommand, setPaused, stepOneTick} from './commands.js';
import {data, onChange, page} from './state.js';

const actions = {
  fill: () => runCommand('f'),
  stop: () => runCommand('h'),
  empty: () => runCommand('e'),
  pause: () => setPaused(!page.paused),
  step: () => stepOneTick(),
  release: () => runCommand('x'),
  load: () => reloadPictures(),
};

// What the plug-in holds after "x", and the reduced-motion start, said on
// the screen itself, where the user is looking; the pause button's state.
function showPluginState() {
  $('act-pause').setAttribute('aria-pressed', String(page.paused));
  $('act-step').disabled = !page.paused;
  const note = $('screen-note');
  const text = $('screen-note-text');
  const button = $('screen-note-action');
  if (page.released) {
    text.textContent = 'Released ("x"): the plug-in holds no pictures and no flakes now. "Load pictures" sends the i line again and brings them back.';
    button.textContent = 'Load pictures';
    button.onclick = () => {
      actions.load();
      announceCommand('load');
    };
    note.hidden = false;
  } else if (page.paused && page.motionNote) {
    text.textContent = 'Paused, as your system asks for reduced motion.';
    button.textContent = 'Play';
    button.onclick = () => {
      setPaused(false);
      announceCommand('pause');
    };
    note.hidden = false;
  } else {
    note.hidden = true;
  }
  describeScreen();
}

export function startControls() {
  for (const name of Object.keys(actions)) {
    $(`act-${name}`).addEventListener('click', () => {
      actions[name]();
      announceCommand(name);
    });
  }
  for (const button of document.querySelectorAll('[data-command]')) {
    const info = data.commands.find((c) => c.letter === button.dataset.command);
    if (info) button.title = `${info.usage}: ${info.explanation}`;
  }
  $('live-button').addEventListener('click', () => {
    showCounts();
    announce(`${flakesLive()} ("n").`, true);
  });
  onChange('plugin', showPluginState);
  onChange('restart', () => {
    showCounts();
    showPluginState();
  });
  showPluginState();
}
