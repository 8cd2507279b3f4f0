// plugin.js - the plug-in as a game runs it: starting it afresh (a new host,
// Initialize and its seed, the first lines), sending lines, the two lines a
// game writes (s and i), and the journal of what was sent and ticked, which
// "Download the scene" turns into a scene file.
//
//   const plugin = createPlugin(page, data, pluginModule, parts);
//   await plugin.start();       // on load, and after a new size, seed, picture or tick rate
//   plugin.send('n');           // the result cell; 0 before the first start
//   plugin.sLine();             // 's,3,6,2,4,6'
//
// `parts` is the page's modules (main.js), called once the page runs.

function createPlugin(page, data, pluginModule, parts) {
  function send(text) {
    return page.host ? page.host.message(text) : 0;
  }

  function sLine() {
    return 's,' + page.numbers.join(',');
  }

  // The line a game sends names the files each slot's "Save BMP" writes
  // (near.bmp, mid.bmp, far.bmp, as --save-flakes does), whatever the chosen
  // files were called, so that what is copied works with what was saved.
  // The plug-in here gets the pictures' content names.
  function iLine() {
    return 'i,' + page.flakes.map((f, layer) => (f ? data.flakeFiles[layer] : '')).join(',');
  }
  function pluginILine() {
    return 'i,' + page.flakes.map((f) => (f ? f.key : '')).join(',');
  }

  // Starts the plug-in afresh, as a game does when it loads: Initialize, the
  // parameters, the pictures, a full screen. Frames never depend on what was
  // tried before.
  async function start() {
    const {width, height} = page.screen;
    const seed = page.seed;
    const host = await FlakefallHost.create(pluginModule, page.screen, seed);
    const framePath = await parts.frames.prepare(host);
    // A later restart for another size or seed is on its way: it takes over.
    if (width !== page.screen.width || height !== page.screen.height || seed !== page.seed) return;
    // From here on nothing waits, so that no frame sees half a restart.
    if (page.host) page.host.finalize();
    for (const flake of page.flakes) if (flake) host.addPicture(flake.key, flake.picture);
    page.host = host;
    page.seed = host.initialize();
    $('seed').textContent = seedText();
    $('seed-field').value = seedText();
    page.ticks = 0;
    page.released = false;
    page.stopping = false;
    page.journal = [];
    for (const [line, game] of [[sLine()], [pluginILine(), iLine()], ['f']].concat(page.paused ? [['p']] : [])) {
      send(line);
      record(game || line);
    }
    parts.frames.attach(host, framePath);
    parts.pictures.buildBackground();
    parts.layout.fitScreen();
    parts.commands.showCounts();
    parts.commands.showPluginState();
    parts.pictures.renderSlots();
  }

  function seedText() {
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

  function sceneText() {
    const {width, height} = page.screen;
    const background = page.background.kind === 'colour' ? page.background.colour : page.background.name;
    const lines = [`# Played on the flakefall page: seed ${seedText()}, ${page.ticks} ${plural(page.ticks, 'tick')}, ` +
                   `${page.tickRate} ${plural(page.tickRate, 'tick')} a second.`,
                   `seed ${seedText()}`, `screen ${width}x${height}`];
    lines.push(`background ${background}`);
    for (const entry of page.journal) lines.push(typeof entry === 'number' ? `run ${entry}` : entry);
    if (typeof page.journal[page.journal.length - 1] !== 'number') lines.push('hold 1');
    return lines.join('\n') + '\n';
  }

  return {send, sLine, iLine, pluginILine, start, seedText, record, recordTicks, sceneText};
}
