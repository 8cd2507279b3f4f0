// webgl2_renderer.js - the WebGL2 path: the background a texture, uploaded
// once, and over it only the 16-pixel blocks the plug-in painted (under a
// tenth of the frame in a blizzard), drawn where they are not the key colour
// (key_colour.js), while the frame converter puts the key back. Where every
// colour is in some picture, or over a quarter of a frame's blocks are
// painted, the frame is the texture whole, background and all.
//
//   const renderer = startWebGl(canvas, wanted, onLost);  // null: none, or drawn in software unasked
//   renderer.size(640, 480);       // false where the GPU's textures are too narrow
//   renderer.showRuns();           // after Draw over the key
//   renderer.showWholeFrame();     // after Draw over the background
//   renderer.lost();               // the context is gone: the 2D path takes over

import {countRuns, countWholeFrame} from './figures.js';
import {drawOverBackground, memoryViews, shown} from './frame_memory.js';
import {currentKey} from './key_colour.js';
import {page} from './state.js';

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
// y << 16 (y counted from the lowest row), its first block | its blocks <<
// 19 (frame_convert.cpp's CollectPainted); it ends after its last block or
// at the row's end. Its pixels' bytes lie one after the other from its first block on in
// the blocks texture (R8UI, rows of kBlocksPerRow blocks of 48 bytes), and
// those that are the key are not drawn. Plain triangles, no instances:
// instanced drawing is far slower on some renderers (SwiftShader).
const kBlocksPerRow = 32;
const kRunsPerRow = 1024;
// The blocks a frame may send: a block's index fits in 19 bits.
const kBlockIndexBits = 19;
const kMostBlocksSent = 1 << kBlockIndexBits;
const kRunVertexShader = `#version 300 es
uniform highp usampler2D runs;
uniform vec2 size;
flat out int column0;
void main() {
  int index = gl_VertexID / 6;
  int corner = gl_VertexID % 6;  // (left, bottom), right, left top; right bottom, right top, left top
  uvec2 run = texelFetch(runs, ivec2(index % ${kRunsPerRow}, index / ${kRunsPerRow}), 0).rg;
  uint left = run.x & 0xFFFFu;
  uint right = corner == 1 || corner == 3 || corner == 4 ? min(left + (run.y >> ${kBlockIndexBits}) * 16u, uint(size.x)) - left : 0u;
  uint up = corner == 2 || corner >= 4 ? 1u : 0u;
  gl_Position = vec4(vec2(left + right, (run.x >> 16) + up) / size * 2.0 - 1.0, 0.0, 1.0);
  // Where in the blocks column 0 would lie, were it in the run.
  column0 = int(run.y & ${kMostBlocksSent - 1}u) * 48 - int(left) * 3;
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

// The renderer on `canvas`, or null where there is no WebGL2 (or, unless
// `asked`, only one drawn in software) or its programs do not build: the
// canvas is then left without a context. `onLost` runs once the context is.
export function startWebGl(canvas, asked, onLost) {
  // No alpha, no smoothing, and a drawing buffer that keeps the frame
  // (for the PNG still and readers of the canvas) until the next one.
  const attributes = {alpha: false, antialias: false, depth: false, stencil: false, premultipliedAlpha: false,
                      preserveDrawingBuffer: true, failIfMajorPerformanceCaveat: !asked};
  if (!asked && drawsInSoftware(attributes)) return null;
  const gl = canvas.getContext('webgl2', attributes);
  if (gl === null) return null;
  const picture = buildProgram(gl, kPictureVertexShader, kPictureFragmentShader);
  const runs = buildProgram(gl, kRunVertexShader, kRunFragmentShader);
  if (picture === null || runs === null) return null;  // lost already, or a broken driver
  gl.useProgram(picture);
  gl.uniform1i(gl.getUniformLocation(picture, 'picture'), 0);
  gl.useProgram(runs);
  gl.uniform1i(gl.getUniformLocation(runs, 'blocks'), 1);
  gl.uniform1i(gl.getUniformLocation(runs, 'runs'), 2);
  const keyLocation = gl.getUniformLocation(runs, 'key');
  // Rows of width * 3 bytes, packed.
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
  canvas.addEventListener('webglcontextlost', () => onLost());
  const own = {frameTexture: null, backgroundTexture: null, blocksTexture: null, runsTexture: null, capacity: 0, width: 0,
               height: 0, blocks: null, blocksHost: null, shownBackground: null};

  // False where the textures cannot be that wide (WebGL2 promises 2048
  // texels; most GPUs take 8192 or more).
  function size(width, height) {
    if (own.width === width && own.height === height) return true;
    const most = gl.getParameter(gl.MAX_TEXTURE_SIZE);
    if (width * 3 > most || height > most) return false;
    for (const name of ['frameTexture', 'backgroundTexture', 'blocksTexture', 'runsTexture']) gl.deleteTexture(own[name]);
    const rows = Math.min(most, kMostBlocksSent / kBlocksPerRow, Math.ceil((width * height / 16) * kMostBlocks / kBlocksPerRow));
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
    Object.assign(own, {frameTexture, backgroundTexture, blocksTexture, runsTexture, capacity, width, height});
    return true;
  }

  function drawPicture(texture) {
    gl.useProgram(picture);
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, texture);
    gl.drawArrays(gl.TRIANGLES, 0, 3);
  }

  // The painted runs over the background texture. Too many, and the
  // background goes under the frame in memory and the frame is shown whole.
  function showRuns() {
    const {backgroundTexture, blocksTexture, runsTexture, capacity, width, height} = own;
    const host = shown.host;
    // Room in this host's memory for what is collected.
    if (own.blocksHost !== host) {
      own.blocks = {bytes: host.obtain(capacity * 48), runs: host.obtain(capacity * 8), count: host.obtain(4)};
      own.blocksHost = host;
      own.shownBackground = null;
    }
    const made = own.blocks;
    const key = currentKey();
    const collectStart = performance.now();
    const runCount = shown.convert.CollectPainted(host.frameAddress, width, height, key, made.bytes, made.runs,
                                                  capacity, made.count);
    if (runCount < 0) {
      drawOverBackground();
      showWholeFrame();
      return;
    }
    const collectMs = performance.now() - collectStart;
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, backgroundTexture);
    if (own.shownBackground !== page.backgroundBytes) {
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width * 3, height, gl.RED, gl.UNSIGNED_BYTE, page.backgroundBytes);
      own.shownBackground = page.backgroundBytes;
    }
    drawPicture(backgroundTexture);
    if (runCount === 0) {
      countRuns(0, 0, collectMs);
      return;
    }
    const memory = memoryViews();
    const blockCount = memory.words[made.count / 4];
    countRuns(runCount, blockCount, collectMs);
    gl.activeTexture(gl.TEXTURE1);
    gl.bindTexture(gl.TEXTURE_2D, blocksTexture);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, kBlocksPerRow * 48, Math.ceil(blockCount / kBlocksPerRow), gl.RED_INTEGER,
                     gl.UNSIGNED_BYTE, memory.bytes, made.bytes);
    gl.activeTexture(gl.TEXTURE2);
    gl.bindTexture(gl.TEXTURE_2D, runsTexture);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, kRunsPerRow, Math.ceil(runCount / kRunsPerRow), gl.RG_INTEGER, gl.UNSIGNED_INT,
                     memory.words, made.runs / 4);
    gl.useProgram(runs);
    gl.uniform3ui(keyLocation, key & 0xFF, (key >> 8) & 0xFF, key >> 16);
    gl.drawArrays(gl.TRIANGLES, 0, runCount * 6);
  }

  // The frame in memory, background and all, as the texture.
  function showWholeFrame() {
    const {frameTexture, width, height} = own;
    countWholeFrame();
    gl.activeTexture(gl.TEXTURE0);
    gl.bindTexture(gl.TEXTURE_2D, frameTexture);
    gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width * 3, height, gl.RED, gl.UNSIGNED_BYTE, memoryViews().bytes, shown.host.frameAddress);
    drawPicture(frameTexture);
  }

  return {size, showRuns, showWholeFrame, lost: () => gl.isContextLost()};
}
