// kvn's worker: runs the WebAssembly kvn, with drive C: at /c in memory.
//
// The page shares two blocks of memory with it: a ring of typed bytes
// (an Int32Array of [written, read] and the bytes), and a mailbox through
// which the page drops an uploaded file in. kvn blocks in Atomics.wait
// while a program waits for a key, and it never returns to this worker's
// event loop while it runs, so nothing reaches it by message after the
// start: what it needs comes through the shared memory, what it says goes
// out by postMessage.
importScripts('kvn.js');

const RING_BYTES = 4096;
const MAILBOX_HEADER = 3;  // Int32: state (1 = a file waits), name length, data length
let ctl, ring, mailbox, mailboxBytes, module;
const known = new Map();  // path -> "mtime size" of what the page has

function walk(dir, out) {
  for (const name of module.FS.readdir(dir)) {
    if (name === '.' || name === '..') continue;
    const path = dir + '/' + name;
    const st = module.FS.stat(path);
    if (module.FS.isDir(st.mode)) {
      out.set(path, 'dir');
      walk(path, out);
    } else {
      out.set(path, st.mtime.getTime() + ' ' + st.size);
    }
  }
}

function takeMailbox() {
  if (Atomics.load(mailbox, 0) !== 1) return;
  const nameLength = mailbox[1], dataLength = mailbox[2];
  const name = new TextDecoder().decode(mailboxBytes.slice(0, nameLength));
  const data = mailboxBytes.slice(nameLength, nameLength + dataLength);
  try {
    module.FS.writeFile('/c/' + name, data);
  } catch (e) {
    postMessage({type: 'message', text: 'Could not put ' + name + ' on drive C: ' + e});
  }
  Atomics.store(mailbox, 0, 0);
}

self.kvnPage = {
  input(heap, buf, max) {
    const written = Atomics.load(ctl, 0);
    let read = Atomics.load(ctl, 1), n = 0;
    while (read < written && n < max) heap[buf + n++] = ring[read++ % RING_BYTES];
    Atomics.store(ctl, 1, read);
    return n;
  },
  wait(ms) {
    const written = Atomics.load(ctl, 0);
    if (written !== Atomics.load(ctl, 1) || Atomics.load(mailbox, 0) === 1) return;
    Atomics.wait(ctl, 0, written, ms);
  },
  output(bytes) { postMessage({type: 'out', data: bytes}, [bytes.buffer]); },
  bell() { postMessage({type: 'bell'}); },
  // Hands the page every file of drive C: that changed since the last call.
  syncFiles() {
    takeMailbox();
    const now = new Map();
    walk('/c', now);
    for (const [path, state] of now) {
      if (known.get(path) === state) continue;
      if (state === 'dir') postMessage({type: 'dir', path});
      else postMessage({type: 'put', path, data: module.FS.readFile(path)});
    }
    for (const path of known.keys()) if (!now.has(path)) postMessage({type: 'del', path});
    known.clear();
    for (const [path, state] of now) known.set(path, state);
  },
};

onmessage = async (event) => {
  const {ring: ringBuffer, mailbox: mailboxBuffer, files} = event.data;
  ctl = new Int32Array(ringBuffer, 0, 2);
  ring = new Uint8Array(ringBuffer, 8, RING_BYTES);
  mailbox = new Int32Array(mailboxBuffer, 0, MAILBOX_HEADER);
  mailboxBytes = new Uint8Array(mailboxBuffer, 4 * MAILBOX_HEADER);
  module = await createKvn({
    print: (text) => postMessage({type: 'message', text}),
    printErr: (text) => postMessage({type: 'message', text}),
  });
  module.FS.mkdir('/c');
  for (const f of files.filter((f) => f.dir).sort((a, b) => a.path.length - b.path.length)) {
    try { module.FS.mkdir(f.path); } catch (e) { /* there already */ }
  }
  for (const f of files.filter((f) => !f.dir)) module.FS.writeFile(f.path, f.data);
  walk('/c', known);
  module.FS.chdir('/c');
  postMessage({type: 'started'});
  let code;
  try {
    code = module.callMain([]);
  } catch (e) {
    code = e && e.status !== undefined ? e.status : -1;
  }
  self.kvnPage.syncFiles();
  postMessage({type: 'exit', code});
};
