// pictures.js - the flake pictures and the background: files made ready by
// the previews' code (flakefall_page_core.wasm), the three layers' slots
// with their messages, the bundled pictures and their downloads, and the
// background in the frame's layout for the current screen.
//
//   const pictures = createPictures(page, data, core, parts);
//   await pictures.loadBundled();       // once, before the plug-in starts
//   pictures.renderSlots();             // after a picture, "x" or "i"
//   pictures.useBackgroundFile(file);   // a picture to cover the screen
//   pictures.buildBackground();         // after a new size or background choice
//
// On an unusable file the slot or background keeps what it had and the
// message under the slots, or on the screen for a background, says why, in
// the previews' words. `parts` is the
// page's modules (main.js).

function createPictures(page, data, core, parts) {
  const layerNames = ['Near', 'Middle', 'Far'];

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

  // A refusal is brought into view (the slots may be below the fold).
  function showPictureMessage(text, reveal = false) {
    $('picture-message').textContent = text;
    if (reveal) $('picture-message').scrollIntoView({block: 'nearest'});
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
      showPictureMessage(prepared.error, true);
      return false;
    }
    const picture = {width: prepared.width, height: prepared.height, bits: prepared.bits};
    page.flakes[layer] = {name, key: contentName(picture), picture, thumbnail: thumbnailOf(prepared),
                          bmp: prepared.bmp, warnings: prepared.warnings, note: prepared.note};
    showPictureMessage('');
    renderSlots();
    parts.script.updateLines();
    return true;
  }

  // A large picture takes the previews' code a second: said first, and
  // painted, so that the page is not silent while it works.
  async function useFlakeFile(layer, file) {
    showPictureMessage(`Reading ${file.name}…`);
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    if (await setFlake(layer, await fileBytes(file), file.name)) await parts.plugin.start();
    page.pictureLoads += 1;
  }

  // The pictures the page starts with: the night background and three flakes.
  async function loadBundled() {
    page.night = decodeBase64(data.pictures.background);
    page.background.bytes = page.night;
    for (let layer = 0; layer < 3; ++layer) {
      await setFlake(layer, decodeBase64(data.pictures.flakes[layer]), data.pictures.flakeNames[layer]);
    }
  }

  // Back to the pictures the page started with, without a reload.
  async function useBundledFlakes() {
    for (let layer = 0; layer < 3; ++layer) {
      await setFlake(layer, decodeBase64(data.pictures.flakes[layer]), data.pictures.flakeNames[layer]);
    }
    await parts.plugin.start();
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
      button.className = 'small choose';
      button.textContent = 'Choose…';
      button.setAttribute('aria-label', `Choose the ${layerName.toLowerCase()} layer's picture`);
      button.addEventListener('click', () => input.click());
      const save = document.createElement('button');
      save.type = 'button';
      save.className = 'small save';
      save.id = `flake-save-${layer}`;
      save.textContent = 'Save BMP';
      save.disabled = !flake;
      save.title = `The picture as the plug-in receives it: 24-bit, transparency in the key colour (${data.flakeFiles[layer]})`;
      save.setAttribute('aria-label', `Save the ${layerName.toLowerCase()} layer's picture as ${data.flakeFiles[layer]}`);
      save.addEventListener('click', () => saveBytes(page.flakes[layer].bmp, data.flakeFiles[layer], 'image/bmp'));
      // One line per warning, each a sentence of its own.
      const note = document.createElement('ul');
      note.className = 'message warnings';
      note.id = `flake-note-${layer}`;
      for (const warning of flake ? flake.warnings : []) {
        note.append(Object.assign(document.createElement('li'), {textContent: warning}));
      }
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
    parts.frames.requestFrame();
  }

  // A refused background is said on the screen it was meant for, where
  // the eye is, and read out at once.
  let screenMessageTimer = 0;
  function showScreenMessage(text) {
    clearTimeout(screenMessageTimer);
    $('screen-message-text').textContent = text;
    $('screen-message').hidden = text === '';
    if (text === '') return;
    parts.access.announce(text, true);
    screenMessageTimer = setTimeout(() => showScreenMessage(''), 20000);
  }
  $('screen-message-close').addEventListener('click', () => showScreenMessage(''));

  async function useBackgroundFile(file) {
    const bytes = await fileBytes(file);
    const tried = core.background(bytes, file.name, 1, 1);
    if (tried.error) {
      showScreenMessage(tried.error);
      return;
    }
    page.background.bytes = bytes;
    page.background.name = file.name;
    page.background.kind = 'picture';
    $('background').value = 'picture';
    showScreenMessage('');
    buildBackground();
  }

  $('use-bundled').addEventListener('click', () => useBundledFlakes());

  return {loadBundled, renderSlots, renderBundledDownloads, buildBackground, useBackgroundFile};
}
