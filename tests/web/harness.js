// harness.js - what the browser tests share: Debian's chromium started by
// playwright-core, the page opened from disk, and a list of named checks.
//
//   const {openBrowser, openPage, Checks} = require('./harness');
//   const browser = await openBrowser();
//   const page = await openPage(browser, 'build/web/flakefall.html', {viewport: {width: 390, height: 844}});
//   const checks = new Checks();
//   checks.check('the screen shows', ok, 'detail');
//   checks.finish('usability');  // exits 1 when a check failed
'use strict';

const fs = require('fs');
const path = require('path');
const {chromium} = require('playwright-core');

async function openBrowser() {
  // Chromium's sandbox cannot run as root; elsewhere it stays on. Containers
  // often have a small /dev/shm, which the browser then does without.
  const args = ['--disable-dev-shm-usage'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
  if (!fs.existsSync(executablePath)) {
    throw new Error(`no browser at ${executablePath}: scripts/install-deps.sh installs Debian's chromium`);
  }
  return chromium.launch({executablePath, args});
}

// A fresh context (its own viewport and media settings) with the page
// loaded and started; page errors are collected in page.errors.
async function openPage(browser, pageFile, contextOptions) {
  if (!fs.existsSync(pageFile)) throw new Error(`no ${pageFile}: run make web first`);
  const context = await browser.newContext(contextOptions);
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  page.on('console', (message) => message.type() === 'error' && page.errors.push(message.text()));
  await page.goto('file://' + path.resolve(pageFile));
  await page.waitForSelector('body[data-ready="true"]', {timeout: 15000});
  return page;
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

module.exports = {openBrowser, openPage, Checks};
