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

function createFrameLoop(page, stats, convertModule, parts) {
  const loop = {
    lastTime: performance.now(),
    tickDebt: 0,
    frameAsked: false,
    context: null,
    conversion: null,  // the canvas pixels beside the frame, in the plug-in's memory
  };

  // The frame converter works in the plug-in's memory, so each host gets its own.
  async function prepare(host) {
    return (await WebAssembly.instantiate(convertModule, {env: {memory: host.memory}})).exports;
  }

  function attach(host, convert) {
    const {width, height} = page.screen;
    const canvas = $('screen');
    canvas.width = width;
    canvas.height = height;
    loop.context = canvas.getContext('2d', {alpha: false});
    loop.conversion = {convert, pixels: host.obtain(width * height * 4), image: null};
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
    page.host.frame().set(page.backgroundBytes);  // the game's own picture first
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
    stats.maxFrameMs = Math.max(stats.maxFrameMs, frameMs);
    if (frameMs > 1000 / 60) stats.longFrames += 1;
    parts.commands.showCounts();
  }

  function showFrame() {
    const {width, height} = page.screen;
    const conversion = loop.conversion;
    conversion.convert.FrameToRgba(page.host.frameAddress, conversion.pixels, width, height);
    // An ImageData over the plug-in's memory, made again once growth has
    // replaced the buffer.
    const buffer = page.host.memory.buffer;
    if (conversion.image === null || conversion.image.data.buffer !== buffer) {
      conversion.image = new ImageData(new Uint8ClampedArray(buffer, conversion.pixels, width * height * 4), width, height);
    }
    loop.context.putImageData(conversion.image, 0, 0);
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
