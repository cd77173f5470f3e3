// The worker that runs the centro module. It gives the module the WASI
// preview1 interface of a console program: standard input and output as a
// character device (the page's terminal), a preopened folder "." kept in
// memory for the report, the environment that carries the decimal
// separator, the clock and proc_exit. Every other import answers ENOSYS.
//
// The module blocks in two ways, chosen by the page:
//   "shared"  (the page is cross-origin isolated) a read of standard input,
//             or a write while too much output is outstanding, waits with
//             Atomics.wait on a SharedArrayBuffer that the page fills;
//   "suspend" (no isolation, for example a page opened from a folder) the
//             same calls suspend the module through JavaScript Promise
//             Integration and resume when the page's message arrives.
//
// Input comes from the page in blocks of lines (the page's line discipline
// has ended them); each read hands over at most one line, as a console in
// line mode does. A line that the page has not shown yet is echoed here,
// when it is read, so that it follows its prompt on the screen.
// Output is gathered in batches and sent to the page; while more than
// OUTPUT_LIMIT bytes are outstanding (sent and not yet shown), the module
// waits.
"use strict";

const ERRNO = {
  SUCCESS: 0, BADF: 8, EXIST: 20, INVAL: 28, ISDIR: 31, NAMETOOLONG: 37,
  NOENT: 44, NOSYS: 52, NOTDIR: 54, SPIPE: 70,
};
const FILETYPE = { CHARACTER_DEVICE: 2, DIRECTORY: 3, REGULAR_FILE: 4 };
const OFLAGS = { CREAT: 1, DIRECTORY: 2, EXCL: 4, TRUNC: 8 };
// Rights of the console: read, write and their polling, but neither seek
// nor tell, so that the C library takes it for a terminal.
const RIGHT = {
  FD_READ: 1n << 1n, FD_SEEK: 1n << 2n, FD_FDSTAT_SET_FLAGS: 1n << 3n,
  FD_SYNC: 1n << 4n, FD_TELL: 1n << 5n, FD_WRITE: 1n << 6n,
  PATH_OPEN: 1n << 13n, PATH_CREATE_FILE: 1n << 10n,
  FD_FILESTAT_GET: 1n << 21n, FD_FILESTAT_SET_SIZE: 1n << 22n,
  POLL_FD_READWRITE: 1n << 27n,
};
const CONSOLE_RIGHTS = RIGHT.FD_READ | RIGHT.FD_WRITE | RIGHT.FD_FDSTAT_SET_FLAGS |
  RIGHT.FD_SYNC | RIGHT.FD_FILESTAT_GET | RIGHT.POLL_FD_READWRITE;
const FILE_RIGHTS = RIGHT.FD_READ | RIGHT.FD_WRITE | RIGHT.FD_SEEK | RIGHT.FD_TELL |
  RIGHT.FD_SYNC | RIGHT.FD_FDSTAT_SET_FLAGS | RIGHT.FD_FILESTAT_GET |
  RIGHT.FD_FILESTAT_SET_SIZE;
const DIR_RIGHTS = RIGHT.PATH_OPEN | RIGHT.PATH_CREATE_FILE | RIGHT.FD_FILESTAT_GET;
const DIR_FD = 3;

// The shared control words (mode "shared"); the page uses the same layout.
const CTL = { INPUT_READY: 0, INPUT_LENGTH: 1, ACKED: 2, WORDS: 4 };

const BATCH_BYTES = 64 * 1024;
const OUTPUT_LIMIT = 4 * 1024 * 1024;
const BATCH_MS = 20;
const CLOCK_EVERY = 32;
let writesUnclocked = 0;

class Exit extends Error {
  constructor(status) { super("exit " + status); this.status = status; }
}

let mode, memory, ctl, inputArea;
// Input: a queue of blocks {bytes, at, echo} and end marks {end: true}.
const input = [];
// Output: the batch being filled, what has been sent and what shown.
let batch = new Uint8Array(BATCH_BYTES), batchLength = 0, batchStarted = 0;
let sent = 0, acked = 0;
let ackWaiter = null, inputWaiter = null;
// The preopened folder: name -> Uint8Array holder {data, size}.
const folder = new Map();
const open = new Map();  // fd -> {kind: "file", name, node, at}
let nextFd = DIR_FD + 1;
let env = [], args = ["centro"];
const encoder = new TextEncoder();

// Views of the module's memory, made again only when the memory has grown
// (growing detaches the old buffer, whose length is then 0: a cheaper test
// than asking the memory for its buffer on every call).
let viewBuffer = new ArrayBuffer(0), dataView = null, memoryBytes = null;
function refresh() {
  viewBuffer = memory.buffer;
  dataView = new DataView(viewBuffer);
  memoryBytes = new Uint8Array(viewBuffer);
}
function view() {
  if (viewBuffer.byteLength === 0) refresh();
  return dataView;
}
function bytes(ptr, len) {
  if (viewBuffer.byteLength === 0) refresh();
  return memoryBytes.subarray(ptr, ptr + len);
}

// --- output ---

function emit(src) {
  let at = 0;
  while (at < src.length) {
    if (batchLength === 0) batchStarted = performance.now();
    const n = Math.min(src.length - at, BATCH_BYTES - batchLength);
    batch.set(src.subarray(at, at + n), batchLength);
    batchLength += n;
    at += n;
    if (batchLength === BATCH_BYTES) sendBatch();
  }
}

function sendBatch() {
  if (batchLength === 0) return;
  const out = batch.slice(0, batchLength);
  batchLength = 0;
  sent += out.length;
  postMessage({ type: "output", bytes: out }, [out.buffer]);
  if (mode === "shared") holdWhileOutstanding();
}

function outstanding() {
  if (mode === "shared") acked = Atomics.load(ctl, CTL.ACKED);
  return (sent - acked) | 0;
}

// Mode "shared": wait here until the page has shown enough.
function holdWhileOutstanding() {
  while (outstanding() > OUTPUT_LIMIT) {
    Atomics.wait(ctl, CTL.ACKED, acked, 50);
  }
}

// Mode "suspend": a promise that resolves once the page has shown enough.
function whenShown() {
  return new Promise((resolve) => { ackWaiter = resolve; });
}

// --- input ---

// Takes at most one line (up to and including its line feed) from the
// queue into the module's buffers; echoes what the page has not shown.
function takeInput(iovs, count) {
  const head = input[0];
  if (head.end) { input.shift(); return 0; }
  const dv = view();
  const lineEnd = head.bytes.indexOf(10, head.at);
  const stop = lineEnd < 0 ? head.bytes.length : lineEnd + 1;
  const start = head.at, src = head.bytes;
  for (let i = 0; i < count && head.at < stop; i++) {
    const ptr = dv.getUint32(iovs + 8 * i, true);
    const len = dv.getUint32(iovs + 8 * i + 4, true);
    const n = Math.min(len, stop - head.at);
    if (n <= 64) {
      // A short line (the usual answer): copied byte by byte, no view made.
      for (let k = 0; k < n; k++) memoryBytes[ptr + k] = src[head.at + k];
    } else {
      bytes(ptr, n).set(src.subarray(head.at, head.at + n));
    }
    head.at += n;
  }
  if (head.echo) echoPiece(src, start, head.at);
  if (head.at === head.bytes.length) input.shift();
  return head.at - start;
}

const CRLF = new Uint8Array([13, 10]);
// The echo of what a read took (src from start to end): its line feed
// shown as CR LF.
function echoPiece(src, start, end) {
  const n = end - start;
  if (n <= 64 && batchLength + n + 1 < BATCH_BYTES) {
    if (batchLength === 0) batchStarted = performance.now();
    const last = n && src[end - 1] === 10 ? n - 1 : n;
    for (let k = 0; k < last; k++) batch[batchLength + k] = src[start + k];
    batchLength += last;
    if (last < n) { batch[batchLength++] = 13; batch[batchLength++] = 10; }
    return;
  }
  const piece = src.subarray(start, end);
  if (piece.length && piece[piece.length - 1] === 10) {
    emit(piece.subarray(0, piece.length - 1));
    emit(CRLF);
  } else {
    emit(piece);
  }
}

// Blocks of input arrive packed: a kind byte (0 lines, 1 end of input), an
// echo byte, a 32-bit length (little-endian) and the bytes.
function unpackInput(buffer, length) {
  const dv = new DataView(buffer.buffer, buffer.byteOffset, length);
  let at = 0;
  while (at < length) {
    const kind = dv.getUint8(at), echo = dv.getUint8(at + 1) === 1;
    const len = dv.getUint32(at + 2, true);
    at += 6;
    if (kind === 1) input.push({ end: true });
    else input.push({ bytes: buffer.slice(at, at + len), at: 0, echo });
    at += len;
  }
}

function waitForInputShared() {
  sendBatch();
  holdWhileOutstanding();
  Atomics.store(ctl, CTL.INPUT_READY, 0);
  postMessage({ type: "need" });
  while (Atomics.load(ctl, CTL.INPUT_READY) === 0) {
    Atomics.wait(ctl, CTL.INPUT_READY, 0);
  }
  unpackInput(inputArea, Atomics.load(ctl, CTL.INPUT_LENGTH));
}

function waitForInputSuspend() {
  sendBatch();
  postMessage({ type: "need" });
  return new Promise((resolve) => { inputWaiter = resolve; });
}

// --- the WASI functions ---

function consoleWrite(iovs, count, written) {
  const dv = view();
  let total = 0;
  for (let i = 0; i < count; i++) {
    const ptr = dv.getUint32(iovs + 8 * i, true);
    const len = dv.getUint32(iovs + 8 * i + 4, true);
    if (len <= 64 && batchLength + len < BATCH_BYTES) {
      // A prompt or a short line: copied byte by byte, no view made.
      if (batchLength === 0) batchStarted = performance.now();
      for (let k = 0; k < len; k++) batch[batchLength + k] = memoryBytes[ptr + k];
      batchLength += len;
    } else {
      emit(bytes(ptr, len));
    }
    total += len;
  }
  dv.setUint32(written, total, true);
  // The clock is read after a write that ends a line, and after every
  // CLOCK_EVERY writes: a prompt, which the next read sends at once, does
  // not pay for it.
  if (batchLength && (batch[batchLength - 1] === 10 || ++writesUnclocked >= CLOCK_EVERY)) {
    writesUnclocked = 0;
    if (performance.now() - batchStarted > BATCH_MS) sendBatch();
  }
  return ERRNO.SUCCESS;
}

function fileWrite(f, iovs, count, written) {
  const dv = view();
  let total = 0;
  for (let i = 0; i < count; i++) {
    const ptr = dv.getUint32(iovs + 8 * i, true);
    const len = dv.getUint32(iovs + 8 * i + 4, true);
    const node = f.node, end = f.at + len;
    if (end > node.data.length) {
      const grown = new Uint8Array(Math.max(end, node.data.length * 2, 4096));
      grown.set(node.data.subarray(0, node.size));
      node.data = grown;
    }
    if (f.at > node.size) node.data.fill(0, node.size, f.at);
    node.data.set(bytes(ptr, len), f.at);
    f.at = end;
    if (end > node.size) node.size = end;
    total += len;
  }
  dv.setUint32(written, total, true);
  return ERRNO.SUCCESS;
}

function fileRead(f, iovs, count, nread) {
  const dv = view();
  let total = 0;
  for (let i = 0; i < count; i++) {
    const ptr = dv.getUint32(iovs + 8 * i, true);
    const len = dv.getUint32(iovs + 8 * i + 4, true);
    const n = Math.max(0, Math.min(len, f.node.size - f.at));
    bytes(ptr, n).set(f.node.data.subarray(f.at, f.at + n));
    f.at += n;
    total += n;
    if (n < len) break;
  }
  dv.setUint32(nread, total, true);
  return ERRNO.SUCCESS;
}

function stringsSizes(list, countPtr, sizePtr) {
  const dv = view();
  dv.setUint32(countPtr, list.length, true);
  dv.setUint32(sizePtr, list.reduce((s, a) => s + encoder.encode(a).length + 1, 0), true);
  return ERRNO.SUCCESS;
}

function stringsGet(list, ptrs, buf) {
  const dv = view();
  list.forEach((a, i) => {
    const b = encoder.encode(a);
    dv.setUint32(ptrs + 4 * i, buf, true);
    bytes(buf, b.length).set(b);
    dv.setUint8(buf + b.length, 0);
    buf += b.length + 1;
  });
  return ERRNO.SUCCESS;
}

function isConsole(fd) { return fd === 0 || fd === 1 || fd === 2; }

const wasi = {
  args_sizes_get: (c, s) => stringsSizes(args, c, s),
  args_get: (p, b) => stringsGet(args, p, b),
  environ_sizes_get: (c, s) => stringsSizes(env, c, s),
  environ_get: (p, b) => stringsGet(env, p, b),

  fd_write(fd, iovs, count, written) {
    if (fd === 1 || fd === 2) return consoleWrite(iovs, count, written);
    const f = open.get(fd);
    if (!f) return fd === 0 || fd === DIR_FD ? ERRNO.BADF : ERRNO.BADF;
    return fileWrite(f, iovs, count, written);
  },

  fd_read(fd, iovs, count, nread) {
    if (fd !== 0) {
      const f = open.get(fd);
      if (!f) return fd === DIR_FD ? ERRNO.ISDIR : ERRNO.BADF;
      return fileRead(f, iovs, count, nread);
    }
    if (input.length === 0) waitForInputShared();
    view().setUint32(nread, takeInput(iovs, count), true);
    return ERRNO.SUCCESS;
  },

  fd_fdstat_get(fd, ptr) {
    const dv = view();
    let type, rights, inheriting = 0n;
    if (isConsole(fd)) { type = FILETYPE.CHARACTER_DEVICE; rights = CONSOLE_RIGHTS; }
    else if (fd === DIR_FD) { type = FILETYPE.DIRECTORY; rights = DIR_RIGHTS; inheriting = FILE_RIGHTS; }
    else if (open.has(fd)) { type = FILETYPE.REGULAR_FILE; rights = FILE_RIGHTS; }
    else return ERRNO.BADF;
    dv.setUint8(ptr, type);
    dv.setUint16(ptr + 2, 0, true);
    dv.setBigUint64(ptr + 8, rights, true);
    dv.setBigUint64(ptr + 16, inheriting, true);
    return ERRNO.SUCCESS;
  },

  fd_fdstat_set_flags(fd) {
    return isConsole(fd) || open.has(fd) || fd === DIR_FD ? ERRNO.SUCCESS : ERRNO.BADF;
  },

  fd_prestat_get(fd, ptr) {
    if (fd !== DIR_FD) return ERRNO.BADF;
    const dv = view();
    dv.setUint8(ptr, 0);
    dv.setUint32(ptr + 4, 1, true);
    return ERRNO.SUCCESS;
  },

  fd_prestat_dir_name(fd, ptr, len) {
    if (fd !== DIR_FD) return ERRNO.BADF;
    if (len < 1) return ERRNO.INVAL;
    view().setUint8(ptr, 46);  // "."
    return ERRNO.SUCCESS;
  },

  path_open(dirfd, dirflags, pathPtr, pathLen, oflags, rightsBase, rightsInheriting, fdflags, fdPtr) {
    if (dirfd !== DIR_FD) return open.has(dirfd) || isConsole(dirfd) ? ERRNO.NOTDIR : ERRNO.BADF;
    const raw = bytes(pathPtr, pathLen);
    if (raw.includes(0)) return ERRNO.INVAL;
    const path = new TextDecoder().decode(raw);
    // The folder holds files only: a name with a folder part other than
    // "." names a folder that does not exist.
    const parts = path.split("/");
    while (parts.length > 1 && parts[0] === ".") parts.shift();
    if (parts.length !== 1 || parts[0] === "" || parts[0] === "..") return ERRNO.NOENT;
    const name = parts[0];
    if (name === ".") return oflags & OFLAGS.CREAT ? ERRNO.ISDIR : ERRNO.ISDIR;
    if (encoder.encode(name).length > 255) return ERRNO.NAMETOOLONG;
    if (oflags & OFLAGS.DIRECTORY) return folder.has(name) ? ERRNO.NOTDIR : ERRNO.NOENT;
    let node = folder.get(name);
    if (node) {
      if ((oflags & OFLAGS.CREAT) && (oflags & OFLAGS.EXCL)) return ERRNO.EXIST;
      if (oflags & OFLAGS.TRUNC) node.size = 0;
    } else {
      if (!(oflags & OFLAGS.CREAT)) return ERRNO.NOENT;
      node = { data: new Uint8Array(4096), size: 0 };
      folder.set(name, node);
    }
    const fd = nextFd++;
    open.set(fd, { name, node, at: 0, append: (fdflags & 1) !== 0 });
    view().setUint32(fdPtr, fd, true);
    return ERRNO.SUCCESS;
  },

  fd_close(fd) {
    if (open.delete(fd)) return ERRNO.SUCCESS;
    return isConsole(fd) || fd === DIR_FD ? ERRNO.SUCCESS : ERRNO.BADF;
  },

  fd_seek(fd, offset, whence, newPtr) {
    const f = open.get(fd);
    if (!f) return isConsole(fd) ? ERRNO.SPIPE : ERRNO.BADF;
    const base = whence === 0 ? 0 : whence === 1 ? f.at : whence === 2 ? f.node.size : -1;
    if (base < 0) return ERRNO.INVAL;
    const at = base + Number(offset);
    if (at < 0) return ERRNO.INVAL;
    f.at = at;
    view().setBigUint64(newPtr, BigInt(at), true);
    return ERRNO.SUCCESS;
  },

  fd_tell(fd, ptr) {
    const f = open.get(fd);
    if (!f) return isConsole(fd) ? ERRNO.SPIPE : ERRNO.BADF;
    view().setBigUint64(ptr, BigInt(f.at), true);
    return ERRNO.SUCCESS;
  },

  fd_filestat_get(fd, ptr) {
    let type, size = 0;
    if (isConsole(fd)) type = FILETYPE.CHARACTER_DEVICE;
    else if (fd === DIR_FD) type = FILETYPE.DIRECTORY;
    else if (open.has(fd)) { type = FILETYPE.REGULAR_FILE; size = open.get(fd).node.size; }
    else return ERRNO.BADF;
    const dv = view();
    for (let i = 0; i < 64; i += 8) dv.setBigUint64(ptr + i, 0n, true);
    dv.setBigUint64(ptr + 8, BigInt(fd), true);
    dv.setUint8(ptr + 16, type);
    dv.setBigUint64(ptr + 24, 1n, true);
    dv.setBigUint64(ptr + 32, BigInt(size), true);
    return ERRNO.SUCCESS;
  },

  fd_filestat_set_size(fd, size) {
    const f = open.get(fd);
    if (!f) return isConsole(fd) ? ERRNO.INVAL : ERRNO.BADF;
    const n = Number(size);
    if (n > f.node.data.length) {
      const grown = new Uint8Array(n);
      grown.set(f.node.data.subarray(0, f.node.size));
      f.node.data = grown;
    } else if (n > f.node.size) {
      f.node.data.fill(0, f.node.size, n);
    }
    f.node.size = n;
    return ERRNO.SUCCESS;
  },

  proc_exit(status) { throw new Exit(status); },

  clock_time_get(id, precision, ptr) {
    const ns = id === 0
      ? BigInt(Math.round((performance.timeOrigin + performance.now()) * 1e6))
      : BigInt(Math.round(performance.now() * 1e6));
    view().setBigUint64(ptr, ns, true);
    return ERRNO.SUCCESS;
  },

  clock_res_get(id, ptr) {
    view().setBigUint64(ptr, 1000n, true);
    return ERRNO.SUCCESS;
  },

  random_get(ptr, len) {
    for (let at = 0; at < len; at += 65536) {
      crypto.getRandomValues(bytes(ptr + at, Math.min(65536, len - at)));
    }
    return ERRNO.SUCCESS;
  },

  sched_yield() { return ERRNO.SUCCESS; },
};

// Mode "suspend": the two calls that may wait become suspending imports;
// they return a plain number when nothing has to wait.
function suspendingImports() {
  return {
    fd_read: new WebAssembly.Suspending((fd, iovs, count, nread) => {
      if (fd !== 0 || input.length) return wasi.fd_read(fd, iovs, count, nread);
      return waitForInputSuspend().then(() => wasi.fd_read(fd, iovs, count, nread));
    }),
    fd_write: new WebAssembly.Suspending((fd, iovs, count, written) => {
      const r = wasi.fd_write(fd, iovs, count, written);
      if ((fd === 1 || fd === 2) && outstanding() > OUTPUT_LIMIT) return whenShown().then(() => r);
      return r;
    }),
  };
}

function buildImports(module) {
  const table = {};
  const own = mode === "suspend" ? { ...wasi, ...suspendingImports() } : wasi;
  for (const imp of WebAssembly.Module.imports(module)) {
    if (imp.kind !== "function") continue;
    if (imp.module !== "wasi_snapshot_preview1") continue;
    table[imp.name] = own[imp.name] || (() => ERRNO.NOSYS);
  }
  return { wasi_snapshot_preview1: table };
}

function finish(status, error) {
  sendBatch();
  const files = [];
  for (const [name, node] of folder) {
    const data = node.data.slice(0, node.size);
    files.push({ name, data });
  }
  postMessage({ type: "exit", status, error: error ? String(error && error.stack || error) : null, files },
    files.map((f) => f.data.buffer));
}

async function run(msg) {
  mode = msg.mode;
  env = msg.env;
  if (mode === "shared") {
    ctl = new Int32Array(msg.control);
    inputArea = new Uint8Array(msg.inputArea);
  }
  const module = await WebAssembly.compile(msg.module);
  const instance = await WebAssembly.instantiate(module, buildImports(module));
  memory = instance.exports.memory;
  let status = 0, error = null;
  try {
    if (mode === "suspend") await WebAssembly.promising(instance.exports._start)();
    else instance.exports._start();
  } catch (e) {
    if (e instanceof Exit) status = e.status;
    else { status = -1; error = e; }
  }
  if (mode === "shared") holdWhileOutstanding();
  finish(status, error);
}

self.onmessage = (event) => {
  const msg = event.data;
  if (msg.type === "start") {
    run(msg).catch((e) => finish(-1, e));
  } else if (msg.type === "input") {
    unpackInput(new Uint8Array(msg.packed), msg.packed.byteLength);
    const w = inputWaiter;
    inputWaiter = null;
    if (w) w();
  } else if (msg.type === "ack") {
    acked = msg.acked;
    if (ackWaiter && outstanding() <= OUTPUT_LIMIT / 2) {
      const w = ackWaiter;
      ackWaiter = null;
      w();
    }
  }
};
