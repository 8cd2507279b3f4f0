#!/usr/bin/env node
// The page and the previews share one picture pipeline: for each kind of
// flake picture a user brings, the page in headless Chromium and
// flakefall-preview --save-flakes give the same BMP bytes and the same
// messages, and at the page's seed the page's frame after a few ticks is the
// frame of flakefall-preview --seed, pixel for pixel. Then the history check: a big
// picture tried and taken back leaves the same frames as a fresh page.
//
//   node tests/web/pictures.test.js PAGE NATIVE_BUILD OUTDIR
'use strict';

const fs = require('fs');
const path = require('path');
const zlib = require('zlib');
const {execFileSync, spawnSync} = require('child_process');
const {openBrowser, downloadFrom, Checks} = require('./harness');

const checks = new Checks();
const check = (name, ok, detail) => checks.check(name, ok, detail);

// Ticks after the fill before the frames are compared.
const kTicks = 12;

// Slots near, middle, far; the built-in mid.png and far.png where a case
// leaves them.
const cases = [
  {name: 'a keyed BMP', slots: ['keyed.bmp', 'mid.png', 'far.png']},
  {name: 'a GIF', slots: ['flake.gif', 'mid.png', 'far.png']},
  {name: 'a PNG with soft edges', slots: ['soft.png', 'mid.png', 'far.png']},
  {name: 'a PNG whose bottom-left pixel is opaque', slots: ['near.png', 'opaque-corner.png', 'far.png']},
  {name: 'a JPEG', slots: ['near.png', 'mid.png', 'photo.jpg']},
  {name: 'a truncated PNG', slots: ['near.png', 'mid.png', 'truncated.png']},
  {name: 'a flake over the limit', slots: ['too-wide.png', 'mid.png', 'far.png']},
  {name: 'two files of one name', slots: ['a/flake.png', 'mid.png', 'b/flake.png']},
];

// An 8-bit RGB PNG as the preview writes it, top row first.
function readPng(file) {
  const bytes = fs.readFileSync(file);
  let at = 8;
  let width = 0;
  let height = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('ascii', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error(`${file}: not an 8-bit RGB PNG`);
    }
    if (type === 'IDAT') data.push(body);
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * 3;
  const rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= 3 ? rgb[y * stride + x - 3] : 0;
      const up = y > 0 ? rgb[(y - 1) * stride + x] : 0;
      const corner = x >= 3 && y > 0 ? rgb[(y - 1) * stride + x - 3] : 0;
      const p = left + up - corner;
      const nearest = Math.abs(p - left) <= Math.abs(p - up) && Math.abs(p - left) <= Math.abs(p - corner)
        ? left : Math.abs(p - up) <= Math.abs(p - corner) ? up : corner;
      const add = [0, left, up, (left + up) >> 1, nearest][filter];
      rgb[y * stride + x] = (line[x] + add) & 255;
    }
  }
  return {width, height, rgb};
}

// The preview's messages, from stderr, as the page words them: no
// "scene:line: " before them, no "warning: ", the picture's path given by
// its name.
function previewMessages(stderr, folder) {
  return stderr.split('\n').filter((line) => line && !line.startsWith('wrote ')).map((line) =>
    line.replace(/^[^:]*:\d+: /, '').replace(/^warning: /, '').split(`${folder}/`).join(''));
}

async function setSlot(page, layer, folder, name) {
  const loads = await page.evaluate(() => window.flakefall.page.pictureLoads);
  await page.setInputFiles(`#flake-file-${layer}`, {name: path.basename(name), mimeType: 'application/octet-stream',
                                                    buffer: fs.readFileSync(path.join(folder, name))});
  await page.waitForFunction((before) => window.flakefall.page.pictureLoads > before, loads);
  // What the page says about this file: why it was refused, or the
  // warnings its slot shows.
  const error = await page.textContent('#picture-message');
  if (error) return [error];
  return page.$$eval(`#flake-note-${layer} li`, (items) => items.map((item) => item.textContent));
}

// The page's frame (blue, green, red, lowest row first) after ticks by hand,
// from where the page is (held since its last picture, which started the
// plug-in afresh) or from a fresh start.
async function pageFrame(page, ticks, fresh) {
  const frame = await page.evaluate(async ([n, restart]) => {
    const flakefall = window.flakefall;
    flakefall.hold(true);
    if (restart) await flakefall.restart();
    flakefall.step(n);
    const bytes = flakefall.frame();
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return {seed: flakefall.page.seed, screen: flakefall.page.screen, data: btoa(text)};
  }, [ticks, fresh]);
  return {...frame, bytes: Buffer.from(frame.data, 'base64')};
}

function differingPixels(frame, png) {
  const {width, height} = frame.screen;
  if (png.width !== width || png.height !== height) return width * height;
  let differ = 0;
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const f = 3 * ((height - 1 - y) * width + x);
      const p = 3 * (y * width + x);
      if (frame.bytes[f] !== png.rgb[p + 2] || frame.bytes[f + 1] !== png.rgb[p + 1] || frame.bytes[f + 2] !== png.rgb[p]) {
        ++differ;
      }
    }
  }
  return differ;
}

async function main() {
  const [pageFile, nativeBuild, outdir] = process.argv.slice(2);
  if (!pageFile || !nativeBuild || !outdir) throw new Error('usage: pictures.test.js PAGE NATIVE_BUILD OUTDIR');
  const preview = path.resolve(nativeBuild, 'tools/flakefall-preview');
  const folder = path.resolve(outdir, 'pictures');
  fs.rmSync(folder, {recursive: true, force: true});
  execFileSync(path.join(nativeBuild, 'tests/web/flakefall_picture_cases'), [folder]);
  for (const name of ['near.png', 'mid.png', 'far.png', 'night.png']) {
    fs.copyFileSync(path.join(nativeBuild, 'tools/assets', name), path.join(folder, name));
  }

  const browser = await openBrowser();
  try {
    const open = async () => {
      const page = await browser.newPage({viewport: {width: 1366, height: 768}});
      page.on('pageerror', (error) => check('no errors on the page', false, error.message));
      await page.goto('file://' + path.resolve(pageFile));
      await page.waitForSelector('body[data-ready="true"]', {timeout: 15000});
      await page.selectOption('#background', 'colour');
      return page;
    };
    const page = await open();
    const flakeFiles = await page.evaluate(() => JSON.parse(document.getElementById('flakefall-data').textContent).flakeFiles);
    const sLine = await page.textContent('#line-s');
    const colour = await page.inputValue('#background-colour');

    for (const c of cases) {
      const scene = path.join(folder, 'case.scene');
      fs.writeFileSync(scene, `screen 640x480\nbackground ${colour}\n${sLine}\ni,${c.slots.join(',')}\nf\nrun ${kTicks}\n`);
      const saved = path.join(folder, 'saved');
      fs.rmSync(saved, {recursive: true, force: true});
      // Run in the pictures' folder, as the page has no folder to name.
      const run = spawnSync(preview, ['--save-flakes', saved, path.basename(scene)], {encoding: 'utf8', cwd: folder});
      const expected = previewMessages(run.stderr, folder);

      const messages = [];
      await page.evaluate(() => window.flakefall.hold(true));
      for (let layer = 0; layer < 3; ++layer) messages.push(...await setSlot(page, layer, folder, c.slots[layer]));
      check(`${c.name}: the page says what the preview says`, JSON.stringify(messages) === JSON.stringify(expected),
            `page ${JSON.stringify(messages)}, preview ${JSON.stringify(expected)}`);
      if (run.status !== 0) {
        check(`${c.name}: refused by both`, expected.length > 0 && !fs.existsSync(saved), `status ${run.status}`);
        continue;
      }
      let same = true;
      for (let layer = 0; layer < 3; ++layer) {
        const {name, bytes} = await downloadFrom(page, `#flake-save-${layer}`);
        const wanted = fs.readFileSync(path.join(saved, flakeFiles[layer]));
        same = same && name === flakeFiles[layer] && bytes.equals(wanted);
      }
      check(`${c.name}: "Save BMP" gives the bytes of --save-flakes`, same);

      const frame = await pageFrame(page, kTicks, false);
      const still = path.join(folder, 'frame.png');
      const replay = spawnSync(preview, ['--seed', String(frame.seed), scene, '-o', still, '-q'], {encoding: 'utf8'});
      if (replay.status !== 0) throw new Error(`flakefall-preview --seed ${frame.seed}: ${replay.stderr}`);
      const differ = differingPixels(frame, readPng(still));
      check(`${c.name}: the page's frame is flakefall-preview --seed's`, differ === 0, `${differ} pixels differ, seed ${frame.seed}`);
      await page.evaluate(() => window.flakefall.hold(false));
    }
    await page.screenshot({path: path.join(outdir, 'pictures.png')});

    // A background over its limit: refused by both, in the same words.
    {
      const scene = path.join(folder, 'background.scene');
      fs.writeFileSync(scene, `background too-wide-background.png\n${sLine}\ni,near.png,mid.png,far.png\nrun 1\n`);
      const run = spawnSync(preview, [path.basename(scene), '-o', path.join(folder, 'unused.png')],
                            {encoding: 'utf8', cwd: folder});
      const expected = previewMessages(run.stderr, folder);
      await page.setInputFiles('#background-file', {name: 'too-wide-background.png', mimeType: 'image/png',
                                                    buffer: fs.readFileSync(path.join(folder, 'too-wide-background.png'))});
      await page.waitForFunction(() => document.getElementById('screen-message-text').textContent.length > 0);
      const message = await page.textContent('#screen-message-text');
      check('a background over the limit: the page says what the preview says', run.status !== 0 &&
            JSON.stringify([message]) === JSON.stringify(expected), `page "${message}", preview ${JSON.stringify(expected)}`);
    }

    // The night picture behind the snow: scaled to the screen by the same
    // code on both.
    {
      await page.selectOption('#background', 'night');
      for (let layer = 0; layer < 3; ++layer) await setSlot(page, layer, folder, ['near.png', 'mid.png', 'far.png'][layer]);
      const scene = path.join(folder, 'night.scene');
      fs.writeFileSync(scene, `screen 800x600\nbackground night.png\n${sLine}\ni,near.png,mid.png,far.png\nf\nrun ${kTicks}\n`);
      await page.selectOption('#screen-size', '800x600');
      await page.waitForFunction(() => window.flakefall.page.screen.width === 800 && window.flakefall.page.host.screen.width === 800);
      const frame = await pageFrame(page, kTicks, true);
      const still = path.join(folder, 'night.png.out.png');
      const replay = spawnSync(preview, ['--seed', String(frame.seed), scene, '-o', still, '-q'], {encoding: 'utf8'});
      if (replay.status !== 0) throw new Error(`flakefall-preview --seed ${frame.seed}: ${replay.stderr}`);
      const differ = differingPixels(frame, readPng(still));
      check('the night picture behind the snow: the page\'s frame is flakefall-preview --seed\'s', differ === 0,
            `${differ} pixels differ at 800x600`);
    }

    // History: a fresh page's frames, then a page that tried a big picture
    // and went back to the first.
    const fresh = await pageFrame(await open(), kTicks, true);
    const tried = await open();
    await tried.evaluate(() => window.flakefall.hold(true));
    await setSlot(tried, 0, folder, 'big.png');
    await tried.evaluate(() => window.flakefall.step(30));
    await setSlot(tried, 0, folder, 'near.png');
    const back = await pageFrame(tried, kTicks, false);
    check('a big picture tried and taken back leaves the frames of a fresh page', fresh.bytes.equals(back.bytes));
  } finally {
    await browser.close();
  }
  checks.finish('pictures');
}

main().catch((error) => {
  process.stderr.write(`pictures test: ${error.stack || error}\n`);
  process.exit(1);
});
