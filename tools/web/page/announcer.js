// announcer.js - what a screen reader hears as the page works: a polite
// region that speaks at most once every few seconds, the latest text waiting
// for its turn rather than a stream of counts.
//
//   announce('Filled: 216 flakes live.');   // true as a second argument: at once

import {$} from './dom.js';

const kAnnounceGap = 3000;
const announcer = {last: -Infinity, pending: null, timer: 0};

export function announce(text, now = false) {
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
