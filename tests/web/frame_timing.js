#!/usr/bin/env node
// The page's cost per frame beside the plug-in's Draw, in headless Chromium:
// for each canvas path (WebGL2, 2D) at 1920x1080 and 640x480 with the
// Blizzard preset at 60 ticks a second, the main thread's work per painted
// frame (CDP's TaskDuration: every task of the page's main thread, layout
// and painting included) and the page's own parts of it (putting the
// background back, Draw, showing the frame; on the WebGL2 path also the
// painted blocks and runs sent and the time to collect them). Figures, not
// a pass or fail: the machine is shared. Fails only when the page cannot be
// measured.
//
//   node tests/web/frame_timing.js PAGE
//
// Headless Chromium has no GPU here. First SwiftShader (a software renderer
// in the GPU process) stands in for one, so that the main thread's figure
// holds the texture upload's copy but none of the drawing, as with a GPU;
// then Chromium's default without one, software compositing, which reads a
// WebGL canvas back on the main thread each frame.
'use strict';

const {openBrowser, openPage} = require('./harness');

const kSeconds = 3;

function fail(message) {
  process.stderr.write(`frame timing: ${message}\n`);
  process.exit(1);
}

async function measure(browser, pageFile, canvas, size) {
  const page = await openPage(browser, pageFile, {viewport: {width: 1920, height: 1080}}, `?canvas=${canvas}`);
  try {
    const session = await page.context().newCDPSession(page);
    await session.send('Performance.enable');
    await page.selectOption('#screen-size', size);
    await page.fill('#tick-rate', '60');
    await page.dispatchEvent('#tick-rate', 'change');
    const presets = await page.evaluate(() => JSON.parse(document.getElementById('flakefall-data').textContent).presets);
    const blizzard = presets.findIndex((p) => p.title === 'Blizzard');
    if (blizzard < 0) fail(`no Blizzard preset among ${presets.map((p) => p.title).join(', ')}`);
    await page.waitForFunction((s) => `${window.flakefall.page.screen.width}x${window.flakefall.page.screen.height}` === s &&
                                      window.flakefall.page.tickRate === 60, size);
    await page.click(`#preset-${blizzard}`);
    await page.waitForTimeout(1500);  // the snow at its full count, the code past its first tiers

    const sample = async () => {
      const {metrics} = await session.send('Performance.getMetrics');
      const stats = await page.evaluate(() => ({...window.flakefall.stats}));
      return {task: metrics.find((m) => m.name === 'TaskDuration').value * 1000, ...stats};
    };
    const before = await sample();
    await page.waitForTimeout(kSeconds * 1000);
    const after = await sample();
    const frames = after.frames - before.frames;
    if (frames < 10) fail(`${canvas} at ${size}: only ${frames} frames painted in ${kSeconds} s`);
    const per = (name) => (after[name] - before[name]) / frames;
    const live = await page.textContent('#live-count');
    const renderer = await page.evaluate(() => {
      const gl = document.createElement('canvas').getContext('webgl2');
      const info = gl && gl.getExtension('WEBGL_debug_renderer_info');
      return gl ? gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER) : 'no WebGL2';
    });
    if (after.path !== canvas) fail(`?canvas=${canvas} asked for, the page shows the frame with ${after.path}`);
    if (page.errors.length > 0) fail(`errors on the page: ${page.errors.join('; ')}`);
    return {canvas, size, live, frames, rate: frames / kSeconds, task: per('task'), restore: per('restoreTotalMs'),
            draw: per('drawTotalMs'), show: per('showTotalMs'), runs: per('runs'), blocks: per('blocks'), collect: per('collectTotalMs'), renderer};
  } finally {
    await page.context().close();
  }
}

function show(r, how) {
  process.stdout.write(`frame timing: ${how}, ${r.size} Blizzard (${r.live} flakes), ${r.canvas.padEnd(6)} ` +
                       `main thread ${r.task.toFixed(2)} ms a frame = ${(r.task / r.draw).toFixed(1)}x Draw ` +
                       `${r.draw.toFixed(2)} ms (background ${r.restore.toFixed(2)}, show ${r.show.toFixed(2)}), ` +
                       `${r.rate.toFixed(0)} frames/s` +
                       (r.blocks > 0 ? `, ${r.blocks.toFixed(0)} painted blocks in ${r.runs.toFixed(0)} runs a frame, collected in ${r.collect.toFixed(2)} ms` : '') + '\n');
}

async function main() {
  const [pageFile] = process.argv.slice(2);
  if (!pageFile) fail('usage: frame_timing.js PAGE');
  // SwiftShader as the GPU: the pipeline of a machine with one.
  let browser = await openBrowser({gpuCompositing: true});
  try {
    for (const size of ['1920x1080', '640x480']) {
      for (const canvas of ['webgl2', '2d']) {
        const r = await measure(browser, pageFile, canvas, size);
        show(r, 'GPU compositing');
        if (canvas === 'webgl2' && size === '1920x1080') process.stdout.write(`frame timing: WebGL2 on ${r.renderer}\n`);
      }
    }
  } finally {
    await browser.close();
  }
  // Chromium's default here: software compositing reads the WebGL canvas back each frame.
  browser = await openBrowser();
  try {
    for (const canvas of ['webgl2', '2d']) show(await measure(browser, pageFile, canvas, '1920x1080'), 'software compositing');
  } finally {
    await browser.close();
  }
}

main().catch((error) => fail(error.stack || String(error)));
