// The page: the PC's screen in a terminal (xterm.js), kvn in a worker, and
// drive C: kept in the browser's IndexedDB, with upload and download.
'use strict';

const RING_BYTES = 4096;
const MAILBOX_BYTES = 4 * 1024 * 1024;
const statusLine = document.getElementById('status');
const say = (text) => { statusLine.textContent = text; };

// The PC's sixteen colours in the terminal's ANSI order.
const theme = {
  background: '#000000', foreground: '#AAAAAA', cursor: '#AAAAAA',
  black: '#000000', red: '#AA0000', green: '#00AA00', yellow: '#AA5500',
  blue: '#0000AA', magenta: '#AA00AA', cyan: '#00AAAA', white: '#AAAAAA',
  brightBlack: '#555555', brightRed: '#FF5555', brightGreen: '#55FF55',
  brightYellow: '#FFFF55', brightBlue: '#5555FF', brightMagenta: '#FF55FF',
  brightCyan: '#55FFFF', brightWhite: '#FFFFFF',
};
const term = new Terminal({cols: 80, rows: 25, theme, cursorBlink: true, scrollback: 0,
                           fontFamily: '"DejaVu Sans Mono", "Liberation Mono", monospace'});
window.kvnTerminal = term;  // for tests: term.buffer.active holds the screen
term.open(document.getElementById('screen'));
// Keys the browser would take for itself (F1 help, F5 reload, Alt menus,
// Ctrl-W ...) go to kvn instead.
term.attachCustomKeyEventHandler((e) => {
  if (e.type === 'keydown' && (/^F\d+$/.test(e.key) || e.altKey || e.ctrlKey)) e.preventDefault();
  return true;
});

// --- drive C: in IndexedDB -------------------------------------------------
function openDrive() {
  return new Promise((resolve, reject) => {
    const request = indexedDB.open('korvane', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('drive', {keyPath: 'path'});
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}
function allFiles(db) {
  return new Promise((resolve, reject) => {
    const request = db.transaction('drive').objectStore('drive').getAll();
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error);
  });
}
let db = null;
const mirror = new Map();  // path -> {path, data, dir}
function store(action, value) {
  if (!db) return;
  const tx = db.transaction('drive', 'readwrite');
  const drive = tx.objectStore('drive');
  if (action === 'put') drive.put(value); else drive.delete(value);
  tx.onerror = (e) => {
    e.preventDefault();
    const name = typeof value === 'string' ? value : value.path;
    say(tx.error && tx.error.name === 'QuotaExceededError'
        ? 'Browser storage is full: ' + name + ' is not kept'
        : 'Browser storage refused ' + name + ': ' + (tx.error && tx.error.message));
  };
}
function listFiles() {
  const select = document.getElementById('files');
  select.textContent = '';
  for (const f of [...mirror.values()].filter((f) => !f.dir).sort((a, b) => a.path < b.path ? -1 : 1)) {
    const option = document.createElement('option');
    option.value = f.path;
    option.textContent = f.path.replace(/^\/c\//, 'C:\\').replace(/\//g, '\\');
    select.appendChild(option);
  }
}

// --- kvn ------------------------------------------------------------------
const ringBuffer = new SharedArrayBuffer(8 + RING_BYTES);
const ctl = new Int32Array(ringBuffer, 0, 2);
const ring = new Uint8Array(ringBuffer, 8, RING_BYTES);
const mailboxBuffer = new SharedArrayBuffer(12 + MAILBOX_BYTES);
const mailbox = new Int32Array(mailboxBuffer, 0, 3);
const mailboxBytes = new Uint8Array(mailboxBuffer, 12);
function type(bytes) {
  let written = Atomics.load(ctl, 0);
  for (const b of bytes) {
    if (written - Atomics.load(ctl, 1) >= RING_BYTES) break;  // kvn is behind: drop
    ring[written++ % RING_BYTES] = b;
  }
  Atomics.store(ctl, 0, written);
  Atomics.notify(ctl, 0);
}
const encoder = new TextEncoder();
term.onData((text) => type(encoder.encode(text)));
term.onBinary((text) => type(Uint8Array.from(text, (c) => c.charCodeAt(0))));
document.getElementById('break').onclick = () => { type([0x1C]); term.focus(); };

const worker = new Worker('worker.js');
worker.onmessage = (event) => {
  const m = event.data;
  switch (m.type) {
    case 'out': term.write(m.data); break;
    case 'started': say('drive C: is kept in this browser'); term.focus(); break;
    case 'put': case 'dir': {
      const entry = {path: m.path, data: m.type === 'put' ? m.data : null, dir: m.type === 'dir'};
      mirror.set(m.path, entry);
      store('put', entry);
      listFiles();
      break;
    }
    case 'del': mirror.delete(m.path); store('delete', m.path); listFiles(); break;
    case 'message': say(m.text); break;
    case 'exit': say('kvn has ended (status ' + m.code + '): reload the page to start it again'); break;
    default: break;
  }
};

// --- upload and download ----------------------------------------------------
const DOS_NAME = /^[A-Z0-9!#$%&'()@^_`{}~-]{1,8}(\.[A-Z0-9!#$%&'()@^_`{}~-]{1,3})?$/;
document.getElementById('upload').onchange = async (event) => {
  const file = event.target.files[0];
  event.target.value = '';
  if (!file) return;
  const name = file.name.toUpperCase();
  if (!DOS_NAME.test(name)) return say(file.name + ': Not a DOS file name (8.3)');
  if (file.size > MAILBOX_BYTES) return say(file.name + ': too big for drive C: here (4 MB at most)');
  if (Atomics.load(mailbox, 0) === 1) return say('the last upload is still on its way; try again');
  const data = new Uint8Array(await file.arrayBuffer());
  const nameBytes = encoder.encode(name);
  mailboxBytes.set(nameBytes, 0);
  mailboxBytes.set(data, nameBytes.length);
  mailbox[1] = nameBytes.length;
  mailbox[2] = data.length;
  Atomics.store(mailbox, 0, 1);
  Atomics.notify(ctl, 0);  // wakes kvn if it waits for a key
  say(name + ' is on drive C:');
  term.focus();
};
document.getElementById('download').onclick = () => {
  const path = document.getElementById('files').value;
  const f = mirror.get(path);
  if (!f) return;
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([f.data]));
  a.download = path.split('/').pop();
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
};

(async () => {
  if (!self.crossOriginIsolated) {
    say('this page needs to be served with cross-origin isolation (web/page/serve.py does that)');
    return;
  }
  let files = [];
  try {
    db = await openDrive();
    files = await allFiles(db);
  } catch (e) {
    say('Browser storage is not available: drive C: lasts only until the page is closed');
  }
  for (const f of files) mirror.set(f.path, f);
  listFiles();
  worker.postMessage({ring: ringBuffer, mailbox: mailboxBuffer, files});
})();
