// The worker's folder in memory (web/memory-folder.js), where the module
// writes its report: loaded as the worker loads it (classic scripts, one
// after the other) and called as the module calls it, through a memory of
// its own.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..", "web");
const context = vm.createContext({ TextEncoder, TextDecoder });
for (const name of ["wasi-constants.js", "module-memory.js", "descriptor.js", "memory-folder.js"]) {
  vm.runInContext(readFileSync(join(web, name), "utf8"), context, { filename: name });
}
const { ModuleMemory, MemoryFolder, ERRNO, OFLAGS, WHENCE, FILE_PART_BYTES } =
  vm.runInContext("({ ModuleMemory, MemoryFolder, ERRNO, OFLAGS, WHENCE, FILE_PART_BYTES })", context);

// A folder over a memory of its own, with the calls as the module makes
// them: the bytes to write are put in memory, with an iovec and a count.
function folderOf(limit = 1 << 30, handOver = null) {
  const wasm = new WebAssembly.Memory({ initial: 64 });
  const memory = new ModuleMemory();
  memory.attach(wasm);
  const folder = new MemoryFolder(memory, limit, handOver);
  const IOV = 0, COUNT = 8, DATA = 64;
  const u8 = () => new Uint8Array(wasm.buffer);
  const dv = () => new DataView(wasm.buffer);
  return {
    folder,
    open: (name, oflags = OFLAGS.CREAT | OFLAGS.TRUNC) =>
      folder.open(typeof name === "string" ? new TextEncoder().encode(name) : Uint8Array.from(name), oflags),
    // {error, written}
    write(file, bytes) {
      u8().set(bytes, DATA);
      dv().setUint32(IOV, DATA, true);
      dv().setUint32(IOV + 4, bytes.length, true);
      const error = file.write(IOV, 1, COUNT);
      return { error, written: error === ERRNO.SUCCESS ? dv().getUint32(COUNT, true) : 0 };
    },
    contents() {
      return Array.from(folder.files(), (f) => ({ name: f.name, nameBytes: Array.from(f.nameBytes), bytes: Buffer.concat(f.parts), size: f.size }));
    },
  };
}

test("a name is kept as the module's bytes; the name offered is its UTF-8 text, or else its 8-bit one", () => {
  const cases = [
    // [the path's bytes, what open gives: the offered name or an error]
    [[0x72, 0xe9, 0x70, 0x2e, 0x74, 0x78, 0x74], "rép.txt"],  // byte 0xE9, not UTF-8
    ["rép.txt", "rép.txt"],                                     // the same text in UTF-8: another name
    ["./././a.txt", "a.txt"],
    ["é".repeat(127) + "a", "é".repeat(127) + "a"],             // 255 bytes
    ["é".repeat(128), ERRNO.NAMETOOLONG],                       // 256 bytes
    ["..", ERRNO.NOENT],
    ["", ERRNO.NOENT],
    ["sub/a.txt", ERRNO.NOENT],
    ["../a.txt", ERRNO.NOENT],
    [".", ERRNO.ISDIR],
    [[0x61, 0, 0x62], ERRNO.INVAL],
  ];
  const f = folderOf();
  const made = [];
  for (const [path, expected] of cases) {
    const opened = f.open(path);
    if (typeof expected === "number") {
      assert.equal(opened, expected, JSON.stringify(path));
    } else {
      assert.equal(typeof opened, "object", JSON.stringify(path));
      made.push({ name: expected, nameBytes: typeof path === "string" ? Array.from(new TextEncoder().encode(path.replace(/^(\.\/)+/, ""))) : path });
    }
  }
  assert.deepEqual(f.contents().map(({ name, nameBytes }) => ({ name, nameBytes })), made);
});

test("opening an existing file with TRUNC empties it; without, it keeps its bytes", () => {
  const old = "an earlier report, longer than the new one";
  for (const [oflags, expected] of [[OFLAGS.CREAT | OFLAGS.TRUNC, "short"], [OFLAGS.CREAT, "short" + old.slice(5)]]) {
    const f = folderOf();
    f.write(f.open("report.txt"), Buffer.from(old));
    f.write(f.open("report.txt", oflags), Buffer.from("short"));
    assert.deepEqual(f.contents().map((c) => c.bytes.toString()), [expected], String(oflags));
  }
});

test("past the limit a write fails as under a file-size limit: the bytes up to it, then FBIG; cut back, the whole blocks stay", () => {
  // Blocks of 128 bytes, as the module writes its report, under limits
  // inside a block, at a block's end and at the very first byte.
  for (const limit of [0, 100, 1000, 1024]) {
    const f = folderOf(limit);
    const file = f.open("report.txt");
    const block = (k) => Buffer.alloc(128, 65 + k);
    let k = 0, result;
    const taken = [];
    for (;;) {
      result = f.write(file, block(k));
      if (result.error !== ERRNO.SUCCESS) break;
      taken.push(result.written);
      if (result.written < 128) {
        // The rest of the block: no byte fits.
        result = f.write(file, block(k).subarray(result.written));
        break;
      }
      k++;
    }
    assert.equal(result.error, ERRNO.FBIG, `limit ${limit}`);
    assert.equal(taken.reduce((a, b) => a + b, 0), limit);
    assert.equal(file.setSize(BigInt(Math.floor(limit / 128) * 128)), ERRNO.SUCCESS);
    assert.equal(file.setSize(BigInt(limit + 1)), ERRNO.FBIG);
    const whole = Math.floor(limit / 128);
    const [report] = f.contents();
    assert.equal(report.size, whole * 128);
    assert.ok(report.bytes.equals(Buffer.concat(Array.from({ length: whole }, (_, i) => block(i)))), `limit ${limit}`);
  }
});

test("a file is kept in parts, handed over without a copy; a write across parts, a hole and a cut read back right", () => {
  const f = folderOf();
  const file = f.open("big.txt");
  const at = FILE_PART_BYTES - 3;
  const seekTo = (n) => file.seek(BigInt(n), WHENCE.SET, 32);
  assert.equal(seekTo(at), ERRNO.SUCCESS);
  assert.equal(f.write(file, Buffer.from("0123456789")).written, 10);
  // Past the end: a hole of zeros before the bytes.
  assert.equal(seekTo(2 * FILE_PART_BYTES + 5), ERRNO.SUCCESS);
  f.write(file, Buffer.from("end"));
  const expected = Buffer.alloc(2 * FILE_PART_BYTES + 8);
  expected.write("0123456789", at);
  expected.write("end", 2 * FILE_PART_BYTES + 5);
  let [big] = f.folder.files();
  assert.equal(big.parts.length, 3);
  assert.equal(big.parts[0].buffer.byteLength, FILE_PART_BYTES);
  assert.ok(Buffer.concat(big.parts).equals(expected));
  // The views are the file's own parts: what is written later shows in them.
  seekTo(0);
  f.write(file, Buffer.from("X"));
  assert.equal(big.parts[0][0], 88);
  // Cut inside the first part, then lengthened: the cut bytes read as zeros.
  assert.equal(file.setSize(BigInt(at + 2)), ERRNO.SUCCESS);
  assert.equal(file.setSize(BigInt(at + 6)), ERRNO.SUCCESS);
  [big] = f.folder.files();
  assert.deepEqual(Array.from(Buffer.concat(big.parts).subarray(at, at + 6)), [48, 49, 0, 0, 0, 0]);
});

test("handed over as written: the first file's whole parts go as the writes pass them, the rest at the end; nothing handed over is written again", () => {
  const handed = [];
  const f = folderOf(1 << 30, (part) => handed.push(Buffer.from(part)));
  const file = f.open("report.txt");
  const other = f.open("other.txt");
  const block = (k) => Buffer.alloc(128, k % 251);
  const blocks = Math.floor(2.5 * FILE_PART_BYTES / 128);
  for (let k = 0; k < blocks; k++) {
    f.write(file, block(k));
    // A part goes as soon as the writes have passed its end.
    assert.equal(handed.length, Math.floor(((k + 1) * 128) / FILE_PART_BYTES));
  }
  f.write(other, Buffer.from("kept"));
  const whole = Buffer.concat(Array.from({ length: blocks }, (_, k) => block(k)));
  const [report, kept] = Array.from(f.folder.files());
  assert.equal(report.handed, true);
  assert.equal(report.size, whole.length);
  assert.ok(Buffer.concat([...handed, ...report.parts]).equals(whole));
  assert.deepEqual([kept.handed, Buffer.concat(kept.parts).toString()], [false, "kept"]);
  // Back into a part handed over: the write and the cut fail.
  file.seek(0n, WHENCE.SET, 32);
  assert.equal(f.write(file, block(0)).error, ERRNO.IO);
  assert.equal(file.setSize(100n), ERRNO.IO);
});
