// harness.js - what the browser tests share: Debian's chromium started by
// playwright-core, the page opened from disk, and a list of named checks.
//
//   const {openBrowser, openPage, Checks} = require('./harness');
//   const browser = await openBrowser();  // {gpuCompositing: true}: SwiftShader as the GPU
//   const page = await openPage(browser, 'build/web/flakefall.html', {viewport: {width: 390, height: 844}});
//   const {name, bytes} = await downloadFrom(page, '#save-png');
//   const checks = new Checks();
//   checks.check('the screen shows', ok, 'detail');
//   checks.finish('usability');  // exits 1 when a check failed
'use strict';

const fs = require('fs');
const path = require('path');
const {chromium} = require('playwright-core');

// With no GPU, WebGL2 runs on SwiftShader (a software renderer in the GPU
// process), which Chromium offers only when asked. The rest of the page is
// composited in software, and so a WebGL canvas is read back for it on the
// main thread each frame; {gpuCompositing: true} makes SwiftShader the GPU
// for all of it, as a machine with a GPU has it (for measuring the page).
async function openBrowser(options) {
  // Chromium's sandbox cannot run as root; elsewhere it stays on. Containers
  // often have a small /dev/shm, which the browser then does without.
  const args = ['--disable-dev-shm-usage', '--enable-unsafe-swiftshader'];
  if (options && options.gpuCompositing) args.push('--use-angle=swiftshader', '--ignore-gpu-blocklist');
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
  if (!fs.existsSync(executablePath)) {
    throw new Error(`no browser at ${executablePath}: scripts/install-deps.sh installs Debian's chromium`);
  }
  return chromium.launch({executablePath, args});
}

// A fresh context (its own viewport and media settings) with the page
// loaded and started; page errors are collected in page.errors. `query`
// ('?canvas=2d') is added to the page's address.
async function openPage(browser, pageFile, contextOptions, query) {
  if (!fs.existsSync(pageFile)) throw new Error(`no ${pageFile}: run make web first`);
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  page.on('console', (message) => message.type() === 'error' && page.errors.push(message.text()));
  await page.goto('file://' + path.resolve(pageFile) + (query || ''));
  await page.waitForSelector('body[data-ready="true"]', {timeout: 15000});
  return page;
}

// The file a click on the selector downloads: {name, bytes}. A click the
// browser answered with no download is tried once more, as a person would;
// a click that could not be made in 20 s (the button covered or moving,
// which the usability test checks) is sent to the button directly. Either
// is said in a note line, and two clicks without a download fail.
async function downloadFrom(page, selector) {
  const downloads = [];
  const take = (download) => downloads.push(download);
  page.on('download', take);
  try {
    for (let click = 1; click <= 2; ++click) {
      try {
        await page.click(selector, {timeout: 20000});
      } catch (error) {
        if (error.name !== 'TimeoutError') throw error;
        process.stdout.write(`note ${selector}: no click in 20 s (${error.message.split('\n')[0]}); sent it to the button\n`);
        await page.dispatchEvent(selector, 'click');
      }
      for (const until = Date.now() + 15000; downloads.length === 0 && Date.now() < until;) await page.waitForTimeout(50);
      if (downloads.length > 0) {
        if (click > 1) process.stdout.write(`note ${selector}: the first click gave no download, the second did\n`);
        const [download] = downloads;
        return {name: download.suggestedFilename(), bytes: fs.readFileSync(await download.path())};
      }
    }
    throw new Error(`${selector}: two clicks, no download in 15 s after either`);
  } finally {
    page.off('download', take);
  }
}

class Checks {
  constructor() {
    this.list = [];
  }
  check(name, ok, detail) {
    this.list.push({name, ok});
    process.stdout.write(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ` (${detail})` : ''}\n`);
  }
  finish(what) {
    const failed = this.list.filter((c) => !c.ok);
    process.stdout.write(`${what}: ${failed.length === 0 ? 'all checks passed' : `failed: ${failed.map((c) => c.name).join('; ')}`}\n`);
    if (failed.length > 0) process.exit(1);
  }
}

module.exports = {openBrowser, openPage, downloadFrom, Checks};
