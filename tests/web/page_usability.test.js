#!/usr/bin/env node
// The playground as its users meet it, in headless Chromium: phone and
// desktop windows, the keyboard, a screen reader's view, reduced motion,
// typed numbers and a frame that can be repeated.
//
//   node tests/web/page_usability.test.js PAGE OUTDIR [NATIVE_BUILD]
//
// At 320x640, 390x844, 844x390, 1280x800 and 1920x1080: the screen's size and
// that it stays in view, no horizontal overflow, and that nothing moves while
// each slider is dragged to both ends or the snow is paused. Then, once each:
// the keys after clicking a slider, the accessibility tree's sliders, reduced
// motion, Step, typed numbers, presets, release, the bundled flakes, the
// live region's pace and the script card; with NATIVE_BUILD, that the scene
// the page saves plays to the page's PNG in flakefall-preview, by its seed
// line and by --seed. Saves a screenshot per size into
// OUTDIR (usability-WxH.png).
'use strict';

const fs = require('fs');
const path = require('path');
const {spawnSync} = require('child_process');
const {openBrowser, openPage, downloadFrom, Checks} = require('./harness');

const checks = new Checks();
const check = checks.check.bind(checks);

// What each window must give the screen: the share of the window's width it
// fills on a narrow window, or of the height on a short one; on a large one,
// a whole zoom (pixel for pixel). The phone-sized ones are touch screens.
const windows = [
  {width: 320, height: 640, fillsWidth: 0.9, touch: true},
  {width: 390, height: 844, fillsWidth: 0.9, touch: true, wholeText: true},
  {width: 844, height: 390, fillsHeight: 0.6, touch: true},
  {width: 1280, height: 800, wholeZoom: true, wholeText: true},
  {width: 1920, height: 1080, wholeZoom: true},
];

// Where the things a user points at are, to the pixel.
async function positions(page) {
  return page.evaluate(() => {
    const selectors = ['#screen', '.slider', '.number input', '.actions button', '.presets button', '#live-button',
                       '.zoom button', '#tick-rate', '.slot'];
    const out = [];
    for (const selector of selectors) {
      document.querySelectorAll(selector).forEach((element, index) => {
        const r = element.getBoundingClientRect();
        out.push({what: `${selector}[${index}]`, box: [r.x, r.y, r.width, r.height].map((v) => Math.round(v * 2) / 2)});
      });
    }
    return out;
  });
}

function moved(before, after) {
  return after.filter((a, i) => JSON.stringify(a.box) !== JSON.stringify(before[i].box))
    .map((a) => `${a.what} ${JSON.stringify(before.find((b) => b.what === a.what).box)} -> ${JSON.stringify(a.box)}`);
}

// Elements reaching past the window's right edge, outside scrolling or
// clipping boxes (which keep their content to themselves).
async function overflowing(page) {
  return page.evaluate(() => {
    const clipped = (element) => {
      for (let e = element.parentElement; e; e = e.parentElement) {
        if (e === document.body || e === document.documentElement) return false;
        if (getComputedStyle(e).overflowX !== 'visible') return true;
      }
      return false;
    };
    const wide = [];
    for (const element of document.body.querySelectorAll('*')) {
      const r = element.getBoundingClientRect();
      if (r.width > 0 && r.right > window.innerWidth + 0.5 && !clipped(element)) {
        wide.push(`${element.tagName.toLowerCase()}${element.id ? '#' + element.id : ''}.${element.className} ends at ${r.right}`);
      }
    }
    if (document.documentElement.scrollWidth > window.innerWidth) wide.push(`page ${document.documentElement.scrollWidth} wide`);
    return wide;
  });
}

// One of the bundled flakes as a BMP file, as its slot's Save BMP writes it.
async function bundledBmp(page, layer) {
  const text = await page.evaluate((k) => {
    const {pictures} = JSON.parse(document.getElementById('flakefall-data').textContent);
    const png = Uint8Array.from(atob(pictures.flakes[k]), (c) => c.charCodeAt(0));
    const {bmp} = window.flakefall.core.flake(png, pictures.flakeNames[k]);
    return btoa(Array.from(bmp, (byte) => String.fromCharCode(byte)).join(''));
  }, layer);
  return Buffer.from(text, 'base64');
}

// The files of a zip, by name (fflate, which the page's build installs);
// none where it is no zip.
function unzip(bytes) {
  const {unzipSync} = require(path.join(__dirname, '..', '..', 'tools', 'web', 'node_modules', 'fflate'));
  try {
    return Object.entries(unzipSync(new Uint8Array(bytes))).map(([name, data]) => [name, Buffer.from(data)]);
  } catch {
    return [];
  }
}

// Text that does not show whole: cut at its box's edge with no way to
// scroll to the rest, or wider than its box.
async function cutShort(page, selectors) {
  return page.evaluate((list) => {
    const cut = [];
    for (const element of document.querySelectorAll(list.join(', '))) {
      const style = getComputedStyle(element);
      const scrolls = style.overflowY === 'auto' || style.overflowY === 'scroll';
      const wide = element.scrollWidth > element.clientWidth + 1;
      const tall = element.scrollHeight > element.clientHeight + 1 && !scrolls;
      if (element.getClientRects().length > 0 && (wide || tall)) cut.push(`${element.id || element.className}: "${element.textContent}"`);
    }
    return cut;
  }, selectors);
}

async function screenBox(page) {
  return page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height, bottom: r.bottom, right: r.right,
            exact: document.getElementById('screen').classList.contains('exact'),
            inView: r.top >= 0 && r.left >= 0 && r.bottom <= window.innerHeight && r.right <= window.innerWidth};
  });
}

// On a touch screen: every control a thumb can hit (44 by 44 pixels at
// least) and no text under 14 pixels.
async function thumbSized(page) {
  return page.evaluate(() => {
    const small = [];
    const tiny = new Set();
    for (const e of document.querySelectorAll('button, a[href], input, select, summary, [role="slider"], [tabindex]')) {
      const r = e.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) continue;  // not shown
      if (r.width < 44 || r.height < 44) small.push(`${e.tagName.toLowerCase()}${e.id ? '#' + e.id : ''} ${Math.round(r.width)}x${Math.round(r.height)}`);
    }
    for (const e of document.body.querySelectorAll('*')) {
      const text = [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim() !== '') ||
                   (e.matches('input:not([type="color"]):not([type="file"]), select') && e.value !== '');
      if (!text || e.getClientRects().length === 0 || e.closest('.visually-hidden')) continue;
      const size = parseFloat(getComputedStyle(e).fontSize);
      if (size < 14) tiny.add(`${e.tagName.toLowerCase()}.${e.className} ${size}px`);
    }
    return {small, tiny: [...tiny]};
  });
}

// The command buttons a thumb needs while the settings scroll.
async function commandsInView(page) {
  return page.evaluate(() => [...document.querySelectorAll('.actions button')].every((button) => {
    const r = button.getBoundingClientRect();
    const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    return r.top >= 0 && r.bottom <= window.innerHeight && hit !== null && button.contains(hit);
  }));
}

// One window size: the screen, overflow, and what moves while tuning.
async function checkWindow(browser, pageFile, outdir, size) {
  const name = `${size.width}x${size.height}`;
  const touch = size.touch ? {hasTouch: true, isMobile: true} : {};
  const page = await openPage(browser, pageFile, {viewport: {width: size.width, height: size.height}, ...touch});
  await page.waitForTimeout(1200);  // the figures in the header settled, for the screenshot
  const box = await screenBox(page);
  const aspect = box.width / box.height;
  let fits = box.inView && Math.abs(aspect - 640 / 480) < 0.01;
  let want = 'aspect 4:3, in view';
  if (size.fillsWidth) {
    fits = fits && box.width >= size.fillsWidth * size.width;
    want += `, at least ${size.fillsWidth * 100}% of the width`;
  }
  if (size.fillsHeight) {
    fits = fits && box.height >= size.fillsHeight * size.height;
    want += `, at least ${size.fillsHeight * 100}% of the height`;
  }
  if (size.wholeZoom) {
    fits = fits && box.exact && box.width % 640 === 0;
    want += ', a whole zoom';
  }
  check(`${name}: the screen is shown whole (${want})`, fits, `${box.width}x${box.height} at ${box.x},${box.y}`);
  const wide = await overflowing(page);
  check(`${name}: nothing reaches past the right edge`, wide.length === 0, wide.slice(0, 3).join('; '));
  if (size.wholeText) {
    const cut = await cutShort(page, ['#line-i', '#line-i-note .own', '.slot .name']);
    check(`${name}: the Pictures line, its note and the slots' file names show whole`, cut.length === 0, cut.join('; '));
  }
  await page.screenshot({path: path.join(outdir, `usability-${name}.png`)});

  // Down to the last slider: it is not under the screen, which stays in view.
  await page.locator('#number-4-range').scrollIntoViewIfNeeded();
  await page.evaluate(() => window.scrollBy(0, 40));
  await page.waitForTimeout(100);
  const scrolled = await screenBox(page);
  const sliderFree = await page.evaluate(() => {
    const r = document.getElementById('number-4-range').getBoundingClientRect();
    const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    return hit !== null && hit.closest('#number-4-range') !== null;
  });
  check(`${name}: scrolled to the last slider, the screen is still in view and the slider uncovered`,
        scrolled.inView && sliderFree, `screen at y=${scrolled.y}, slider reachable ${sliderFree}`);
  if (size.touch) {
    await page.evaluate(() => (document.querySelector('details.keys').open = true));
    const {small, tiny} = await thumbSized(page);
    check(`${name} touch: every control is at least 44x44 px`, small.length === 0, small.slice(0, 6).join('; ') || 'all');
    check(`${name} touch: no text under 14 px`, tiny.length === 0, tiny.slice(0, 6).join('; '));
    const reachable = await commandsInView(page);
    check(`${name} touch: the command buttons stay in view while the settings scroll`, reachable);
  }

  // Each slider dragged to both ends, then pause: nothing moves.
  const movedWhile = [];
  for (let index = 0; index < 5; ++index) {
    const slider = page.locator(`#number-${index}-range`);
    await slider.scrollIntoViewIfNeeded();
    const before = await positions(page);
    const r = await slider.boundingBox();
    await page.mouse.move(r.x + r.width / 2, r.y + r.height / 2);
    await page.mouse.down();
    for (const x of [r.x - 30, r.x + r.width + 30]) {
      await page.mouse.move(x, r.y + r.height / 2, {steps: 4});
      await page.waitForTimeout(50);
      const at = await positions(page);
      const value = await page.inputValue(`#number-${index}`);
      for (const line of moved(before, at)) movedWhile.push(`slider ${index} at ${value}: ${line}`);
    }
    await page.mouse.up();
  }
  const before = await positions(page);
  await page.keyboard.press('Space');
  await page.waitForTimeout(50);
  for (const line of moved(before, await positions(page))) movedWhile.push(`paused: ${line}`);
  await page.keyboard.press('Space');
  // A long file name with hyphens, where lines like to wrap.
  const longName = 'a-flake-picture-with-a-rather-long-hyphenated-name-from-the-artist.bmp';
  const bmp = await bundledBmp(page, 1);
  await page.setInputFiles('#flake-file-2', {name: longName, mimeType: 'image/bmp', buffer: bmp});
  await page.waitForFunction((name) => document.getElementById('line-i-note').textContent.includes(name), longName);
  for (const line of moved(before, await positions(page))) movedWhile.push(`long name: ${line}`);
  const ends = await page.evaluate(() => window.flakefall.page.numbers.join(','));
  check(`${name}: nothing moves while the sliders go to both ends, the snow pauses or a long name comes in`, movedWhile.length === 0,
        movedWhile.length ? movedWhile.slice(0, 3).join('; ') : `numbers now ${ends}`);
  check(`${name}: no errors on the page`, page.errors.length === 0, page.errors.join('; '));
  await page.context().close();
}

// Keys after a click on a slider, on a page that scrolls.
async function checkKeys(browser, pageFile) {
  const page = await openPage(browser, pageFile, {viewport: {width: 390, height: 844}});
  const state = () => page.evaluate(() => ({
    paused: window.flakefall.page.paused, numbers: window.flakefall.page.numbers.slice(),
    last: window.flakefall.page.journal.filter((e) => typeof e === 'string').pop(), scroll: window.scrollY,
    focus: document.activeElement && document.activeElement.id,
  }));
  await page.locator('#number-3-range').scrollIntoViewIfNeeded();
  await page.click('#number-3-range');
  const start = await state();
  await page.keyboard.press('Space');
  const spaced = await state();
  await page.keyboard.press('h');
  const stopped = await state();
  await page.keyboard.press('ArrowRight');
  const arrowed = await state();
  await page.keyboard.press('Space');
  check('after a click on a slider, Space pauses and h stops gradually, without scrolling',
        spaced.paused && !start.paused && stopped.last === 'h' && spaced.scroll === start.scroll && stopped.scroll === start.scroll,
        `focus ${start.focus}, paused ${spaced.paused}, last command ${stopped.last}, scroll ${start.scroll} -> ${stopped.scroll}`);
  check('an arrow on a focused slider tunes that slider alone',
        arrowed.numbers[3] === stopped.numbers[3] + 1 && arrowed.numbers[2] === stopped.numbers[2] &&
        arrowed.numbers[1] === stopped.numbers[1], `${stopped.numbers} -> ${arrowed.numbers}`);

  // A focused button: Space presses it rather than pausing; an arrow tunes
  // rather than scrolls.
  await page.focus('#act-release');
  const onButton = await state();
  await page.keyboard.press('Space');
  await page.keyboard.press('ArrowDown');
  const pressed = await state();
  check('with a button focused, Space presses it (not pause) and Down tunes the fall speed (no scrolling)',
        !pressed.paused && pressed.numbers[1] === onButton.numbers[1] - 1 && pressed.scroll === onButton.scroll &&
        (await page.evaluate(() => window.flakefall.page.journal.includes('x'))),
        `paused ${pressed.paused}, last ${pressed.last}, speed ${onButton.numbers[1]} -> ${pressed.numbers[1]}, scroll ${onButton.scroll} -> ${pressed.scroll}`);

  // A number field keeps the characters of a number and its arrows.
  await page.focus('#number-3');
  await page.keyboard.press('Control+a');
  await page.keyboard.type('-12');
  await page.keyboard.press('Enter');
  const typed = await state();
  check('a number field takes "-12" as typed', typed.numbers[3] === -12, `amplitude ${typed.numbers[3]}`);
  check('keys: no errors on the page', page.errors.length === 0, page.errors.join('; '));
  await page.context().close();
}

// What the page holds that a key or a click can change: the numbers, the
// tick rate, the pause, the lines sent and the zoom.
function pageState(page) {
  return page.evaluate(() => {
    const state = window.flakefall.page;
    return {numbers: state.numbers.join(','), tickRate: state.tickRate, paused: state.paused, zoom: state.zoom,
            lines: state.journal.filter((e) => typeof e === 'string').join(' '), screen: `${state.screen.width}x${state.screen.height}`};
  });
}

// Typing into a field is the field's: none of the characters of a number,
// nor "e", is a shortcut there, and Escape leaves the field as it was and
// gives the keys back to the page.
async function checkTyping(browser, pageFile) {
  const page = await openPage(browser, pageFile, {viewport: {width: 1280, height: 800}});
  const fields = ['#number-0', '#number-1', '#number-2', '#number-3', '#number-4', '#tick-rate'];
  const leaks = [];
  for (const field of fields) {
    for (const text of ['1.5', 'e', '12.5', '-3']) {
      await page.focus(field);
      const kept = await page.inputValue(field);
      const before = await pageState(page);
      await page.keyboard.press('Control+a');
      await page.keyboard.type(text);
      const typed = await pageState(page);
      if (JSON.stringify(typed) !== JSON.stringify(before)) {
        leaks.push(`"${text}" in ${field}: ${JSON.stringify(before)} -> ${JSON.stringify(typed)}`);
      }
      await page.keyboard.press('Escape');
      const left = await page.evaluate((selector) => ({value: document.querySelector(selector).value,
                                                       focused: document.activeElement === document.querySelector(selector)}), field);
      if (left.focused || left.value !== kept) leaks.push(`Escape in ${field} after "${text}": focused ${left.focused}, "${left.value}" for "${kept}"`);
      if (JSON.stringify(await pageState(page)) !== JSON.stringify(before)) leaks.push(`Escape in ${field} after "${text}" changed the page`);
    }
  }
  check('typing 1.5, e, 12.5 or -3 into each number field changes nothing but that field, and Escape leaves it as it was',
        leaks.length === 0, leaks.slice(0, 3).join('; ') || `${fields.length} fields`);
  await page.keyboard.press('f');
  const after = await pageState(page);
  check('after Escape the page\'s keys work again', after.lines.endsWith(' f'), after.lines.slice(-20));
  check('typing: no errors on the page', page.errors.length === 0, page.errors.join('; '));
  await page.context().close();
}

// Space and Enter press the focused control, of every kind; Space pauses
// only when the focus is on something that does not take it.
async function checkSpaceAndEnter(browser, pageFile) {
  const page = await openPage(browser, pageFile, {viewport: {width: 1280, height: 800}});
  await page.evaluate(() => {
    window.copiedText = '';
    navigator.clipboard.writeText = (text) => {
      window.copiedText = text;
      return Promise.resolve();
    };
  });
  const cases = [
    {what: 'a command button', selector: '#act-fill', pressed: (b, a) => a.lines.length > b.lines.length && a.lines.endsWith(' f')},
    {what: 'a preset', selector: '#preset-2', pressed: (b, a) => a.lines.split(' s,').length > b.lines.split(' s,').length},
    {what: 'a Copy button', selector: '#copy-s', pressed: (b, a) => a.copied.startsWith('s,') && a.copied !== b.copied},
    {what: 'a zoom button', selector: '[data-zoom="2"]', pressed: (b, a) => a.zoom === 2, reset: '[data-zoom="fit"]'},
    {what: 'the Keys list', selector: '.keys summary', pressed: (b, a) => a.keysOpen !== b.keysOpen},
    {what: 'the pause button', selector: '#act-pause', pressed: (b, a) => a.paused !== b.paused, pauses: true},
  ];
  const snapshot = async () => ({...await pageState(page), ...await page.evaluate(() => ({
    copied: window.copiedText, keysOpen: document.querySelector('details.keys').open}))});
  for (const c of cases) {
    for (const key of ['Space', 'Enter']) {
      if (c.reset) await page.click(c.reset);
      await page.evaluate(() => (window.copiedText = ''));
      await page.focus(c.selector);
      const before = await snapshot();
      await page.keyboard.press(key);
      await page.waitForTimeout(100);
      const after = await snapshot();
      const ok = c.pressed(before, after) && (c.pauses || after.paused === before.paused);
      check(`${key} on ${c.what} presses it${c.pauses ? '' : ', and does not pause'}`, ok,
            `paused ${before.paused} -> ${after.paused}, lines ...${after.lines.slice(-16)}`);
    }
  }
  // A menu takes Space (it opens), a slider does not (Space pauses there).
  await page.focus('#screen-size');
  const menuBefore = await snapshot();
  await page.keyboard.press('Space');
  await page.waitForTimeout(100);
  await page.keyboard.press('Escape');
  const menuAfter = await snapshot();
  await page.focus('#number-2-range');
  await page.keyboard.press('Space');
  const sliderAfter = await snapshot();
  check('Space on the screen-size menu opens it rather than pausing; on a slider it pauses',
        menuAfter.paused === menuBefore.paused && menuAfter.screen === menuBefore.screen && sliderAfter.paused !== menuAfter.paused,
        `paused ${menuBefore.paused} -> ${menuAfter.paused} -> ${sliderAfter.paused}`);
  check('Space and Enter: no errors on the page', page.errors.length === 0, page.errors.join('; '));
  await page.context().close();
}

// What is copied works with what is saved: after a picture of one's own in
// each slot, the i line names the file each slot's "Save BMP" downloads, and
// the note beside the line says which of one's files each name stands for.
async function checkILineAndSavedFiles(browser, pageFile) {
  const page = await openPage(browser, pageFile, {viewport: {width: 1280, height: 800}, acceptDownloads: true});
  const chosen = ['my,flake.png', 'softrgba.png', 'Far Flake.bmp'];
  await page.evaluate(() => {
    window.pictureMessages = [];
    new MutationObserver(() => window.pictureMessages.push(document.getElementById('picture-message').textContent))
      .observe(document.getElementById('picture-message'), {childList: true, characterData: true, subtree: true});
  });
  for (let layer = 0; layer < 3; ++layer) {
    const loads = await page.evaluate(() => window.flakefall.page.pictureLoads);
    await page.setInputFiles(`#flake-file-${layer}`, {name: chosen[layer], mimeType: 'image/bmp', buffer: await bundledBmp(page, (layer + 1) % 3)});
    await page.waitForFunction((before) => window.flakefall.page.pictureLoads > before, loads);
  }
  await page.evaluate(() => {
    navigator.clipboard.writeText = (text) => {
      window.copiedText = text;
      return Promise.resolve();
    };
  });
  const messages = await page.evaluate(() => window.pictureMessages);
  check('while a picture is read the page says so', messages.filter((m) => /^Reading .+…$/.test(m)).length === 3 &&
        chosen.every((name) => messages.includes(`Reading ${name}…`)), messages.join(' | '));
  await page.click('#copy-i');
  await page.waitForFunction(() => typeof window.copiedText === 'string');
  const copied = await page.evaluate(() => window.copiedText);
  const saved = [];
  for (let layer = 0; layer < 3; ++layer) saved.push((await downloadFrom(page, `#flake-save-${layer}`)).name);
  check('after a picture of one\'s own in each slot, the copied i line names the files the slots\' "Save BMP" downloads',
        copied === `i,${saved.join(',')}`, `copied "${copied}", saved ${saved.join(' ')}`);
  const note = await page.textContent('#line-i-note');
  const said = chosen.every((name, layer) => note.includes(`${saved[layer]} is your ${name}`));
  const shown = await page.evaluate(() => {
    const r = document.getElementById('line-i-note').getBoundingClientRect();
    return r.height > 0 && r.bottom <= window.innerHeight;
  });
  check('beside the i line: the rule, and which chosen file each name stands for', /Save BMP/.test(note) && said && shown, note);
  check('i line: no errors on the page', page.errors.length === 0, page.errors.join('; '));
  await page.context().close();
}

// A refused background is said where the eye is: on the screen, in view
// without scrolling, and in the live region.
async function checkBackgroundMessage(browser, pageFile) {
  for (const viewport of [{width: 390, height: 844}, {width: 1366, height: 768}]) {
    const page = await openPage(browser, pageFile, {viewport});
    await page.setInputFiles('#background-file', {name: 'broken-background.png', mimeType: 'image/png', buffer: Buffer.from('not a picture')});
    const said = await page.waitForFunction(() => {
      const text = document.getElementById('screen-message-text');
      return text && text.textContent.includes('broken-background.png');
    }, null, {timeout: 5000}).then(() => true, () => false);
    const seen = await page.evaluate(() => {
      const text = document.getElementById('screen-message-text');
      if (!text) return {inView: false, text: '(no message on the screen)', announced: ''};
      const r = text.getBoundingClientRect();
      const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      return {inView: r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight && r.right <= window.innerWidth &&
                      hit !== null && text.contains(hit),
              text: text.textContent, announced: document.getElementById('announcer').textContent, scroll: window.scrollY};
    });
    check(`${viewport.width}x${viewport.height}: a refused background is said on the screen, in view without scrolling, and read out`,
          said && seen.inView && seen.announced === seen.text && seen.scroll === 0, `"${seen.text}", announced "${seen.announced}"`);
    await page.context().close();
  }
}

// The sliders as a screen reader gets them, from Chromium's accessibility tree.
async function checkAccessibility(browser, pageFile) {
  const page = await openPage(browser, pageFile, {viewport: {width: 1280, height: 800}});
  const cdp = await page.context().newCDPSession(page);
  const {nodes} = await cdp.send('Accessibility.getFullAXTree');
  const parameters = await page.evaluate(() => JSON.parse(document.getElementById('flakefall-data').textContent).parameters);
  const numbers = await page.evaluate(() => window.flakefall.page.numbers);
  const sliders = nodes.filter((n) => n.role && n.role.value === 'slider');
  const property = (node, name) => ((node.properties || []).find((p) => p.name === name) || {value: {}}).value.value;
  const wrong = [];
  parameters.forEach((parameter, index) => {
    const node = sliders.find((n) => n.name && n.name.value === parameter.name);
    if (!node) return wrong.push(`no slider named "${parameter.name}"`);
    const seen = [node.value && node.value.value, property(node, 'valuemin'), property(node, 'valuemax')];
    if (JSON.stringify(seen) !== JSON.stringify([numbers[index], parameter.low, parameter.high])) {
      wrong.push(`${parameter.name}: ${seen} for ${numbers[index]},${parameter.low},${parameter.high}`);
    }
  });
  check('the accessibility tree has each slider\'s number and range', wrong.length === 0,
        wrong.join('; ') || `${sliders.length} sliders`);
  const screen = nodes.find((n) => n.role && n.role.value === 'image' && n.name && /game screen/.test(n.name.value));
  check('the screen has a description of what it shows', screen && /640 by 480/.test(screen.name.value) &&
        /s,\d/.test(screen.name.value), screen && screen.name.value);
  const alts = await page.$$eval('.slot img', (images) => images.map((i) => i.alt));
  check('each flake picture\'s text names its layer, file and size',
        alts.length === 3 && alts.every((alt) => /layer's flake, \w+\.png: \d+ by \d+ pixels/.test(alt)), alts.join(' | '));

  // The polite region: a burst of ten commands is one announcement, the
  // next comes only a few seconds later.
  await page.evaluate(() => {
    window.announced = [];
    new MutationObserver(() => window.announced.push(performance.now()))
      .observe(document.getElementById('announcer'), {childList: true, characterData: true, subtree: true});
  });
  for (let k = 0; k < 10; ++k) await page.click(k % 2 ? '#act-fill' : '#act-empty');
  await page.waitForTimeout(3500);
  const times = await page.evaluate(() => window.announced);
  const gaps = times.slice(1).map((t, i) => t - times[i]);
  check('the live region speaks at most every 3 s', times.length >= 1 && times.length <= 2 && gaps.every((g) => g >= 2900),
        `${times.length} announcement(s) in 3.5 s for 10 commands`);
  await page.context().close();
}

// "Stop gradually" at 30 ticks a second runs down for some seconds: the
// count is read out on the way (a smaller one than at the start), and once
// more at 0.
async function checkStopAnnounced(browser, pageFile) {
  const page = await openPage(browser, pageFile, {viewport: {width: 1280, height: 800}});
  await page.evaluate(() => {
    window.announced = [];
    new MutationObserver(() => window.announced.push(document.getElementById('announcer').textContent))
      .observe(document.getElementById('announcer'), {childList: true, characterData: true, subtree: true});
  });
  await page.waitForTimeout(3100);  // the announcer free to speak at once
  await page.click('#act-stop');
  await page.waitForFunction(() => window.announced.some((text) => /no flakes live/.test(text)), null, {timeout: 15000}).catch(() => {});
  const announced = await page.evaluate(() => window.announced);
  const counts = announced.map((text) => /: (\d+) flakes? live/.exec(text)).filter(Boolean).map((m) => Number(m[1]));
  check('the count is read out while "stop gradually" runs down, and at 0',
        counts.length >= 2 && counts[counts.length - 1] > 0 && counts[counts.length - 1] < counts[0] &&
        /no flakes live/.test(announced[announced.length - 1]), announced.join(' | '));
  await page.context().close();
}

// Reduced motion: still at first, a note and a Play button.
async function checkReducedMotion(browser, pageFile) {
  const page = await openPage(browser, pageFile, {viewport: {width: 390, height: 844}, reducedMotion: 'reduce'});
  await page.waitForTimeout(500);
  const still = await page.evaluate(() => ({ticks: window.flakefall.page.ticks, paused: window.flakefall.page.paused,
                                            note: document.getElementById('screen-note').hidden ? '' : document.getElementById('screen-note').textContent}));
  check('reduced motion starts paused with a note and a Play button', still.paused && still.ticks === 0 &&
        /reduced motion/.test(still.note) && /Play/.test(still.note), `${still.ticks} ticks, "${still.note.trim()}"`);
  await page.click('#screen-note-action');
  await page.waitForTimeout(400);
  const playing = await page.evaluate(() => ({ticks: window.flakefall.page.ticks, hidden: document.getElementById('screen-note').hidden}));
  check('Play starts the snow and hides the note', playing.ticks > 0 && playing.hidden, `${playing.ticks} ticks`);
  await page.context().close();
}

// The page's frame replayed on a second plug-in from the page's record of
// what it sent: the same frame when every tick is counted, another with one
// tick less. So Step is exactly one tick and the record repeats the frame.
async function checkStepAndRepeat(browser, pageFile, outdir, nativeBuild) {
  const page = await openPage(browser, pageFile, {viewport: {width: 1280, height: 800}});
  await page.waitForTimeout(300);
  await checkSeedField(page);
  const step = async () => {
    const before = await page.evaluate(() => window.flakefall.page.ticks);
    await page.click('#act-step');
    await page.waitForTimeout(50);
    return (await page.evaluate(() => window.flakefall.page.ticks)) - before;
  };
  const playing = await page.evaluate(() => ({label: document.getElementById('act-step').innerText,
                                             disabled: document.getElementById('act-step').disabled, paused: window.flakefall.page.paused}));
  await page.click('#act-pause');
  check('while the snow plays, Step is off and says "pause first"', playing.disabled && !playing.paused && /pause first/.test(playing.label),
        `"${playing.label}"`);
  const steps = [await step(), await step()];
  // Fifty Steps in a row are one run of 50 ticks in the saved scene.
  await page.evaluate(() => {
    for (let k = 0; k < 48; ++k) window.flakefall.stepOneTick();
  });
  await page.waitForTimeout(300);
  const replay = await page.evaluate(async () => {
    const {page: state} = window.flakefall;
    const data = JSON.parse(document.getElementById('flakefall-data').textContent);
    const bytes = Uint8Array.from(atob(data.plugin), (c) => c.charCodeAt(0));
    const module = await WebAssembly.compile(bytes);
    const play = async (journal) => {
      const host = await window.flakefall.Host.create(module, state.screen, state.seed);
      state.flakes.forEach((flake, layer) => host.addPicture(data.flakeFiles[layer], flake.picture));
      host.initialize();
      for (const entry of journal) {
        if (typeof entry === 'number') for (let t = 0; t < entry; ++t) host.timer();
        else host.message(entry);
      }
      host.draw(state.backgroundBytes);
      const frame = host.frame();
      const shown = window.flakefall.frame();
      let differ = 0;
      for (let i = 0; i < frame.length; ++i) if (frame[i] !== shown[i]) ++differ;
      return differ;
    };
    const journal = state.journal.slice();
    const shorter = journal.slice();
    for (let i = shorter.length - 1; i >= 0; --i) {
      if (typeof shorter[i] === 'number') {
        shorter[i] -= 1;
        break;
      }
    }
    const counted = journal.filter((e) => typeof e === 'number').reduce((a, b) => a + b, 0);
    return {same: await play(journal), oneLess: await play(shorter), counted, ticks: state.ticks,
            shown: document.getElementById('tick-count').textContent};
  });
  check('Step runs exactly one tick and the tick count shows it', steps[0] === 1 && steps[1] === 1 &&
        replay.shown === String(replay.ticks) && replay.counted === replay.ticks,
        `steps ${steps}, ${replay.ticks} ticks, shown ${replay.shown}`);
  check('the page\'s record of lines and ticks repeats its frame, and one tick less does not',
        replay.same === 0 && replay.oneLess > 0, `${replay.same} bytes differ; ${replay.oneLess} with one tick less`);
  const seed = await page.textContent('#seed');
  // What "Download the scene" gives, unpacked into an empty folder.
  const bundle = await downloadFrom(page, '#save-scene');
  const folder = path.join(outdir, 'page-scene');
  fs.rmSync(folder, {recursive: true, force: true});
  fs.mkdirSync(folder, {recursive: true});
  const files = unzip(bundle.bytes);
  for (const [name, bytes] of files) fs.writeFileSync(path.join(folder, name), bytes);
  const sceneFile = files.find(([name]) => name === 'flakefall-page.scene');
  const scene = sceneFile ? sceneFile[1].toString('utf8') : '';
  check('"Download the scene" gives one zip: the scene and every file it names, as the slots\' Save BMP writes them',
        bundle.name === 'flakefall-page.zip' && files.map(([name]) => name).sort().join(' ') ===
        'far.bmp flakefall-page.scene mid.bmp near.bmp night.png' &&
        sceneFile && files.find(([name]) => name === 'near.bmp')[1].equals(await bundledBmp(page, 0)),
        `${bundle.name}: ${files.map(([name]) => name).join(' ')}`);
  check('the seed is shown and the scene names it, the lines and the ticks',
        /^0x[0-9a-f]{8}$/.test(seed) && scene.includes(seed) && /^s,3,6,2,4,6$/m.test(scene) && /^run \d+$/m.test(scene),
        `seed ${seed}, scene of ${scene.split('\n').length} lines`);
  check('50 Steps are saved as r, run 50, p', /^r\nrun 50\np\n/m.test(scene) && !/^run 1$/m.test(scene),
        scene.split('\n').slice(-5).join(' / '));
  if (nativeBuild && sceneFile) await checkSceneInPreview(page, seed, folder, nativeBuild);
  check('Step and the scene: no errors on the page', page.errors.length === 0, page.errors.join('; '));
  await page.context().close();
}

// The Seed field: a seed the previews can have is taken (the plug-in
// restarts on it); one outside their range is refused with the range and
// why; "New seed" gives another.
async function checkSeedField(page) {
  const seedNow = () => page.evaluate(() => [window.flakefall.page.seed, document.getElementById('seed').textContent,
                                             document.getElementById('seed-field').value, document.getElementById('seed-why').textContent]);
  await page.fill('#seed-field', '3');
  await page.press('#seed-field', 'Enter');
  await page.waitForTimeout(100);
  const [kept, , field, why] = await seedNow();
  check('a seed below the range is refused, saying the range and that it is the page\'s limit',
        kept === 65536 && field === '0x00010000' && /^Seeds on this page are 65536 to 262143 \(0x00010000 to 0x0003ffff\).*page's limit/.test(why), why);
  await page.click('#new-seed');
  await page.waitForFunction(() => window.flakefall.page.seed !== 65536 && window.flakefall.page.host.initialize !== undefined);
  await page.waitForTimeout(200);
  const [fresh, freshShown] = await seedNow();
  check('"New seed" gives another seed of the range, shown', fresh >= 65536 && fresh <= 262143 &&
        freshShown === `0x${fresh.toString(16).padStart(8, '0')}`, `${fresh}, shown ${freshShown}`);
  await page.fill('#seed-field', '0x2bcde');
  await page.press('#seed-field', 'Enter');
  await page.waitForFunction(() => window.flakefall.page.seed === 0x2bcde);
  await page.waitForTimeout(200);
  const [typed, typedShown, , typedWhy] = await seedNow();
  check('a typed seed is taken and shown', typed === 0x2bcde && typedShown === '0x0002bcde' && typedWhy === '',
        `${typed}, shown ${typedShown}`);
}

// The scene the page saved, unpacked as it came into a folder of its own,
// played there by flakefall-preview as the page tells (flakefall-preview
// flakefall-page.scene -o still.png), on its own seed line and on --seed:
// the PNG the page saves at that moment.
async function checkSceneInPreview(page, seed, folder, nativeBuild) {
  const ours = (await downloadFrom(page, '#save-png')).bytes.toString('base64');
  const preview = path.resolve(nativeBuild, 'tools/flakefall-preview');
  for (const [how, options] of [['its seed line', []], ['--seed', ['--seed', seed]]]) {
    const still = path.join(folder, 'still.png');
    fs.rmSync(still, {force: true});
    const run = spawnSync(preview, [...options, 'flakefall-page.scene', '-o', 'still.png', '-q'], {encoding: 'utf8', cwd: folder});
    if (run.status !== 0) throw new Error(`${preview}: ${run.stderr || run.error}`);
    const differ = await page.evaluate(async ([a, b]) => {
      const pixels = async (png) => {
        const image = new Image();
        image.src = `data:image/png;base64,${png}`;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        return context.getImageData(0, 0, canvas.width, canvas.height);
      };
      const [mine, theirs] = [await pixels(a), await pixels(b)];
      if (mine.width !== theirs.width || mine.height !== theirs.height) return Infinity;
      let count = 0;
      for (let i = 0; i < mine.data.length; i += 4) {
        if (mine.data[i] !== theirs.data[i] || mine.data[i + 1] !== theirs.data[i + 1] || mine.data[i + 2] !== theirs.data[i + 2]) ++count;
      }
      return count;
    }, [ours, fs.readFileSync(still).toString('base64')]);
    check(`the saved scene, played by flakefall-preview on ${how}, ends on the page's PNG`, differ === 0,
          `${differ} pixels differ (seed ${seed})`);
  }
}

// Zoom on a large window: a whole zoom is pixel for pixel, and a screen
// larger than the room pans by dragging.
async function checkZoom(browser, pageFile) {
  const page = await openPage(browser, pageFile, {viewport: {width: 1920, height: 1080}});
  const shown = () => page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const view = document.getElementById('screen-view');
    return {width: canvas.getBoundingClientRect().width, exact: canvas.classList.contains('exact'),
            smooth: getComputedStyle(canvas).imageRendering, left: view.scrollLeft, note: document.getElementById('scale-note').textContent};
  });
  await page.click('[data-zoom="2"]');
  const twice = await shown();
  await page.selectOption('#screen-size', '1920x1080');
  await page.click('[data-zoom="fit"]');
  await page.waitForTimeout(300);
  const fitted = await shown();
  await page.click('[data-zoom="1"]');
  const box = await page.locator('#screen-view').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 - 200, box.y + box.height / 2, {steps: 5});
  await page.mouse.up();
  const panned = await shown();
  check('2x of 640x480 is 1280 pixels wide, pixel for pixel', twice.width === 1280 && twice.exact && twice.smooth === 'pixelated',
        `${twice.width} px, ${twice.smooth}, "${twice.note}"`);
  check('a 1920x1080 screen fits smoothed, and at 1:1 is 1920 wide, pixel for pixel, and pans by dragging',
        fitted.width < 1920 && !fitted.exact && panned.width === 1920 && panned.exact && panned.left >= 150,
        `fit ${fitted.width} px ("${fitted.note}"), 1:1 ${panned.width} px, dragged to ${panned.left}`);
  await page.context().close();
}

// Typed numbers, presets, release, the bundled flakes and the script.
async function checkSettings(browser, pageFile) {
  const page = await openPage(browser, pageFile, {viewport: {width: 1280, height: 800}});
  const cases = [
    {field: '#number-1', text: '', why: /Empty/},
    {field: '#number-1', text: '1e309', why: /Not a number/},
    {field: '#number-1', text: '2.5', why: /whole numbers/},
    {field: '#number-1', text: '400', why: /above 319/},
    {field: '#tick-rate', text: '0', why: /stop the snow/},
    {field: '#tick-rate', text: '', why: /^Empty/},
  ];
  for (const c of cases) {
    const before = await page.inputValue(c.field);
    await page.fill(c.field, c.text);
    await page.dispatchEvent(c.field, 'change');
    const after = await page.inputValue(c.field);
    const why = await page.evaluate((field) => {
      const element = document.querySelector(field);
      const note = document.getElementById(element.getAttribute('aria-describedby'));
      return (note.querySelector('.why') || note).textContent;
    }, c.field);
    check(`typing "${c.text}" into ${c.field} keeps ${before} and says why`, after === before && c.why.test(why), `"${why}"`);
  }

  // Presets: Custom once the numbers are one's own; the same preset picked
  // twice sends its line twice.
  const presets = await page.evaluate(() => JSON.parse(document.getElementById('flakefall-data').textContent).presets);
  await page.click('#number-0-range');
  const custom = await page.textContent('#preset-current');
  const sent = () => page.evaluate(() => window.flakefall.page.journal.filter((e) => typeof e === 'string' && e.startsWith('s,')).length);
  const before = await sent();
  await page.click('#preset-1');
  await page.click('#preset-1');
  const after = await sent();
  const named = await page.textContent('#preset-current');
  check('the preset shown is Custom for one\'s own numbers, and a preset can be picked again',
        custom === 'Custom' && named === presets[1].title && after === before + 2, `"${custom}", then "${named}", s sent ${after - before} times`);

  // Release: what the plug-in holds, and the way back.
  await page.click('#act-release');
  await page.waitForTimeout(100);
  const released = await page.evaluate(() => ({note: document.getElementById('screen-note').hidden ? '' : document.getElementById('screen-note-text').textContent,
                                               live: document.getElementById('live-count').textContent,
                                               dimmed: document.querySelectorAll('.slot.released').length}));
  check('after Release the screen says the plug-in holds nothing and how to load again',
        /no pictures and no flakes/.test(released.note) && /Load pictures/.test(released.note) && released.live === '0' && released.dimmed === 3,
        `"${released.note}", ${released.live} live`);
  await page.click('#screen-note-action');
  await page.waitForTimeout(300);
  const loaded = await page.evaluate(() => ({hidden: document.getElementById('screen-note').hidden, live: Number(document.getElementById('live-count').textContent)}));
  check('"Load pictures" brings the snow back', loaded.hidden && loaded.live > 0, `${loaded.live} live`);

  // A picture of one's own, then back to the bundled flakes; both formats
  // of them are downloadable.
  await page.setInputFiles('#flake-file-0', {name: 'mine.bmp', mimeType: 'image/bmp', buffer: await bundledBmp(page, 2)});
  await page.waitForFunction(() => document.getElementById('line-i-note').textContent.includes('mine.bmp'));
  await page.click('#use-bundled');
  await page.waitForFunction(() => !document.getElementById('line-i-note').textContent.includes('mine.bmp') &&
                             document.querySelector('#slots .name').textContent.startsWith('near.png '));
  check('"Use the bundled flakes" brings back the bundled pictures', true, await page.textContent('#slots .name'));
  const links = await page.$$eval('#bundled-downloads a', (as) => as.map((a) => ({name: a.download, href: a.href})));
  const magic = links.map(({name, href}) => {
    const head = Buffer.from(href.split(',')[1], 'base64').subarray(0, 4);
    return name.endsWith('.bmp') ? head.subarray(0, 2).toString('ascii') === 'BM' : head.subarray(1, 4).toString('ascii') === 'PNG';
  });
  check('the bundled flakes download as BMP and PNG', ['near', 'mid', 'far'].every((n) => links.some((l) => l.name === `${n}.bmp`) &&
        links.some((l) => l.name === `${n}.png`)) && magic.every(Boolean), links.map((l) => l.name).join(', '));

  // The script card: every line a game sends, in order, and where the
  // Windows files come from.
  const lines = await page.$$eval('#script code', (codes) => codes.map((c) => c.textContent));
  const lineS = await page.textContent('#line-s');
  check('the script has s, i, f, h, n and x in order, with the numbers in force',
        lines.map((l) => l[0]).join('') === 'sifhnx' && lines[0] === lineS && lineS === `s,${presets[1].numbers.join(',')}`, lines.join(' '));
  const windowsNote = await page.textContent('#windows-note');
  check('the page names the win32 bundle with its version', /flakefall-\d+\.\d+\.\d+-win32\.zip/.test(windowsNote), windowsNote);
  const density = await page.textContent('#density');
  check('the density sentence has the live figures', /\d+ live now at 480 pixels high/.test(density) && /at 30 ticks a second/.test(density), density);
  await page.fill('#tick-rate', '1');
  await page.dispatchEvent('#tick-rate', 'change');
  const once = {density: await page.textContent('#density'), script: await page.textContent('#script')};
  check('one tick a second is said in the singular', /at 1 tick a second/.test(once.density) && /Timer 1 time a second/.test(once.script),
        once.density);
  check('settings: no errors on the page', page.errors.length === 0, page.errors.join('; '));
  await page.context().close();
}

// What a hand meets in the fields and on the cards: Escape after Enter
// drops only what was typed since; a committed tick rate is shown tidied;
// the Seed field looks like the others and says what a seed means for a
// game; Save BMP is named by what it says; the bundled near.bmp is the near
// slot's Save BMP; "Copy the script" copies the card.
async function checkFieldsAndCards(browser, pageFile) {
  const page = await openPage(browser, pageFile, {viewport: {width: 1280, height: 800}});
  const committed = [];
  // [field, committed with Enter, then typed and dropped with Escape, what the page then holds]
  const cases = [['#number-1', '12', '50', () => window.flakefall.page.numbers[1]],
                 ['#tick-rate', '1e2', '7', () => window.flakefall.page.tickRate],
                 ['#seed-field', '0x2bcde', '70000', () => window.flakefall.page.seed]];
  for (const [field, enter, dropped, held] of cases) {
    await page.fill(field, enter);
    await page.press(field, 'Enter');
    await page.waitForTimeout(300);
    const shown = await page.inputValue(field);
    const before = await page.evaluate(() => window.flakefall.page.journal.filter((e) => typeof e === 'string').length);
    await page.fill(field, dropped);
    await page.press(field, 'Escape');
    await page.waitForTimeout(300);
    const after = {value: await page.inputValue(field), held: await page.evaluate(held),
                   sent: await page.evaluate((n) => window.flakefall.page.journal.filter((e) => typeof e === 'string').slice(n), before)};
    committed.push(`${field}: "${enter}" shown "${shown}", Escape after "${dropped}" shows "${after.value}", holds ${after.held}, ` +
                   `sent [${after.sent.join(' ')}]`);
    const wanted = {'#number-1': ['12', 12], '#tick-rate': ['100', 100], '#seed-field': ['0x0002bcde', 0x2bcde]}[field];
    // A new tick rate or seed restarts the plug-in, whose first lines are sent again.
    const restarted = after.sent.length === 0 || (after.sent[0].startsWith('s,') && field !== '#number-1');
    if (shown !== wanted[0] || after.value !== wanted[0] || after.held !== wanted[1] || !restarted) committed.push('FAIL');
  }
  check('Escape after Enter keeps what Enter committed (Fall speed, tick rate, seed), and a tick rate of 1e2 shows as 100',
        !committed.includes('FAIL'), committed.filter((c) => c !== 'FAIL').join('; '));
  const looks = await page.evaluate(() => ['#seed-field', '#tick-rate'].map((selector) => {
    const style = getComputedStyle(document.querySelector(selector));
    return [style.fontSize, style.fontFamily, style.backgroundColor, style.borderTopColor, style.borderRadius, style.color].join(' ');
  }));
  check('the Seed field looks like the tick rate field', looks[0] === looks[1], looks.join(' | '));
  const hint = await page.textContent('#seed-hint');
  check('beside the seed: in the game the seed is where FreeDIB lies, and only the previews\' --seed repeats the page',
        /game/.test(hint) && /FreeDIB/.test(hint) && /only a preview run with --seed/.test(hint), hint);
  const saveName = await page.getAttribute('#flake-save-0', 'aria-label');
  check('"Save BMP" has its visible label in its accessible name', saveName.includes(await page.textContent('#flake-save-0')), saveName);
  const saved = (await downloadFrom(page, '#flake-save-0')).bytes;
  const linked = await page.$eval('#bundled-downloads a[download="near.bmp"]', (a) => a.href);
  const bundled = Buffer.from(linked.split(',')[1], 'base64');
  check('the bundled "near.bmp" download is the near slot\'s Save BMP, byte for byte', bundled.equals(saved),
        `${bundled.length} and ${saved.length} bytes`);
  await page.evaluate(() => {
    navigator.clipboard.writeText = (text) => {
      window.copiedText = text;
      return Promise.resolve();
    };
  });
  await page.click('#copy-script');
  await page.waitForFunction(() => typeof window.copiedText === 'string');
  const copied = await page.evaluate(() => window.copiedText);
  const card = await page.$$eval('#script li', (items) => items.map((item) => {
    const code = item.querySelector('code');
    const note = item.querySelector('.note').textContent;
    return code ? `${code.textContent}\n    ${note}` : note;
  }).join('\n') + '\n');
  check('"Copy the script" copies what the card shows, each line with when it is sent',
        copied === card && /\nh\n {4}when the snow should end/.test(copied) && /\nthen the engine calls Timer/.test(copied),
        copied.split('\n').slice(0, 4).join(' / '));
  check('fields and cards: no errors on the page', page.errors.length === 0, page.errors.join('; '));
  await page.context().close();
}

// ?canvas=webgl2 in a browser without WebGL2: the 2D path shows the frame,
// and the screen says why.
async function checkWebGl2Missing(browser, pageFile) {
  const context = await browser.newContext({viewport: {width: 1280, height: 800}});
  await context.addInitScript(() => {
    const getContext = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
      return type === 'webgl2' ? null : getContext.call(this, type, ...rest);
    };
  });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(`file://${path.resolve(pageFile)}?canvas=webgl2`);
  await page.waitForSelector('body[data-ready="true"]', {timeout: 15000}).catch(() => errors.push('the page did not start'));
  await page.waitForTimeout(300);
  const shown = await page.evaluate(() => ({path: window.flakefall && window.flakefall.stats.path, frames: window.flakefall && window.flakefall.stats.frames,
                                            hidden: document.getElementById('screen-message').hidden,
                                            text: document.getElementById('screen-message-text').textContent}));
  check('?canvas=webgl2 without WebGL2: the 2D path shows the snow and the screen says why',
        shown.path === '2d' && shown.frames > 0 && !shown.hidden && /WebGL2/.test(shown.text) && errors.length === 0,
        `path ${shown.path}, "${shown.text}" ${errors.join('; ')}`);
  await context.close();
}

// On a touch screen a vertical swipe that starts on a slider scrolls the
// page and leaves the number; a sideways drag moves it.
async function checkSliderTouch(browser, pageFile) {
  const page = await openPage(browser, pageFile, {viewport: {width: 390, height: 844}, hasTouch: true, isMobile: true});
  const client = await page.context().newCDPSession(page);
  const swipe = async (from, to) => {
    await client.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [from]});
    for (let k = 1; k <= 8; ++k) {
      const at = {x: from.x + ((to.x - from.x) * k) / 8, y: from.y + ((to.y - from.y) * k) / 8};
      await client.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: [at]});
      await page.waitForTimeout(16);
    }
    await client.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    await page.waitForTimeout(400);
  };
  await page.locator('#number-2-range').scrollIntoViewIfNeeded();
  const box = await page.locator('#number-2-range').boundingBox();
  const middle = {x: box.x + box.width / 2, y: box.y + box.height / 2};
  const before = await page.evaluate(() => ({numbers: window.flakefall.page.numbers.join(','), scroll: window.scrollY}));
  await swipe(middle, {x: middle.x + 4, y: middle.y - 300});
  const swiped = await page.evaluate(() => ({numbers: window.flakefall.page.numbers.join(','), scroll: window.scrollY}));
  check('touch: a vertical swipe from a slider scrolls the page and leaves the numbers',
        swiped.numbers === before.numbers && swiped.scroll > before.scroll + 100,
        `scrolled ${before.scroll} -> ${swiped.scroll}, numbers ${before.numbers} -> ${swiped.numbers}`);
  await page.evaluate(() => document.getElementById('number-2-range').scrollIntoView({block: 'end'}));
  await page.waitForTimeout(300);
  const again = await page.locator('#number-2-range').boundingBox();
  const start = {x: again.x + again.width / 2, y: again.y + again.height / 2};
  await swipe(start, {x: again.x + again.width - 10, y: start.y});
  const dragged = await page.evaluate(() => window.flakefall.page.numbers.join(','));
  check('touch: a sideways drag on a slider moves its number', dragged.split(',')[2] !== swiped.numbers.split(',')[2],
        `${swiped.numbers} -> ${dragged}`);
  check('slider touch: no errors on the page', page.errors.length === 0, page.errors.join('; '));
  await page.context().close();
}

async function main() {
  const [pageFile, outdir, nativeBuild] = process.argv.slice(2);
  if (!pageFile || !outdir) throw new Error('usage: page_usability.test.js PAGE OUTDIR [NATIVE_BUILD]');
  fs.mkdirSync(outdir, {recursive: true});
  const browser = await openBrowser();
  try {
    for (const size of windows) await checkWindow(browser, pageFile, outdir, size);
    await checkKeys(browser, pageFile);
    await checkTyping(browser, pageFile);
    await checkSpaceAndEnter(browser, pageFile);
    await checkILineAndSavedFiles(browser, pageFile);
    await checkBackgroundMessage(browser, pageFile);
    await checkStopAnnounced(browser, pageFile);
    await checkAccessibility(browser, pageFile);
    await checkReducedMotion(browser, pageFile);
    await checkZoom(browser, pageFile);
    await checkStepAndRepeat(browser, pageFile, outdir, nativeBuild);
    await checkSettings(browser, pageFile);
    await checkFieldsAndCards(browser, pageFile);
    await checkWebGl2Missing(browser, pageFile);
    await checkSliderTouch(browser, pageFile);
  } finally {
    await browser.close();
  }
  checks.finish(`usability; screenshots in ${outdir}`);
}

main().catch((error) => {
  process.stderr.write(`usability test: ${error.stack || error}\n`);
  process.exit(1);
});
