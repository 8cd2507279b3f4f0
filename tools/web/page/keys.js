// keys.js - the preview's keys on the page: the browser's key names mapped
// to the shared key table's, which key presses the page leaves to a focused
// control, the lines the previews' code sends for a key, and the key list.
//
//   const keys = createKeys(page, data, core, parts);  // listens from here on
//   keys.render();                                     // once: the Keys list
//
// `parts` is the page's modules (main.js).

function createKeys(page, data, core, parts) {
  // The preview's key names (the shared key table) as the browser reports
  // keys: event.key for characters and arrows, event.code for the keypad.
  const keyNames = {space: ' ', escape: 'Escape', up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight'};
  const keypadNames = {'keypad+': 'NumpadAdd', 'keypad-': 'NumpadSubtract'};
  const keyShown = {space: 'Space', up: '↑', down: '↓', left: '←', right: '→', 'Esc': 'Esc'};

  function keyNameOf(event) {
    for (const binding of data.keys) {
      for (const name of binding.keys) {
        if (keypadNames[name] === event.code || (!(name in keypadNames) && (keyNames[name] || name) === event.key)) {
          return name;
        }
      }
    }
    return null;
  }

  function render() {
    const list = $('key-list');
    // Quitting, the panel and the clipboard are the preview window's own.
    const windowOnly = new Set(['quit', 'panel', 'copy']);
    const quits = new Set(data.keys.filter((k) => windowOnly.has(k.action)).map((k) => k.does));
    for (const line of data.keyLines) {
      if (quits.has(line.does)) continue;
      const dt = document.createElement('dt');
      dt.innerHTML = line.keys.split(' ').map((k) => `<kbd>${keyShown[k] || k}</kbd>`).join(' ');
      const dd = document.createElement('dd');
      dd.textContent = line.does;
      list.append(dt, dd);
    }
  }

  // The page's keys work wherever the focus is, with these exceptions: a
  // focused slider, number field or menu keeps its arrows (and page keys),
  // and a number field keeps what a whole number is typed with.
  function keyBelongsToFocusedControl(event) {
    const target = event.target;
    const arrows = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End'];
    const isInput = target instanceof HTMLInputElement;
    const isSlider = target instanceof HTMLElement && target.getAttribute('role') === 'slider';
    if (isSlider || (isInput && target.type === 'number') || target instanceof HTMLSelectElement) {
      if (arrows.includes(event.key)) return true;
    }
    if (isInput && target.type === 'number' && /^[0-9+-]$/.test(event.key)) return true;
    if (isInput && !['range', 'number', 'color', 'file'].includes(target.type)) return true;
    return target instanceof HTMLTextAreaElement || (target instanceof HTMLElement && target.isContentEditable);
  }

  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (keyBelongsToFocusedControl(event)) return;
    const name = keyNameOf(event);
    if (name === null) return;
    // Quitting has no meaning on a page: no lines.
    const lines = core.keyCommands(name, parts.plugin.sLine(), page.paused);
    if (lines.length === 0) return;
    // Handled here only: no scrolling, no button press, no menu change.
    event.preventDefault();
    parts.commands.sendLines(lines);
    const said = {p: 'pause', r: 'pause', h: 'stop', e: 'empty', f: 'fill'}[lines[0]];
    if (said) parts.commands.announceCommand(said);
  }, true);

  return {render};
}
