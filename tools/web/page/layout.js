// layout.js - where the game screen sits: the fit or chosen zoom, pixel for
// pixel when it can be, the note under it, and panning a zoomed screen by
// dragging, and the room the screen kept in view takes. The page's
// arrangement itself is page.css's.
//
//   startLayout();   // listens to the zoom buttons, the room and restarts from here on
//
// It owns page.zoom and page.shownScale.

import {$} from './dom.js';
import {onChange, page} from './state.js';

// Fit: the largest whole zoom that fits the room, pixel for pixel, or a
// smooth reduction when even 1:1 does not fit. A chosen zoom shows the
// screen at that size, panned by scrolling or dragging.
function fitScreen() {
  const canvas = $('screen');
  const view = $('screen-view');
  const {width, height} = page.screen;
  $('drop-stage').style.setProperty('--screen-aspect', `${width} / ${height}`);
  const room = {width: view.clientWidth, height: view.clientHeight};
  let scale = page.zoom;
  if (scale === 'fit') {
    const fits = Math.min(room.width / width, room.height / height);
    scale = fits >= 1 ? Math.floor(fits) : fits;
  }
  if (!(scale > 0)) return;  // not laid out yet
  const exact = Number.isInteger(scale);
  canvas.style.width = `${Math.floor(width * scale)}px`;
  canvas.style.height = `${Math.floor(height * scale)}px`;
  canvas.classList.toggle('exact', exact);
  const pans = page.zoom !== 'fit' && (width * scale > room.width || height * scale > room.height);
  view.classList.toggle('panning', pans);
  const percent = Math.round(scale * 100);
  $('scale-note').textContent = `${width}x${height} at ${percent}%` + (exact ? '' : ', smoothed') + (pans ? ', drag to pan' : '');
  page.shownScale = scale;
  for (const button of document.querySelectorAll('[data-zoom]')) {
    button.setAttribute('aria-pressed', String(button.dataset.zoom === String(page.zoom)));
  }
}

// A new zoom starts from the middle of the screen.
function setZoom(zoom) {
  page.zoom = zoom === 'fit' ? 'fit' : Number(zoom);
  fitScreen();
  const view = $('screen-view');
  view.scrollLeft = (view.scrollWidth - view.clientWidth) / 2;
  view.scrollTop = (view.scrollHeight - view.clientHeight) / 2;
}

// Dragging a zoomed screen moves it, as a map does.
function enablePanning() {
  const view = $('screen-view');
  let grab = null;
  view.addEventListener('pointerdown', (event) => {
    if (!view.classList.contains('panning') || event.button !== 0) return;
    grab = {x: event.clientX, y: event.clientY, left: view.scrollLeft, top: view.scrollTop};
    view.setPointerCapture(event.pointerId);
    view.classList.add('grabbing');
  });
  view.addEventListener('pointermove', (event) => {
    if (grab === null) return;
    view.scrollLeft = grab.left - (event.clientX - grab.x);
    view.scrollTop = grab.top - (event.clientY - grab.y);
  });
  const release = () => {
    grab = null;
    view.classList.remove('grabbing');
  };
  view.addEventListener('pointerup', release);
  view.addEventListener('pointercancel', release);
}

export function startLayout() {
  onChange('restart', fitScreen);
  for (const button of document.querySelectorAll('[data-zoom]')) {
    button.addEventListener('click', () => setZoom(button.dataset.zoom));
  }
  new ResizeObserver(() => fitScreen()).observe($('screen-view'));
  // On a narrow window the screen and the commands stay at the top: what
  // the focus or a link scrolls to stops below them, not under them.
  new ResizeObserver(() => {
    const kept = $('stage-top').getBoundingClientRect().height;
    document.documentElement.style.setProperty('--stage-top-height', `${Math.ceil(kept)}px`);
  }).observe($('stage-top'));
  enablePanning();
}
