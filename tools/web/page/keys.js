// keys.js - the preview's keys on the page: the browser's key names mapped
// to the shared key table's, which key presses the page leaves to a focused
// control, the lines the previews' code sends for a key, and the key list.
//
//   startKeys();   // once: the Keys list, and the page's keys from here on

import {keyCommand} from './commands.js';
import {$, codeElement} from './dom.js';
import {data} from './state.js';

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

function renderKeyList() {
  const list = $('key-list');
  // Quitting, the panel and the clipboard are the preview window's own.
  const windowOnly = new Set(['quit', 'panel', 'copy']);
  const quits = new Set(data.keys.filter((k) => windowOnly.has(k.action)).map((k) => k.does));
  for (const line of data.keyLines) {
    if (quits.has(line.does)) continue;
    const dt = document.createElement('dt');
    dt.innerHTML = line.keys.split(' ').map((k) => `<kbd>${keyShown[k] || k}</kbd>`).join(' ');
    // "(p / r)" names the lines a key sends, not more keys: said so, as code.
    const dd = document.createElement('dd');
    const sends = /^(.*) \(([^)]+)\)$/.exec(line.does);
    if (sends) dd.append(`${sends[1]} (sends `, codeElement(sends[2]), ')');
    else dd.textContent = line.does;
    list.append(dt, dd);
  }
}

// The page's keys work wherever the focus is, except for the keys the
// focused control takes itself: a field or menu takes every key (what is
// typed is the field's, never a shortcut; Escape leaves it), a button,
// summary or colour well takes Space and Enter (they press it), a link
// Enter, and a slider its arrows and page keys.
const fieldTypes = new Set(['text', 'number', 'search', 'email', 'url', 'tel', 'password']);
function takesEveryKey(target) {
  if (target instanceof HTMLInputElement) return fieldTypes.has(target.type);
  return target instanceof HTMLSelectElement || target instanceof HTMLTextAreaElement ||
         (target instanceof HTMLElement && target.isContentEditable);
}
function keyBelongsToFocusedControl(event) {
  const target = event.target;
  if (!(target instanceof HTMLElement)) return false;
  if (takesEveryKey(target)) return true;
  const presses = 'button, summary, input[type="color"], input[type="file"], input[type="checkbox"]';
  if (event.key === ' ' || event.key === 'Enter') return target.matches(event.key === ' ' ? presses : `${presses}, a[href]`);
  const sliderKeys = ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'PageUp', 'PageDown', 'Home', 'End'];
  return target.getAttribute('role') === 'slider' && sliderKeys.includes(event.key);
}

export function startKeys() {
  renderKeyList();
  // Escape leaves a field as it was last committed (when the focus came, or
  // by Enter since: showCommitted): what was typed since is dropped, and the
  // page's keys work again.
  document.addEventListener('focusin', (event) => {
    if (event.target instanceof HTMLInputElement) event.target.dataset.focusValue = event.target.value;
  });
  document.addEventListener('keydown', (event) => {
    const target = event.target;
    if (event.key !== 'Escape' || !(target instanceof HTMLElement) || !takesEveryKey(target)) return;
    if (target instanceof HTMLSelectElement) return target.blur();
    if (target instanceof HTMLInputElement && 'focusValue' in target.dataset) target.value = target.dataset.focusValue;
    target.blur();
  });

  document.addEventListener('keydown', (event) => {
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (keyBelongsToFocusedControl(event)) return;
    const name = keyNameOf(event);
    // Quitting has no meaning on a page: no lines. A key that sends lines
    // is handled here only: no scrolling, no button press, no menu change.
    if (name !== null && keyCommand(name)) event.preventDefault();
  }, true);
}
