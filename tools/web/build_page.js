#!/usr/bin/env node
// Builds the playground: one HTML file with the plug-in's WebAssembly module,
// the page's helper module, the bundled pictures, the presets and the
// parameter table inlined, so that it opens from disk with no server.
//
//   node tools/web/build_page.js --wasm DIR --assets DIR --presets DIR
//        --tables FILE --out build/web/flakefall.html
//
// --wasm holds flakefall.wasm and flakefall_page_helpers.wasm (make web's
// WebAssembly build); --assets the pictures the native build draws
// (near.png, mid.png, far.png, night.png); --presets the *.scene files;
// --tables the parameter, command and key tables the native build writes
// (build/native/tools/tables.json).
'use strict';

const fs = require('fs');
const path = require('path');

const usage = 'usage: build_page.js --wasm DIR --assets DIR --presets DIR --tables FILE --out FILE';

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
  for (const required of ['wasm', 'assets', 'presets', 'tables', 'out']) {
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

// A scene file's name, title and five numbers: the title from a first
// comment line "# Title: ...", else the first sentence of the opening
// comment; the numbers from its "s" line. A preset without one is an error.
function readPreset(file) {
  const lines = read(file, 'utf8').split(/\r?\n/);
  const name = path.basename(file, '.scene');
  let title = '';
  let numbers = null;
  let fill = false;
  const opening = [];
  for (const line of lines) {
    if (!line.startsWith('#')) break;
    opening.push(line.replace(/^#\s*/, ''));
  }
  if (opening.length > 0 && /^Title:/.test(opening[0])) title = opening[0].replace(/^Title:\s*/, '');
  else title = opening.join(' ').split(/\.(\s|$)/)[0];
  lines.forEach((line, index) => {
    const text = line.trim();
    if (/^s[^a-z]/.test(text) && numbers === null) {
      const values = text.slice(2).split(/[^-0-9]/).slice(0, 5).map((v) => parseInt(v, 10) || 0);
      if (values.length !== 5) fail(`${file}:${index + 1}: the "s" line needs five numbers`);
      numbers = values;
    }
    if (text === 'f') fill = true;
  });
  if (numbers === null) fail(`${file}: no "s" line; every preset needs one`);
  return {name: name.replace(/[-_]/g, ' '), title, numbers, fill};
}

function main() {
  const options = parseArguments(process.argv.slice(2));
  const here = __dirname;

  let sceneFiles = [];
  if (fs.existsSync(options.presets)) {
    sceneFiles = fs.readdirSync(options.presets).filter((f) => f.endsWith('.scene')).sort()
      .map((f) => path.join(options.presets, f));
  }
  if (sceneFiles.length === 0) fail(`no *.scene files in ${options.presets}`);
  const presets = sceneFiles.map(readPreset);
  // The default scene first when there is one: it is what the preview plays.
  presets.sort((a, b) => (b.name === 'default') - (a.name === 'default'));

  const tables = JSON.parse(read(options.tables, 'utf8'));
  const flakeNames = ['near.png', 'mid.png', 'far.png'];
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
      background: dataUrl(path.join(options.assets, 'night.png'), 'image/png'),
    },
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
