// What a console shows for a run of the module whose answers are typed, or
// pasted, in order: the module is run under Node.js's WASI with each read
// of standard input handed one line, as a console in line mode hands it,
// and the line echoed as it is read (its line feed shown as CR LF). The
// result is the module's own bytes, the bytes of the screen, the screen
// before each read (the prompt the answer follows), the exit status and the
// files written.
import { readFileSync, readdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { WASI } from "node:wasi";

export const COLUMNS = 100;

// The report, if any, is written in a folder of its own, then dropped.
// controls "caret": the echo shows a control byte other than tab and line
// feed (and a CR just before a line feed) as the page does, a caret and a
// letter (^@, ^L, ^M, ^Z, ^? for 127).
export function runModel(modulePath, input, { separator = ".", controls = "raw" } = {}) {
  const folder = mkdtempSync(join(tmpdir(), "centro-model-"));
  try {
    return runIn(folder, modulePath, input, separator, controls);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

function caretEcho(piece) {
  const out = [];
  for (let k = 0; k < piece.length; k++) {
    const c = piece[k];
    if (c >= 32 && c !== 127 || c === 9) out.push(c);
    else if (c === 10) out.push(13, 10);
    else if (c === 13 && piece[k + 1] === 10) continue;
    else out.push(94, c === 127 ? 63 : c + 64);
  }
  return Buffer.from(out);
}

function runIn(folder, modulePath, input, separator, controls) {
  const wasi = new WASI({
    version: "preview1", args: ["centro"], env: { CENTRO_DECIMAL_SEPARATOR: separator },
    preopens: { ".": folder }, returnOnExit: true,
  });
  const module = new WebAssembly.Module(readFileSync(modulePath));
  let memory;
  const tool = [], screen = [], reads = [];
  let toolLength = 0, screenLength = 0;
  const push = (bytes) => { screen.push(bytes); screenLength += bytes.length; };
  const imports = { ...wasi.wasiImport };
  const nativeFdstat = imports.fd_fdstat_get;
  imports.fd_fdstat_get = (fd, ptr) => {
    if (fd > 1) return nativeFdstat(fd, ptr);
    // The console: a character device without seek or tell.
    const dv = new DataView(memory.buffer);
    dv.setUint8(ptr, 2);
    dv.setUint16(ptr + 2, 0, true);
    dv.setBigUint64(ptr + 8, (1n << 1n) | (1n << 6n), true);
    dv.setBigUint64(ptr + 16, 0n, true);
    return 0;
  };
  const nativeWrite = imports.fd_write, nativeRead = imports.fd_read;
  imports.fd_write = (fd, iovs, count, written) => {
    if (fd !== 1) return nativeWrite(fd, iovs, count, written);
    const dv = new DataView(memory.buffer);
    let total = 0;
    for (let i = 0; i < count; i++) {
      const b = new Uint8Array(memory.buffer, dv.getUint32(iovs + 8 * i, true), dv.getUint32(iovs + 8 * i + 4, true)).slice();
      tool.push(b);
      push(b);
      total += b.length;
    }
    toolLength += total;
    dv.setUint32(written, total, true);
    return 0;
  };
  // The input: bytes, or a list of pieces of bytes and nulls, each null
  // an end of input typed on an empty line (a read of no bytes).
  const pieces = Array.isArray(input) ? input.map((p) => p === null ? null : Buffer.from(p)) : [Buffer.from(input)];
  let at = 0;
  imports.fd_read = (fd, iovs, count, nread) => {
    if (fd !== 0) return nativeRead(fd, iovs, count, nread);
    const dv = new DataView(memory.buffer);
    reads.push({ toolOffset: toolLength, screenOffset: screenLength });
    while (pieces.length && pieces[0] !== null && at === pieces[0].length) { pieces.shift(); at = 0; }
    if (!pieces.length || pieces[0] === null) {
      pieces.shift();
      dv.setUint32(nread, 0, true);
      return 0;
    }
    const inputBytes = pieces[0];
    const lineEnd = inputBytes.indexOf(10, at);
    const stop = lineEnd < 0 ? inputBytes.length : lineEnd + 1;
    const start = at;
    for (let i = 0; i < count && at < stop; i++) {
      const ptr = dv.getUint32(iovs + 8 * i, true), len = dv.getUint32(iovs + 8 * i + 4, true);
      const n = Math.min(len, stop - at);
      new Uint8Array(memory.buffer, ptr, n).set(inputBytes.subarray(at, at + n));
      at += n;
    }
    const piece = inputBytes.subarray(start, at);
    if (controls === "caret") {
      push(caretEcho(piece));
    } else if (piece.length && piece[piece.length - 1] === 10) {
      push(piece.slice(0, -1));
      push(Uint8Array.of(13, 10));
    } else {
      push(piece.slice());
    }
    dv.setUint32(nread, at - start, true);
    return 0;
  };
  const instance = new WebAssembly.Instance(module, { wasi_snapshot_preview1: imports });
  memory = instance.exports.memory;
  const status = wasi.start(instance);
  // The files the run wrote, by name.
  const files = {};
  for (const name of readdirSync(folder)) files[name] = readFileSync(join(folder, name));
  return { status, tool: Buffer.concat(tool), screen: Buffer.concat(screen), reads, files };
}

// The rows of a terminal of COLUMNS columns after the given text (CR, LF,
// tabs to stops of eight that stop at the last column, and wrapping), as
// the widget gives them: trailing blanks trimmed, wrapped rows kept apart.
export function screenRows(text, columns = COLUMNS) {
  const rows = [[]];
  let row = rows[0], col = 0;
  for (const ch of text) {
    if (ch === "\r") { col = 0; continue; }
    if (ch === "\n") { row = []; rows.push(row); continue; }
    if (ch === "\t") {
      if (col >= columns) continue;
      col = Math.min(columns - 1, (Math.floor(col / 8) + 1) * 8);
      continue;
    }
    if (col >= columns) { row = []; rows.push(row); col = 0; }
    row[col++] = ch;
  }
  const out = rows.map((r) => Array.from(r, (c) => c ?? " ").join("").replace(/\s+$/, ""));
  while (out.length && out[out.length - 1] === "") out.pop();
  return out;
}
