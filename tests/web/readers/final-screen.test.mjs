// The reader of the tool's final screen (web/final-screen.js), fed the
// console fixtures' bytes and the module's own output as the module writes
// them, in pieces of every size: the printed texts, the centre and the CSV
// file, only for a run that ended normally.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { root, fixtures, runModule } from "./run-module.mjs";

const require = createRequire(import.meta.url);
const { FinalScreenReader, csvFile, rowTexts, GRID_LIMIT } = require(join(root, "web", "final-screen.js"));
const english = { node: "node", rowSum: "row sum", columnSum: "column sum" };

function read(bytes, piece, status = 0, options) {
  const reader = new FinalScreenReader(options);
  for (let at = 0; at < bytes.length; at += piece) reader.write(new Uint8Array(bytes.subarray(at, at + piece)));
  return reader.finish(status);
}

const expected = {
  console_fractions: {
    centre: 2,
    rows: [["0", "0.1", "0.85", "0.95"], ["0.2", "0", "0.75", "0.95"], ["0.2", "0", "0.75", "0.9499"]],
    columnSums: ["0.4", "0.1", "2.35"],
  },
  // Every pass shown: the matrices of the passes are not the final one.
  console_detour_steps: {
    centre: 2,
    rows: [["0", "1", "2", "3"], ["9", "0", "1", "10"], ["9", "9", "0", "18"]],
    columnSums: ["18", "10", "3"],
  },
};

test("the fixtures' final screens give their printed texts, in pieces of any size", async () => {
  for (const [name, want] of Object.entries(expected)) {
    const out = readFileSync(join(fixtures, `${name}.out`));
    for (const piece of [1, 2, 7, 128, out.length]) {
      const picture = read(out, piece);
      const what = `${name}, pieces of ${piece}`;
      assert.ok(picture, what);
      assert.equal(picture.n, 3, what);
      assert.equal(picture.centre, want.centre, what);
      assert.deepEqual(picture.rowSums, want.rows.map((r) => r[3]), what);
      assert.deepEqual(picture.columnSums, want.columnSums, what);
      for (let i = 0; i < 3; i++) assert.deepEqual(await rowTexts(picture, i), want.rows[i], what);
      const csv = "node,1,2,3,row sum\n" + want.rows.map((r, i) => `${i + 1},${r.join(",")}\n`).join("") +
        `column sum,${want.columnSums.join(",")}\n`;
      assert.equal(await csvFile(picture, english).text(), csv, what);
    }
  }
});

test("decimal commas: the CSV file's fields are separated by semicolons, its words the page's", async () => {
  const input = readFileSync(join(fixtures, "console_fractions.in"));
  const run = runModule(input, { separator: "," });
  assert.equal(run.status, 0);
  const words = { node: "nodo", rowSum: "somma riga", columnSum: "somma colonna" };
  const picture = read(run.stdout, 128, 0, { separator: ";" });
  assert.deepEqual(picture.rowSums, ["0,95", "0,95", "0,9499"]);
  assert.equal(await csvFile(picture, words).text(),
    "nodo;1;2;3;somma riga\n1;0;0,1;0,85;0,95\n2;0,2;0;0,75;0,95\n3;0,2;0;0,75;0,9499\nsomma colonna;0,4;0,1;2,35\n");
});

test("a run that did not end normally, or whose final screen is not whole, has no picture", () => {
  const out = readFileSync(join(fixtures, "console_fractions.out"));
  assert.equal(read(out, 64, 207), null, "a run stop");
  assert.equal(read(out.subarray(0, out.length - 5), 64), null, "the centre's line cut");
  const text = out.toString("latin1");
  const stop = Buffer.from(text.slice(0, text.indexOf("\t0.2")) + "Runtime error 207 at 00402080\r\n", "latin1");
  assert.equal(read(stop, 64, 207), null, "a stop within the final screen");
  const ragged = Buffer.from(text.replace("\t0.75\t : 0.9499", "\t : 0.9499"), "latin1");
  assert.equal(read(ragged, 64), null, "a row short of a cell");
  // A negative cost and a huge sum are read as printed.
  const run = runModule(Buffer.from("2\nno\nno\n-1\n1\n900000000000000.5\n0\n\n"));
  const picture = read(run.stdout, 128, run.status);
  assert.deepEqual(picture.rowSums, ["0", "900000000000000.5"]);
  assert.deepEqual(picture.columnSums, ["899999999999999.5", "1"]);
  assert.equal(picture.centre, 1);
});

test("a cell is a cost text or the final screen is not whole: digits, then a separator and one to four digits", async () => {
  const text = readFileSync(join(fixtures, "console_fractions.out")).toString("latin1");
  // The first row's third cell, "0.85", replaced.
  const cases = [
    ["0", true], ["-1", true], ["12.5", true], ["3.2345", true], ["7x0001", true],
    ["", false], ["-", false], ["1.", false], ["1.23456", false], [".5", false], ["a", false], ["1.2a", false],
    ["1..2", false], ["--1", false], ["1 ", false],
  ];
  for (const [cell, whole] of cases) {
    const screen = Buffer.from(text.replace("\t0.85\t : 0.95", `\t${cell}\t : 0.95`), "latin1");
    assert.notEqual(screen.toString("latin1"), text, cell);
    for (const piece of [3, 128]) {
      const picture = read(screen, piece);
      assert.equal(picture !== null, whole, `${JSON.stringify(cell)} in pieces of ${piece}`);
      if (whole) assert.deepEqual(await rowTexts(picture, 0), ["0", "0.1", cell, "0.95"], cell);
    }
  }
  // A row with a cell too many, and a row sum that is not a cost text.
  assert.equal(read(Buffer.from(text.replace("\t0.85\t : 0.95", "\t0.85\t1\t : 0.95"), "latin1"), 64), null);
  assert.equal(read(Buffer.from(text.replace("\t0.85\t : 0.95", "\t0.85\t : 0.9x"), "latin1"), 64), null);
});

// A final screen of more than GRID_LIMIT nodes: the grid holds the mean of
// square blocks of cells, which the picture says.
test("beyond the grid's limit the cells are taken in blocks", () => {
  const n = GRID_LIMIT + 1;
  const rows = [];
  for (let i = 0; i < n; i++) {
    let row = "";
    for (let j = 0; j < n; j++) row += "\t" + (i === j ? "0" : String((i % 2) + (j % 2)));
    rows.push(row + "\t : 1");
  }
  const columns = "\t1".repeat(n);
  const screen = Buffer.from(` Costo[${n},${n}] : \r\nMatrice dei minimi Costi\r\n\r\n${rows.join("\r\n")}\r\n\r\n` +
    `${columns}\r\n\r\nCentro di distribuzione da mettere nel nodo : ${n}\r\n`, "latin1");
  const picture = read(screen, 4096);
  assert.equal(picture.n, n);
  assert.equal(picture.centre, n);
  assert.equal(picture.grid.block, 2);
  assert.equal(picture.grid.size, Math.ceil(n / 2));
  // The first block: cells (0,0)=0, (0,1)=1, (1,0)=1, (1,1)=0.
  assert.equal(picture.grid.values[0], 0.5);
  // The last block holds one cell, (n-1, n-1) = 0.
  assert.equal(picture.grid.values[picture.grid.size * picture.grid.size - 1], 0);
  assert.equal(picture.grid.lowText, "0");
  assert.equal(picture.grid.highText, "2");
});
