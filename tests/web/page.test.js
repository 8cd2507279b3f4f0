#!/usr/bin/env node
// The playground in a real browser: Debian's chromium, headless, driven by
// playwright-core, opening build/web/flakefall.html from disk (file://).
//
//   node tests/web/page.test.js PAGE NATIVE_BUILD OUTDIR
//
// Checks that snow shows and moves, that pause and resume stop and restart
// it, that a slider changes the "s" line and the picture, that "stop
// gradually" drains the count to 0, that a user's picture is used and a
// broken one gets a message, that 1280x720 keeps the tick rate, and that
// both canvas paths (WebGL2, 2D) show the frame exactly. Saves screenshots
// into OUTDIR. CHROMIUM names another browser binary.
'use strict';

const fs = require('fs');
const path = require('path');
const {execFileSync} = require('child_process');
const {openBrowser, downloadFrom, Checks} = require('./harness');

const checks = new Checks();
const check = (name, ok, detail) => checks.check(name, ok, detail);

// The canvas summed up: how many pixels differ from the page's own
// background, how many are pure red, a digest, and whether it shows the
// plug-in's frame exactly. The canvas is read as any reader would (drawn
// into one of its own), whichever path painted it.
async function canvasState(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const copy = Object.assign(document.createElement('canvas'), {width: canvas.width, height: canvas.height});
    const reader = copy.getContext('2d', {willReadFrequently: true});
    reader.drawImage(canvas, 0, 0);
    const pixels = reader.getImageData(0, 0, canvas.width, canvas.height).data;
    const background = window.flakefall.page.backgroundBytes;
    const frame = window.flakefall.frame();
    const {width, height} = window.flakefall.page.screen;
    let covered = 0;
    // The canvas is the plug-in's frame, pixel for pixel, at its size.
    let exact = canvas.width === width && canvas.height === height;
    let red = 0;
    let digest = 0;
    for (let y = 0; y < height; ++y) {
      for (let x = 0; x < width; ++x) {
        const p = 4 * (y * width + x);
        // The frame and the background are blue, green, red, lowest row first.
        const b = 3 * ((height - 1 - y) * width + x);
        if (pixels[p] !== background[b + 2] || pixels[p + 1] !== background[b + 1] || pixels[p + 2] !== background[b]) {
          ++covered;
        }
        if (pixels[p] !== frame[b + 2] || pixels[p + 1] !== frame[b + 1] || pixels[p + 2] !== frame[b] || pixels[p + 3] !== 255) {
          exact = false;
        }
        if (pixels[p] > 200 && pixels[p + 1] < 40 && pixels[p + 2] < 40) ++red;
        digest = (Math.imul(digest, 31) + pixels[p] + (pixels[p + 1] << 8) + (pixels[p + 2] << 16)) | 0;
      }
    }
    return {covered, red, digest, exact, path: window.flakefall.stats.path};
  });
}

// A 24-bit BMP of size x size pixels (size a multiple of 4, so rows need no
// fill): the key (magenta) in the bottom-left corner, all else of `colour`
// (0xRRGGBB).
function plainBmp(colour, size) {
  const bmp = Buffer.alloc(54 + size * size * 3);
  bmp.write('BM', 0);
  bmp.writeUInt32LE(bmp.length, 2);
  bmp.writeUInt32LE(54, 10);
  bmp.writeUInt32LE(40, 14);
  bmp.writeInt32LE(size, 18);
  bmp.writeInt32LE(size, 22);
  bmp.writeUInt16LE(1, 26);
  bmp.writeUInt16LE(24, 28);
  for (let i = 0; i < size * size; ++i) {
    const rgb = i === 0 ? 0xFF00FF : colour;
    bmp.writeUInt8(rgb & 0xFF, 54 + 3 * i);
    bmp.writeUInt8((rgb >> 8) & 0xFF, 55 + 3 * i);
    bmp.writeUInt8(rgb >> 16, 56 + 3 * i);
  }
  return bmp;
}

// Pictures given to the running host after its first key was picked: one
// of the key in use (the key must move off it), then one holding every
// colour (no key is left: the frame goes whole). Each picture is 4 pixels a
// multiple wide, so its rows are width * 3 bytes; its bottom-left pixel,
// magenta, is transparent.
async function checkKeyTakenLater(page) {
  const shows = async () => {
    await page.evaluate(() => {
      window.flakefall.send('f');
      window.flakefall.hold(true);
      window.flakefall.step(2);
    });
    const state = await canvasState(page);
    await page.evaluate(() => window.flakefall.hold(false));
    return state;
  };
  const before = await page.evaluate(() => window.flakefall.stats.wholeFrames);
  await page.evaluate(() => {
    const picture = (width, height, colourAt) => {
      const bits = new Uint8Array(width * height * 3);
      for (let i = 0; i < width * height; ++i) {
        const colour = i === 0 ? 0xFF00FF : colourAt(i);
        bits.set([colour & 0xFF, (colour >> 8) & 0xFF, colour >>> 16], 3 * i);
      }
      return {width, height, stride: width * 3, bits};
    };
    // The first key, blue 1, green 2, red 3.
    window.flakefall.page.host.addPicture('late', picture(8, 8, () => 0x030201));
    window.flakefall.send('i,late,late,late');
  });
  const late = await shows();
  await page.evaluate(() => {
    const width = 4096;
    const bits = new Uint8Array(width * width * 3);
    for (let colour = 0; colour < 1 << 24; ++colour) bits.set([colour & 0xFF, (colour >> 8) & 0xFF, colour >>> 16], 3 * colour);
    // Never sent in an i line: the plug-in has it not, but its colours are taken.
    window.flakefall.page.host.addPicture('every colour', {width, height: width, stride: width * 3, bits});
  });
  const every = await shows();
  const after = await page.evaluate(() => window.flakefall.stats.wholeFrames);
  check('webgl2: a picture given later that holds the key in use shows exactly', late.exact && late.covered > 2000,
        `exact ${late.exact}, ${late.covered} pixels not the background`);
  check('webgl2: with every colour in some picture the frames go whole, exactly', every.exact && after > before &&
        every.covered > 2000, `exact ${every.exact}, ${after - before} whole frames`);
}

// Each way of showing the frame, asked for by the page's address: the canvas
// is the plug-in's frame at 640x480 and at 1366x768 (rows of 4098 bytes, not
// a multiple of 4); a lost WebGL2 context hands the frame to the 2D path.
async function checkCanvasPaths(browser, url, outdir) {
  for (const wanted of ['webgl2', '2d']) {
    const page = await browser.newPage({viewport: {width: 1366, height: 768}});
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${url}?canvas=${wanted}`);
    await page.waitForSelector('body[data-ready="true"]', {timeout: 15000});
    await page.waitForTimeout(300);
    const small = await canvasState(page);
    await page.selectOption('#screen-size', '1366x768');
    await page.waitForFunction(() => window.flakefall.page.screen.width === 1366 && window.flakefall.stats.frames > 0);
    await page.waitForTimeout(300);
    const wide = await canvasState(page);
    await page.screenshot({path: path.join(outdir, `playground-${wanted}.png`)});
    check(`${wanted}: the canvas shows the plug-in's frame exactly at 640x480 and 1366x768`,
          small.path === wanted && wide.path === wanted && small.exact && wide.exact && small.covered > 2000,
          `path ${small.path}, ${wide.path}; exact ${small.exact}, ${wide.exact}`);
    if (wanted === 'webgl2') {
      await checkKeyTakenLater(page);
      // Flakes of the colour the WebGL2 path first keeps the frame filled
      // with: it must take another.
      await page.setInputFiles('#flake-file-0', {name: 'dark.bmp', mimeType: 'image/bmp', buffer: plainBmp(0x030201, 8)});
      await page.waitForFunction(() => document.querySelector('#slots .name').textContent.startsWith('dark.bmp '));
      await page.waitForTimeout(300);
      const dark = await canvasState(page);
      check('webgl2: flakes of the first key colour show exactly', dark.path === wanted && dark.exact && dark.covered > 2000,
            `path ${dark.path}, exact ${dark.exact}, ${dark.covered} pixels not the background`);
      // Flakes that cover most of the screen: the frame goes whole.
      const whole = await page.evaluate(() => window.flakefall.stats.wholeFrames);
      await page.setInputFiles('#flake-file-0', {name: 'big.bmp', mimeType: 'image/bmp', buffer: plainBmp(0xF0F0F0, 160)});
      await page.waitForFunction(() => document.querySelector('#slots .name').textContent.startsWith('big.bmp '));
      await page.click('#act-fill');
      await page.waitForFunction((before) => window.flakefall.stats.wholeFrames > before, whole, {timeout: 10000}).catch(() => {});
      const big = await canvasState(page);
      const wholeAfter = await page.evaluate(() => window.flakefall.stats.wholeFrames);
      check('webgl2: a frame painted over most of the screen goes whole, exactly', big.exact && wholeAfter > whole,
            `exact ${big.exact}, ${wholeAfter - whole} whole frames, ${big.covered} pixels not the background`);

      await page.evaluate(() => document.getElementById('screen').getContext('webgl2').getExtension('WEBGL_lose_context').loseContext());
      await page.waitForFunction(() => window.flakefall.stats.path === '2d', null, {timeout: 5000}).catch(() => {});
      await page.waitForTimeout(300);
      const lost = await canvasState(page);
      await page.waitForTimeout(200);
      const moving = await canvasState(page);
      check('a lost WebGL2 context leaves the 2D path showing the frame exactly, still moving',
            lost.path === '2d' && lost.exact && moving.exact && lost.digest !== moving.digest, `path ${lost.path}`);
    }
    check(`${wanted}: no errors on the page`, errors.length === 0, errors.join('; '));
    await page.close();
  }
}

async function main() {
  const [pageFile, nativeBuild, outdir] = process.argv.slice(2);
  if (!pageFile || !nativeBuild || !outdir) throw new Error('usage: page.test.js PAGE NATIVE_BUILD OUTDIR');
  if (!fs.existsSync(pageFile)) throw new Error(`no ${pageFile}: run make web first`);
  fs.mkdirSync(outdir, {recursive: true});
  // A 24-bit BMP as an engine's artist would save one: a red plus sign on a
  // magenta key, which the bottom-left pixel names.
  const pictures = path.join(outdir, 'page-pictures');
  execFileSync(path.join(nativeBuild, 'tests/web/flakefall_picture_cases'), [pictures]);
  const cross = fs.readFileSync(path.join(pictures, 'cross.bmp'));
  const url = 'file://' + path.resolve(pageFile);

  const browser = await openBrowser();
  try {
    const page = await browser.newPage({viewport: {width: 1366, height: 768}});
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
    // One self-contained file: nothing is fetched but the page itself and
    // what it makes in memory.
    const fetched = [];
    page.on('request', (request) => /^(file|data|blob):/.test(request.url()) || fetched.push(request.url()));
    await page.goto(url);
    await page.waitForSelector('body[data-ready="true"]', {timeout: 15000});
    await page.waitForTimeout(500);

    const first = await canvasState(page);
    await page.waitForTimeout(400);
    const second = await canvasState(page);
    check('the canvas shows snow', first.covered > 2000, `${first.covered} pixels covered`);
    check('the snow moves', first.digest !== second.digest);
    check('the canvas shows the plug-in\'s frame exactly', first.exact && second.exact);
    const fits = await page.evaluate(() => document.documentElement.scrollHeight <= window.innerHeight &&
                                           document.documentElement.scrollWidth <= window.innerWidth);
    check('the page fits a 1366x768 laptop screen without scrolling', fits);
    await page.screenshot({path: path.join(outdir, 'playground.png')});

    // The whole script is one click from the lines, without scrolling.
    const inView = (selector) => page.evaluate((s) => {
      const element = document.querySelector(s);
      if (!element) return false;
      const r = element.getBoundingClientRect();
      const hit = document.elementFromPoint(r.x + Math.min(r.width / 2, 20), r.y + r.height / 2);
      return r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight && hit !== null && element.contains(hit);
    }, selector);
    const linkShown = await inView('a[href="#script-card"]');
    if (linkShown) await page.click('a[href="#script-card"]');
    await page.waitForTimeout(200);
    check('on a laptop the whole script is one click away, above the fold', linkShown && (await inView('#script-title')) &&
          (await inView('#copy-script')));

    // Pause freezes the frame; a slider change while paused still refills
    // ("f" works when paused) and so changes the picture and the "s" line.
    await page.click('#act-pause');
    await page.waitForTimeout(150);
    const paused1 = await canvasState(page);
    await page.waitForTimeout(400);
    const paused2 = await canvasState(page);
    check('pause stops the motion', paused1.digest === paused2.digest);
    const sBefore = await page.textContent('#line-s');
    await page.focus('#number-1-range');
    await page.keyboard.press('ArrowRight');
    await page.waitForTimeout(150);
    const sAfter = await page.textContent('#line-s');
    const changed = await canvasState(page);
    const speed = await page.inputValue('#number-1');
    check('a slider changes the "s" line', sBefore !== sAfter && sAfter.split(',')[2] === speed, `${sBefore} -> ${sAfter}`);
    check('a slider changes the picture', changed.digest !== paused2.digest);
    await page.click('#act-pause');
    await page.waitForTimeout(300);
    const resumed = await canvasState(page);
    check('resume restarts the motion', resumed.digest !== changed.digest);

    // A preset sends its numbers; the list is the preview's scenes.
    const presets = await page.evaluate(() => JSON.parse(document.getElementById('flakefall-data').textContent).presets);
    const last = presets[presets.length - 1];
    await page.click(`#preset-${presets.length - 1}`);
    const presetLine = await page.textContent('#line-s');
    check('a preset sets the five numbers', presetLine === `s,${last.numbers.join(',')}`,
          `${presets.length} presets, "${last.title}": ${presetLine}`);

    // The preview's keys, with the focus on the page rather than a field.
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    const speedBefore = Number(await page.inputValue('#number-1'));
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Space');
    const keyed = {speed: Number(await page.inputValue('#number-1')), paused: await page.getAttribute('#act-pause', 'aria-pressed')};
    await page.keyboard.press('Space');
    check('the keys change a number and pause', keyed.speed === speedBefore + 1 && keyed.paused === 'true',
          `speed ${speedBefore} -> ${keyed.speed}, paused ${keyed.paused}`);

    // A picture of the user's own through the file input.
    await page.setInputFiles('#flake-file-0', {name: 'cross.bmp', mimeType: 'image/bmp', buffer: cross});
    await page.waitForFunction(() => document.querySelector('#slots .name').textContent.startsWith('cross.bmp '));
    await page.waitForTimeout(300);
    const crossed = await canvasState(page);
    check('a user picture is used', crossed.red > 50, `${crossed.red} red pixels, i line ${await page.textContent('#line-i')}`);
    await page.setInputFiles('#flake-file-1', {name: 'broken.png', mimeType: 'image/png', buffer: Buffer.from('not a picture')});
    await page.waitForFunction(() => document.getElementById('picture-message').textContent.length > 0);
    const message = await page.textContent('#picture-message');
    check('a broken picture gets a message', message.includes('broken.png'), message);
    check('the broken picture is not used', !(await page.textContent('#line-i')).includes('broken'));

    // The still: a PNG of the screen.
    const {name: stillName, bytes: still} = await downloadFrom(page, '#save-png');
    check('"Download PNG still" gives a PNG', stillName.endsWith('.png') &&
          still.subarray(1, 4).toString('ascii') === 'PNG', `${stillName}, ${still.length} bytes`);

    // Stop gradually: the live count falls to 0 and stays there.
    await page.fill('#tick-rate', '240');
    await page.dispatchEvent('#tick-rate', 'change');
    await page.click('#act-stop');
    let drained = false;
    try {
      await page.waitForFunction(() => document.getElementById('live-count').textContent === '0', null, {timeout: 10000});
      drained = true;
    } catch (error) {
      drained = false;
    }
    check('"stop gradually" drains the count to 0', drained, `count ${await page.textContent('#live-count')}`);
    // Each frame starts from the background again: with no flake left the
    // canvas is the background, no trace of the last ones.
    await page.waitForTimeout(100);
    const drainedState = await canvasState(page);
    check('with no flakes left the canvas is the background again', drained && drainedState.covered === 0 && drainedState.exact,
          `${drainedState.covered} pixels differ from the background`);
    await page.click('#act-fill');

    // A width that is not a multiple of 4 leaves pixels after the last group
    // of four in each row.
    await page.selectOption('#screen-size', '1366x768');
    await page.waitForTimeout(300);
    check('a 1366x768 canvas shows the frame exactly', (await canvasState(page)).exact);

    // 1280x720 at 60 ticks a second: every tick delivered, frame time shown.
    await page.selectOption('#screen-size', '1280x720');
    await page.fill('#tick-rate', '60');
    await page.dispatchEvent('#tick-rate', 'change');
    await page.waitForTimeout(500);
    // Ticks follow the page's own clock, so they hold on a busy machine;
    // frames follow the browser's refreshes, which a loaded machine drops:
    // a short measurement is taken again once, and says so, before it fails.
    const measure = async () => {
      const before = await page.evaluate(() => ({...window.flakefall.stats, now: performance.now()}));
      await page.waitForTimeout(3000);
      const after = await page.evaluate(() => ({...window.flakefall.stats, now: performance.now()}));
      const seconds = (after.now - before.now) / 1000;
      return {tickRate: (after.ticks - before.ticks) / seconds, frameRate: (after.frames - before.frames) / seconds,
              long: after.longFrames - before.longFrames};
    };
    const holds = (m) => m.tickRate >= 57 && m.tickRate <= 63 && m.frameRate >= 57;
    const told = (m) => `${m.tickRate.toFixed(1)} ticks/s, ${m.frameRate.toFixed(1)} frames/s, ` +
                        `${m.long} frames over 16.7 ms of work`;
    let rates = await measure();
    let again = '';
    if (!holds(rates)) {
      again = ` (measured again: the first 3 s gave ${told(rates)})`;
      rates = await measure();
    }
    const statsLine = await page.textContent('#stats');
    // Every tick delivered and a frame painted on every display refresh.
    check('1280x720 holds 60 ticks a second without dropped frames', holds(rates),
          `${told(rates)}, "${statsLine}"${again}`);
    await page.screenshot({path: path.join(outdir, 'playground-1280x720.png')});
    check('no errors on the page', errors.length === 0, errors.join('; '));
    check('no network request', fetched.length === 0, fetched.join(' '));
    await checkCanvasPaths(browser, url, outdir);
  } finally {
    await browser.close();
  }
  checks.finish(`page (screenshots in ${outdir})`);
}

main().catch((error) => {
  process.stderr.write(`page test: ${error.stack || error}\n`);
  process.exit(1);
});
