// canvas2d_renderer.js - the 2D path, without WebGL2 (or once its context is
// lost): the background goes under the frame in memory, and the frame
// converter turns the frame into canvas pixels for putImageData.
//
//   const renderer = start2d(canvas);
//   restoreBackground(); host.draw(null); renderer.show();

import {shown} from './frame_memory.js';

export function start2d(canvas) {
  const context = canvas.getContext('2d', {alpha: false});
  // This host's canvas pixels in its memory, and an ImageData over them.
  let own = {host: null, pixels: 0, image: null};

  function show() {
    const {width, height} = shown;
    if (own.host !== shown.host) own = {host: shown.host, pixels: shown.host.obtain(width * height * 4), image: null};
    shown.convert.FrameToRgba(shown.host.frameAddress, own.pixels, width, height);
    // Made again once growth has replaced the buffer.
    const buffer = shown.host.memory.buffer;
    if (own.image === null || own.image.data.buffer !== buffer) {
      own.image = new ImageData(new Uint8ClampedArray(buffer, own.pixels, width * height * 4), width, height);
    }
    context.putImageData(own.image, 0, 0);
  }

  return {show};
}
