#!/usr/bin/env node
// Builds the playground: one HTML file with the plug-in's WebAssembly module,
// the page's helper module, the bundled pictures, the presets and the
// parameter table inlined, so that it opens from disk with no server.
//
//   node tools/web/build_page.js --wasm DIR --assets DIR --default-scene FILE
//        --presets DIR --tables FILE --out build/web/flakefall.html
//
// --wasm holds flakefall.wasm and flakefall_page_helpers.wasm (make web's
// WebAssembly build); --assets the pictures the native build draws
// (near, mid and far as .png and .bmp, night.png); --default-scene the preview's
// built-in scene and --presets the folder of preset *.scene files (the page
// lists the built-in scene first, then the presets; a missing folder gives
// none);
// --tables the parameter, command and key tables the native build writes
// (build/native/tools/tables.json).
'use strict';

const fs = require('fs');
const path = require('path');

const usage = 'usage: build_page.js --wasm DIR --assets DIR --default-scene FILE --presets DIR --tables FILE --out FILE';

function fail(message) {
  process.stderr.write(`build_page: ${message}\n`);
  process.exit(1);
}

function parseArguments(argv) {
  const options = {};
  for (let i = 0; i < argv.length; i += 2) {
    const name = argv[i];
    if (name === '--help' || name === '-h') {
      process.stdout.write(`${usage}\n`);
      process.exit(0);
    }
    if (!name.startsWith('--') || i + 1 >= argv.length) fail(`unexpected argument "${name}"\n${usage}`);
    options[name.slice(2)] = argv[i + 1];
  }
  for (const required of ['wasm', 'assets', 'default-scene', 'presets', 'tables', 'out']) {
    if (!options[required]) fail(`--${required} is missing\n${usage}`);
  }
  return options;
}

function read(file, encoding) {
  try {
    return fs.readFileSync(file, encoding);
  } catch (error) {
    fail(`cannot read ${file}: ${error.code === 'ENOENT' ? 'no such file (run make web, which builds it)' : error.message}`);
  }
}

function dataUrl(file, type) {
  return `data:${type};base64,${read(file).toString('base64')}`;
}

// A scene file as a preset: its title and description from the first line,
// "# Title: one-line description" (for the built-in scene, which has none,
// the first sentence of its opening comment), its five numbers from its one
// "s" line, and whether it fills the screen at once.
function readPreset(file, fallbackTitle) {
  const lines = read(file, 'utf8').split(/\r?\n/);
  const name = path.basename(file, '.scene');
  const opening = [];
  for (const line of lines) {
    if (!line.startsWith('#')) break;
    opening.push(line.replace(/^#\s*/, ''));
  }
  let title = fallbackTitle;
  let description = opening.join(' ').split(/\.(\s|$)/)[0];
  const heading = /^([^:]+):\s*(.+)$/.exec(opening[0] || '');
  if (fallbackTitle === undefined) {
    if (!heading) fail(`${file}:1: the first line must be "# Title: one-line description"`);
    [, title, description] = heading;
  }
  let numbers = null;
  let fill = false;
  lines.forEach((line, index) => {
    const text = line.trim();
    if (text.startsWith('s') && !text.startsWith('screen')) {
      const match = /^s,(-?\d+),(-?\d+),(-?\d+),(-?\d+),(-?\d+)$/.exec(text);
      if (!match) fail(`${file}:${index + 1}: expected an "s" line of five whole numbers, like s,4,4,1,3,5`);
      if (numbers !== null) fail(`${file}:${index + 1}: a second "s" line; a preset has one`);
      numbers = match.slice(1).map(Number);
    }
    if (text === 'f') fill = true;
  });
  if (numbers === null) fail(`${file}: no "s" line; every preset needs one`);
  return {name, title: title.trim(), description: description.trim(), numbers, fill};
}

function main() {
  const options = parseArguments(process.argv.slice(2));
  const here = __dirname;

  // The preview's built-in scene first, then the presets by file name.
  const presets = [readPreset(options['default-scene'], 'Default')];
  if (fs.existsSync(options.presets)) {
    for (const file of fs.readdirSync(options.presets).filter((f) => f.endsWith('.scene')).sort()) {
      presets.push(readPreset(path.join(options.presets, file)));
    }
  }

  const tables = JSON.parse(read(options.tables, 'utf8'));
  const flakeNames = ['near.png', 'mid.png', 'far.png'];
  const flakeBmpNames = ['near.bmp', 'mid.bmp', 'far.bmp'];
  const data = {
    plugin: read(path.join(options.wasm, 'flakefall.wasm')).toString('base64'),
    helpers: read(path.join(options.wasm, 'flakefall_page_helpers.wasm')).toString('base64'),
    parameters: tables.parameters,
    commands: tables.commands,
    keys: tables.keys,
    keyLines: tables.keyLines,
    presets,
    pictures: {
      flakeNames,
      flakes: flakeNames.map((name) => dataUrl(path.join(options.assets, name), 'image/png')),
      flakeBmpNames,
      flakeBmps: flakeBmpNames.map((name) => dataUrl(path.join(options.assets, name), 'image/bmp')),
      backgroundName: 'night.png',
      background: dataUrl(path.join(options.assets, 'night.png'), 'image/png'),
    },
    // The release the bundles are named after.
    version: read(path.join(here, '..', '..', 'VERSION'), 'utf8').trim(),
  };

  // "</" cannot close the data block early once escaped.
  const json = JSON.stringify(data).replace(/<\//g, '<\\/');
  const scripts = ['plugin_host.js', 'page.js'].map((f) => read(path.join(here, f), 'utf8')).join('\n');
  const html = read(path.join(here, 'page.html'), 'utf8')
    .replace('/*STYLE*/', () => read(path.join(here, 'page.css'), 'utf8'))
    .replace('/*DATA*/', () => json)
    .replace('/*SCRIPTS*/', () => scripts);

  fs.mkdirSync(path.dirname(options.out), {recursive: true});
  const partial = `${options.out}.partial`;
  fs.writeFileSync(partial, html);
  fs.renameSync(partial, options.out);
  process.stdout.write(`${options.out}: ${(html.length / 1024).toFixed(0)} KiB, ${presets.length} preset(s)\n`);
}

main();
