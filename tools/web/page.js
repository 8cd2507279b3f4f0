// page.js - the playground: the page is the game engine. It owns the screen,
// the files, the canvas and the clipboard, ticks the plug-in at the chosen
// rate and shows each frame. The snow comes from flakefall.wasm itself; the
// pictures, keys and numbers from the previews' own code
// (flakefall_page_core.wasm, through page_core.js).
(async function () {
  'use strict';

  const data = JSON.parse(document.getElementById('flakefall-data').textContent);
  const $ = (id) => document.getElementById(id);
  const layerNames = ['Near', 'Middle', 'Far'];
  const screenSizes = ['320x240', '640x480', '800x600', '1024x768', '1280x720', '1366x768', '1600x900', '1920x1080'];

  function decodeBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // The module uses wasm SIMD and bulk memory (browsers since 2021-2023).
  let pluginModule;
  try {
    pluginModule = await WebAssembly.compile(decodeBase64(data.plugin));
  } catch (error) {
    throw new Error('this browser cannot run the plug-in\'s WebAssembly, which needs SIMD and bulk memory ' +
                    '(Chrome or Edge 91, Firefox 89, Safari 16.4 or later)');
  }
  const core = await FlakefallCore.create(await WebAssembly.compile(decodeBase64(data.core)));
  const convertModule = await WebAssembly.compile(decodeBase64(data.convert));

  const page = {
    screen: {width: 640, height: 480},
    numbers: data.parameters.map((p) => p.start),
    tickRate: 30,
    paused: false,
    background: {kind: 'night', colour: '#1d2b47', bytes: null, name: data.pictures.backgroundName},
    flakes: [],  // per layer: {name, key, picture, thumbnail, bmp, warnings}
    host: null,
    seed: 0,
    backgroundBytes: null,
    dirty: true,
    held: false,  // the tests tick by hand
    pictureLoads: 0,  // files taken or refused, for the tests
  };
  const stats = {ticks: 0, frames: 0, frameMs: 0, drawMs: 0, longFrames: 0, maxFrameMs: 0, since: 0};
  window.flakefall = {page, stats, send, core, step, hold, restart: () => startPlugin()};

  // ---- pictures -----------------------------------------------------------

  function fileBytes(file) {
    return file.arrayBuffer().then((buffer) => new Uint8Array(buffer));
  }

  // The plug-in knows a picture by the name in "i"; the page names each by
  // its content, so that two files of one name stay two pictures and one
  // picture chosen again is the same.
  function contentName(picture) {
    let hash = 0x811c9dc5;
    const mix = (byte) => (hash = Math.imul(hash ^ byte, 16777619));
    for (const side of [picture.width, picture.height]) for (let k = 0; k < 4; ++k) mix((side >>> (8 * k)) & 255);
    for (const byte of picture.bits) mix(byte);
    return `picture-${(hash >>> 0).toString(16).padStart(8, '0')}-${picture.bits.length}`;
  }

  // Names go into the "i" line a game sends, which splits at commas.
  function pictureName(fileName) {
    return fileName.replace(/[,\0]/g, '_') || 'picture';
  }

  function showPictureMessage(text) {
    $('picture-message').textContent = text;
  }

  function thumbnailOf(prepared) {
    const canvas = document.createElement('canvas');
    canvas.width = prepared.width;
    canvas.height = prepared.height;
    const image = new ImageData(new Uint8ClampedArray(prepared.rgba.buffer), prepared.width, prepared.height);
    canvas.getContext('2d').putImageData(image, 0, 0);
    return {url: canvas.toDataURL(), scale: Math.max(1, Math.floor(52 / Math.max(prepared.width, prepared.height)))};
  }

  // A flake file made ready by the previews' code; on error the slot keeps
  // its picture and the message says why, in the previews' words.
  async function setFlake(layer, bytes, name) {
    const prepared = core.flake(bytes, name);
    if (prepared.error) {
      showPictureMessage(prepared.error);
      return false;
    }
    const picture = {width: prepared.width, height: prepared.height, bits: prepared.bits};
    page.flakes[layer] = {name, key: contentName(picture), picture, thumbnail: thumbnailOf(prepared),
                          bmp: prepared.bmp, warnings: prepared.warnings, note: prepared.note};
    showPictureMessage('');
    renderSlots();
    updateLines();
    return true;
  }

  async function useFlakeFile(layer, file) {
    if (await setFlake(layer, await fileBytes(file), pictureName(file.name))) await startPlugin();
    page.pictureLoads += 1;
  }

  function saveBytes(bytes, name, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type}));
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  function renderSlots() {
    const slots = $('slots');
    slots.textContent = '';
    layerNames.forEach((layerName, layer) => {
      const flake = page.flakes[layer];
      const slot = document.createElement('div');
      slot.className = 'slot';
      const input = document.createElement('input');
      input.type = 'file';
      input.accept = 'image/png,image/bmp,image/gif,image/jpeg,.tga';
      input.id = `flake-file-${layer}`;
      input.hidden = true;
      input.addEventListener('change', () => {
        if (input.files.length > 0) useFlakeFile(layer, input.files[0]);
      });
      const thumb = document.createElement('div');
      thumb.className = 'thumb';
      const img = document.createElement('img');
      img.alt = `${layerName} layer flake`;
      if (flake) {
        img.src = flake.thumbnail.url;
        img.style.width = `${flake.picture.width * flake.thumbnail.scale}px`;
      }
      thumb.append(img);
      const title = document.createElement('div');
      title.className = 'layer';
      title.textContent = layerName;
      const name = document.createElement('div');
      name.className = 'name';
      name.textContent = flake ? `${flake.name} (${flake.picture.width}x${flake.picture.height})` : '';
      name.title = name.textContent;
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'small';
      button.textContent = 'Choose…';
      button.setAttribute('aria-label', `Choose the ${layerName.toLowerCase()} layer's picture`);
      button.addEventListener('click', () => input.click());
      const save = document.createElement('button');
      save.type = 'button';
      save.className = 'small';
      save.id = `flake-save-${layer}`;
      save.textContent = 'Save BMP';
      save.disabled = !flake;
      save.title = `The picture as the plug-in receives it: 24-bit, transparency in the key colour (${data.flakeFiles[layer]})`;
      save.setAttribute('aria-label', `Save the ${layerName.toLowerCase()} layer's picture as ${data.flakeFiles[layer]}`);
      save.addEventListener('click', () => saveBytes(page.flakes[layer].bmp, data.flakeFiles[layer], 'image/bmp'));
      const note = document.createElement('p');
      note.className = 'message';
      note.id = `flake-note-${layer}`;
      note.textContent = flake ? flake.warnings.join('\n') : '';
      // What was done to it, as the previews' --verbose says.
      const done = document.createElement('p');
      done.className = 'hint';
      done.id = `flake-done-${layer}`;
      done.textContent = flake ? flake.note : '';
      slot.append(title, thumb, name, button, save, note, done, input);
      acceptDrops(slot, (file) => useFlakeFile(layer, file));
      slots.append(slot);
    });
  }

  function acceptDrops(element, use) {
    element.addEventListener('dragover', (event) => {
      event.preventDefault();
      element.classList.add('dragging');
    });
    element.addEventListener('dragleave', () => element.classList.remove('dragging'));
    element.addEventListener('drop', (event) => {
      event.preventDefault();
      element.classList.remove('dragging');
      if (event.dataTransfer.files.length > 0) use(event.dataTransfer.files[0]);
    });
  }

  // ---- background -----------------------------------------------------------

  // The background in the frame's layout for the current screen, made by
  // the previews' code: a picture scaled to cover the screen, or a colour.
  function buildBackground() {
    const {width, height} = page.screen;
    let made;
    if (page.background.kind === 'colour' || page.background.bytes === null) {
      const colour = page.background.colour;
      const channel = (k) => parseInt(colour.slice(1 + 2 * k, 3 + 2 * k), 16);
      made = core.solidBackground(channel(0), channel(1), channel(2), width, height);
    } else {
      made = core.background(page.background.bytes, page.background.name, width, height);
    }
    page.backgroundBytes = made.frame;
    page.dirty = true;
    requestFrame();
  }

  async function useBackgroundFile(file) {
    const bytes = await fileBytes(file);
    const tried = core.background(bytes, file.name, 1, 1);
    if (tried.error) {
      showPictureMessage(tried.error);
      return;
    }
    page.background.bytes = bytes;
    page.background.name = file.name;
    page.background.kind = 'picture';
    $('background').value = 'picture';
    showPictureMessage('');
    buildBackground();
  }

  // ---- the plug-in ----------------------------------------------------------

  function send(text) {
    return page.host ? page.host.message(text) : 0;
  }

  function sLine() {
    return 's,' + page.numbers.join(',');
  }

  // The line a game sends, with the files' names; the plug-in here gets
  // the pictures' content names.
  function iLine() {
    return 'i,' + page.flakes.map((f) => (f ? f.name : '')).join(',');
  }
  function pluginILine() {
    return 'i,' + page.flakes.map((f) => (f ? f.key : '')).join(',');
  }

  function updateLines() {
    $('line-s').textContent = sLine();
    $('line-i').textContent = iLine();
  }

  // Starts the plug-in afresh, as a game does when it loads: Initialize, the
  // parameters, the pictures, a full screen. Frames never depend on what was
  // tried before.
  async function startPlugin() {
    const {width, height} = page.screen;
    const host = await FlakefallHost.create(pluginModule, page.screen);
    const convert = (await WebAssembly.instantiate(convertModule, {env: {memory: host.memory}})).exports;
    // A later restart for another size is on its way: it takes over.
    if (width !== page.screen.width || height !== page.screen.height) return;
    // From here on nothing waits, so that no frame sees half a restart.
    if (page.host) page.host.finalize();
    for (const flake of page.flakes) if (flake) host.addPicture(flake.key, flake.picture);
    page.host = host;
    page.seed = host.initialize();
    send(sLine());
    send(pluginILine());
    send('f');
    if (page.paused) send('p');
    const canvas = $('screen');
    canvas.width = width;
    canvas.height = height;
    page.context = canvas.getContext('2d', {alpha: false});
    // The canvas pixels beside the frame, in the plug-in's memory.
    page.conversion = {convert, pixels: host.obtain(width * height * 4), image: null};
    buildBackground();
    fitScreen();
  }

  function showFrame() {
    const {width, height} = page.screen;
    const conversion = page.conversion;
    conversion.convert.FrameToRgba(page.host.frameAddress, conversion.pixels, width, height);
    // An ImageData over the plug-in's memory, made again once growth has
    // replaced the buffer.
    const buffer = page.host.memory.buffer;
    if (conversion.image === null || conversion.image.data.buffer !== buffer) {
      conversion.image = new ImageData(new Uint8ClampedArray(buffer, conversion.pixels, width * height * 4), width, height);
    }
    page.context.putImageData(conversion.image, 0, 0);
  }

  function fitScreen() {
    const canvas = $('screen');
    requestAnimationFrame(() => {
      const shown = canvas.getBoundingClientRect().width;
      const percent = Math.round((100 * shown) / page.screen.width);
      const note = $('scale-note');
      note.hidden = percent >= 100;
      note.textContent = `${page.screen.width}x${page.screen.height} shown at ${percent}%`;
    });
  }

  // Ticks as a game's timer would, at the chosen rate, and paints a frame
  // whenever something changed. Paused (or held by a test) with nothing
  // changed, no frame is even asked for.
  let lastTime = performance.now();
  let tickDebt = 0;
  let frameAsked = false;
  function requestFrame() {
    if (frameAsked) return;
    frameAsked = true;
    requestAnimationFrame(frame);
  }
  function frame(now) {
    frameAsked = false;
    if (!page.host) return;
    const still = page.paused || page.held;
    const elapsed = Math.min(now - lastTime, 250);
    lastTime = now;
    tickDebt = still ? 0 : tickDebt + (elapsed * page.tickRate) / 1000;
    const ticks = Math.floor(tickDebt);
    tickDebt -= ticks;
    if (!still) requestFrame();
    if (ticks === 0 && !page.dirty) return;
    paint(ticks);
  }

  function paint(ticks) {
    const start = performance.now();
    for (let t = 0; t < ticks; ++t) page.host.timer();
    page.host.frame().set(page.backgroundBytes);  // the game's own picture first
    const drawStart = performance.now();
    page.host.draw(null);
    const drawEnd = performance.now();
    showFrame();
    const end = performance.now();
    page.dirty = false;

    const frameMs = end - start;
    stats.ticks += ticks;
    stats.frames += 1;
    stats.frameMs = stats.frameMs * 0.9 + frameMs * 0.1;
    stats.drawMs = stats.drawMs * 0.9 + (drawEnd - drawStart) * 0.1;
    stats.maxFrameMs = Math.max(stats.maxFrameMs, frameMs);
    if (frameMs > 1000 / 60) stats.longFrames += 1;
    $('live-count').textContent = String(send('n'));
  }

  // For the tests: hold the timer, then tick and paint by hand.
  function hold(held) {
    page.held = held;
    lastTime = performance.now();
    requestFrame();
  }
  function step(ticks) {
    paint(ticks);
  }

  function showStats() {
    const now = performance.now();
    const seconds = (now - stats.since) / 1000;
    const rate = seconds > 0 ? (stats.ticks - (stats.lastTicks || 0)) / seconds : 0;
    stats.lastTicks = stats.ticks;
    stats.since = now;
    // Paused, the figures do not change: said once.
    const line = page.paused ? `${page.screen.width}x${page.screen.height} · paused`
                             : `${page.screen.width}x${page.screen.height} · ${rate.toFixed(0)} ticks/s · ` +
                               `frame ${stats.frameMs.toFixed(2)} ms (Draw ${stats.drawMs.toFixed(2)} ms)`;
    if ($('stats').textContent !== line) $('stats').textContent = line;
  }

  // ---- the five numbers -----------------------------------------------------

  // Sliders on a squared scale: the small values, where most snow lives, get
  // most of the track; the number field and the arrow keys step by one.
  const kTrack = 1000;
  function trackOf(parameter, value) {
    const top = Math.max(Math.abs(parameter.low), Math.abs(parameter.high));
    return Math.sign(value) * Math.round(kTrack * Math.sqrt(Math.abs(value) / top));
  }
  function valueOf(parameter, position) {
    const top = Math.max(Math.abs(parameter.low), Math.abs(parameter.high));
    return Math.sign(position) * Math.round(top * (position / kTrack) ** 2);
  }

  const numberInputs = [];
  function renderNumbers() {
    const box = $('numbers');
    data.parameters.forEach((parameter, index) => {
      const row = document.createElement('div');
      row.className = 'number';
      const id = `number-${index}`;
      row.innerHTML =
        `<div class="number-head"><label for="${id}">${parameter.name}</label>` +
        `<span class="derived" id="${id}-derived"></span></div>` +
        `<div class="number-controls"><input type="range" id="${id}-range" min="${trackOf(parameter, parameter.low)}" ` +
        `max="${trackOf(parameter, parameter.high)}" step="1" aria-label="${parameter.name}">` +
        `<input type="number" id="${id}" min="${parameter.low}" max="${parameter.high}" step="1"></div>` +
        `<p>${parameter.explanation}; ${parameter.low} to ${parameter.high}</p>`;
      box.append(row);
      const range = row.querySelector('input[type="range"]');
      const field = row.querySelector('input[type="number"]');
      range.addEventListener('input', () => setNumber(index, valueOf(parameter, Number(range.value))));
      range.addEventListener('keydown', (event) => {
        const steps = {ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1, PageDown: -10, PageUp: 10};
        if (!(event.key in steps)) return;
        event.preventDefault();
        setNumber(index, page.numbers[index] + steps[event.key]);
      });
      field.addEventListener('change', () => setNumber(index, Number(field.value)));
      numberInputs.push({range, field, derived: row.querySelector('.derived')});
    });
  }

  function showNumbers() {
    const values = core.layerValues(sLine());
    numberInputs.forEach((inputs, index) => {
      inputs.range.value = String(trackOf(data.parameters[index], page.numbers[index]));
      inputs.range.setAttribute('aria-valuetext', String(page.numbers[index]));
      inputs.field.value = String(page.numbers[index]);
      const shown = values[index];
      inputs.derived.innerHTML = shown.length === 1 ? `all layers <b>${shown[0]}</b>`
                                                    : `near <b>${shown[0]}</b> · middle <b>${shown[1]}</b> · far <b>${shown[2]}</b>`;
    });
    updateLines();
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
        showNumbers();
      }
      send(line);
    }
    page.dirty = true;
    requestFrame();
  }

  function setNumber(index, value) {
    if (!Number.isFinite(value)) value = page.numbers[index];
    sendLines(core.setNumber(sLine(), index, Math.round(value)));
  }

  function showPresetDescription(preset) {
    const tool = preset.name === 'default' ? 'flakefall-preview' : `flakefall-preview --preset ${preset.name}`;
    $('preset-title').innerHTML = '';
    const sentence = preset.description.charAt(0).toUpperCase() + preset.description.slice(1);
    $('preset-title').append(`${sentence}. `, Object.assign(document.createElement('code'), {textContent: tool}));
  }

  function applyPreset(preset) {
    page.numbers = preset.numbers.slice();
    showPresetDescription(preset);
    showNumbers();
    send(sLine());
    if (preset.fill) send('f');
    page.dirty = true;
    requestFrame();
  }

  // ---- commands, keys, lines ------------------------------------------------

  function setPaused(paused) {
    page.paused = paused;
    send(paused ? 'p' : 'r');
    lastTime = performance.now();
    requestFrame();
    $('act-pause').setAttribute('aria-pressed', String(paused));
    $('pause-label').textContent = paused ? 'Resume' : 'Pause';
  }

  const actions = {
    fill: () => send('f'),
    stop: () => send('h'),
    empty: () => send('e'),
    pause: () => setPaused(!page.paused),
    release: () => send('x'),
    load: () => send(pluginILine()),
  };
  for (const name of Object.keys(actions)) {
    $(`act-${name}`).addEventListener('click', () => {
      actions[name]();
      page.dirty = true;
      requestFrame();
    });
  }

  // The preview's key names (the shared key table) as the browser reports
  // keys: event.key for characters and arrows, event.code for the keypad.
  const keyNames = {space: ' ', escape: 'Escape', up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight'};
  const keypadNames = {'keypad+': 'NumpadAdd', 'keypad-': 'NumpadSubtract'};
  const keyShown = {space: 'Space', up: '↑', down: '↓', left: '←', right: '→', 'Esc': 'Esc'};

  function keyNameOf(event) {
    for (const binding of data.keys) {
      for (const name of binding.keys) {
        if (keypadNames[name] === event.code || (!(name in keypadNames) && (keyNames[name] || name) === event.key)) {
          return name;
        }
      }
    }
    return null;
  }

  function renderKeys() {
    const list = $('key-list');
    const quits = new Set(data.keys.filter((k) => k.action === 'quit').map((k) => k.does));
    for (const line of data.keyLines) {
      if (quits.has(line.does)) continue;
      const dt = document.createElement('dt');
      dt.innerHTML = line.keys.split(' ').map((k) => `<kbd>${keyShown[k] || k}</kbd>`).join(' ');
      const dd = document.createElement('dd');
      dd.textContent = line.does;
      list.append(dt, dd);
    }
  }

  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    const target = event.target;
    if (target instanceof HTMLInputElement || target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement) {
      return;
    }
    const name = keyNameOf(event);
    if (name === null) return;
    // Quitting has no meaning on a page: no lines.
    const lines = core.keyCommands(name, sLine(), page.paused);
    if (lines.length === 0) return;
    if (event.key === ' ' && target instanceof HTMLButtonElement) return;  // Space presses the button
    event.preventDefault();
    sendLines(lines);
  });

  // The command buttons' tooltips from the shared command table.
  for (const button of document.querySelectorAll('[data-command]')) {
    const info = data.commands.find((c) => c.letter === button.dataset.command);
    if (info) button.title = `${info.usage}: ${info.explanation}`;
  }

  async function copyText(text, what) {
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      const area = document.createElement('textarea');
      area.value = text;
      document.body.append(area);
      area.select();
      document.execCommand('copy');
      area.remove();
    }
    $('copied').textContent = `${what} copied`;
    setTimeout(() => ($('copied').textContent = ''), 1500);
  }
  $('copy-s').addEventListener('click', () => copyText(sLine(), 'The s line'));
  $('copy-i').addEventListener('click', () => copyText(iLine(), 'The i line'));

  $('save-png').addEventListener('click', () => {
    $('screen').toBlob((blob) => saveBytes(blob, `flakefall-${page.screen.width}x${page.screen.height}.png`, 'image/png'),
                       'image/png');
  });

  // ---- settings -------------------------------------------------------------

  const sizeSelect = $('screen-size');
  for (const size of screenSizes) sizeSelect.add(new Option(size.replace('x', ' × '), size, false, size === '640x480'));
  sizeSelect.addEventListener('change', async () => {
    const [width, height] = sizeSelect.value.split('x').map(Number);
    page.screen = {width, height};
    await startPlugin();
  });

  $('tick-rate').addEventListener('change', () => {
    const input = $('tick-rate');
    const rate = Math.max(1, Math.min(240, Math.round(Number(input.value) || page.tickRate)));
    input.value = String(rate);
    if (rate === page.tickRate) return;
    page.tickRate = rate;
    startPlugin();
  });

  $('background').addEventListener('change', () => {
    const kind = $('background').value;
    if (kind === 'picture') {
      $('background-file').click();
      $('background').value = page.background.kind;
      return;
    }
    page.background.kind = kind;
    page.background.bytes = kind === 'night' ? page.night : null;
    page.background.name = data.pictures.backgroundName;
    buildBackground();
  });
  $('background-colour').addEventListener('input', () => {
    page.background.colour = $('background-colour').value;
    if (page.background.kind !== 'colour') {
      page.background.kind = 'colour';
      page.background.bytes = null;
      $('background').value = 'colour';
    }
    buildBackground();
  });
  $('background-file').addEventListener('change', () => {
    const files = $('background-file').files;
    if (files.length > 0) useBackgroundFile(files[0]);
  });
  acceptDrops($('drop-stage'), useBackgroundFile);
  // A file dropped beside the drop zones must not replace the page.
  for (const type of ['dragover', 'drop']) document.addEventListener(type, (event) => event.preventDefault());

  const presetSelect = $('preset');
  data.presets.forEach((preset, index) => presetSelect.add(new Option(preset.title, String(index))));
  presetSelect.addEventListener('change', () => applyPreset(data.presets[Number(presetSelect.value)]));
  window.addEventListener('resize', fitScreen);

  // ---- start ----------------------------------------------------------------

  page.night = decodeBase64(data.pictures.background);
  page.background.bytes = page.night;
  for (let layer = 0; layer < 3; ++layer) {
    await setFlake(layer, decodeBase64(data.pictures.flakes[layer]), data.pictures.flakeNames[layer]);
  }
  renderNumbers();
  renderKeys();
  if (data.presets.length > 0) {
    page.numbers = data.presets[0].numbers.slice();
    showPresetDescription(data.presets[0]);
  }
  showNumbers();
  await startPlugin();
  stats.since = performance.now();
  setInterval(showStats, 500);
  requestFrame();
  document.body.dataset.ready = 'true';
})().catch((error) => {
  document.body.dataset.failed = String(error && error.message);
  const stats = document.getElementById('stats');
  if (stats) stats.textContent = `The page could not start: ${error && error.message}`;
  throw error;
});
