// accessibility.js - what a screen reader hears and a system asking for
// reduced motion gets: a polite announcer that speaks at most once every few
// seconds, the game screen described in words, and a still start.
//
//   const access = createAccessibility(page, parts);
//   access.announce('Filled: 216 flakes live.');   // true as a second argument: at once
//   access.describeScreen();                       // after anything the screen shows changed
//   access.startPausedForReducedMotion();          // once, before the plug-in starts
//
// `parts` is the page's modules (main.js).

function createAccessibility(page, parts) {
  // A polite region that speaks at most once every few seconds: the latest
  // text waits for its turn rather than a stream of counts.
  const kAnnounceGap = 3000;
  const announcer = {last: -Infinity, pending: null, timer: 0};

  function announce(text, now = false) {
    const say = () => {
      announcer.last = performance.now();
      announcer.timer = 0;
      $('announcer').textContent = announcer.pending;
      announcer.pending = null;
    };
    announcer.pending = text;
    const wait = announcer.last + kAnnounceGap - performance.now();
    if (now || wait <= 0) {
      clearTimeout(announcer.timer);
      say();
    } else if (!announcer.timer) {
      announcer.timer = setTimeout(say, wait);
    }
  }

  // The canvas's description: what the screen shows, in words.
  function describeScreen() {
    const {width, height} = page.screen;
    const backgrounds = {night: 'the night picture', colour: `plain ${page.background.colour}`, picture: 'your picture'};
    const state = page.released ? 'released, so nothing falls' :
      `${page.live || 0} ${plural(page.live || 0, 'flake')} in three layers (${page.flakes.map((f) => f.name).join(', ')}) with ${parts.plugin.sLine()}`;
    const label = `The game screen, ${width} by ${height} pixels: ${state}, over ` +
                  `${backgrounds[page.background.kind]}${page.paused ? '; paused' : ''}.`;
    if ($('screen').getAttribute('aria-label') !== label) $('screen').setAttribute('aria-label', label);
  }

  // A system that asks for reduced motion gets a still screen first, a note
  // saying why, and a Play button.
  function startPausedForReducedMotion() {
    if (!window.matchMedia('(prefers-reduced-motion: reduce)').matches) return;
    page.paused = true;
    page.motionNote = true;
    $('act-pause').setAttribute('aria-pressed', 'true');
    $('act-step').disabled = false;
  }

  return {announce, describeScreen, startPausedForReducedMotion};
}
