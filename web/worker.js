// The worker that runs the centro module. It gives the module the WASI
// preview1 calls that it imports, as a console program sees them: standard
// input and output as a character device (the page's terminal), a
// preopened folder "." kept in memory for the report, the environment that
// carries the decimal separator, and proc_exit. Any other import answers
// ENOSYS.
//
// The module blocks in two ways, chosen by the page:
//   "shared"  (the page is cross-origin isolated) a read of standard input,
//             or a write while too much output is outstanding, waits with
//             Atomics.wait on a SharedArrayBuffer that the page fills;
//   "suspend" (no isolation, for example a page opened from a folder) the
//             same calls suspend the module through JavaScript Promise
//             Integration and resume when the page's message arrives.
//
// The assembly puts in front of this file the protocol, the WASI constants,
// the module's memory, the descriptors, the output stream, the console,
// the folder in memory and the reader of the final screen.
"use strict";

class Exit extends Error {
  constructor(status) { super("exit " + status); this.status = status; }
}

// The environment's strings ("NAME=value"), NUL-terminated, in the sizes
// and layout of environ_sizes_get and environ_get.
function environmentCalls(memory, env) {
  const strings = env.map((s) => new TextEncoder().encode(s));
  return {
    environ_sizes_get(countPtr, sizePtr) {
      const dv = memory.view();
      dv.setUint32(countPtr, strings.length, true);
      dv.setUint32(sizePtr, strings.reduce((n, s) => n + s.length + 1, 0), true);
      return ERRNO.SUCCESS;
    },
    environ_get(ptrs, buf) {
      const dv = memory.view();
      strings.forEach((s, i) => {
        dv.setUint32(ptrs + 4 * i, buf, true);
        memory.bytes(buf, s.length).set(s);
        dv.setUint8(buf + s.length, 0);
        buf += s.length + 1;
      });
      return ERRNO.SUCCESS;
    },
  };
}

// The calls on descriptors, each handed to the descriptor it names.
function descriptorCalls(memory, table) {
  return {
    fd_read(fd, iovs, count, nread) {
      const d = table.get(fd);
      return d ? d.read(iovs, count, nread) : ERRNO.BADF;
    },
    fd_write(fd, iovs, count, written) {
      const d = table.get(fd);
      return d ? d.write(iovs, count, written) : ERRNO.BADF;
    },
    fd_seek(fd, offset, whence, newPtr) {
      const d = table.get(fd);
      return d ? d.seek(offset, whence, newPtr) : ERRNO.BADF;
    },
    fd_fdstat_get(fd, ptr) {
      const d = table.get(fd);
      return d ? d.fdstat(ptr) : ERRNO.BADF;
    },
    fd_filestat_set_size(fd, size) {
      const d = table.get(fd);
      return d ? d.setSize(size) : ERRNO.BADF;
    },
    fd_prestat_get(fd, ptr) {
      const d = table.get(fd);
      return d ? d.prestat(ptr) : ERRNO.BADF;
    },
    fd_prestat_dir_name(fd, ptr, len) {
      const d = table.get(fd);
      return d ? d.prestatDirName(ptr, len) : ERRNO.BADF;
    },
    fd_close: (fd) => table.close(fd),
    path_open(dirfd, dirflags, pathPtr, pathLen, oflags, rightsBase, rightsInheriting, fdflags, fdPtr) {
      const d = table.get(dirfd);
      if (!d) return ERRNO.BADF;
      const opened = d.open(memory.bytes(pathPtr, pathLen), oflags);
      if (typeof opened === "number") return opened;
      memory.view().setUint32(fdPtr, table.add(opened), true);
      return ERRNO.SUCCESS;
    },
  };
}

// The run in progress: its console (standard output and error are one
// descriptor), its folder and its output.
let stdin = null, stdout = null, output = null, folder = null;
// When the module first had input, and how long it waited for more since
// (ms): the run's end reports the module's time from its first input.
const timing = { firstInput: null, inputWait: 0 };

function waitedForInput(t0) {
  if (timing.firstInput === null) timing.firstInput = performance.now();
  else timing.inputWait += performance.now() - t0;
}

function postFilePart(part) {
  postMessage({ type: MESSAGE.FILE_PART, part }, [part.buffer]);
}

function postOutput(bytes, echoes) {
  postMessage({ type: MESSAGE.OUTPUT, bytes, echoes }, echoes ? [bytes.buffer, echoes.buffer] : [bytes.buffer]);
}

// Mode "shared": the page's input arrives in the input area, often before
// the module has read all it was given (the page fills the area again as
// soon as it is taken): then the module takes it without waiting, and
// without a round trip to the page's thread, which may be busy drawing.
function waitForSharedInput(control, inputArea) {
  let taken = 0;
  return () => {
    if (Atomics.load(control, CONTROL.INPUT_READY) === 0) {
      output.send();
      output.holdWhileOutstanding();
      postMessage({ type: MESSAGE.NEED, taken });
      const t0 = performance.now();
      while (Atomics.load(control, CONTROL.INPUT_READY) === 0) {
        Atomics.wait(control, CONTROL.INPUT_READY, 0);
      }
      waitedForInput(t0);
    } else if (timing.firstInput === null) {
      timing.firstInput = performance.now();
    }
    const records = unpackInput(inputArea, Atomics.load(control, CONTROL.INPUT_LENGTH));
    Atomics.store(control, CONTROL.INPUT_READY, 0);
    postMessage({ type: MESSAGE.TAKEN, taken: ++taken });
    stdin.receive(records);
  };
}

// Mode "suspend": a promise that the next INPUT message resolves.
function whenInput() {
  output.send();
  postMessage({ type: MESSAGE.NEED });
  const t0 = performance.now();
  return stdin.whenInput().then(() => waitedForInput(t0));
}

// Mode "suspend": the two calls that may wait become suspending imports;
// they return a plain number when nothing has to wait.
function suspendingCalls(calls, table) {
  return {
    fd_read: new WebAssembly.Suspending((fd, iovs, count, nread) => {
      if (table.get(fd) !== stdin || stdin.hasInput()) return calls.fd_read(fd, iovs, count, nread);
      return whenInput().then(() => calls.fd_read(fd, iovs, count, nread));
    }),
    fd_write: new WebAssembly.Suspending((fd, iovs, count, written) => {
      const r = calls.fd_write(fd, iovs, count, written);
      if (table.get(fd) === stdout && output.overLimit()) return output.whenShown().then(() => r);
      return r;
    }),
  };
}

function buildImports(module, calls) {
  const table = {};
  for (const imp of WebAssembly.Module.imports(module)) {
    if (imp.kind !== "function" || imp.module !== "wasi_snapshot_preview1") continue;
    table[imp.name] = calls[imp.name] || (() => ERRNO.NOSYS);
  }
  return { wasi_snapshot_preview1: table };
}

// The final screen, read for the picture of the run (final-screen.js)
// from the module's bytes in the output's batches; the CSV file's
// separator follows the decimal separator in the environment.
let finalScreen = null;
function readFinalScreen(output, env) {
  const decimal = env.find((e) => e.startsWith("CENTRO_DECIMAL_SEPARATOR="));
  const separator = CentroFinalScreen.csvSeparator(decimal ? decimal.slice(25) : ".");
  const reader = new CentroFinalScreen.FinalScreenReader({ separator });
  // The picture never changes how the tool's run goes: a reader that
  // fails (short of memory, say) is dropped, and the run has no picture.
  output.tap = (bytes, from, to) => {
    try {
      reader.write(bytes, from, to);
    } catch (e) {
      output.tap = null;
      finalScreen = null;
    }
  };
  return reader;
}

// After the run's end: its picture, when it ended normally, or null (its
// reading failed, the final screen was not whole): the page's side lets
// the worker go once this has come.
function postPicture(status) {
  let picture = null;
  try {
    picture = finalScreen ? finalScreen.finish(status) : null;
  } catch (e) {
    picture = null;
  }
  try {
    if (picture) {
      postMessage({ type: MESSAGE.PICTURE, picture },
        [picture.grid.values.buffer, picture.grid.ranks.buffer, picture.totals.buffer, picture.rowStarts.buffer]);
      return;
    }
  } catch (e) {
    // A picture that cannot go: word that there is none, all the same.
  }
  postMessage({ type: MESSAGE.PICTURE, picture: null });
}

// The run's end for the page: its status, its error and its files (their
// parts handed over). Whatever fails here, the page hears of the end: if
// the files cannot go, the end goes without them, with the reason.
function finish(status, error) {
  let files = [];
  try {
    if (output) output.send();
    if (folder) files = folder.files();
  } catch (e) {
    error = error || e;
  }
  // A normal end's picture is worked out once the page has the end.
  const pictureFollows = status === 0 && !error && finalScreen !== null;
  const text = (e) => (e ? String(e && e.stack || e) : null);
  const times = timing.firstInput === null ? null : {
    sinceFirstInput: performance.now() - timing.firstInput, inputWait: timing.inputWait,
    outputWait: output ? output.waited : 0,
  };
  // The most output ever outstanding, against what flow control allows.
  const outstanding = output ? { most: output.most, allowed: OUTPUT_LIMIT + BATCH_BYTES } : null;
  try {
    const transfer = new Set();
    for (const f of files) for (const p of f.parts) transfer.add(p.buffer);
    postMessage({ type: MESSAGE.EXIT, status, error: text(error), files, times, outstanding, pictureFollows },
      [...transfer]);
  } catch (e) {
    postMessage({ type: MESSAGE.EXIT, status, error: text(error || e), files: [], pictureFollows });
  }
  if (pictureFollows) postPicture(status);
}

async function run(msg) {
  const shared = msg.mode === "shared";
  const memory = new ModuleMemory();
  const control = shared ? new Int32Array(msg.control) : null;
  output = new OutputStream(postOutput, control);
  stdin = new ConsoleInput(memory, output,
    shared ? waitForSharedInput(control, new Uint8Array(msg.inputArea)) : null);
  stdout = new ConsoleOutput(memory, output);
  finalScreen = readFinalScreen(output, msg.env);
  folder = new MemoryFolder(memory, msg.fileLimit, msg.handOverFile ? postFilePart : null);
  const table = new DescriptorTable([stdin, stdout, stdout, folder]);
  let calls = {
    ...environmentCalls(memory, msg.env),
    ...descriptorCalls(memory, table),
    proc_exit(status) { throw new Exit(status); },
  };
  if (!shared) calls = { ...calls, ...suspendingCalls(calls, table) };
  const module = await WebAssembly.compile(msg.module);
  const instance = await WebAssembly.instantiate(module, buildImports(module, calls));
  memory.attach(instance.exports.memory);
  let status = 0, error = null;
  try {
    if (shared) instance.exports._start();
    else await WebAssembly.promising(instance.exports._start)();
  } catch (e) {
    if (e instanceof Exit) status = e.status;
    else { status = -1; error = e; }
  }
  if (shared) output.holdWhileOutstanding();
  finish(status, error);
}

self.onmessage = (event) => {
  const msg = event.data;
  if (msg.type === MESSAGE.START) {
    run(msg).catch((e) => finish(-1, e));
  } else if (msg.type === MESSAGE.INPUT) {
    stdin.receive(unpackInput(new Uint8Array(msg.packed), msg.packed.byteLength));
  } else if (msg.type === MESSAGE.ACK) {
    output.acknowledged(msg.acked);
  }
};
