// The page's screen writer (web/screen-writer.js) under Node.js, on a
// stand-in for the widget that keeps what it is given and draws it only
// when told: whatever is passed over while the widget lags, the rows it
// ends with are those of the whole stream, and every byte is counted once.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";
import { screenRows } from "./browser/console-model.mjs";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..", "web");
const context = vm.createContext({ setTimeout, clearTimeout });
vm.runInContext(readFileSync(join(web, "screen-writer.js"), "utf8"), context, { filename: "screen-writer.js" });
const ScreenWriter = vm.runInContext("ScreenWriter", context);

// A widget that draws its writes when drain() is called, in order.
function widget() {
  const w = { writes: [], given: [] };
  w.write = (data, done) => { w.given.push({ data, done }); };
  w.drain = () => {
    while (w.given.length) {
      const { data, done } = w.given.shift();
      w.writes.push(typeof data === "string" ? Buffer.from(data, "utf8") : Buffer.from(data));
      if (done) done();
    }
  };
  w.rows = (keep) => screenRows(Buffer.concat(w.writes).toString("utf8")).slice(-keep);
  return w;
}

const columns = 100, keepRows = 300;
// The module's lines as the tool writes them: prompts with the echo of
// their answer, and matrix lines of tabs and costs that wrap.
function* stream(seed) {
  let x = seed;
  const next = (n) => { x = (x * 1103515245 + 12345) % 2147483648; return x % n; };
  for (let i = 0; i < 4000; i++) {
    if (next(3) === 0) {
      const fields = 1 + next(60);
      yield Buffer.from(Array.from({ length: fields }, () => `\t${next(1000)}.${next(100)}`).join("") + "\r\n");
    } else {
      yield Buffer.from(` Costo[${i},${next(9)}] : `);
      yield Buffer.from(`${next(500)}\r\n`);
    }
  }
}

// The stream's pieces joined into batches of the worker's kind (a batch
// may end anywhere in a line).
function batches(seed, size) {
  const all = Buffer.concat([...stream(seed)]);
  const out = [];
  for (let at = 0; at < all.length; at += size) out.push(all.subarray(at, at + size));
  return { all, out };
}

test("far ahead of the widget: passed over in part, the last rows are the whole stream's, every byte counted", () => {
  for (const [seed, size, every] of [[1, 4096, 50], [2, 777, 13], [3, 65536, 1000], [4, 100, 7]]) {
    const w = widget();
    let taken = 0;
    const writer = new ScreenWriter(w, { keepRows, columns, taken: (n) => { taken += n; } });
    writer.setUrgent(false);
    const { all, out } = batches(seed, size);
    out.forEach((b, i) => {
      writer.write(new Uint8Array(b));
      if (i % every === 0) w.drain();
    });
    let drawn = false;
    writer.setUrgent(true);
    writer.whenDrawn(() => { drawn = true; });
    while (!drawn) w.drain();
    const expected = screenRows(all.toString("utf8"));
    assert.deepEqual(w.rows(keepRows), expected.slice(-keepRows), `seed ${seed}`);
    assert.ok(writer.stats.skippedBytes > 0, `seed ${seed}: nothing was passed over`);
    assert.equal(writer.stats.drawnBytes + writer.stats.skippedBytes, all.length);
    assert.equal(taken, all.length);
  }
});

test("the page's own writes keep their place; one with an escape sequence is never passed over, nor what is before it", () => {
  const w = widget();
  const writer = new ScreenWriter(w, { keepRows: 3, columns: 100 });
  writer.setUrgent(false);
  // More than the widget is given in one frame: the rest waits in the queue.
  const before = ("x".repeat(98) + "\r\n").repeat(700);
  writer.write(new Uint8Array(Buffer.from(before)));
  writer.write("typed\x1b[1G\x1b[5X");
  for (let i = 0; i < 20; i++) writer.write(new Uint8Array(Buffer.from(`line ${i}\r\n`)));
  let drawn = false;
  writer.whenDrawn(() => { drawn = true; });
  writer.setUrgent(true);
  while (!drawn) w.drain();
  const text = Buffer.concat(w.writes).toString("utf8");
  assert.ok(text.startsWith(before + "typed\x1b[1G\x1b[5X"), "something before the erase was passed over");
  assert.ok(!text.includes("line 0\r\n"), "nothing after the erase was passed over");
  assert.ok(text.endsWith("line 19\r\n"));
  assert.equal(writer.stats.drawnBytes + writer.stats.skippedBytes, before.length + 10 * 8 + 10 * 9);
});
