#!/usr/bin/env node
// Builds the playground: one HTML file with the plug-in's WebAssembly module,
// the page's core module (the previews' shared code) and its frame
// converter, the page's scripts (page/*.js, one module a job, bundled), the bundled
// pictures and the tables inlined, so that it opens from disk with no server.
//
//   node tools/web/build_page.js --wasm DIR --assets DIR --tables FILE
//        --out build/web/flakefall.html
//
// --wasm holds flakefall.wasm, flakefall_page_core.wasm and
// flakefall_frame_convert.wasm (make web's WebAssembly build); --assets the
// pictures the native build draws (the built-in scene's, which --tables names);
// --tables the parameters, commands, keys, presets and file names the native
// build writes from the tools' own tables (build/native/tools/tables.json).
'use strict';

const fs = require('fs');
const path = require('path');

const usage = 'usage: build_page.js --wasm DIR --assets DIR --tables FILE --out FILE';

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
  for (const required of ['wasm', 'assets', 'tables', 'out']) {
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

function base64(file) {
  return read(file).toString('base64');
}

// The page's modules (page/*.js, ES modules from main.js on) bundled by
// esbuild into one function, so that their names stay out of the window's.
// Not minified: the page's script stays readable in the browser.
function pageScript(here) {
  let esbuild;
  try {
    esbuild = require('esbuild');
  } catch {
    fail('no esbuild in tools/web/node_modules (make web installs it with npm ci from tools/web/package-lock.json)');
  }
  const result = esbuild.buildSync({entryPoints: [path.join(here, 'page', 'main.js')], bundle: true, format: 'iife',
                                    target: 'es2020', write: false, logLevel: 'silent', legalComments: 'none'});
  // "</script" in a string would close the page's script early.
  return result.outputFiles[0].text.replace(/<\/script/gi, '<\\/script');
}

function main() {
  const options = parseArguments(process.argv.slice(2));
  const here = __dirname;

  const tables = JSON.parse(read(options.tables, 'utf8'));
  // The built-in scene's pictures, drawn by the native build.
  const flakeNames = tables.builtInPictures;
  const data = {
    plugin: base64(path.join(options.wasm, 'flakefall.wasm')),
    core: base64(path.join(options.wasm, 'flakefall_page_core.wasm')),
    convert: base64(path.join(options.wasm, 'flakefall_frame_convert.wasm')),
    parameters: tables.parameters,
    commands: tables.commands,
    keys: tables.keys,
    keyLines: tables.keyLines,
    presets: tables.presets,
    flakeFiles: tables.flakeFiles,
    seeds: tables.seeds,
    pictures: {
      flakeNames,
      flakes: flakeNames.map((name) => base64(path.join(options.assets, name))),
      backgroundName: tables.builtInBackground,
      background: base64(path.join(options.assets, tables.builtInBackground)),
    },
    // The release the bundles are named after.
    version: read(path.join(here, '..', '..', 'VERSION'), 'utf8').trim(),
  };

  // "</" cannot close the data block early once escaped.
  const json = JSON.stringify(data).replace(/<\//g, '<\\/');
  let scripts;
  try {
    scripts = pageScript(here);
  } catch (error) {
    fail(`the page's modules do not bundle:\n${(error.errors || [error]).map((e) => (e.location ? `${e.location.file}:${e.location.line}: ${e.text}` : e.message)).join('\n')}`);
  }
  const html = read(path.join(here, 'page.html'), 'utf8')
    .replace('/*STYLE*/', () => read(path.join(here, 'page.css'), 'utf8'))
    .replace('/*DATA*/', () => json)
    .replace('/*SCRIPTS*/', () => scripts);

  fs.mkdirSync(path.dirname(options.out), {recursive: true});
  const partial = `${options.out}.partial`;
  fs.writeFileSync(partial, html);
  fs.renameSync(partial, options.out);
  process.stdout.write(`${options.out}: ${(html.length / 1024).toFixed(0)} KiB, ${tables.presets.length} preset(s)\n`);
}

main();
