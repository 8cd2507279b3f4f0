// dom.js - the small helpers every module of the page uses: finding an
// element, writing text only when it changes, bytes from base64 or a file,
// saving bytes as a download, and accepting a dropped file.
//
//   $('seed').textContent = '0x1234abcd';
//   setText($('density'), sentence);            // no DOM write if unchanged
//   `${n} ${plural(n, 'tick')}`                 // "1 tick", "2 ticks"
//   saveBytes(bytes, 'near.bmp', 'image/bmp');
//   acceptDrops(element, (file) => use(file));

export function $(id) {
  return document.getElementById(id);
}

export function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

// "1 tick", "2 ticks".
export function plural(count, word) {
  return Number(count) === 1 ? word : `${word}s`;
}

export function codeElement(text) {
  return Object.assign(document.createElement('code'), {textContent: text});
}

export function decodeBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

export function encodeBase64(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; ++i) binary += String.fromCharCode(bytes[i]);
  return btoa(binary);
}

export function fileBytes(file) {
  return file.arrayBuffer().then((buffer) => new Uint8Array(buffer));
}

// The link is in the document while it is clicked, and its address lives
// on for a minute: browsers read a blob after the click returns, some only
// from a link in the page, and a slow machine may take seconds to start.
export function saveBytes(bytes, name, type) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([bytes], {type}));
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

export function acceptDrops(element, use) {
  element.addEventListener('dragover', (event) => {
    event.preventDefault();
    element.classList.add('dragging');
  });
  element.addEventListener('dragleave', () => element.classList.remove('dragging'));
  element.addEventListener('drop', (event) => {
    event.preventDefault();
    element.classList.remove('dragging');
    if (event.dataTransfer.files.length > 0) use(event.dataTransfer.files[0]);
  });
}

// A field's committed value, shown: Escape in the field goes back to it
// (keys.js), not to what the field held when it got the focus.
export function showCommitted(field, value) {
  field.value = value;
  field.dataset.focusValue = value;
}
