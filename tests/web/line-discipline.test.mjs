// The page's line discipline (web/line-discipline.js) and the packing of
// its input records (web/protocol.js), loaded as the page loads them
// (classic scripts, one after the other) and driven here with a stand-in
// for the terminal: what it writes, where its cursor stands, how wide it is.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import vm from "node:vm";

const web = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..", "web");
const context = vm.createContext({ TextEncoder });
for (const name of ["protocol.js", "line-discipline.js"]) {
  vm.runInContext(readFileSync(join(web, name), "utf8"), context, { filename: name });
}
const { LineDiscipline, packInput, unpackInput, RECORD_HEADER_BYTES, INPUT_AREA_BYTES } =
  vm.runInContext("({ LineDiscipline, packInput, unpackInput, RECORD_HEADER_BYTES, INPUT_AREA_BYTES })", context);

// A discipline on a terminal `columns` wide whose cursor stands at
// `column` when the module asks; `shown` is everything written, `sent` the
// records handed over, each as {text, echo} or "end".
// With `deferColumn`, the column is told only when the test calls
// t.tellColumn(), as a widget that still draws a backlog tells it late.
// Every batch of records must fit the input area.
function discipline({ columns = 100, column = 7, capacity, deferColumn = false } = {}) {
  const t = { shown: "", sent: [], echoed: 0, batches: [] };
  t.d = new LineDiscipline({
    write: (text) => { t.shown += text; },
    cursorColumn: (done) => {
      if (deferColumn) t.tellColumn = () => done(column);
      else done(column);
    },
    columns: () => columns,
    send: (records) => {
      // Through the packing, as the worker receives them.
      const packed = packInput(records);
      assert.ok(packed.length <= (capacity ?? INPUT_AREA_BYTES), `${packed.length} bytes for an input area of ${capacity}`);
      t.batches.push(packed.length);
      for (const r of unpackInput(packed, packed.length)) {
        t.sent.push(r.end ? "end" : { text: Buffer.from(r.bytes).toString("utf8"), echo: r.echo });
      }
    },
    echoed: (n) => { t.echoed += n; },
    ...(capacity === undefined ? {} : { capacity }),
  });
  // Takes what was shown and sent since the last look.
  t.take = () => {
    const out = { shown: t.shown, sent: t.sent };
    t.shown = "";
    t.sent = [];
    return out;
  };
  return t;
}

test("while the module waits, keys are echoed and Enter hands over the line without an echo", () => {
  const t = discipline();
  t.d.need();
  for (const key of ["2", "é", "x", "\x7f", "\r"]) t.d.feed(key);
  assert.deepEqual(t.take(), {
    shown: "2éx\x1b[10G\x1b[1X\r\n",
    sent: [{ text: "2é\n", echo: false }],
  });
  // The echo counts its UTF-8 bytes ("2", "é", "x", CR LF), not the erase.
  assert.equal(t.echoed, 1 + 2 + 1 + 2);
});

test("lines typed while the module is busy wait, unshown, and go over together, to be echoed by the worker", () => {
  const t = discipline();
  t.d.feed("3\rno\r");
  t.d.feed("si");
  assert.deepEqual(t.take(), { shown: "", sent: [] });
  t.d.need();
  assert.deepEqual(t.take(), { shown: "", sent: [{ text: "3\nno\n", echo: true }] });
  // The line begun meanwhile is shown when the module asks again, and
  // the typing goes on live.
  t.d.need();
  t.d.feed("\x7f\r");
  assert.deepEqual(t.take(), { shown: "si\x1b[9G\x1b[1X\r\n", sent: [{ text: "s\n", echo: false }] });
});

test("escape sequences and control keys are ignored, within a chunk of keys only", () => {
  const cases = [
    ["a\x1b[1;5Ab", "ab"],           // a control sequence (Ctrl+Up)
    ["a\x1bOPb", "ab"],              // ESC O and one more (F1)
    ["a\x1b]0;t\x07b", "ab"],        // a string ended by BEL
    ["a\x1b]0;t\x1b\\b", "ab"],      // a string ended by ESC \
    ["a\x1b]0;\x1bxy\x07b", "ab"],   // ESC within a string that goes on
    ["a\x1bxb", "ab"],               // ESC and one character (Alt+x)
    ["a\x01\x03\x16\x85\x9fb\tc", "ab\tc"],  // C0 and C1 controls; a tab stays
  ];
  for (const [keys, line] of cases) {
    const t = discipline();
    t.d.need();
    t.d.feed(keys + "\r");
    assert.deepEqual(t.take().sent, [{ text: line + "\n", echo: false }], JSON.stringify(keys));
  }
  // A lone Escape key, or a sequence cut by the chunk's end, ends with
  // its chunk: the next key is a key.
  const t = discipline();
  t.d.need();
  for (const chunk of ["\x1b", "c", "\x1b[", "A\r"]) t.d.feed(chunk);
  assert.deepEqual(t.take().sent, [{ text: "cA\n", echo: false }]);
});

test("a line end within an escape sequence ends the sequence and the line (a pasted ESC keeps its line end)", () => {
  const cases = [
    ["no\x1b\r0\r", ["no", "0"]],          // ESC, then the line end
    ["a\x1b[1;\rb\r", ["a", "b"]],          // a control sequence cut by it
    ["a\x1bO\nb\r", ["a", "b"]],            // ESC O
    ["a\x1b]0;title\rb\r", ["a", "b"]],     // a string
  ];
  for (const [keys, lines] of cases) {
    const t = discipline();
    t.d.need();
    t.d.feed(keys);
    t.d.need();
    assert.deepEqual(t.take().sent.map((r) => r.text), lines.map((l) => l + "\n"), JSON.stringify(keys));
  }
});

test("keys typed before the widget has shown the prompt are shown, erased and sent once its column is known", () => {
  // A run pasted ahead: the module asks while the widget still draws its
  // output; "x", Backspace and "y", Enter come before the widget tells the
  // column of the prompt (7).
  const t = discipline({ deferColumn: true });
  t.d.need();
  for (const key of ["x", "\x7f", "y", "\r"]) t.d.feed(key);
  assert.deepEqual(t.take(), { shown: "", sent: [] });
  t.tellColumn();
  assert.deepEqual(t.take(), { shown: "x\x1b[8G\x1b[1Xy\r\n", sent: [{ text: "y\n", echo: false }] });
});

test("the input area's budget holds for text of two- and three-byte characters", () => {
  // Room for twelve UTF-16 units in one record; a batch that passed the
  // area's size fails the stand-in's check.
  const capacity = RECORD_HEADER_BYTES + 3 * 12;
  for (const ch of ["é", "€", "a€é"]) {
    const t = discipline({ capacity });
    const text = (ch.repeat(30 / ch.length) + "\r").repeat(3);
    t.d.feed(text);
    let sent = "";
    for (let i = 0; i < 100 && sent.length < text.length; i++) {
      t.d.need();
      sent += t.take().sent.map((r) => r.text).join("");
    }
    assert.equal(sent, text.replace(/\r/g, "\n"), ch);
    assert.ok(Math.max(...t.batches) > capacity / 2, `${ch}: batches of ${t.batches} bytes only`);
  }
});

test("after an answers file the input has ended for good: every later request meets the end, keys and files are not taken", () => {
  // The module waiting when the file's end comes, or busy (keys typed
  // then wait behind the end, and must never reach the module).
  for (const live of [false, true]) {
    const t = discipline();
    if (live) t.d.need();
    t.d.feed("1");
    t.d.handOver(Buffer.from("3\nno"));
    t.d.handOverEnd();
    t.d.feed("x\r");
    t.d.handOver(Buffer.from("y\n"));
    if (!live) t.d.need();
    t.d.need();
    t.d.feed("z\r");
    t.d.need();
    const sent = t.take().sent.map((r) => (r === "end" ? r : r.text));
    // The file's unended last line goes as it is, then the end, once per
    // request; the line being typed when the file came is not taken.
    assert.deepEqual(sent, live ? ["3\nno", "end", "end"] : ["3\nno", "end", "end", "end"], String(live));
  }
});

test("Ctrl+D and Ctrl+Z end the input on an empty line only, live or typed ahead", () => {
  for (const key of ["\x04", "\x1a"]) {
    const t = discipline();
    t.d.need();
    t.d.feed("1" + key + "\r");
    t.d.need();
    t.d.feed(key);
    assert.deepEqual(t.take(), { shown: "1\r\n", sent: [{ text: "1\n", echo: false }, "end"] });
    t.d.feed("2\r" + key + key);
    t.d.need();
    assert.deepEqual(t.take().sent, [{ text: "2\n", echo: true }, "end", "end"]);
  }
});

test("Backspace erases the cell or cells of its character, across a wrapped row and over a tab", () => {
  // Ten columns, the line starting at column 7: "abc" fills the row, and
  // its last character leaves the cursor in the last column.
  let t = discipline({ columns: 10, column: 7 });
  t.d.need();
  const steps = [
    ["abc", "abc"],
    ["\x7f", "\x1b[10G\x1b[1X"],          // c, in the last column
    ["\x7f", "\x1b[9G\x1b[1X"],           // b
    ["bcd", "bcd"],                       // d on the next row
    ["\x7f", "\x1b[1G\x1b[1X"],           // d, at the start of the row
    ["\x7f", "\x1b[1A\x1b[10G\x1b[1X"],   // c, one row up
  ];
  for (const [keys, shown] of steps) {
    t.d.feed(keys);
    assert.equal(t.take().shown, shown, JSON.stringify(keys));
  }
  // A tab at column 8 takes the cells to the next stop, 16.
  t = discipline({ columns: 100, column: 7 });
  t.d.need();
  t.d.feed("a\t");
  t.take();
  t.d.feed("\x7f");
  assert.equal(t.take().shown, "\x1b[9G\x1b[8X");
  t.d.feed("\r");
  assert.deepEqual(t.take().sent, [{ text: "a\n", echo: false }]);
  // Nothing to erase: nothing shown.
  t.d.need();
  t.d.feed("\x7f\x7f");
  assert.equal(t.take().shown, "");
});

test("what does not fit the input area waits for the next request, cut after a line end or between characters", () => {
  // Room for twelve UTF-16 units (at most three bytes each) in one record.
  const capacity = RECORD_HEADER_BYTES + 3 * 12;
  let t = discipline({ capacity });
  t.d.feed("aaaa\rbbbb\rcccc\r");
  t.d.need();
  assert.deepEqual(t.take().sent, [{ text: "aaaa\nbbbb\n", echo: true }]);
  t.d.need();
  assert.deepEqual(t.take().sent, [{ text: "cccc\n", echo: true }]);
  // A line longer than the room: cut at the room, never within a
  // character of two units.
  t = discipline({ capacity });
  t.d.feed("a😀😀😀😀😀😀\r");
  t.d.need();
  assert.deepEqual(t.take().sent, [{ text: "a😀😀😀😀😀", echo: true }]);
  t.d.need();
  assert.deepEqual(t.take().sent, [{ text: "😀\n", echo: true }]);
});

test("a large paste: its middle lines go over as one block, with line feeds, typed or not", () => {
  const middle = "x\r".repeat(3000);
  for (const live of [false, true]) {
    const t = discipline();
    if (live) t.d.need();
    t.d.feed("1\r" + middle + "y");
    if (!live) t.d.need();
    const { shown, sent } = t.take();
    assert.equal(shown, live ? "1\r\n" : "");
    const block = { text: "x\n".repeat(3000), echo: true };
    assert.deepEqual(sent, live ? [{ text: "1\n", echo: false }] : [{ text: "1\n", echo: true }, block]);
    if (live) {
      t.d.need();
      assert.deepEqual(t.take().sent, [block]);
    }
    // The last line, unended, is shown when the module asks for it.
    t.d.need();
    t.d.feed("\r");
    assert.deepEqual(t.take(), { shown: "y\r\n", sent: [{ text: "y\n", echo: false }] });
  }
});

test("input records keep their kind, echo mark and bytes through the packing", () => {
  const records = [
    { bytes: new TextEncoder().encode("3\nnò\n"), echo: true },
    { end: true },
    { bytes: new Uint8Array([0, 13, 26, 255]), echo: false },
    { bytes: new Uint8Array(0), echo: true },
  ];
  const packed = packInput(records);
  assert.equal(packed.length, 4 * RECORD_HEADER_BYTES + 6 + 4);
  const back = Array.from(unpackInput(packed, packed.length), (r) => (r.end ? "end" : [Array.from(r.bytes), r.echo]));
  assert.deepEqual(back, [[Array.from(records[0].bytes), true], "end", [[0, 13, 26, 255], false], [[], true]]);
});

test("bytes handed over as they are (an answers file) go after what waits, cut after a line feed where they do not fit", () => {
  // Room for the typed line "3\n" (two units, at most three bytes each)
  // and seven bytes more.
  const t = discipline({ capacity: 2 * RECORD_HEADER_BYTES + 6 + 7 });
  const bytes = Uint8Array.of(49, 0, 50, 10, 13, 10, 26, 10, 255, 12, 53, 10, 57, 10);
  t.d.feed("3\r");
  t.d.handOver(bytes);
  t.d.handOverEnd();
  assert.equal(t.d.pendingBytes(), bytes.length);
  t.d.need();
  assert.deepEqual(t.take().sent, [{ text: "3\n", echo: true }, { text: "1\x002\n\r\n", echo: true }]);
  t.d.need();
  const rest = Buffer.from(bytes.subarray(6)).toString("utf8");
  assert.deepEqual(t.take().sent, [{ text: rest, echo: true }, "end"]);
  // While the module waits, bytes go over at once.
  const waiting = discipline();
  waiting.d.need();
  waiting.d.handOver(Uint8Array.of(55, 10));
  assert.deepEqual(waiting.take().sent, [{ text: "7\n", echo: true }]);
});

test("while the module works on, a free input area takes what waits at once, and only that; the module's request then finds the rest", () => {
  const t = discipline();
  // Nothing waits: nothing goes, and the typing does not go live.
  t.d.prefetch();
  t.d.feed("1");
  assert.deepEqual(t.take(), { shown: "", sent: [] });
  // A line ended meanwhile waits for a request or a free area; the line
  // being typed stays behind.
  t.d.feed("\r2");
  t.d.prefetch();
  assert.deepEqual(t.take(), { shown: "", sent: [{ text: "1\n", echo: true }] });
  // A file's bytes handed over while the area is free go as they come;
  // once the area is filled, the next ones wait.
  const t2 = discipline();
  t2.d.prefetch();
  t2.d.handOver(Buffer.from("4\n5\n"));
  t2.d.handOver(Buffer.from("6\n"));
  t2.d.handOverEnd();
  assert.deepEqual(t2.take().sent, [{ text: "4\n5\n", echo: true }]);
  t2.d.prefetch();
  assert.deepEqual(t2.take().sent, [{ text: "6\n", echo: true }, "end"]);
  // After the end, a request finds the end again, never more lines.
  t2.d.need();
  assert.deepEqual(t2.take().sent, ["end"]);
  // While the module waits, a free area changes nothing: what was sent
  // for its request is not sent twice.
  const t3 = discipline();
  t3.d.need();
  t3.d.prefetch();
  t3.d.feed("7\r");
  assert.deepEqual(t3.take(), { shown: "7\r\n", sent: [{ text: "7\n", echo: false }] });
});
