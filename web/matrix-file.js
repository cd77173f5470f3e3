// A matrix file, as a spreadsheet saves one (one row per line; cells
// separated by commas, semicolons, tabs or blanks; decimal commas in the
// files of languages that write them; CR LF or LF line ends; an optional
// UTF-8 byte-order mark), turned into the dialogue's answers: the node
// count, the two yes/no answers (and the report's name), then each cell's
// text as the cost answer, row by row, and the final Enter.
//
// Every cell is checked on its bytes, by the rules with which the dialogue
// reads a cost, before anything runs: a file that the dialogue would not
// read as an N x N matrix of numbers is refused with the row, the column
// and the text at fault. A cell's text is handed over as written, only its
// decimal comma turned into the point that the dialogue reads; no cell is
// ever made a JavaScript number.
//
// A classic script (the page opened from a folder loads no modules): in the
// page it is window.CentroMatrixFile; under Node.js, module.exports.
"use strict";

(function (root, make) {
  const api = make();
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.CentroMatrixFile = api;
})(typeof self !== "undefined" ? self : this, function () {
  const LF = 10, CR = 13, TAB = 9, SPACE = 32, COMMA = 44, SEMICOLON = 59, QUOTE = 34;
  const POINT = 46;
  // The dialogue reads a cost token of at most this many bytes; the rest of
  // a longer one would be dropped, so such a cell is not read as written.
  const TOKEN_LIMIT = 64;

  // Bytes 0 to 32 are blanks to the dialogue (line ends apart, here).
  const isBlank = (b) => b <= SPACE;
  const isDigit = (b) => b >= 48 && b <= 57;

  // The four kinds of file. `decimalComma`: a comma in a cell is its
  // decimal comma (outside quotes, a comma file's commas separate).
  const KINDS = {
    comma: { separator: COMMA, decimalComma: false },
    semicolon: { separator: SEMICOLON, decimalComma: true },
    tab: { separator: TAB, decimalComma: true },
    blank: { separator: -1, decimalComma: true },
  };

  // --- the real-number syntax of the dialogue, over bytes ---

  // An optional sign, then at least one character: digits, optionally "."
  // and digits, optionally an exponent ("e" or "E", an optional sign, at
  // least one digit). Either run of digits may be empty ("." and "e3" read
  // as 0). Returns null when the token breaks the syntax, else (in an
  // object that the next call uses again) the facts
  // that decide whether the value can be stored: the bytes, the number of
  // significant digits (leading zeros dropped), where the first of them
  // stands, and p, the power of ten that scales the digits.
  function realSyntax(b, from, to) {
    let at = from;
    if (at < to && (b[at] === 43 || b[at] === 45)) at++;
    if (at === to) return null;
    let first = -1, significant = 0, fraction = 0;
    for (; at < to && isDigit(b[at]); at++) {
      if (first < 0 && b[at] !== 48) first = at;
      if (first >= 0) significant++;
    }
    if (at < to && b[at] === POINT) {
      for (at++; at < to && isDigit(b[at]); at++) {
        if (first < 0 && b[at] !== 48) first = at;
        if (first >= 0) significant++;
        fraction++;
      }
    }
    // Gathered with saturation, as the dialogue does: past nine digits an
    // exponent puts p out of (-5120, 5120) anyway.
    let exponent = 0;
    if (at < to && (b[at] === 101 || b[at] === 69)) {
      at++;
      let negative = false;
      if (at < to && (b[at] === 43 || b[at] === 45)) { negative = b[at] === 45; at++; }
      if (at === to) return null;
      while (at < to && isDigit(b[at])) {
        exponent = Math.min(exponent * 10 + (b[at++] - 48), 1e11);
      }
      if (negative) exponent = -exponent;
    }
    if (at !== to) return null;
    // One object for every cell: a file holds millions of them.
    token.b = b; token.first = first; token.significant = significant; token.p = exponent - fraction;
    return token;
  }
  const token = { b: null, first: 0, significant: 0, p: 0 };

  // The significant digits of a token that realSyntax read.
  function digitsOf({ b, first, significant }) {
    const digits = [];
    for (let at = first; digits.length < significant; at++) if (isDigit(b[at])) digits.push(b[at] - 48);
    return digits;
  }

  // --- whether the value can be stored as a double ---
  //
  // The dialogue gathers the digits and scales them in extended precision
  // (a 64-bit significand, every step rounded to nearest, ties to even),
  // then stores the value as a double; a value that becomes infinite stops
  // the run in the middle of the matrix. Far from the top of the double
  // range the answer is plain; within a factor of ten of it the steps are
  // carried out exactly here, on big integers, as the dialogue does them.

  // An extended value: significand m (0, or 2^63 <= m < 2^64) times 2^e.
  function rounded(m, e) {
    if (m === 0n) return { m: 0n, e: 0 };
    const bits = m.toString(2).length;
    if (bits <= 64) return { m: m << BigInt(64 - bits), e: e - (64 - bits) };
    const shift = BigInt(bits - 64);
    let q = m >> shift;
    const r = m - (q << shift), half = 1n << (shift - 1n);
    if (r > half || (r === half && (q & 1n) === 1n)) q += 1n;
    if (q === 1n << 64n) return { m: q >> 1n, e: e + bits - 63 };
    return { m: q, e: e + bits - 64 };
  }
  const multiply = (a, b) => rounded(a.m * b.m, a.e + b.e);
  // a times ten, rounded, plus a digit, rounded (a is a whole number here).
  function timesTenPlusDigit(a, digit) {
    const t = rounded(a.m * 10n, a.e);
    const whole = t.e >= 0 ? t.m << BigInt(t.e) : t.m >> BigInt(-t.e);
    return rounded(whole + BigInt(digit), 0);
  }
  // The extended value nearest to 10^k (the dialogue's tables hold these).
  const powerCache = new Map();
  function powerOfTen(k) {
    if (!powerCache.has(k)) powerCache.set(k, rounded(10n ** BigInt(k), 0));
    return powerCache.get(k);
  }
  // Whether an extended value rounds to an infinite double: it does from
  // the midpoint between the largest double and 2^1024 on (the midpoint
  // itself goes to the even neighbour, 2^1024).
  function overflowsDouble(v) {
    const limit = (1n << 54n) - 1n;  // (2^54 - 1) * 2^970 is that midpoint
    if (v.e >= 970) return (v.m << BigInt(v.e - 970)) >= limit;
    return v.m >= limit << BigInt(970 - v.e);
  }

  // The scaling of the dialogue for p > 0: the digits gathered (exact
  // while below 2^64, then times ten plus the digit, rounded), then times
  // 10^(p mod 32), 10^(32 ((p div 32) mod 16)) and 10^(512 (p div 512)).
  function extendedValue(digits, p) {
    let whole = 0n, v = null;
    for (const d of digits) {
      if (v === null) {
        if (whole < 1844674407370955161n) { whole = whole * 10n + BigInt(d); continue; }
        v = rounded(whole, 0);
      }
      v = timesTenPlusDigit(v, d);
    }
    if (v === null) v = rounded(whole, 0);
    const small = p % 32, medium = Math.floor(p / 32) % 16, large = Math.floor(p / 512);
    if (small) v = multiply(v, powerOfTen(small));
    if (medium) v = multiply(v, powerOfTen(32 * medium));
    if (large) v = multiply(v, powerOfTen(512 * large));
    return v;
  }

  // Whether the dialogue stores the number as a finite double.
  function storable(number) {
    const { significant, p } = number;
    if (significant === 0) return true;    // all zeros: zero, whatever p
    if (p >= 5120) return false;           // infinity, by the reading rule
    if (p <= 0) return true;               // at most 64 digits, or smaller
    const magnitude = significant + p;     // 10^(magnitude-1) <= value < 10^magnitude
    if (magnitude <= 308) return true;     // below 1e308
    if (magnitude >= 310) return false;    // at least 1e309
    return !overflowsDouble(extendedValue(digitsOf(number), p));
  }

  // --- the file ---

  // Line ends: LF, CR LF, or a lone CR. Returns [start, end) of each line;
  // empty lines at the end (and the last line end) are dropped.
  function lines(b, from) {
    const out = [];
    let at = from, cr = -1;
    while (at < b.length) {
      // The next line end: found by the engine's search, a line at a time
      // (and the next CR only once the last one found is passed).
      let end = b.indexOf(LF, at);
      if (end < 0) end = b.length;
      if (cr < at && cr !== Infinity) cr = b.indexOf(CR, at) < 0 ? Infinity : b.indexOf(CR, at);
      if (cr < end) {
        out.push([at, cr]);
        at = cr + 1 < b.length && b[cr + 1] === LF ? cr + 2 : cr + 1;
        continue;
      }
      out.push([at, end]);
      at = end + 1;
    }
    while (out.length && isBlankRange(b, out[out.length - 1][0], out[out.length - 1][1])) out.pop();
    return out;
  }

  function isBlankRange(b, from, to) {
    for (let i = from; i < to; i++) if (!isBlank(b[i])) return false;
    return true;
  }

  function hasByte(b, from, to, byte) {
    for (let i = from; i < to; i++) if (b[i] === byte) return true;
    return false;
  }

  // The kind of file, from its first line with a cell: semicolons, else
  // tabs, else commas, else blanks. A first line with commas whose comma
  // cells would hold blanks between their characters ("0 1,5 2") is a
  // blank file with decimal commas.
  function kindOf(b, ranges) {
    const first = ranges.find(([s, e]) => !isBlankRange(b, s, e));
    if (!first) return KINDS.blank;
    const [s, e] = first;
    if (hasByte(b, s, e, SEMICOLON)) return KINDS.semicolon;
    if (hasByte(b, s, e, TAB)) return KINDS.tab;
    if (!hasByte(b, s, e, COMMA)) return KINDS.blank;
    const fields = splitFields(b, s, e, COMMA);
    for (let k = 0; k < fields.length; k += 2) {
      const [cs, ce] = trimmed(b, fields[k], fields[k + 1]);
      if (b[cs] !== QUOTE && !isBlankRange(b, cs, ce) && hasBlank(b, cs, ce)) return KINDS.blank;
    }
    return KINDS.comma;
  }

  function hasBlank(b, from, to) {
    for (let i = from; i < to; i++) if (isBlank(b[i])) return true;
    return false;
  }

  function trimmed(b, from, to) {
    while (from < to && isBlank(b[from])) from++;
    while (to > from && isBlank(b[to - 1])) to--;
    return [from, to];
  }

  // The fields of a line, as [start, end) pairs one after another in one
  // array: split at each separator outside double quotes (blank files: at
  // each run of blanks, none at either end).
  function splitFields(b, from, to, separator) {
    const out = [];
    if (separator < 0) {
      let at = from;
      while (true) {
        while (at < to && isBlank(b[at])) at++;
        if (at === to) return out;
        const start = at;
        while (at < to && !isBlank(b[at])) at++;
        out.push(start, at);
      }
    }
    let start = from, quoted = false;
    for (let i = from; i < to; i++) {
      if (b[i] === QUOTE) quoted = !quoted;
      else if (b[i] === separator && !quoted) { out.push(start, i); start = i + 1; }
    }
    out.push(start, to);
    return out;
  }

  // A refusal: what is wrong, where (1-based row and column), the text.
  class MatrixFileProblem extends Error {
    constructor(kind, row, column, text, extra) {
      super(kind + (row ? " at row " + row + (column ? ", column " + column : "") : "") +
        (text !== undefined ? ": " + JSON.stringify(text) : ""));
      this.kind = kind;
      this.row = row;
      this.column = column;
      this.text = text;
      Object.assign(this, extra);
    }
  }

  const decoder = new TextDecoder("utf-8");
  const textOf = (b, from, to) => decoder.decode(b.subarray(from, to));

  // Reads a matrix file's bytes. Returns {n, cells, kind}: n the number of
  // rows, cells the cost answers (each cell's text and a line feed, row by
  // row). Throws a MatrixFileProblem for a file that is not an N x N matrix
  // of numbers the dialogue reads.
  function readMatrixFile(bytes) {
    const reader = matrixReader(bytes);
    let result = null;
    while (!result) result = reader.step(Infinity);
    return result;
  }

  // The same, a slice of rows at a time, so that the page stays live while
  // a large file is read: resolves to the matrix, or rejects with the
  // problem.
  async function readMatrixFileInSlices(bytes, sliceMs = 25) {
    const reader = matrixReader(bytes);
    for (;;) {
      const result = reader.step(Date.now() + sliceMs);
      if (result) return result;
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
  }

  // The reading, row by row: step(deadline) reads rows until the clock
  // passes the deadline; it returns the result once the last row is read.
  function matrixReader(bytes) {
    const b = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
    if ((b[0] === 0xff && b[1] === 0xfe) || (b[0] === 0xfe && b[1] === 0xff)) {
      throw new MatrixFileProblem("utf16", 0, 0);
    }
    const start = b[0] === 0xef && b[1] === 0xbb && b[2] === 0xbf ? 3 : 0;
    const ranges = lines(b, start);
    const n = ranges.length;
    if (n === 0) throw new MatrixFileProblem("empty", 0, 0);
    const kind = kindOf(b, ranges);
    // Each cell's text and its line feed take no more room than the cell
    // and the separator or line end after it.
    const cells = new Uint8Array(b.length - start + 2);
    let out = 0, r = 0;
    const step = (deadline) => {
      for (; r < n; r++) {
        if (r % 16 === 0 && Date.now() > deadline) return null;
        readRow(r);
      }
      return { n, cells: cells.subarray(0, out), kind: Object.keys(KINDS).find((k) => KINDS[k] === kind) };
    };
    const readRow = (r) => {
      const [ls, le] = ranges[r];
      const fields = isBlankRange(b, ls, le) ? [] : splitFields(b, ls, le, kind.separator);
      const count = fields.length / 2;
      for (let c = 0; c < count; c++) {
        const fs = fields[2 * c], fe = fields[2 * c + 1];
        if (c >= n) {
          const [ts, te] = trimmed(b, fs, fe);
          throw new MatrixFileProblem("extra", r + 1, c + 1, textOf(b, ts, te), { cells: count, n });
        }
        out = cell(b, fs, fe, r + 1, c + 1, kind, cells, out);
      }
      if (count < n) {
        throw new MatrixFileProblem("missing", r + 1, count + 1, undefined, { cells: count, n });
      }
    };
    return { step };
  }

  // One cell, checked and written to `out` at `at` (its text, a line feed).
  function cell(b, from, to, row, column, kind, out, at) {
    let s = from, e = to;
    while (s < e && isBlank(b[s])) s++;
    while (e > s && isBlank(b[e - 1])) e--;
    const shown = () => textOf(b, s, e);
    let decimalComma = kind.decimalComma;
    if (s < e && b[s] === QUOTE) {
      if (e - s < 2 || b[e - 1] !== QUOTE || hasByte(b, s + 1, e - 1, QUOTE)) {
        throw new MatrixFileProblem("quote", row, column, shown());
      }
      // The text within the quotes, where a comma never separates.
      [s, e] = trimmed(b, s + 1, e - 1);
      decimalComma = true;
    }
    if (s === e) throw new MatrixFileProblem("empty-cell", row, column, "");
    if (hasBlank(b, s, e)) throw new MatrixFileProblem("blank", row, column, shown());
    if (e - s > TOKEN_LIMIT) throw new MatrixFileProblem("long", row, column, shown());
    const begin = at;
    let commas = 0;
    for (let i = s; i < e; i++) {
      let byte = b[i];
      if (byte === COMMA && decimalComma && commas++ === 0) byte = POINT;
      out[at++] = byte;
    }
    const number = realSyntax(out, begin, at);
    if (!number) throw new MatrixFileProblem("syntax", row, column, shown());
    if (!storable(number)) throw new MatrixFileProblem("range", row, column, shown());
    out[at++] = LF;
    return at;
  }

  // --- the answers ---

  const encoder = new TextEncoder();

  // The dialogue's answers before the costs: the node count, "si" or "no"
  // (with the report's name after "si"), "si" or "no" for every pass
  // shown. `name` is the name typed without ".txt" (the dialogue appends
  // it).
  function answersHead(n, { report, name, steps }) {
    return encoder.encode(String(n) + "\n" + (report ? "si\n" + name + "\n" : "no\n") + (steps ? "si\n" : "no\n"));
  }

  // The whole dialogue's answers for a matrix read by readMatrixFile: the
  // head, the costs, and the line of the final Enter.
  function answers(matrix, choices) {
    const head = answersHead(matrix.n, choices);
    const out = new Uint8Array(head.length + matrix.cells.length + 1);
    out.set(head, 0);
    out.set(matrix.cells, head.length);
    out[out.length - 1] = LF;
    return out;
  }

  // A report's name the dialogue takes as typed: one line (a line end, or
  // byte 26, the end of input, would end the answer there).
  const nameProblem = (name) => /[\n\r\x1a]/.test(name);

  // --- the page's words ---

  const WORDS = {
    en: {
      utf16: () => "The file is saved as UTF-16 text. Save it as CSV or as plain text (UTF-8) and choose it again.",
      empty: () => "The file holds no row of costs.",
      "empty-cell": (p) => `Row ${p.row}, column ${p.column}: the cell is empty.`,
      blank: (p) => `Row ${p.row}, column ${p.column}: “${p.text}” has a blank within it; a cost is one number, without grouping of its digits.`,
      long: (p) => `Row ${p.row}, column ${p.column}: “${clip(p.text)}” is longer than the ${TOKEN_LIMIT} characters of a cost.`,
      syntax: (p) => `Row ${p.row}, column ${p.column}: “${clip(p.text)}” is not a number (digits, one decimal point or comma, an optional exponent such as e3).`,
      range: (p) => `Row ${p.row}, column ${p.column}: “${clip(p.text)}” is beyond the largest cost the tool can hold.`,
      quote: (p) => `Row ${p.row}, column ${p.column}: “${clip(p.text)}” has a quote that is not closed.`,
      extra: (p) => `Row ${p.row} has ${p.cells} cells, but the file has ${p.n} rows, so every row must have ${p.n}: column ${p.column} (“${clip(p.text)}”) is one too many.`,
      missing: (p) => `Row ${p.row} has ${p.cells} cell${p.cells === 1 ? "" : "s"}, but the file has ${p.n} rows, so every row must have ${p.n}: column ${p.column} is missing.`,
    },
    it: {
      utf16: () => "Il file è salvato come testo UTF-16. Salvarlo come CSV o come testo semplice (UTF-8) e sceglierlo di nuovo.",
      empty: () => "Il file non contiene alcuna riga di costi.",
      "empty-cell": (p) => `Riga ${p.row}, colonna ${p.column}: la cella è vuota.`,
      blank: (p) => `Riga ${p.row}, colonna ${p.column}: “${p.text}” contiene uno spazio; un costo è un solo numero, senza separatori delle migliaia.`,
      long: (p) => `Riga ${p.row}, colonna ${p.column}: “${clip(p.text)}” supera i ${TOKEN_LIMIT} caratteri di un costo.`,
      syntax: (p) => `Riga ${p.row}, colonna ${p.column}: “${clip(p.text)}” non è un numero (cifre, una virgola o un punto decimale, un esponente facoltativo come e3).`,
      range: (p) => `Riga ${p.row}, colonna ${p.column}: “${clip(p.text)}” supera il costo più grande che lo strumento può tenere.`,
      quote: (p) => `Riga ${p.row}, colonna ${p.column}: “${clip(p.text)}” ha un apice doppio non chiuso.`,
      extra: (p) => `La riga ${p.row} ha ${p.cells} celle, ma il file ha ${p.n} righe, quindi ogni riga deve averne ${p.n}: la colonna ${p.column} (“${clip(p.text)}”) è di troppo.`,
      missing: (p) => `La riga ${p.row} ha ${p.cells} cell${p.cells === 1 ? "a" : "e"}, ma il file ha ${p.n} righe, quindi ogni riga deve averne ${p.n}: manca la colonna ${p.column}.`,
    },
  };
  function clip(text) {
    return text.length > 40 ? text.slice(0, 37) + "…" : text;
  }
  function describe(problem, lang) {
    const words = WORDS[lang] || WORDS.en;
    return (words[problem.kind] || (() => problem.message))(problem);
  }

  return { readMatrixFile, readMatrixFileInSlices, answers, answersHead, describe, nameProblem, MatrixFileProblem, TOKEN_LIMIT,
    // For the tests: the dialogue's own steps.
    detail: { realSyntax, storable, powerOfTen, extendedValue } };
});
