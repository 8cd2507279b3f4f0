// page.js - the playground: the page is the game engine. It owns the screen,
// decodes the pictures, ticks the plug-in at the chosen rate and shows each
// frame; everything the snow does comes from flakefall.wasm itself.
(async function () {
  'use strict';

  const data = JSON.parse(document.getElementById('flakefall-data').textContent);
  const $ = (id) => document.getElementById(id);
  const layerNames = ['Near', 'Middle', 'Far'];
  const screenSizes = ['320x240', '640x480', '800x600', '1024x768', '1280x720', '1366x768', '1600x900', '1920x1080'];
  const maxFlakeSide = 1024;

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
  const helpers = (await WebAssembly.instantiate(decodeBase64(data.helpers), {})).instance.exports;

  const page = {
    screen: {width: 640, height: 480},
    numbers: data.parameters.map((p) => p.start),
    tickRate: 30,
    paused: false,
    background: {kind: 'night', colour: '#1d2b47', image: null},
    flakes: [],  // per layer: {name, picture, url}
    host: null,
    backgroundBytes: null,
    dirty: true,
  };
  const stats = {ticks: 0, frames: 0, frameMs: 0, drawMs: 0, longFrames: 0, maxFrameMs: 0, since: 0};
  window.flakefall = {page, stats, send};

  // ---- pictures -----------------------------------------------------------

  async function decodeImage(url) {
    const image = new Image();
    image.src = url;
    await image.decode();
    return image;
  }

  // RGBA pixels of a picture as a 24-bit loader sees them: transparency is
  // laid over black, since a 24-bit picture has none.
  function rgbaOf(image, width, height) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', {willReadFrequently: true});
    context.fillStyle = '#000';
    context.fillRect(0, 0, width, height);
    context.drawImage(image, 0, 0, width, height);
    return context.getImageData(0, 0, width, height).data;
  }

  // A flake picture from a URL; throws an Error whose message tells the user
  // what is wrong with it.
  async function loadFlake(url, name) {
    let image;
    try {
      image = await decodeImage(url);
    } catch (error) {
      throw new Error(`"${name}" is not a picture this page can read. Use a PNG, BMP or GIF file.`);
    }
    const width = image.naturalWidth;
    const height = image.naturalHeight;
    if (width < 1 || height < 1) throw new Error(`"${name}" has no pixels.`);
    if (width > maxFlakeSide || height > maxFlakeSide) {
      throw new Error(`"${name}" is ${width}x${height}; a flake picture may be at most ${maxFlakeSide} pixels a side.`);
    }
    const picture = FlakefallHost.pictureFromRgba(width, height, rgbaOf(image, width, height));
    const bits = picture.bits;
    let visible = false;
    for (let y = 0; y < height && !visible; ++y) {
      for (let x = 0, at = y * FlakefallHost.rowStride(width); x < width; ++x, at += 3) {
        if (bits[at] !== bits[0] || bits[at + 1] !== bits[1] || bits[at + 2] !== bits[2]) {
          visible = true;
          break;
        }
      }
    }
    if (!visible) {
      throw new Error(`Every pixel of "${name}" has the bottom-left pixel's colour, which is the transparent one: nothing would show.`);
    }
    return picture;
  }

  // Names go into the "i" line, which splits at commas.
  function pictureName(fileName) {
    return fileName.replace(/[,\0]/g, '_') || 'picture';
  }

  function showPictureMessage(text) {
    $('picture-message').textContent = text;
  }

  // The picture as the plug-in will draw it: key-coloured pixels transparent.
  function thumbnailOf(picture) {
    const {width, height, bits} = picture;
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    const image = context.createImageData(width, height);
    const stride = FlakefallHost.rowStride(width);
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const from = (height - 1 - y) * stride + 3 * x;
        const to = 4 * (y * width + x);
        image.data[to] = bits[from];
        image.data[to + 1] = bits[from + 1];
        image.data[to + 2] = bits[from + 2];
        const key = bits[from] === bits[0] && bits[from + 1] === bits[1] && bits[from + 2] === bits[2];
        image.data[to + 3] = key ? 0 : 255;
      }
    }
    context.putImageData(image, 0, 0);
    return {url: canvas.toDataURL(), scale: Math.max(1, Math.floor(52 / Math.max(width, height)))};
  }

  async function setFlake(layer, url, name) {
    const picture = await loadFlake(url, name);
    page.flakes[layer] = {name, picture, thumbnail: thumbnailOf(picture)};
    renderSlots();
    updateLines();
    if (page.host) {
      page.host.addPicture(name, picture);
      send(iLine());
      send('f');
    }
  }

  async function useFlakeFile(layer, file) {
    const url = URL.createObjectURL(file);
    try {
      await setFlake(layer, url, pictureName(file.name));
      showPictureMessage('');
    } catch (error) {
      showPictureMessage(error.message);
    }
    URL.revokeObjectURL(url);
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
      input.accept = 'image/png,image/bmp,image/gif';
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
      slot.append(title, thumb, name, button, input);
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

  // The background in the frame's layout for the current screen: a picture
  // scaled to cover the screen, or a plain colour.
  function buildBackground() {
    const {width, height} = page.screen;
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', {willReadFrequently: true});
    context.fillStyle = page.background.colour;
    context.fillRect(0, 0, width, height);
    const image = page.background.kind === 'colour' ? null : page.background.image;
    if (image) {
      const scale = Math.max(width / image.naturalWidth, height / image.naturalHeight);
      const w = image.naturalWidth * scale;
      const h = image.naturalHeight * scale;
      context.imageSmoothingQuality = 'high';
      context.drawImage(image, (width - w) / 2, (height - h) / 2, w, h);
    }
    page.backgroundBytes = page.host.frameFromRgba(context.getImageData(0, 0, width, height).data);
    page.dirty = true;
  }

  async function useBackgroundFile(file) {
    const url = URL.createObjectURL(file);
    try {
      page.background.image = await decodeImage(url);
      page.background.kind = 'picture';
      $('background').value = 'picture';
      showPictureMessage('');
      buildBackground();
    } catch (error) {
      URL.revokeObjectURL(url);
      showPictureMessage(`"${file.name}" is not a picture this page can read. Use a PNG, BMP, GIF or JPEG file.`);
    }
  }

  // ---- the plug-in ----------------------------------------------------------

  function send(text) {
    return page.host ? page.host.message(text) : 0;
  }

  function sLine() {
    return 's,' + page.numbers.join(',');
  }

  function iLine() {
    return 'i,' + page.flakes.map((f) => (f ? f.name : '')).join(',');
  }

  function updateLines() {
    $('line-s').textContent = sLine();
    $('line-i').textContent = iLine();
  }

  // Starts the plug-in afresh, as a game does when it loads: Initialize, the
  // parameters, the pictures, a full screen.
  async function startPlugin() {
    if (page.host) page.host.finalize();
    const host = await FlakefallHost.create(pluginModule, page.screen);
    for (const flake of page.flakes) host.addPicture(flake.name, flake.picture);
    page.host = host;
    host.initialize();
    send(sLine());
    send(iLine());
    send('f');
    if (page.paused) send('p');
    const canvas = $('screen');
    canvas.width = page.screen.width;
    canvas.height = page.screen.height;
    page.context = canvas.getContext('2d', {alpha: false});
    reserveConversion();
    buildBackground();
    fitScreen();
  }

  // Room in the helper module's memory for a copy of the frame and its
  // canvas pixels; the helper converts one into the other with wasm SIMD.
  // Grown only when a larger screen needs more.
  function reserveConversion() {
    const {width, height} = page.screen;
    const frameRoom = (width * height * 3 + 16 + 15) & ~15;
    const needed = frameRoom + width * height * 4;
    if (!page.conversion || page.conversion.size < needed) {
      const pages = Math.ceil(needed / 65536);
      const base = helpers.memory.grow(pages) * 65536;
      page.conversion = {base, size: pages * 65536};
    }
    page.conversion.frame = page.conversion.base;
    page.conversion.pixels = page.conversion.base + frameRoom;
    page.image = null;
  }

  function showFrame() {
    const {width, height} = page.screen;
    const {frame, pixels} = page.conversion;
    new Uint8Array(helpers.memory.buffer, frame, page.host.frameBytes).set(page.host.frame());
    helpers.FrameToRgba(frame, pixels, width, height);
    // An ImageData over the helper's memory, made again once growth has
    // replaced the buffer.
    if (page.image === null || page.image.data.buffer !== helpers.memory.buffer) {
      page.image = new ImageData(new Uint8ClampedArray(helpers.memory.buffer, pixels, width * height * 4), width, height);
    }
    page.context.putImageData(page.image, 0, 0);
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
  // whenever something changed.
  let lastTime = performance.now();
  let tickDebt = 0;
  function frame(now) {
    requestAnimationFrame(frame);
    if (!page.host) return;
    const elapsed = Math.min(now - lastTime, 250);
    lastTime = now;
    tickDebt += (elapsed * page.tickRate) / 1000;
    const ticks = Math.floor(tickDebt);
    tickDebt -= ticks;
    if (ticks === 0 && !page.dirty) return;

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

  function showStats() {
    const now = performance.now();
    const seconds = (now - stats.since) / 1000;
    const rate = seconds > 0 ? (stats.ticks - (stats.lastTicks || 0)) / seconds : 0;
    stats.lastTicks = stats.ticks;
    stats.since = now;
    $('stats').textContent =
      `${page.screen.width}x${page.screen.height} · ${rate.toFixed(0)} ticks/s · frame ${stats.frameMs.toFixed(2)} ms ` +
      `(Draw ${stats.drawMs.toFixed(2)} ms)`;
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
    const record = helpers.LayerValues(...page.numbers);
    const buffer = helpers.memory.buffer;
    const ints = new Int32Array(buffer, record, 13);
    const floats = new Float32Array(buffer, record, 13);
    const values = [0, 1, 2].map((layer) => [ints[layer], ints[3 + layer], ints[6 + layer], floats[9 + layer]]);
    numberInputs.forEach((inputs, index) => {
      inputs.range.value = String(trackOf(data.parameters[index], page.numbers[index]));
      inputs.range.setAttribute('aria-valuetext', String(page.numbers[index]));
      inputs.field.value = String(page.numbers[index]);
      if (index === 4) {
        inputs.derived.innerHTML = `all layers <b>${ints[12]}</b>`;
      } else {
        const shown = values.map((v) => (index === 3 ? +v[3].toFixed(2) : v[index]));
        inputs.derived.innerHTML = `near <b>${shown[0]}</b> · middle <b>${shown[1]}</b> · far <b>${shown[2]}</b>`;
      }
    });
    updateLines();
  }

  // One number changed: "s" then "f", as the preview's keys do.
  function setNumber(index, value) {
    const parameter = data.parameters[index];
    if (!Number.isFinite(value)) value = page.numbers[index];
    const clamped = Math.max(parameter.low, Math.min(parameter.high, Math.round(value)));
    page.numbers[index] = clamped;
    showNumbers();
    send(sLine());
    send('f');
    page.dirty = true;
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
  }

  // ---- commands, keys, lines ------------------------------------------------

  function setPaused(paused) {
    page.paused = paused;
    send(paused ? 'p' : 'r');
    $('act-pause').setAttribute('aria-pressed', String(paused));
    $('pause-label').textContent = paused ? 'Resume' : 'Pause';
  }

  const actions = {
    fill: () => send('f'),
    stop: () => send('h'),
    empty: () => send('e'),
    pause: () => setPaused(!page.paused),
    release: () => send('x'),
    load: () => send(iLine()),
  };
  for (const name of Object.keys(actions)) {
    $(`act-${name}`).addEventListener('click', () => {
      actions[name]();
      page.dirty = true;
    });
  }

  // The preview's key names (the shared key table) as the browser reports
  // keys: event.key for characters and arrows, event.code for the keypad.
  const keyNames = {space: ' ', escape: 'Escape', up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight'};
  const keypadNames = {'keypad+': 'NumpadAdd', 'keypad-': 'NumpadSubtract'};
  const keyShown = {space: 'Space', up: '↑', down: '↓', left: '←', right: '→', 'Esc': 'Esc'};

  function bindingFor(event) {
    for (const binding of data.keys) {
      for (const name of binding.keys) {
        if (keypadNames[name] === event.code || (!(name in keypadNames) && (keyNames[name] || name) === event.key)) {
          return binding;
        }
      }
    }
    return null;
  }

  // A key does what it does in the preview's window; quitting has no
  // meaning on a page.
  function runBinding(binding) {
    if (binding.action === 'pauseOrResume') actions.pause();
    else if (binding.action === 'send') send(binding.command);
    else if (binding.action === 'adjust') {
      const parameter = data.parameters[binding.parameter];
      const value = page.numbers[binding.parameter] + binding.steps * parameter.step;
      setNumber(binding.parameter, Math.max(parameter.tuneLow, value));
    }
  }

  function renderKeys() {
    const list = $('key-list');
    // Quitting, the panel and the clipboard are the preview window's own.
    const windowOnly = new Set(['quit', 'panel', 'copy']);
    const quits = new Set(data.keys.filter((k) => windowOnly.has(k.action)).map((k) => k.does));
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
    const binding = bindingFor(event);
    if (binding === null || binding.action === 'quit') return;
    if (event.key === ' ' && target instanceof HTMLButtonElement) return;  // Space presses the button
    event.preventDefault();
    runBinding(binding);
    page.dirty = true;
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
    $('screen').toBlob((blob) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = `flakefall-${page.screen.width}x${page.screen.height}.png`;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    }, 'image/png');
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
    page.tickRate = rate;
  });

  $('background').addEventListener('change', () => {
    const kind = $('background').value;
    if (kind === 'picture') {
      $('background-file').click();
      $('background').value = page.background.kind;
      return;
    }
    page.background.kind = kind;
    page.background.image = kind === 'night' ? page.night : null;
    buildBackground();
  });
  $('background-colour').addEventListener('input', () => {
    page.background.colour = $('background-colour').value;
    if (page.background.kind !== 'colour') {
      page.background.kind = 'colour';
      page.background.image = null;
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

  page.night = await decodeImage(data.pictures.background);
  page.background.image = page.night;
  for (let layer = 0; layer < 3; ++layer) {
    const name = data.pictures.flakeNames[layer];
    await setFlake(layer, data.pictures.flakes[layer], name);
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
  requestAnimationFrame(frame);
  document.body.dataset.ready = 'true';
})().catch((error) => {
  document.body.dataset.failed = String(error && error.message);
  const stats = document.getElementById('stats');
  if (stats) stats.textContent = `The page could not start: ${error && error.message}`;
  throw error;
});
