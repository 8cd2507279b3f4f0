// frame_loop.js - the frame path: ticks the plug-in as a game's timer would,
// at the chosen rate, lets the plug-in draw, and shows its frame over the
// background on the canvas; with the figures in the header.
//
//   const frames = createFrameLoop(page, stats, convertModule, parts);
//   const path = await frames.prepare(host);  // before the host is taken on
//   frames.attach(host, path);                // the canvas for page.screen
//   frames.requestFrame();                    // after anything that changes the picture
//   frames.hold(true); frames.step(3);        // the tests tick by hand
//   frames.shownFrame();                      // the frame shown, its bytes
//
// Paused (or held by a test) with nothing changed, no frame is even asked
// for. `parts` is the page's modules (main.js).
//
// The canvas shows the plug-in's frame over the background exactly. With
// WebGL2 the background is a texture, uploaded once, and the frame in the
// plug-in's memory is kept filled with a key colour that none of the host's
// pictures holds: after Draw only the pixels the plug-in painted differ from
// it, so only the 16-pixel blocks that hold them (under a tenth of the frame
// in a blizzard) go to the GPU, which draws their pixels that are not the key
// over the background, while a small module puts the key back. Where every
// colour is in some picture, or over a quarter of a frame's blocks are
// painted, the background is put under the frame in memory and the whole
// frame is the texture. Without WebGL2 (or once its context is lost) the
// background goes under the frame and the module turns it into canvas pixels
// for putImageData. The page's address can choose: ?canvas=2d or
// ?canvas=webgl2 (which fails where there is none). stats.path says which one
// shows the frame; shownFrame() gives the frame as the canvas shows it,
// painted afresh over the background.

// A picture in the frame's layout (the background, or the frame itself) is a
// texture of its bytes as they lie, one byte a texel (R8, no conversion on
// the way to the GPU), width * 3 texels a row. Its rows run bottom-up, as
// the drawing buffer's do, so a pixel's row is its own; its three bytes are
// blue, green, red.
const kPictureVertexShader = `#version 300 es
void main() {
  // One triangle over the whole screen: (-1, -1), (3, -1), (-1, 3).
  gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0, 0.0, 1.0);
}`;
const kPictureFragmentShader = `#version 300 es
precision highp float;
uniform highp sampler2D picture;
out vec4 colour;
void main() {
  ivec2 at = ivec2(gl_FragCoord.xy) * ivec2(3, 1);
  float blue = texelFetch(picture, at, 0).r;
  float green = texelFetch(picture, at + ivec2(1, 0), 0).r;
  float red = texelFetch(picture, at + ivec2(2, 0), 0).r;
  colour = vec4(red, green, blue, 1.0);
}`;

// The painted runs: each run, one row's neighbouring painted blocks, is a
// rectangle one pixel high, two triangles, made by the vertex shader from
// the run's two words in the runs texture (RG32UI, kRunsPerRow a row): x |
// y << 16 (y counted from the lowest row), its first block | its width <<
// 20. Its pixels' bytes lie one after the other from its first block on in
// the blocks texture (R8UI, rows of kBlocksPerRow blocks of 48 bytes), and
// those that are the key are not drawn. Plain triangles, no instances:
// instanced drawing is far slower on some renderers (SwiftShader).
const kBlocksPerRow = 32;
const kRunsPerRow = 1024;
const kRunVertexShader = `#version 300 es
uniform highp usampler2D runs;
uniform vec2 size;
flat out int column0;
void main() {
  int index = gl_VertexID / 6;
  int corner = gl_VertexID % 6;  // (left, bottom), right, left top; right bottom, right top, left top
  uvec2 run = texelFetch(runs, ivec2(index % ${kRunsPerRow}, index / ${kRunsPerRow}), 0).rg;
  uint left = run.x & 0xFFFFu;
  uint right = corner == 1 || corner == 3 || corner == 4 ? run.y >> 20 : 0u;
  uint up = corner == 2 || corner >= 4 ? 1u : 0u;
  gl_Position = vec4(vec2(left + right, (run.x >> 16) + up) / size * 2.0 - 1.0, 0.0, 1.0);
  // Where in the blocks column 0 would lie, were it in the run.
  column0 = int(run.y & 0xFFFFFu) * 48 - int(left) * 3;
}`;
const kRunFragmentShader = `#version 300 es
precision highp float;
uniform highp usampler2D blocks;
uniform uvec3 key;
flat in int column0;
out vec4 colour;
void main() {
  int at = column0 + int(gl_FragCoord.x) * 3;
  ivec2 texel = ivec2(at % ${kBlocksPerRow * 48}, at / ${kBlocksPerRow * 48});
  uvec3 bytes = uvec3(texelFetch(blocks, texel, 0).r, texelFetch(blocks, texel + ivec2(1, 0), 0).r,
                      texelFetch(blocks, texel + ivec2(2, 0), 0).r);
  if (bytes == key) discard;
  colour = vec4(vec3(bytes.zyx) / 255.0, 1.0);
}`;

// Painted blocks beyond a quarter of the frame's go as the whole frame.
const kMostBlocks = 1 / 4;
// The first key tried: a dark colour that drawn pictures seldom hold.
const kFirstKey = 0x030201;

const kCountsEveryMs = 250;

function createFrameLoop(page, stats, convertModule, parts) {
  const wanted = new URLSearchParams(location.search).get('canvas');
  const loop = {
    lastTime: performance.now(),
    tickDebt: 0,
    frameAsked: false,
    gl: null,       // the WebGL2 path while it lasts: its programs and textures
    context: null,  // the 2D path's context
    triedGl: false,
    countsShown: 0,
    countsStale: false,
    shown: null,    // this host's blocks in its memory (the background's copy, the 2D path's pixels,
                    // the collected runs) and its key colour
  };

  // The converter works in the plug-in's memory, so each host gets its own.
  async function prepare(host) {
    return (await WebAssembly.instantiate(convertModule, {env: {memory: host.memory}})).exports;
  }

  function attach(host, convert) {
    const {width, height} = page.screen;
    // The size goes with the host: page.screen may already name the next one
    // while a restart is still under way. `keyed`: the frame in memory is
    // all key but for what Draw paints next.
    loop.shown = {host, convert, width, height, background: host.obtain(host.frameBytes), copied: null, memory: null, pixels: 0,
                  image: null, key: null, colours: null, marked: new WeakSet(), keyed: false, blocks: null,
                  shownBackground: null};
    if (!loop.triedGl && wanted !== '2d') {
      loop.triedGl = true;
      loop.gl = startWebGl();
      if (loop.gl === null && wanted === 'webgl2') throw new Error('?canvas=webgl2 asks for WebGL2, which this browser does not give');
    }
    const canvas = $('screen');
    canvas.width = width;
    canvas.height = height;
    if (loop.gl !== null && !sizeWebGl(width, height)) fallBackTo2d();
    if (loop.gl === null && loop.context === null) loop.context = canvas.getContext('2d', {alpha: false});
    stats.path = loop.gl !== null ? 'webgl2' : '2d';
  }

  // A canvas keeps the kind of context it first gave: the 2D path after
  // WebGL2 needs a new one, the same element otherwise.
  function replaceCanvas() {
    const old = $('screen');
    const canvas = old.cloneNode(false);
    old.replaceWith(canvas);
    return canvas;
  }

  // ---- WebGL2: the background as a texture, the painted blocks over it -----

  function buildProgram(gl, vertexSource, fragmentSource) {
    const program = gl.createProgram();
    for (const [type, source] of [[gl.VERTEX_SHADER, vertexSource], [gl.FRAGMENT_SHADER, fragmentSource]]) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    return gl.getProgramParameter(program, gl.LINK_STATUS) ? program : null;
  }

  function startWebGl() {
    const canvas = $('screen');
    // No alpha, no smoothing, and a drawing buffer that keeps the frame
    // (for the PNG still and readers of the canvas) until the next one.
    const attributes = {alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
                        preserveDrawingBuffer: true, failIfMajorPerformanceCaveat: wanted !== 'webgl2'};
    if (wanted !== 'webgl2' && drawsInSoftware(attributes)) return null;
    const gl = canvas.getContext('webgl2', attributes);
    if (gl === null) return null;
    const picture = buildProgram(gl, kPictureVertexShader, kPictureFragmentShader);
    const runs = buildProgram(gl, kRunVertexShader, kRunFragmentShader);
    if (picture === null || runs === null) {  // lost already, or a broken driver
      replaceCanvas();
      return null;
    }
    gl.useProgram(picture);
    gl.uniform1i(gl.getUniformLocation(picture, 'picture'), 0);
    gl.useProgram(runs);
    gl.uniform1i(gl.getUniformLocation(runs, 'blocks'), 1);
    gl.uniform1i(gl.getUniformLocation(runs, 'runs'), 2);
    const keyLocation = gl.getUniformLocation(runs, 'key');
    // Rows of width * 3 bytes, packed.
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    canvas.addEventListener('webglcontextlost', () => fallBackTo2d());
    return {gl, picture, runs, keyLocation, frameTexture: null, backgroundTexture: null, blocksTexture: null, runsTexture: null,
            capacity: 0, width: 0, height: 0};
  }

  // Unasked, a WebGL2 drawn in software is left for the 2D path: where the
  // page is composited in software too, the WebGL canvas is read back on the
  // main thread every frame. Tried on a canvas of its own, which keeps the
  // screen free for either kind of context.
  function drawsInSoftware(attributes) {
    const gl = document.createElement('canvas').getContext('webgl2', attributes);
    if (gl === null) return false;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = String(gl.getParameter(info ? info.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return /swiftshader|llvmpipe|softpipe|software/i.test(renderer);
  }

  function makeTexture(gl, format, width, height) {
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texStorage2D(gl.TEXTURE_2D, 1, format, width, height);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    return texture;
  }

  // False where the textures cannot be that wide (WebGL2 promises 2048
  // texels; most GPUs take 8192 or more).
  function sizeWebGl(width, height) {
    const {gl, runs} = loop.gl;
    if (loop.gl.width === width && loop.gl.height === height) return true;
    const most = gl.getParameter(gl.MAX_TEXTURE_SIZE);
    if (width * 3 > most || height > most) return false;
    for (const name of ['frameTexture', 'backgroundTexture', 'blocksTexture', 'runsTexture']) gl.deleteTexture(loop.gl[name]);
    const rows = Math.min(most, Math.ceil((width * height / 16) * kMostBlocks / kBlocksPerRow));
    const capacity = rows * kBlocksPerRow;
    gl.activeTexture(gl.TEXTURE1);
    const blocksTexture = makeTexture(gl, gl.R8UI, kBlocksPerRow * 48, rows);
    gl.activeTexture(gl.TEXTURE2);
    const runsTexture = makeTexture(gl, gl.RG32UI, kRunsPerRow, Math.ceil(capacity / kRunsPerRow));
    gl.activeTexture(gl.TEXTURE0);
    const frameTexture = makeTexture(gl, gl.R8, width * 3, height);
    const backgroundTexture = makeTexture(gl, gl.R8, width * 3, height);
    gl.useProgram(runs);
    gl.uniform2f(gl.getUniformLocation(runs, 'size'), width, height);
    gl.viewport(0, 0, width, height);
    Object.assign(loop.gl, {frameTexture, backgroundTexture, blocksTexture, runsTexture, capacity, width, height});
    return true;
  }

  // A lost context, or a screen wider than the GPU's textures, gives the
  // frame to the 2D path from then on.
  function fallBackTo2d() {
    if (loop.gl === null) return;
    loop.gl = null;
    loop.context = replaceCanvas().getContext('2d', {alpha: false});
    stats.path = '2d';
    page.dirty = true;
    requestFrame();
  }

  function requestFrame() {
    if (loop.frameAsked) return;
    loop.frameAsked = true;
    requestAnimationFrame(frame);
  }

  function frame(now) {
    loop.frameAsked = false;
    if (!page.host) return;
    const still = page.paused || page.held;
    // A frame's time can lie before a lastTime taken by performance.now().
    const elapsed = Math.max(0, Math.min(now - loop.lastTime, 250));
    loop.lastTime = now;
    loop.tickDebt = still ? 0 : loop.tickDebt + (elapsed * page.tickRate) / 1000;
    const ticks = Math.floor(loop.tickDebt);
    loop.tickDebt -= ticks;
    if (!still) requestFrame();
    if (ticks === 0 && !page.dirty) return;
    paint(ticks);
  }

  function paint(ticks) {
    const start = performance.now();
    for (let t = 0; t < ticks; ++t) page.host.timer();
    page.ticks += ticks;
    if (ticks > 0) parts.plugin.recordTicks(ticks);
    if (loop.gl !== null && loop.gl.gl.isContextLost()) fallBackTo2d();
    const keyed = loop.gl !== null && keyFrame();
    if (!keyed) restoreBackground();  // the game's own picture first
    const drawStart = performance.now();
    page.host.draw(null);
    const drawEnd = performance.now();
    if (keyed) showRuns();
    else if (loop.gl !== null) showWholeFrame();
    else showWith2d();
    const end = performance.now();
    page.dirty = false;

    const frameMs = end - start;
    stats.ticks += ticks;
    stats.frames += 1;
    stats.frameMs = stats.frameMs * 0.9 + frameMs * 0.1;
    stats.drawMs = stats.drawMs * 0.9 + (drawEnd - drawStart) * 0.1;
    stats.restoreTotalMs += drawStart - start;
    stats.drawTotalMs += drawEnd - drawStart;
    stats.showTotalMs += end - drawEnd;
    stats.maxFrameMs = Math.max(stats.maxFrameMs, frameMs);
    if (frameMs > 1000 / 60) stats.longFrames += 1;
    // The counts under the screen a few times a second while it runs: each
    // new text costs the page a layout and a paint, many times Draw.
    loop.countsStale = !(page.held || page.paused || end - loop.countsShown >= kCountsEveryMs);
    if (!loop.countsStale) showCounts();
  }

  function showCounts() {
    parts.commands.showCounts();
    loop.countsShown = performance.now();
    loop.countsStale = false;
  }

  // The frame as the canvas shows it (blue, green, red, lowest row first):
  // painted afresh over the background, for readers and tests.
  function shownFrame() {
    drawOverBackground();
    return page.host.frame().slice();
  }

  // Draw again over the background: Draw paints the same picture until the
  // next tick.
  function drawOverBackground() {
    restoreBackground();
    page.host.draw(null);
  }

  // The background lives beside the frame in the plug-in's memory, copied
  // there once for each new background or host; each frame it is one
  // memory.copy away. The frame is no longer all key after it.
  function restoreBackground() {
    const shown = loop.shown;
    const {host, convert, background} = shown;
    if (shown.copied !== page.backgroundBytes) {
      new Uint8Array(host.memory.buffer).set(page.backgroundBytes, background);
      shown.copied = page.backgroundBytes;
    }
    convert.CopyBytes(host.frameAddress, background, host.frameBytes);
    shown.keyed = false;
  }

  // Readies the frame for Draw over the key: false where no colour is free
  // of the host's pictures. The pictures are looked at before the plug-in
  // can have them (before any Draw after they are given), each once; a
  // colour once in one stays taken for the host's life.
  function keyFrame() {
    const shown = loop.shown;
    let taken = false;
    for (const picture of shown.host.pictures.values()) {
      if (shown.marked.has(picture)) continue;
      shown.marked.add(picture);
      shown.colours = shown.colours || new Uint32Array((1 << 24) / 32);
      taken = markColours(shown.colours, picture) || taken;
    }
    if (shown.key === null || taken) {  // -1 once every colour is taken: looked for no more
      shown.key = shown.colours === null ? kFirstKey : freeColour(shown.colours, kFirstKey);
      shown.keyed = false;
    }
    if (shown.key < 0) return false;
    if (!shown.keyed) {
      shown.convert.FillKey(shown.host.frameAddress, shown.host.frameBytes, shown.key);
      shown.keyed = true;
    }
    return true;
  }

  // Each colour of a picture (rows of 3 * width bytes filled to a multiple of
  // 4, as the host hands them over) as a bit; true where the key was one.
  function markColours(colours, {width, height, bits}) {
    const key = loop.shown.key;
    let taken = false;
    const rowBytes = (width * 3 + 3) & ~3;
    for (let y = 0; y < height; ++y) {
      for (let at = y * rowBytes, end = at + width * 3; at < end; at += 3) {
        const colour = bits[at] | (bits[at + 1] << 8) | (bits[at + 2] << 16);
        colours[colour >>> 5] |= 1 << (colour & 31);
        if (colour === key) taken = true;
      }
    }
    return taken;
  }

  // The first colour from `start` on (going round) that no picture holds, or -1.
  function freeColour(colours, start) {
    for (let n = 0; n < 1 << 24; ++n) {
      const colour = (start + n) & 0xFFFFFF;
      if ((colours[colour >>> 5] & (1 << (colour & 31))) === 0) return colour;
    }
    return -1;
  }

  // Views of the whole memory, bytes and words, made again once growth has
  // replaced it.
  function memoryViews() {
    const shown = loop.shown;
    const buffer = shown.host.memory.buffer;
    if (shown.memory === null || shown.memory.bytes.buffer !== buffer) {
      shown.memory = {bytes: new Uint8Array(buffer), words: new Uint32Array(buffer)};
    }
    return shown.memory;
  }

  function drawPicture(texture) {
    const {gl, picture} = loop.gl;
    gl.useProgram(picture);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }

  // The painted runs over the background texture. Too many, and the
  // background goes under the frame in memory and the frame is shown whole.
  function showRuns() {
    const {gl, runs, keyLocation, backgroundTexture, blocksTexture, runsTexture, capacity, width, height} = loop.gl;
    const shown = loop.shown;
    const host = shown.host;
    if (shown.blocks === null) {
      shown.blocks = {bytes: host.obtain(capacity * 48), runs: host.obtain(capacity * 8), count: host.obtain(4)};
    }
    const made = shown.blocks;
    const collectStart = performance.now();
    const runCount = shown.convert.CollectPainted(host.frameAddress, width, height, shown.key, made.bytes, made.runs,
                                                  capacity, made.count);
    if (runCount < 0) {
      stats.wholeFrames += 1;
      drawOverBackground();
      showWholeFrame();
      return;
    }
    stats.collectTotalMs += performance.now() - collectStart;
    stats.runs += runCount;
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, backgroundTexture);
    if (shown.shownBackground !== page.backgroundBytes) {
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width * 3, height, gl.RED, gl.UNSIGNED_BYTE, page.backgroundBytes);
      shown.shownBackground = page.backgroundBytes;
    }
    drawPicture(backgroundTexture);
    if (runCount === 0) return;
    const memory = memoryViews();
    const blockCount = memory.words[made.count / 4];
    stats.blocks += blockCount;
    gl.activeTexture(gl.TEXTURE1);
    gl.bindTexture(gl.TEXTURE_2D, blocksTexture);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, kBlocksPerRow * 48, Math.ceil(blockCount / kBlocksPerRow), gl.RED_INTEGER,
                     gl.UNSIGNED_BYTE, memory.bytes, made.bytes);
    gl.activeTexture(gl.TEXTURE2);
    gl.bindTexture(gl.TEXTURE_2D, runsTexture);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, kRunsPerRow, Math.ceil(runCount / kRunsPerRow), gl.RG_INTEGER, gl.UNSIGNED_INT,
                     memory.words, made.runs / 4);
    gl.useProgram(runs);
    const key = shown.key;
    gl.uniform3ui(keyLocation, key & 0xFF, (key >> 8) & 0xFF, key >> 16);
    gl.drawArrays(gl.TRIANGLES, 0, runCount * 6);
  }

  // The frame in memory, background and all, as the texture.
  function showWholeFrame() {
    const {gl, frameTexture, width, height} = loop.gl;
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, frameTexture);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width * 3, height, gl.RED, gl.UNSIGNED_BYTE, memoryViews().bytes, loop.shown.host.frameAddress);
    drawPicture(frameTexture);
  }

  function showWith2d() {
    const shown = loop.shown;
    const {width, height} = shown;
    if (shown.pixels === 0) shown.pixels = shown.host.obtain(width * height * 4);
    shown.convert.FrameToRgba(shown.host.frameAddress, shown.pixels, width, height);
    // An ImageData over the plug-in's memory, made again once growth has
    // replaced the buffer.
    const buffer = shown.host.memory.buffer;
    if (shown.image === null || shown.image.data.buffer !== buffer) {
      shown.image = new ImageData(new Uint8ClampedArray(buffer, shown.pixels, width * height * 4), width, height);
    }
    loop.context.putImageData(shown.image, 0, 0);
  }

  // Time paused or held does not count as time to catch up on.
  function resetClock() {
    loop.lastTime = performance.now();
  }

  // For the tests: hold the timer, then tick and paint by hand.
  function hold(held) {
    page.held = held;
    resetClock();
    requestFrame();
  }
  function step(ticks) {
    paint(ticks);
  }

  // Each figure in a box of its own and of fixed width, so the line keeps its
  // shape as the numbers change.
  function showStats() {
    if (loop.countsStale) showCounts();
    const now = performance.now();
    const seconds = (now - stats.since) / 1000;
    const rate = seconds > 0 ? (stats.ticks - (stats.lastTicks || 0)) / seconds : 0;
    stats.lastTicks = stats.ticks;
    stats.since = now;
    const figures = [`${page.screen.width}x${page.screen.height}`, `${rate.toFixed(0).padStart(3)} ticks/s`,
                   `frame ${stats.frameMs.toFixed(2).padStart(5)} ms`, `Draw ${stats.drawMs.toFixed(2).padStart(5)} ms`];
    const box = $('stats');
    if (box.children.length !== figures.length) box.replaceChildren(...figures.map(() => document.createElement('span')));
    // Written only when they change: paused, nothing is redone.
    figures.forEach((text, index) => setText(box.children[index], (index > 0 ? ' · ' : '') + text));
  }

  return {prepare, attach, requestFrame, paint, resetClock, hold, step, showStats, shownFrame};
}
