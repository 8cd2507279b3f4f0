// frame_loop.js - the frame path: ticks the plug-in as a game's timer would,
// at the chosen rate, puts the background back, lets the plug-in draw, and
// shows the frame on the canvas; with the figures in the header.
//
//   const frames = createFrameLoop(page, stats, convertModule, parts);
//   const path = await frames.prepare(host);  // before the host is taken on
//   frames.attach(host, path);                // the canvas for page.screen
//   frames.requestFrame();                    // after anything that changes the picture
//   frames.hold(true); frames.step(3);        // the tests tick by hand
//
// Paused (or held by a test) with nothing changed, no frame is even asked
// for. `parts` is the page's modules (main.js).
//
// The frame goes to the canvas as the plug-in painted it: with WebGL2 its
// bytes are the texture, uploaded straight from the plug-in's memory, and a
// shader reads them; without WebGL2 (or once its context is lost) a small
// module turns them into canvas pixels for putImageData. The page's address
// can choose: ?canvas=2d or ?canvas=webgl2 (which fails where there is none).
// stats.path says which one shows the frame.

// The texture is the frame's bytes as they lie, one byte a texel (R8, no
// conversion on the way to the GPU), width * 3 texels a row. Its rows run
// bottom-up, as the drawing buffer's do, so a pixel's row is its own; its
// three bytes are blue, green, red.
const kFrameVertexShader = `#version 300 es
void main() {
  // One triangle over the whole screen: (-1, -1), (3, -1), (-1, 3).
  gl_Position = vec4(float((gl_VertexID & 1) << 2) - 1.0, float((gl_VertexID & 2) << 1) - 1.0, 0.0, 1.0);
}`;
const kFrameFragmentShader = `#version 300 es
precision highp float;
uniform highp sampler2D frame;
out vec4 colour;
void main() {
  ivec2 at = ivec2(gl_FragCoord.xy) * ivec2(3, 1);
  float blue = texelFetch(frame, at, 0).r;
  float green = texelFetch(frame, at + ivec2(1, 0), 0).r;
  float red = texelFetch(frame, at + ivec2(2, 0), 0).r;
  colour = vec4(red, green, blue, 1.0);
}`;

const kCountsEveryMs = 250;

function createFrameLoop(page, stats, convertModule, parts) {
  const wanted = new URLSearchParams(location.search).get('canvas');
  const loop = {
    lastTime: performance.now(),
    tickDebt: 0,
    frameAsked: false,
    gl: null,       // the WebGL2 path while it lasts: {gl, texture, width, height}
    context: null,  // the 2D path's context
    triedGl: false,
    countsShown: 0,
    countsStale: false,
    shown: null,    // this host's blocks in its memory: the background's copy, the 2D path's pixels
  };

  // The converter works in the plug-in's memory, so each host gets its own.
  async function prepare(host) {
    return (await WebAssembly.instantiate(convertModule, {env: {memory: host.memory}})).exports;
  }

  function attach(host, convert) {
    const {width, height} = page.screen;
    // The size goes with the host: page.screen may already name the next one
    // while a restart is still under way.
    loop.shown = {host, convert, width, height, background: host.obtain(host.frameBytes), copied: null, memory: null, pixels: 0,
                  image: null};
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

  // ---- WebGL2: the frame's bytes as a texture, the shader swaps them --------

  function startWebGl() {
    const canvas = $('screen');
    // No alpha, no smoothing, and a drawing buffer that keeps the frame
    // (for the PNG still and readers of the canvas) until the next one.
    const attributes = {alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
                        preserveDrawingBuffer: true, failIfMajorPerformanceCaveat: wanted !== 'webgl2'};
    if (wanted !== 'webgl2' && drawsInSoftware(attributes)) return null;
    const gl = canvas.getContext('webgl2', attributes);
    if (gl === null) return null;
    const program = gl.createProgram();
    for (const [type, source] of [[gl.VERTEX_SHADER, kFrameVertexShader], [gl.FRAGMENT_SHADER, kFrameFragmentShader]]) {
      const shader = gl.createShader(type);
      gl.shaderSource(shader, source);
      gl.compileShader(shader);
      gl.attachShader(program, shader);
    }
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {  // lost already, or a broken driver
      replaceCanvas();
      return null;
    }
    gl.useProgram(program);
    // Rows of width * 3 bytes, packed.
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
    canvas.addEventListener('webglcontextlost', () => fallBackTo2d());
    return {gl, texture: null, width: 0, height: 0};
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

  // False where the texture cannot be that wide (WebGL2 promises 2048
  // texels; most GPUs take 8192 or more).
  function sizeWebGl(width, height) {
    const {gl} = loop.gl;
    if (loop.gl.width === width && loop.gl.height === height) return true;
    if (width * 3 > gl.getParameter(gl.MAX_TEXTURE_SIZE) || height > gl.getParameter(gl.MAX_TEXTURE_SIZE)) return false;
    gl.deleteTexture(loop.gl.texture);
    const texture = gl.createTexture();
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.texStorage2D(gl.TEXTURE_2D, 1, gl.R8, width * 3, height);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
    gl.viewport(0, 0, width, height);
    Object.assign(loop.gl, {texture, width, height});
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
    restoreBackground();  // the game's own picture first
    const drawStart = performance.now();
    page.host.draw(null);
    const drawEnd = performance.now();
    showFrame();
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

  // The background lives beside the frame in the plug-in's memory, copied
  // there once for each new background or host; each frame it is one
  // memory.copy away.
  function restoreBackground() {
    const {host, convert, background} = loop.shown;
    if (loop.shown.copied !== page.backgroundBytes) {
      new Uint8Array(host.memory.buffer).set(page.backgroundBytes, background);
      loop.shown.copied = page.backgroundBytes;
    }
    convert.CopyBytes(host.frameAddress, background, host.frameBytes);
  }

  function showFrame() {
    if (loop.gl !== null && loop.gl.gl.isContextLost()) fallBackTo2d();
    if (loop.gl !== null) showWithWebGl();
    else showWith2d();
  }

  function showWithWebGl() {
    const {gl, width, height} = loop.gl;
    const shown = loop.shown;
    // A view of the whole memory, made again once growth has replaced it.
    const buffer = shown.host.memory.buffer;
    if (shown.memory === null || shown.memory.buffer !== buffer) shown.memory = new Uint8Array(buffer);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width * 3, height, gl.RED, gl.UNSIGNED_BYTE, shown.memory, shown.host.frameAddress);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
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

  return {prepare, attach, requestFrame, paint, resetClock, hold, step, showStats};
}
