// The page's matrix files (web/matrix-file.js): each kind a spreadsheet
// saves gives the answers of the same matrix typed one cost a line, and the
// module run on them gives byte for byte the output and the report of the
// answers typed; each refusal names its row, column and text; whether a
// cost can be stored is decided as the module decides it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { root, runModule } from "./run-module.mjs";

const require = createRequire(import.meta.url);
const { readMatrixFile, answers, describe, nameProblem, detail } = require(join(root, "web", "matrix-file.js"));

const bytes = (text) => Buffer.from(text, "latin1");
const BOM = "\xef\xbb\xbf";

// The matrix of every kind, and the answers typed for it.
const typed = "0\n1.5\n9\n-2\n0\n1e1\n.5\n3.\n0\n";
const kinds = [
  { kind: "comma", file: "0,1.5,9\n-2,0,1e1\n.5,3.,0\n" },
  { kind: "comma", file: "0, 1.5, 9\r\n-2, 0, 1e1\r\n.5, 3., 0\r\n", note: "blanks after the commas, CR LF" },
  { kind: "comma", file: '"0","1,5","9"\n-2,0,1e1\n.5,"3,",0', note: "quoted decimal commas, no last line end" },
  { kind: "semicolon", file: BOM + "0;1,5;9\r\n-2;0;1e1\r\n,5;3,;0\r\n", note: "decimal commas, CR LF, a byte-order mark" },
  { kind: "semicolon", file: "0;1.5;9\n-2;0;1e1\n.5;3.;0\n\n\n", note: "decimal points, empty lines at the end" },
  { kind: "tab", file: "0\t1,5\t9\n-2\t0\t1e1\n,5\t3,\t0\n" },
  { kind: "blank", file: "  0   1.5 9\n-2 0 1e1  \n.5 3. 0\n" },
  { kind: "blank", file: "0 1,5 9\r-2 0 1e1\r,5 3, 0\r", note: "decimal commas, lone CR line ends" },
];

test("a matrix file of each kind gives the answers of the matrix typed one cost a line", () => {
  for (const { kind, file, note } of kinds) {
    const matrix = readMatrixFile(bytes(file));
    const what = `${kind}${note ? ` (${note})` : ""}`;
    assert.equal(matrix.kind, kind, what);
    assert.equal(matrix.n, 3, what);
    assert.equal(Buffer.from(matrix.cells).toString("latin1"), typed, what);
  }
});

test("the answers, run by the module, give the output and the report of the same answers typed", () => {
  const file = readMatrixFile(bytes(kinds[3].file));
  for (const choice of [
    { report: true, name: "rapporto", steps: true, typed: "3\nsi\nrapporto\nsi\n" },
    { report: false, name: "", steps: false, typed: "3\nno\nno\n" },
  ]) {
    const fromFile = answers(file, choice);
    assert.equal(Buffer.from(fromFile).toString("latin1"), choice.typed + typed + "\n");
    const a = runModule(fromFile), b = runModule(bytes(choice.typed + typed + "\n"));
    assert.equal(a.status, 0);
    assert.ok(a.stdout.equals(b.stdout), "the standard output differs");
    assert.deepEqual(Object.keys(a.files), choice.report ? ["rapporto.txt"] : []);
    for (const name of Object.keys(b.files)) assert.ok(a.files[name].equals(b.files[name]), name);
  }
});

test("a report's name that would end its answer early is refused", () => {
  for (const [name, refused] of [["report", false], ["r\u00e9p port", false], ["a\nb", true], ["a\rb", true], ["a\x1ab", true]]) {
    assert.equal(nameProblem(name), refused, JSON.stringify(name));
  }
});

// Each refusal: the file, then what, where and which text.
const refusals = [
  ["0,1\n1,0,5\n", "extra", 2, 3, "5"],
  ["0,1\n1\n", "missing", 2, 2, undefined],
  ["0;1\n\n1;0\n", "missing", 1, 3, undefined],
  ["0;;1\n1;0;1\n1;1;0\n", "empty-cell", 1, 2, ""],
  ["0;1\n1;1 234,5\n", "blank", 2, 2, "1 234,5"],
  ["0\t1\nn/a\t0\n", "syntax", 2, 1, "n/a"],
  ["0;1.234,5\n1;0\n", "syntax", 1, 2, "1.234,5"],
  ["0,1\n1,1e\n", "syntax", 2, 2, "1e"],
  ["0 $A\n1 0\n", "syntax", 1, 2, "$A"],
  ["0 1\n1 +\n", "syntax", 2, 2, "+"],
  ["0 1\n1 inf\n", "syntax", 2, 2, "inf"],
  ["0;1,5,5\n1;0\n", "syntax", 1, 2, "1,5,5"],
  ["0,1\n1,\u00e9\n", "syntax", 2, 2, "\u00e9"],
  [`0,${"1".repeat(65)}\n1,0\n`, "long", 1, 2, "1".repeat(65)],
  ["0,1\n1,2e308\n", "range", 2, 2, "2e308"],
  ["0,\"1,5\n1,0\n", "quote", 1, 2, "\"1,5"],
  ["", "empty", 0, 0, undefined],
  ["\r\n  \r\n", "empty", 0, 0, undefined],
  ["\xff\xfe0\x001\x00", "utf16", 0, 0, undefined],
];

test("a file that is not a square matrix of numbers is refused with its row, column and text", () => {
  for (const [file, kind, row, column, text] of refusals) {
    const source = Buffer.from(file, "utf8");
    assert.throws(() => readMatrixFile(file.startsWith("\xff") ? bytes(file) : source), (problem) => {
      assert.deepEqual([problem.kind, problem.row, problem.column, problem.text], [kind, row, column, text],
        JSON.stringify(file));
      for (const lang of ["en", "it"]) {
        const words = describe(problem, lang);
        if (row) assert.match(words, new RegExp(`\\b${row}\\b`), words);
        if (column) assert.match(words, new RegExp(`\\b${column}\\b`), words);
        if (text) assert.ok(words.includes(text.length > 40 ? text.slice(0, 37) : text), words);
      }
      return true;
    });
  }
});

test("a cost of 64 characters is read whole, one of 65 is refused", () => {
  const cost = "0." + "0".repeat(61) + "5";
  assert.equal(cost.length, 64);
  const matrix = readMatrixFile(bytes(cost + "\n"));
  assert.equal(Buffer.from(matrix.cells).toString("latin1"), cost + "\n");
  assert.throws(() => readMatrixFile(bytes(cost + "0\n")), { kind: "long" });
});

// Costs at the top of the double range, and those the reading rule makes
// infinite or zero: the module stores a cost when it asks for the next one.
test("whether a cost can be stored is decided as the module decides it", () => {
  const costs = [
    "1.7976931348623157e308", "1.7976931348623158e308", "1.79769313486231580793e308",
    "1.797693134862315807938e308", "1.7976931348623159e308",
    "1797693134862315807937289714053034150799341327e263", "1797693134862315807937289714053034150799341328e263",
    "17976931348623158079372897140530341507993413e265", "179769313486231580793728971405303415079934e266", "9.99e308", "1e309", "1e308",
    "0e6000", "1e5119", "0.1e5120", "-1.7976931348623159e308", "1e-6000", "1e99999999999",
  ];
  for (const cost of costs) {
    const number = detail.realSyntax(bytes(cost), 0, cost.length);
    const run = runModule(bytes(`2\nno\nno\n${cost}\n`));
    const stored = run.stdout.includes(" Costo[1,2] : ");
    assert.equal(detail.storable(number), stored, cost);
  }
});

test("the powers of ten are the tool's", () => {
  const header = readFileSync(join(root, "src", "input", "powers_of_ten.h"), "utf8");
  const entries = [...header.matchAll(/\{0x([0-9A-F]+)u, (-?\d+)\},\s*\/\/ 1e(\d+)/g)];
  assert.equal(entries.length, 32 + 16 + 10);
  for (const [, significand, exponent, power] of entries) {
    const v = detail.powerOfTen(Number(power));
    assert.deepEqual([v.m, v.e], [BigInt("0x" + significand), Number(exponent)], "1e" + power);
  }
});
