// commands.js - the commands the page sends: the buttons under the screen
// (fill, stop, empty, pause, step, release, load), the lines the previews'
// code chooses for a key or a new number, the live and tick counts, and the
// note on the screen about what the plug-in holds.
//
//   const commands = createCommands(page, data, parts);
//   commands.runCommand('f');                  // every single line goes through here
//   commands.sendLines(['s,4,7,1,3,5', 'f']);  // p and r pause and resume the page too
//   commands.announceCommand('fill');          // a screen reader hears the outcome
//   commands.reportStopping();                 // now and then: the count while "h" runs down
//
// `parts` is the page's modules (main.js).

function createCommands(page, data, parts) {
  const commandNames = {f: 'Filled', h: 'Stopping gradually', e: 'Emptied', p: 'Paused', r: 'Resumed', x: 'Released', i: 'Pictures loaded'};

  function setPaused(paused) {
    page.paused = paused;
    runCommand(paused ? 'p' : 'r');
    parts.frames.resetClock();
    $('act-pause').setAttribute('aria-pressed', String(paused));
    $('act-step').disabled = !paused;
    showPluginState();
  }

  // Every command the page's controls send goes through here, so that what
  // is shown about the plug-in follows at once.
  // `game` is the line as a game would send it, where the plug-in here gets
  // another (the pictures' content names).
  function runCommand(text, game = text) {
    const result = parts.plugin.send(text);
    if (page.host) parts.plugin.record(game);
    if (text === 'x') page.released = true;
    if (text.startsWith('i')) page.released = false;
    if (text === 'h') page.stopping = true;
    else if (['f', 'e', 'x'].includes(text) || text.startsWith('i') || text.startsWith('s')) page.stopping = false;
    page.dirty = true;
    parts.frames.requestFrame();
    if (page.host) showCounts();
    if (text === 'x' || text.startsWith('i')) {
      parts.pictures.renderSlots();
      showPluginState();
    }
    return result;
  }

  // Sends the lines the previews' code chose, keeping the page's own view of
  // the numbers and the pause in step.
  function sendLines(lines) {
    for (const line of lines) {
      if (line === 'p' || line === 'r') {
        setPaused(line === 'p');
        continue;
      }
      if (line.startsWith('s,')) {
        page.numbers = line.slice(2).split(',').map(Number);
        parts.numbers.showNumbers();
      }
      runCommand(line);
    }
  }

  // One tick while paused, to look at the motion frame by frame: the plug-in
  // ignores Timer while paused, so it is resumed for exactly that one call.
  // Steps in a row are recorded as one resume, their ticks and one pause
  // ("r", "run 50", "p"), which plays the same.
  function stepOneTick() {
    if (!page.host || !page.paused) return;
    parts.plugin.send('r');
    const journal = page.journal;
    const end = journal.length;
    if (end >= 3 && journal[end - 1] === 'p' && typeof journal[end - 2] === 'number' && journal[end - 3] === 'r') journal.pop();
    else parts.plugin.record('r');
    parts.frames.paint(1);
    parts.plugin.send('p');
    parts.plugin.record('p');
  }

  // The live count and the tick count under the screen, every frame; the
  // screen reader hears them only through announce().
  function showCounts() {
    page.live = parts.plugin.send('n');
    $('live-count').textContent = String(page.live);
    $('tick-count').textContent = String(page.ticks);
  }

  const actions = {
    fill: () => runCommand('f'),
    stop: () => runCommand('h'),
    empty: () => runCommand('e'),
    pause: () => setPaused(!page.paused),
    step: () => stepOneTick(),
    release: () => runCommand('x'),
    load: () => runCommand(parts.plugin.pluginILine(), parts.plugin.iLine()),
  };
  for (const name of Object.keys(actions)) {
    $(`act-${name}`).addEventListener('click', () => {
      actions[name]();
      announceCommand(name);
    });
  }

  // The command buttons' tooltips from the shared command table.
  for (const button of document.querySelectorAll('[data-command]')) {
    const info = data.commands.find((c) => c.letter === button.dataset.command);
    if (info) button.title = `${info.usage}: ${info.explanation}`;
  }

  $('live-button').addEventListener('click', () => {
    showCounts();
    parts.access.announce(`${flakesLive()} ("n").`, true);
  });

  function flakesLive() {
    return `${page.live} ${plural(page.live, 'flake')} live`;
  }

  function announceCommand(name) {
    const letter = {fill: 'f', stop: 'h', empty: 'e', pause: page.paused ? 'p' : 'r', release: 'x', load: 'i'}[name];
    if (name === 'step') parts.access.announce(`Tick ${page.ticks}: ${flakesLive()}.`);
    else if (letter) parts.access.announce(`${commandNames[letter]}: ${flakesLive()}.`);
  }

  // While "Stop gradually" runs down, the count is read out as it falls (the
  // announcer keeps its pace), and once more when it reaches 0.
  function reportStopping() {
    if (!page.stopping || !page.host) return;
    if (page.live > 0) {
      parts.access.announce(`Stopping gradually: ${flakesLive()}.`);
      return;
    }
    page.stopping = false;
    parts.access.announce('Stopped: no flakes live, "n" answers 0.');
  }

  // What the plug-in holds after "x", and the reduced-motion start, said on
  // the screen itself, where the user is looking.
  function showPluginState() {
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
        page.motionNote = false;
        setPaused(false);
        announceCommand('pause');
      };
      note.hidden = false;
    } else {
      note.hidden = true;
    }
    if (!page.paused) page.motionNote = false;
    parts.access.describeScreen();
  }

  return {runCommand, sendLines, stepOneTick, showCounts, announceCommand, reportStopping, showPluginState};
}
