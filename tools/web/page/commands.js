// commands.js - the commands the page sends, from its buttons, its keys and
// its number controls: each line through the plug-in (plugin.js), then the
// frame and the counts brought up to date at once, and what a screen reader
// hears of it. It owns the pause (page.paused, page.motionNote).
//
//   runCommand('f');                    // every single line goes through here
//   sendLines(core.setNumber(...));     // {lines, numbers}: "s" is the numbers' line; p and r pause the page too
//   setNumber(1, 7);                    // the lines the previews' code sends for it
//   announceCommand('fill');            // a screen reader hears the outcome
//   reportStopping();                   // now and then: the count while "h" runs down

import {announce} from './announcer.js';
import {plural} from './dom.js';
import {showCounts} from './figures.js';
import {paint, resetClock, showChange} from './frame_clock.js';
import {setNumbers} from './numbers.js';
import {command, loadPictures, sLine, stoppingDone, tickWhilePaused} from './plugin.js';
import {announceChange, page} from './state.js';
import {core} from './wasm_modules.js';

const commandNames = {f: 'Filled', h: 'Stopping gradually', e: 'Emptied', p: 'Paused', r: 'Resumed', x: 'Released', i: 'Pictures loaded'};

// What follows every line sent: the frame, the counts, and for "x" and "i"
// what the plug-in holds.
function afterCommand(text) {
  showChange();
  if (page.host) showCounts();
  if (text === 'x' || text.startsWith('i')) announceChange('plugin');
}

// `game` is the line as a game would send it, where the plug-in here gets
// another (the pictures' content names).
export function runCommand(text, game = text) {
  const result = command(text, game);
  afterCommand(text);
  return result;
}

// "i" again: the pictures back after "x".
export function reloadPictures() {
  loadPictures();
  afterCommand('i');
}

export function setPaused(paused) {
  page.paused = paused;
  if (!paused) page.motionNote = false;
  runCommand(paused ? 'p' : 'r');
  resetClock();
  announceChange('plugin');
}

// A system that asks for reduced motion gets a still screen first, and a
// note saying why; once, before the plug-in starts.
export function pauseAtStart() {
  if (!window.matchMedia('(prefers-reduced-motion: reduce)').matches) return;
  page.paused = true;
  page.motionNote = true;
}

// The lines the previews' code chose ({lines, numbers}: "s" is the line of
// `numbers`), keeping the page's own numbers and pause in step.
export function sendLines({lines, numbers}) {
  for (const line of lines) {
    if (line === 'p' || line === 'r') {
      setPaused(line === 'p');
    } else if (line === 's') {
      setNumbers(numbers);
      runCommand(sLine());
    } else {
      runCommand(line);
    }
  }
}

export function setNumber(index, value) {
  sendLines(core.setNumber(page.numbers, index, Math.round(Number.isFinite(value) ? value : page.numbers[index])));
}

// The lines a key sends; false where it sends none (it is then left to the
// browser).
export function keyCommand(name) {
  const answer = core.keyCommands(name, page.numbers, page.paused);
  if (answer.lines.length === 0) return false;
  sendLines(answer);
  const said = {p: 'pause', r: 'pause', h: 'stop', e: 'empty', f: 'fill'}[answer.lines[0]];
  if (said) announceCommand(said);
  return true;
}

export function applyPreset(preset) {
  setNumbers(preset.numbers);
  runCommand(sLine());
  if (preset.fill) runCommand('f');
}

export function stepOneTick() {
  if (!page.host || !page.paused) return;
  tickWhilePaused();
  paint(0);
}

export function flakesLive() {
  return `${page.live} ${plural(page.live, 'flake')} live`;
}

export function announceCommand(name) {
  const letter = {fill: 'f', stop: 'h', empty: 'e', pause: page.paused ? 'p' : 'r', release: 'x', load: 'i'}[name];
  if (name === 'step') announce(`Tick ${page.ticks}: ${flakesLive()}.`);
  else if (letter) announce(`${commandNames[letter]}: ${flakesLive()}.`);
}

// While "Stop gradually" runs down, the count is read out as it falls (the
// announcer keeps its pace), and once more when it reaches 0.
export function reportStopping() {
  if (!page.stopping || !page.host) return;
  if (page.live > 0) {
    announce(`Stopping gradually: ${flakesLive()}.`);
    return;
  }
  stoppingDone();
  announce('Stopped: no flakes live, "n" answers 0.');
}
