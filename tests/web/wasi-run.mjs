// Runs the WebAssembly module as a WASI command under Node.js's node:wasi,
// as a shell would start the native program:
//
//   node --no-warnings wasi-run.mjs [--fail CALL=ERRNO]... [--environment-bytes N] MODULE.wasm
//
// The module's standard input and output are this process's descriptors 0
// and 1 (a pipe, a file, a terminal, whatever they are), the current folder
// is granted to it as ".", its environment is this process's, byte for byte,
// and its exit status becomes this process's. (Node.js 18, Debian 12's, and
// later.)
//
// For the module's own tests, the faults of a host that no real run gives:
// --fail CALL=ERRNO answers every call of the interface's function CALL with
// that error number (any 16-bit number, also one the interface does not
// define) and does nothing else; --environment-bytes N says that the
// environment takes N bytes (so much that the module cannot hold them).
// The global `process`, not node:process: importing that module reads
// every property of the process object, among them process.stdin and
// process.stdout, which then turn a terminal on descriptors 0 and 1 into
// one that does not wait for input.
import { readFileSync } from 'node:fs';
import { setFlagsFromString } from 'node:v8';
import { WASI } from 'node:wasi';

// node:wasi's calls, made from WebAssembly as V8's fast calls, allocate
// memory that V8 accounts for, and that can start a garbage collection in
// the middle of the call, which a fast call must never do: on a run of
// millions of writes (a matrix of 2000 nodes) the collection frees the WASI
// object while the module still writes (an abort), or, with it kept, leaves
// the heap corrupt (a crash at the exit). The calls are made as ordinary
// calls, which may collect, before anything is compiled.
setFlagsFromString('--no-turbo-fast-api-calls');

function usage() {
  process.stderr.write('usage: wasi-run.mjs [--fail CALL=ERRNO]... [--environment-bytes N] MODULE.wasm\n');
  process.exit(2);
}

const failing = new Map();
let claimedEnvironmentBytes = null;
const words = process.argv.slice(2);
while (words.length > 1 && words[0].startsWith('--')) {
  const [option, value] = words.splice(0, 2);
  const fault = /^([a-z_]+)=([0-9]+)$/.exec(value);
  if (option === '--fail' && fault && Number(fault[2]) < 65536) {
    failing.set(fault[1], Number(fault[2]));
  } else if (option === '--environment-bytes' && /^[0-9]+$/.test(value) && Number(value) < 2 ** 32) {
    claimedEnvironmentBytes = Number(value);
  } else {
    usage();
  }
}
const [modulePath] = words;
if (!modulePath || words.length !== 1) usage();

// The environment as the system handed it over: Node.js's process.env
// holds text decoded from UTF-8, which changes bytes that are not UTF-8.
// Where the system shows the raw bytes, they are what the module gets.
function environmentBytes() {
  try {
    const raw = readFileSync('/proc/self/environ');
    const entries = [];
    let start = 0;
    for (let i = 0; i < raw.length; ++i) {
      if (raw[i] === 0) {
        if (i > start) entries.push(raw.subarray(start, i));
        start = i + 1;
      }
    }
    return entries;
  } catch {
    return Object.entries(process.env).map(([name, value]) => Buffer.from(`${name}=${value}`));
  }
}

const wasi = new WASI({
  version: 'preview1',
  args: [modulePath],
  env: {},
  preopens: { '.': '.' },
  returnOnExit: true,
});

const environment = environmentBytes();
let memory = null;
const errnoSuccess = 0;
const imports = { ...wasi.wasiImport };
// The environment is handed over by these two calls, with the bytes above.
imports.environ_sizes_get = (countAt, sizeAt) => {
  const view = new DataView(memory.buffer);
  view.setUint32(countAt, environment.length, true);
  view.setUint32(sizeAt, claimedEnvironmentBytes ??
                 environment.reduce((sum, entry) => sum + entry.length + 1, 0), true);
  return errnoSuccess;
};
imports.environ_get = (pointersAt, bytesAt) => {
  const view = new DataView(memory.buffer);
  const bytes = new Uint8Array(memory.buffer);
  let at = bytesAt;
  environment.forEach((entry, e) => {
    view.setUint32(pointersAt + 4 * e, at, true);
    bytes.set(entry, at);
    bytes[at + entry.length] = 0;
    at += entry.length + 1;
  });
  return errnoSuccess;
};
for (const [call, errno] of failing) {
  if (!(call in imports)) usage();
  imports[call] = () => errno;
}

const module = new WebAssembly.Module(readFileSync(modulePath));
const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: imports });
memory = instance.exports.memory;
// The WASI object owns the descriptors that the module's calls use: held
// from the global object, it lives until the run ends.
globalThis.centroRun = { wasi, imports, instance };
const status = wasi.start(instance);
process.exit(status ?? 0);
