// The worker's console (web/console-descriptors.js) and its output stream
// (web/output-stream.js), loaded as the worker loads them and called as the
// module calls them, through a memory of their own: what reaches the page,
// and when.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..", "web");
const context = vm.createContext({ TextEncoder, TextDecoder, performance, Atomics });
for (const name of ["protocol.js", "wasi-constants.js", "module-memory.js", "descriptor.js", "output-stream.js",
  "console-descriptors.js"]) {
  vm.runInContext(readFileSync(join(web, name), "utf8"), context, { filename: name });
}
const { ModuleMemory, ConsoleInput, ConsoleOutput, OutputStream } =
  vm.runInContext("({ ModuleMemory, ConsoleInput, ConsoleOutput, OutputStream })", context);

// A console over a memory of its own, its batches posted to `posted` (as
// text); input given as records, as the page sends them.
function consoleOf(records) {
  const wasm = new WebAssembly.Memory({ initial: 8 });
  const memory = new ModuleMemory();
  memory.attach(wasm);
  const posted = [], tapped = [];
  const output = new OutputStream((bytes) => posted.push(Buffer.from(bytes).toString("latin1")), null);
  output.tap = (bytes, from, to) => tapped.push(Buffer.from(bytes.subarray(from, to)).toString("latin1"));
  const input = new ConsoleInput(memory, output, () => { throw new Error("a read with no input in hand"); });
  input.receive(records.map((r) => (r === "end" ? { end: true } : { bytes: Buffer.from(r), echo: true })));
  const stdout = new ConsoleOutput(memory, output);
  const IOV = 0, COUNT = 8, DATA = 64;
  const u8 = () => new Uint8Array(wasm.buffer), dv = () => new DataView(wasm.buffer);
  return {
    posted,
    tapped,
    send: () => output.send(),
    write(text) {
      u8().set(Buffer.from(text, "latin1"), DATA);
      dv().setUint32(IOV, DATA, true);
      dv().setUint32(IOV + 4, text.length, true);
      stdout.write(IOV, 1, COUNT);
    },
    // A read of at most 128 bytes, as the module makes them.
    read() {
      dv().setUint32(IOV, DATA, true);
      dv().setUint32(IOV + 4, 128, true);
      input.read(IOV, 1, COUNT);
      return Buffer.from(u8().subarray(DATA, DATA + dv().getUint32(COUNT, true))).toString("latin1");
    },
  };
}

test("once at most one line is left in hand, a read sends the output so far: the screen does not wait on an answered prompt while the module works", () => {
  // [the input in hand, the lines read before the module works on]
  const cases = [
    [["1\n2\n", "end"], 2],          // the last cost, and no line after it
    [["1\n2\n\n", "end"], 2],        // the final pause's empty line still in hand
    [["1\n2\n9"], 2],                // an unended last line in hand
    [["1\n", "2\n", "\n"], 2],       // in records of their own
    [["1\n2\n"], 2],                 // typed: nothing more in hand
  ];
  for (const [records, reads] of cases) {
    const c = consoleOf(records);
    let screen = "";
    for (let i = 0; i < reads; i++) {
      c.write(` Costo[1,${i + 1}] : `);
      screen += ` Costo[1,${i + 1}] : ` + c.read().replace("\n", "\r\n");
    }
    // The module now works without a word: all of it has gone to the page.
    assert.equal(c.posted.join(""), screen, JSON.stringify(records));
  }
});

test("with many lines in hand, the answers read go to the page in batches, not one message a read", () => {
  const lines = 2000;
  const c = consoleOf([Array.from({ length: lines }, (_, i) => `${i % 10}\n`).join("") + "\n", "end"]);
  for (let i = 0; i < lines; i++) {
    c.write(" Costo : ");
    c.read();
  }
  // The batch's age may send it (looked at once every 32 writes, however
  // slow the machine), the last line left sends it once more.
  assert.ok(c.posted.length >= 1 && c.posted.length <= lines / 32 + 1, `${c.posted.length} messages for ${lines} reads`);
  assert.equal(c.posted.join("").length, lines * (" Costo : ".length + 3));
});

test("the module's own bytes reach the tap in order, without the echo, however the batches are cut", () => {
  // Answers with a control character and a character of two bytes (their
  // echo is longer than the line), and a write longer than a batch.
  const answers = ["12.5\n", "\x01\n", "\u00e9\n", "7\n"];
  const c = consoleOf([answers.join(""), "end"]);
  let written = "";
  for (let i = 0; i < answers.length; i++) {
    const prompt = ` Costo[1,${i + 1}] : `;
    c.write(prompt);
    written += prompt;
    c.read();
  }
  const long = "\t1.25".repeat(60000) + "\r\n";  // over 256 KiB
  c.write(long);
  written += long;
  c.send();
  assert.equal(c.tapped.join(""), written);
  // The page had the echo besides.
  assert.ok(c.posted.join("").includes("12.5\r\n"));
});
