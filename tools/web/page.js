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
    ticks: 0,        // Timer calls since Initialize
    journal: [],     // the lines sent since Initialize, and tick counts between them
    released: false, // "x" sent and no "i" since
    zoom: 'fit',     // 'fit' or a whole number
    live: 0,         // the last "n"
  };
  const stats = {shown: 0, ticks: 0, frames: 0, frameMs: 0, drawMs: 0, longFrames: 0, maxFrameMs: 0, since: 0};
  window.flakefall = {page, stats, send, core, step, hold, restart: () => startPlugin(), stepOneTick: () => stepOneTick()};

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

  // Back to the pictures the page started with, without a reload.
  async function useBundledFlakes() {
    for (let layer = 0; layer < 3; ++layer) {
      await setFlake(layer, decodeBase64(data.pictures.flakes[layer]), data.pictures.flakeNames[layer]);
    }
    await startPlugin();
  }

  // The bundled flakes as files, in both formats an engine is likely to load.
  function renderBundledDownloads() {
    const box = $('bundled-downloads');
    box.append('Download: ');
    const files = [];
    data.pictures.flakeNames.forEach((name, layer) => {
      files.push([name, `data:image/png;base64,${data.pictures.flakes[layer]}`]);
      files.push([data.flakeFiles[layer], `data:image/bmp;base64,${data.pictures.flakeBmps[layer]}`]);
    });
    files.push([data.pictures.backgroundName, `data:image/png;base64,${data.pictures.background}`]);
    files.forEach(([name, url], index) => {
      const link = document.createElement('a');
      link.href = url;
      link.download = name;
      link.textContent = name;
      box.append(index > 0 ? ' · ' : '', link);
    });
  }

  // The link is in the document while it is clicked, and its address lives
  // on for a minute: browsers read a blob after the click returns, some only
  // from a link in the page, and a slow machine may take seconds to start.
  function saveBytes(bytes, name, type) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type}));
    link.download = name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  function renderSlots() {
    const slots = $('slots');
    slots.textContent = '';
    layerNames.forEach((layerName, layer) => {
      const flake = page.flakes[layer];
      const slot = document.createElement('div');
      slot.className = page.released ? 'slot released' : 'slot';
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
      img.alt = flake ? `${layerName} layer's flake, ${flake.name}: ${flake.picture.width} by ${flake.picture.height} pixels` +
                        (page.released ? ', released by the plug-in' : '') : `${layerName} layer: no picture`;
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
      name.textContent = flake ? `${flake.name} (${flake.picture.width}x${flake.picture.height})` : '\u00a0';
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
    renderScript();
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
    $('seed').textContent = seedText();
    page.ticks = 0;
    page.released = false;
    page.journal = [];
    for (const [line, game] of [[sLine()], [pluginILine(), iLine()], ['f']].concat(page.paused ? [['p']] : [])) {
      send(line);
      record(game || line);
    }
    const canvas = $('screen');
    canvas.width = width;
    canvas.height = height;
    page.context = canvas.getContext('2d', {alpha: false});
    // The canvas pixels beside the frame, in the plug-in's memory.
    page.conversion = {convert, pixels: host.obtain(width * height * 4), image: null};
    buildBackground();
    fitScreen();
    showCounts();
    showPluginState();
    renderSlots();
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

  // Fit: the largest whole zoom that fits the room, pixel for pixel, or a
  // smooth reduction when even 1:1 does not fit. A chosen zoom shows the
  // screen at that size, panned by scrolling or dragging.
  function fitScreen() {
    const canvas = $('screen');
    const view = $('screen-view');
    const {width, height} = page.screen;
    $('drop-stage').style.setProperty('--screen-aspect', `${width} / ${height}`);
    const room = {width: view.clientWidth, height: view.clientHeight};
    let scale = page.zoom;
    if (scale === 'fit') {
      const fits = Math.min(room.width / width, room.height / height);
      scale = fits >= 1 ? Math.floor(fits) : fits;
    }
    if (!(scale > 0)) return;  // not laid out yet
    const exact = Number.isInteger(scale);
    canvas.style.width = `${Math.floor(width * scale)}px`;
    canvas.style.height = `${Math.floor(height * scale)}px`;
    canvas.classList.toggle('exact', exact);
    const pans = page.zoom !== 'fit' && (width * scale > room.width || height * scale > room.height);
    view.classList.toggle('panning', pans);
    const percent = Math.round(scale * 100);
    $('scale-note').textContent = `${width}x${height} at ${percent}%` + (exact ? '' : ', smoothed') + (pans ? ', drag to pan' : '');
    page.shownScale = scale;
    for (const button of document.querySelectorAll('[data-zoom]')) {
      button.setAttribute('aria-pressed', String(button.dataset.zoom === String(page.zoom)));
    }
  }

  // A new zoom starts from the middle of the screen.
  function setZoom(zoom) {
    page.zoom = zoom === 'fit' ? 'fit' : Number(zoom);
    fitScreen();
    const view = $('screen-view');
    view.scrollLeft = (view.scrollWidth - view.clientWidth) / 2;
    view.scrollTop = (view.scrollHeight - view.clientHeight) / 2;
  }

  // Dragging a zoomed screen moves it, as a map does.
  function enablePanning() {
    const view = $('screen-view');
    let grab = null;
    view.addEventListener('pointerdown', (event) => {
      if (!view.classList.contains('panning') || event.button !== 0) return;
      grab = {x: event.clientX, y: event.clientY, left: view.scrollLeft, top: view.scrollTop};
      view.setPointerCapture(event.pointerId);
      view.classList.add('grabbing');
    });
    view.addEventListener('pointermove', (event) => {
      if (grab === null) return;
      view.scrollLeft = grab.left - (event.clientX - grab.x);
      view.scrollTop = grab.top - (event.clientY - grab.y);
    });
    const release = () => {
      grab = null;
      view.classList.remove('grabbing');
    };
    view.addEventListener('pointerup', release);
    view.addEventListener('pointercancel', release);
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
    // A frame's time can lie before a lastTime taken by performance.now().
    const elapsed = Math.max(0, Math.min(now - lastTime, 250));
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
    page.ticks += ticks;
    if (ticks > 0) recordTicks(ticks);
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
    showCounts();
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

  // One tick while paused, to look at the motion frame by frame: the plug-in
  // ignores Timer while paused, so it is resumed for exactly that one call.
  function stepOneTick() {
    if (!page.host || !page.paused) return;
    send('r');
    record('r');
    paint(1);
    send('p');
    record('p');
  }

  // The live count and the tick count under the screen, every frame; the
  // screen reader hears them only through announce().
  function showCounts() {
    page.live = send('n');
    $('live-count').textContent = String(page.live);
    $('tick-count').textContent = String(page.ticks);
  }

  function setText(element, text) {
    if (element.textContent !== text) element.textContent = text;
  }

  // Each figure in a box of its own and of fixed width, so the line keeps its
  // shape as the numbers change.
  function showStats() {
    const now = performance.now();
    const seconds = (now - stats.since) / 1000;
    const rate = seconds > 0 ? (stats.ticks - (stats.lastTicks || 0)) / seconds : 0;
    stats.lastTicks = stats.ticks;
    stats.since = now;
    const parts = [`${page.screen.width}x${page.screen.height}`, `${rate.toFixed(0).padStart(3)} ticks/s`,
                   `frame ${stats.frameMs.toFixed(2).padStart(5)} ms`, `Draw ${stats.drawMs.toFixed(2).padStart(5)} ms`];
    const box = $('stats');
    if (box.children.length !== parts.length) box.replaceChildren(...parts.map(() => document.createElement('span')));
    // Written only when they change: paused, nothing is redone.
    parts.forEach((text, index) => setText(box.children[index], (index > 0 ? ' · ' : '') + text));
    showDensity();
    if (stats.shown++ % 6 === 0) describeScreen();  // every 3 s: a description, not a ticker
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
        `<div class="number-controls"><div class="slider" role="slider" tabindex="0" id="${id}-range" ` +
        `aria-label="${parameter.name}" aria-valuemin="${parameter.low}" aria-valuemax="${parameter.high}" ` +
        `aria-orientation="horizontal" aria-describedby="${id}-note"><span class="slider-track">` +
        `<span class="slider-fill"></span></span><span class="slider-thumb"></span></div>` +
        `<input type="number" id="${id}" min="${parameter.low}" max="${parameter.high}" step="1" ` +
        `aria-describedby="${id}-note"></div>` +
        `<p class="number-note" id="${id}-note" aria-live="polite"><span>${parameter.explanation}; ` +
        `${parameter.low} to ${parameter.high}</span><span class="why"></span></p>`;
      box.append(row);
      const range = row.querySelector('.slider');
      const field = row.querySelector('input[type="number"]');
      const note = row.querySelector('.number-note');
      dragSlider(range, (fraction) => {
        const low = trackOf(parameter, parameter.low);
        setNumber(index, valueOf(parameter, Math.round(low + fraction * (trackOf(parameter, parameter.high) - low))));
      });
      range.addEventListener('keydown', (event) => {
        const steps = {ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1, PageDown: -10, PageUp: 10};
        const ends = {Home: parameter.low, End: parameter.high};
        if (!(event.key in steps) && !(event.key in ends)) return;
        event.preventDefault();
        setNumber(index, event.key in ends ? ends[event.key] : page.numbers[index] + steps[event.key]);
      });
      field.addEventListener('change', () => {
        const typed = readTypedNumber(field.value, parameter.low, parameter.high, page.numbers[index], field.validity.badInput);
        showRefusal(note, typed.why);
        if (typed.why) field.value = String(page.numbers[index]);
        else setNumber(index, typed.value);
      });
      numberInputs.push({range, field, note, derived: row.querySelector('.derived')});
    });
  }

  // The sliders are drawn by the page rather than the browser, so that the
  // accessibility tree holds the numbers themselves while the track keeps
  // its squared scale. The thumb's centre runs from half a thumb inside one
  // end to half a thumb inside the other.
  const kThumb = 16;
  function placeSlider(slider, parameter, value) {
    const low = trackOf(parameter, parameter.low);
    const fraction = (trackOf(parameter, value) - low) / (trackOf(parameter, parameter.high) - low);
    slider.style.setProperty('--fraction', String(fraction));
  }

  function dragSlider(slider, use) {
    const fractionAt = (event) => {
      const box = slider.getBoundingClientRect();
      return Math.max(0, Math.min(1, (event.clientX - box.left - kThumb / 2) / (box.width - kThumb)));
    };
    slider.addEventListener('pointerdown', (event) => {
      if (event.button !== 0) return;
      event.preventDefault();
      slider.focus();
      slider.setPointerCapture(event.pointerId);
      use(fractionAt(event));
    });
    slider.addEventListener('pointermove', (event) => {
      if (slider.hasPointerCapture(event.pointerId)) use(fractionAt(event));
    });
  }

  // A number typed into a field: a whole number within low..high, or the
  // reason it is refused (the field then keeps `kept`, its last good value).
  // A number field reports what it cannot read (1e309, "--3") as empty, and
  // says so in `unreadable`.
  function readTypedNumber(text, low, high, kept, unreadable = false) {
    const trimmed = text.trim();
    const value = Number(trimmed);
    let why = '';
    if (unreadable) why = `Not a number this field can take: kept ${kept}.`;
    else if (trimmed === '') why = `Empty: kept ${kept}.`;
    else if (!Number.isFinite(value)) why = `${trimmed} is not a number this field takes: kept ${kept}.`;
    else if (!Number.isInteger(value)) why = `${trimmed}: whole numbers only; kept ${kept}.`;
    else if (value < low) why = `${trimmed} is below ${low}, the lowest: kept ${kept}.`;
    else if (value > high) why = `${trimmed} is above ${high}, the highest: kept ${kept}.`;
    return {value, why};
  }

  // The reason takes the explanation's place for a while, in the same box.
  function showRefusal(note, why) {
    clearTimeout(note.refusalTimer);
    note.querySelector('.why').textContent = why;
    note.classList.toggle('refused', why !== '');
    if (why !== '') note.refusalTimer = setTimeout(() => note.classList.remove('refused'), 8000);
  }

  function showNumbers() {
    const values = core.layerValues(sLine());
    page.layerValues = values;
    numberInputs.forEach((inputs, index) => {
      placeSlider(inputs.range, data.parameters[index], page.numbers[index]);
      // The track is a squared scale; a screen reader gets the number itself.
      inputs.range.setAttribute('aria-valuenow', String(page.numbers[index]));
      inputs.field.value = String(page.numbers[index]);
      const shown = values[index];
      inputs.derived.innerHTML = shown.length === 1 ? `all layers <b>${shown[0]}</b>`
                                                    : `near <b>${shown[0]}</b> · middle <b>${shown[1]}</b> · far <b>${shown[2]}</b>`;
      inputs.range.setAttribute('aria-valuetext', `${page.numbers[index]}: ${inputs.derived.textContent}`);
    });
    updateLines();
    showCurrentPreset();
    showDensity();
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
      runCommand(line);
    }
  }

  function setNumber(index, value) {
    if (!Number.isFinite(value)) value = page.numbers[index];
    showRefusal(numberInputs[index].note, '');
    sendLines(core.setNumber(sLine(), index, Math.round(value)));
  }

  // ---- presets ----------------------------------------------------------------

  // One button per preset, so that any of them can be picked again (a menu
  // ignores picking what it shows); the one whose numbers are in force is
  // pressed, and "Custom" is shown when none is.
  function renderPresets() {
    const group = $('presets');
    const texts = $('preset-texts');
    const custom = document.createElement('p');
    custom.textContent = 'Your own numbers: no preset has them. Copy the s line below into your script.';
    custom.dataset.preset = 'custom';
    texts.append(custom);
    data.presets.forEach((preset, index) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'small';
      button.id = `preset-${index}`;
      button.textContent = preset.title;
      button.setAttribute('aria-pressed', 'false');
      button.addEventListener('click', () => applyPreset(preset));
      group.append(button);
      const text = document.createElement('p');
      const tool = preset.name === 'default' ? 'flakefall-preview' : `flakefall-preview --preset ${preset.name}`;
      const sentence = preset.description.charAt(0).toUpperCase() + preset.description.slice(1);
      text.append(`${sentence}. `, Object.assign(document.createElement('code'), {textContent: tool}));
      text.dataset.preset = String(index);
      texts.append(text);
    });
  }

  function showCurrentPreset() {
    const index = data.presets.findIndex((preset) => preset.numbers.every((n, k) => n === page.numbers[k]));
    data.presets.forEach((preset, k) => $(`preset-${k}`).setAttribute('aria-pressed', String(k === index)));
    $('preset-current').textContent = index >= 0 ? data.presets[index].title : 'Custom';
    for (const text of $('preset-texts').children) {
      text.classList.toggle('current', text.dataset.preset === (index >= 0 ? String(index) : 'custom'));
    }
  }

  function applyPreset(preset) {
    page.numbers = preset.numbers.slice();
    numberInputs.forEach((inputs) => showRefusal(inputs.note, ''));
    showNumbers();
    runCommand(sLine());
    if (preset.fill) runCommand('f');
  }

  // ---- commands, keys, lines ------------------------------------------------

  function setPaused(paused) {
    page.paused = paused;
    runCommand(paused ? 'p' : 'r');
    lastTime = performance.now();
    $('act-pause').setAttribute('aria-pressed', String(paused));
    $('act-step').disabled = !paused;
    showPluginState();
  }

  // Every command the page's controls send goes through here, so that what
  // is shown about the plug-in follows at once.
  // `game` is the line as a game would send it, where the plug-in here gets
  // another (the pictures' content names).
  function runCommand(text, game = text) {
    const result = send(text);
    if (page.host) record(game);
    if (text === 'x') page.released = true;
    if (text.startsWith('i')) page.released = false;
    page.dirty = true;
    requestFrame();
    if (page.host) showCounts();
    if (text === 'x' || text.startsWith('i')) {
      renderSlots();
      showPluginState();
    }
    return result;
  }

  const commandNames = {f: 'Filled', h: 'Stopping gradually', e: 'Emptied', p: 'Paused', r: 'Resumed', x: 'Released', i: 'Pictures loaded'};
  const actions = {
    fill: () => runCommand('f'),
    stop: () => runCommand('h'),
    empty: () => runCommand('e'),
    pause: () => setPaused(!page.paused),
    step: () => stepOneTick(),
    release: () => runCommand('x'),
    load: () => runCommand(pluginILine(), iLine()),
  };
  for (const name of Object.keys(actions)) {
    $(`act-${name}`).addEventListener('click', () => {
      actions[name]();
      announceCommand(name);
    });
  }

  function announceCommand(name) {
    const letter = {fill: 'f', stop: 'h', empty: 'e', pause: page.paused ? 'p' : 'r', release: 'x', load: 'i'}[name];
    if (name === 'step') announce(`Tick ${page.ticks}: ${page.live} flakes live.`);
    else if (letter) announce(`${commandNames[letter]}: ${page.live} flakes live.`);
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
    describeScreen();
  }

  // ---- telling a screen reader --------------------------------------------------

  // A polite region that speaks at most once every few seconds: the latest
  // text waits for its turn rather than a stream of counts.
  const kAnnounceGap = 3000;
  const announcer = {last: -Infinity, pending: null, timer: 0};
  function announce(text, now = false) {
    const say = () => {
      announcer.last = performance.now();
      announcer.timer = 0;
      $('announcer').textContent = announcer.pending;
      announcer.pending = null;
    };
    announcer.pending = text;
    const wait = announcer.last + kAnnounceGap - performance.now();
    if (now || wait <= 0) {
      clearTimeout(announcer.timer);
      say();
    } else if (!announcer.timer) {
      announcer.timer = setTimeout(say, wait);
    }
  }

  // The canvas's description: what the screen shows, in words.
  function describeScreen() {
    const {width, height} = page.screen;
    const backgrounds = {night: 'the night picture', colour: `plain ${page.background.colour}`, picture: 'your picture'};
    const state = page.released ? 'released, so nothing falls' :
      `${page.live || 0} flakes in three layers (${page.flakes.map((f) => f.name).join(', ')}) with ${sLine()}`;
    const label = `The game screen, ${width} by ${height} pixels: ${state}, over ` +
                  `${backgrounds[page.background.kind]}${page.paused ? '; paused' : ''}.`;
    if ($('screen').getAttribute('aria-label') !== label) $('screen').setAttribute('aria-label', label);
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

  // The page's keys work wherever the focus is, with these exceptions: a
  // focused slider, number field or menu keeps its arrows (and page keys),
  // and a number field keeps what a whole number is typed with.
  function keyBelongsToFocusedControl(event) {
    const target = event.target;
    const arrows = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End'];
    const isInput = target instanceof HTMLInputElement;
    const isSlider = target instanceof HTMLElement && target.getAttribute('role') === 'slider';
    if (isSlider || (isInput && target.type === 'number') || target instanceof HTMLSelectElement) {
      if (arrows.includes(event.key)) return true;
    }
    if (isInput && target.type === 'number' && /^[0-9+-]$/.test(event.key)) return true;
    if (isInput && !['range', 'number', 'color', 'file'].includes(target.type)) return true;
    return target instanceof HTMLTextAreaElement || (target instanceof HTMLElement && target.isContentEditable);
  }

  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (keyBelongsToFocusedControl(event)) return;
    const name = keyNameOf(event);
    if (name === null) return;
    // Quitting has no meaning on a page: no lines.
    const lines = core.keyCommands(name, sLine(), page.paused);
    if (lines.length === 0) return;
    // Handled here only: no scrolling, no button press, no menu change.
    event.preventDefault();
    sendLines(lines);
    const said = {p: 'pause', r: 'pause', h: 'stop', e: 'empty', f: 'fill'}[lines[0]];
    if (said) announceCommand(said);
  }, true);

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
    const typed = readTypedNumber(input.value, Number(input.min), Number(input.max), page.tickRate, input.validity.badInput);
    if (typed.why && typed.value === 0) typed.why = `0 ticks a second would stop the snow: at least 1; kept ${page.tickRate}.`;
    $('tick-rate-why').textContent = typed.why;
    if (typed.why) {
      input.value = String(page.tickRate);
      return;
    }
    if (typed.value === page.tickRate) return;
    page.tickRate = typed.value;
    renderScript();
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

  for (const button of document.querySelectorAll('[data-zoom]')) {
    button.addEventListener('click', () => setZoom(button.dataset.zoom));
  }
  new ResizeObserver(() => fitScreen()).observe($('screen-view'));
  enablePanning();
  $('use-bundled').addEventListener('click', () => useBundledFlakes());
  $('live-button').addEventListener('click', () => {
    showCounts();
    announce(`${page.live} flakes live ("n").`, true);
  });
  $('copy-script').addEventListener('click', () => copyText(scriptLines().filter(([line]) => line).map(([line]) => line).join('\n') + '\n', 'The script'));
  $('save-scene').addEventListener('click', () => saveBytes(sceneText(), 'flakefall-page.scene', 'text/plain'));

  // ---- what a newcomer needs next -----------------------------------------------

  // The whole script in order, each line with what it does (from the shared
  // command table where it has the words).
  function scriptLines() {
    const explain = (letter) => (data.commands.find((c) => c.letter === letter) || {explanation: ''}).explanation;
    return [
      [sLine(), 'the five numbers'],
      [iLine(), 'the pictures, files in the game\'s folder'],
      ['f', `optional, ${explain('f')}`],
      ['', `then the engine calls Timer ${page.tickRate} times a second and Draw on every frame`],
      ['h', `when the snow should end: ${explain('h')}`],
      ['n', 'then now and then, until it answers 0'],
      ['x', explain('x')],
    ];
  }

  // Each line with what it does under it; a step without a line of its own
  // is a note alone.
  function renderScript() {
    const list = $('script');
    list.textContent = '';
    for (const [line, note] of scriptLines()) {
      const item = document.createElement('li');
      if (line) item.append(Object.assign(document.createElement('code'), {textContent: line}));
      item.append(Object.assign(document.createElement('span'), {className: 'note', textContent: note}));
      list.append(item);
    }
  }

  function renderWindowsNote() {
    const note = $('windows-note');
    const code = (text) => Object.assign(document.createElement('code'), {textContent: text});
    note.append('On Windows, ', code(`flakefall-${data.version}-win32.zip`), ' holds ', code('flakefall.dll'),
                ', the plug-in for your engine, and ', code('flakefall-preview.exe'),
                ', which plays these lines in a window with the same keys (', code('--preset blizzard'),
                ' or a scene file of your own).');
  }

  // How many flakes, in one sentence with the figures in force.
  function showDensity() {
    if (!page.layerValues) return;
    const {height} = page.screen;
    const speed = Number(page.layerValues[1][0]) * page.tickRate;
    setText($('density'),
      `The plug-in keeps as many flakes as are in flight, so a taller screen holds more: ${page.live || 0} live now ` +
      `at ${height} pixels high. The tick rate sets the speed, not the count: at ${page.tickRate} ticks a second ` +
      `near flakes fall ${speed} pixels a second and cross the screen in ${(height / speed).toFixed(1)} s.`);
  }

  function showRepeatNote() {
    const code = (text) => Object.assign(document.createElement('code'), {textContent: text});
    $('repeat-note').replaceChildren(
      `The same frames again: the plug-in seeds itself at Initialize (${seedText()} here, on every load) and ` +
      'moves only on ticks, which the page counts (none while paused; Step gives one). The same lines and ' +
      'ticks give the same frame. "Download the scene" saves them, with ', code('run N'), ' for the ticks: ',
      code('flakefall-preview flakefall-page.scene'), ' plays it with the same motion, and the same flakes ' +
      'when its seed (', code('-v'), ' prints it) is this one.');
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
    const lines = [`# Played on the flakefall page: seed ${seedText()}, ${page.ticks} ticks, ${page.tickRate} ticks a second.`,
                   `screen ${width}x${height}`];
    lines.push(`background ${background}`);
    for (const entry of page.journal) lines.push(typeof entry === 'number' ? `run ${entry}` : entry);
    if (typeof page.journal[page.journal.length - 1] !== 'number') lines.push('hold 1');
    return lines.join('\n') + '\n';
  }

  // A system that asks for reduced motion gets a still screen first, a note
  // saying why, and a Play button.
  function startPausedForReducedMotion() {
    if (!window.matchMedia('(prefers-reduced-motion: reduce)').matches) return;
    page.paused = true;
    page.motionNote = true;
    $('act-pause').setAttribute('aria-pressed', 'true');
    $('act-step').disabled = false;
  }


  // ---- start ----------------------------------------------------------------

  page.night = decodeBase64(data.pictures.background);
  page.background.bytes = page.night;
  for (let layer = 0; layer < 3; ++layer) {
    await setFlake(layer, decodeBase64(data.pictures.flakes[layer]), data.pictures.flakeNames[layer]);
  }
  renderNumbers();
  renderPresets();
  renderKeys();
  renderBundledDownloads();
  renderWindowsNote();
  if (data.presets.length > 0) page.numbers = data.presets[0].numbers.slice();
  showNumbers();
  startPausedForReducedMotion();
  await startPlugin();
  renderScript();
  showRepeatNote();
  stats.since = performance.now();
  showStats();  // at once: the header keeps its final shape from the start
  setInterval(showStats, 500);
  requestFrame();
  document.body.dataset.ready = 'true';
})().catch((error) => {
  document.body.dataset.failed = String(error && error.message);
  const stats = document.getElementById('stats');
  if (stats) stats.textContent = `The page could not start: ${error && error.message}`;
  throw error;
});
