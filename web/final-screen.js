// The tool's final screen, read from its standard output as the module
// writes it (in the worker, off the page's thread): the lines that follow
// "Matrice dei minimi Costi" are fixed by the dialogue:
//
//   (empty line)
//   N lines: a tab and a cost text for each column, a tab, " : ", the row sum
//   (empty line)
//   a tab and a cost text for each column sum
//   (empty line)
//   "Centro di distribuzione da mettere nel nodo : " and the centre
//
// every line ending with CR LF. What is kept is the picture's: the printed
// texts of the sums, the centre, every cell's printed text in the rows of
// a CSV file (a Blob, outside the script's heap) with the offset of each,
// and the values on a grid for the colours (one cell per grid point up to
// GRID_LIMIT nodes; beyond it, the mean of square blocks of cells). The
// values are for colours and lengths only: every text shown is the tool's.
//
// A classic script: window/self.CentroFinalScreen, or module.exports.
"use strict";

(function (root, make) {
  const api = make();
  if (typeof module === "object" && module.exports) module.exports = api;
  else root.CentroFinalScreen = api;
})(typeof self !== "undefined" ? self : this, function () {
  const CR = 13, LF = 10, TAB = 9, COLON = 58, SPACE = 32, MINUS = 45;
  const HEADING = "Matrice dei minimi Costi";
  const CENTRE = "Centro di distribuzione da mettere nel nodo : ";
  const GRID_LIMIT = 1000;
  const encoder = new TextEncoder();
  const PART_BYTES = 1 << 20;

  const ascii = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
  const HEADING_BYTES = ascii(HEADING);
  const CENTRE_BYTES = ascii(CENTRE);
  const latin = (b, from, to) => String.fromCharCode.apply(null, b.subarray(from, to));

  // A cost text's value, for colours and lengths: digits, an optional
  // separator (any byte that is not a digit) and up to four decimals.
  function valueOf(b, from, to) {
    let at = from, negative = false, whole = 0, fraction = 0, scale = 1;
    if (b[at] === MINUS) { negative = true; at++; }
    while (at < to && b[at] >= 48 && b[at] <= 57) whole = whole * 10 + (b[at++] - 48);
    if (at < to) {
      at++;
      while (at < to) { fraction = fraction * 10 + (b[at++] - 48); scale *= 10; }
    }
    const v = whole + fraction / scale;
    return negative ? -v : v;
  }

  // The fields of a tab-led line: [start, end) of each text after its tab;
  // null when the line does not begin with a tab.
  function fields(b, from, to) {
    if (from >= to || b[from] !== TAB) return null;
    const out = [];
    let start = from + 1;
    for (let i = start; i < to; i++) {
      if (b[i] === TAB) { out.push(start, i); start = i + 1; }
    }
    out.push(start, to);
    return out;
  }

  const isCostText = (b, from, to) => {
    if (from >= to) return false;
    let at = from;
    if (b[at] === MINUS) at++;
    let digits = 0;
    while (at < to && b[at] >= 48 && b[at] <= 57) { at++; digits++; }
    if (digits === 0) return false;
    if (at === to) return true;
    at++;  // the decimal separator
    const fraction = to - at;
    if (fraction < 1 || fraction > 4) return false;
    for (; at < to; at++) if (b[at] < 48 || b[at] > 57) return false;
    return true;
  };

  // The first line feed in [from, to) of b, or to: looked for byte by
  // byte in a short range (the usual write, a prompt), else in a view of
  // just the range (b may be the module's whole memory).
  function lineFeed(b, from, to) {
    if (to - from <= 64) {
      for (let i = from; i < to; i++) if (b[i] === LF) return i;
      return to;
    }
    const i = b.subarray(from, to).indexOf(LF);
    return i < 0 ? to : from + i;
  }

  function equalBytes(b, from, to, pattern) {
    if (to - from !== pattern.length) return false;
    for (let i = 0; i < pattern.length; i++) if (b[from + i] !== pattern[i]) return false;
    return true;
  }

  // Feed it the module's standard output (write), then ask for the picture
  // once the run has ended (finish); null unless the run ended normally
  // with a whole final screen.
  //   separator: the CSV file's field separator, "," or ";" (";" where
  //              the cost texts have decimal commas: csvSeparator)
  class FinalScreenReader {
    constructor({ separator = "," } = {}) {
      this.separator = separator.charCodeAt(0);
      this.line = new Uint8Array(256);
      this.lineLength = 0;   // bytes of the current line kept (all of it once reading rows)
      this.lineTotal = 0;    // bytes of the current line seen
      this.state = "seek";   // seek, gap, rows, columns-gap, columns, centre-gap, centre, done, broken
      this.reset();
    }

    reset() {
      this.n = 0;
      this.rowSums = [];
      this.columnSums = null;
      this.centre = 0;
      this.parts = [];
      this.part = new Uint8Array(PART_BYTES);
      this.partLength = 0;
      this.csvLength = 0;
      this.rowStarts = null;
      this.grid = null;
    }

    // The bytes [from, to) of `bytes`, as the module wrote them.
    write(bytes, from = 0, to = bytes.length) {
      let at = from;
      while (at < to) {
        const end = lineFeed(bytes, at, to);
        const whole = end < to;
        // A line seen at once in the module's bytes is read where it lies;
        // one cut between two writes is gathered (while seeking the heading,
        // only as much of it as the heading could be).
        if (whole && this.lineTotal === 0) {
          this.takeLine(bytes, at, end);
        } else {
          this.keep(bytes, at, end);
          if (whole) {
            this.takeLine(this.line, 0, this.lineLength);
            this.lineLength = 0;
            this.lineTotal = 0;
          }
        }
        at = end + 1;
      }
    }

    keep(bytes, from, to) {
      const size = to - from;
      this.lineTotal += size;
      const room = this.state === "seek" || this.state === "done" || this.state === "broken"
        ? HEADING_BYTES.length + 2 : Infinity;
      const take = Math.max(0, Math.min(size, room - this.lineLength));
      // (The prompts of the dialogue, a line that never ends while it
      // lasts, pass here once the heading's room is full.)
      if (take === 0) return;
      if (this.lineLength + take > this.line.length) {
        const grown = new Uint8Array(Math.max(this.line.length * 2, this.lineLength + take));
        grown.set(this.line.subarray(0, this.lineLength));
        this.line = grown;
      }
      this.line.set(bytes.subarray(from, from + take), this.lineLength);
      this.lineLength += take;
    }

    // One line, without its line feed; its CR must be there.
    takeLine(b, from, to) {
      if (to > from && b[to - 1] === CR) to--;
      else if (this.state !== "seek" && this.state !== "done" && this.state !== "broken") {
        this.state = "broken";
        return;
      }
      // (A line longer than what was kept of it is not the heading.)
      const complete = this.lineTotal === 0 || this.lineTotal === this.lineLength;
      if (complete && equalBytes(b, from, to, HEADING_BYTES)) {
        // The heading: whatever was read before is not the final screen.
        this.reset();
        this.state = "gap";
        return;
      }
      switch (this.state) {
        case "gap":
          this.state = from === to ? "rows" : "broken";
          break;
        case "rows":
          if (from === to) this.state = this.n && this.rowSums.length === this.n ? "columns" : "broken";
          else if (!this.row(b, from, to)) this.state = "broken";
          break;
        case "columns":
          this.state = this.columns(b, from, to) ? "centre-gap" : "broken";
          break;
        case "centre-gap":
          this.state = from === to ? "centre" : "broken";
          break;
        case "centre":
          this.state = this.centreLine(b, from, to) ? "done" : "broken";
          break;
        default:
          break;
      }
    }

    // A row: N cost texts, then " : " and the row sum. Read in one sweep
    // of its bytes, each cell checked, valued and copied to the CSV file
    // as it is met: at N = 2000 this is four million cells.
    row(b, from, to) {
      if (from >= to || b[from] !== TAB) return false;
      const sumTab = b.lastIndexOf(TAB, to - 1);
      const ss = sumTab + 1, se = to;
      if (sumTab === from) return false;
      if (se - ss < 4 || b[ss] !== SPACE || b[ss + 1] !== COLON || b[ss + 2] !== SPACE) return false;
      if (!isCostText(b, ss + 3, se)) return false;
      const i = this.rowSums.length;
      if (i === 0) {
        let tabs = 0;
        for (let k = from; k < sumTab; k++) if (b[k] === TAB) tabs++;
        this.begin(tabs);
      } else if (i >= this.n) {
        return false;
      }
      const n = this.n;
      this.rowStarts[i] = this.csvLength;
      this.emitText(String(i + 1));
      const g = this.grid, block = g.block, gridRow = Math.floor(i / block) * g.size;
      const sum = g.sum, count = g.count, separator = this.separator;
      let at = from + 1, j = 0;
      while (at <= sumTab) {
        if (j === n) return false;
        // One cell, [s, at): an optional minus, digits, and optionally a
        // separator and one to four digits, up to the next tab.
        const s = at;
        let negative = false, whole = 0, fraction = 0, scale = 1, digits = 0;
        if (b[at] === MINUS) { negative = true; at++; }
        let c = b[at];
        while (c >= 48 && c <= 57) { whole = whole * 10 + (c - 48); digits++; c = b[++at]; }
        if (digits === 0) return false;
        if (at < sumTab && c !== TAB) {
          at++;
          const first = at;
          c = b[at];
          while (c >= 48 && c <= 57) { fraction = fraction * 10 + (c - 48); scale *= 10; c = b[++at]; }
          if (at === first || at - first > 4) return false;
        }
        if (at !== sumTab && c !== TAB) return false;
        const e = at;
        const magnitude = whole + fraction / scale;
        const v = negative ? -magnitude : magnitude;
        const size = e - s;
        if (this.partLength + size + 1 > PART_BYTES) this.flushPart();
        const part = this.part;
        let p = this.partLength;
        part[p++] = separator;
        for (let k = s; k < e; k++) part[p++] = b[k];
        this.partLength = p;
        this.csvLength += size + 1;
        const k = gridRow + Math.floor(j / block);
        sum[k] += v;
        count[k]++;
        if (v < g.low) { g.low = v; g.lowText = latin(b, s, e); }
        if (v > g.high) { g.high = v; g.highText = latin(b, s, e); }
        j++;
        at = e + 1;
      }
      if (j !== n) return false;
      this.rowSums.push(latin(b, ss + 3, se));
      this.emitByte(separator);
      this.emit(b, ss + 3, se);
      this.emitByte(LF);
      this.rowStarts[i + 1] = this.csvLength;
      return true;
    }

    // The first row gives N, and the grid's size.
    begin(n) {
      this.n = n;
      this.rowStarts = new Float64Array(n + 1);
      const block = Math.ceil(n / GRID_LIMIT);
      const size = Math.ceil(n / block);
      this.grid = {
        size, block,
        sum: new Float64Array(size * size), count: new Uint32Array(size * size),
        low: Infinity, high: -Infinity, lowText: "", highText: "",
      };
    }

    columns(b, from, to) {
      const f = fields(b, from, to);
      if (!f || f.length !== 2 * this.n) return false;
      const sums = [];
      for (let j = 0; j < this.n; j++) {
        if (!isCostText(b, f[2 * j], f[2 * j + 1])) return false;
        sums.push(latin(b, f[2 * j], f[2 * j + 1]));
      }
      this.columnSums = sums;
      return true;
    }

    centreLine(b, from, to) {
      if (to - from <= CENTRE_BYTES.length || !equalBytes(b, from, from + CENTRE_BYTES.length, CENTRE_BYTES)) return false;
      let centre = 0;
      for (let i = from + CENTRE_BYTES.length; i < to; i++) {
        if (b[i] < 48 || b[i] > 57) return false;
        centre = centre * 10 + (b[i] - 48);
      }
      if (centre < 1 || centre > this.n) return false;
      this.centre = centre;
      return true;
    }

    emit(b, from, to) {
      const size = to - from;
      if (this.partLength + size > PART_BYTES) this.flushPart();
      if (size > PART_BYTES) {
        this.parts.push(b.slice(from, to));
      } else {
        this.part.set(b.subarray(from, to), this.partLength);
        this.partLength += size;
      }
      this.csvLength += size;
    }
    emitByte(byte) {
      if (this.partLength === PART_BYTES) this.flushPart();
      this.part[this.partLength++] = byte;
      this.csvLength++;
    }
    emitText(text) {
      const bytes = encoder.encode(text);
      this.emit(bytes, 0, bytes.length);
    }
    flushPart() {
      if (this.partLength) this.parts.push(this.part.slice(0, this.partLength));
      this.partLength = 0;
    }

    // The picture's material once the run has ended with `status`; null
    // when it did not end normally or its final screen was not whole.
    finish(status) {
      if (status !== 0 || this.state !== "done" || this.lineTotal !== 0) return null;
      const started = Date.now();
      this.flushPart();
      const g = this.grid;
      const values = new Float32Array(g.size * g.size);
      for (let k = 0; k < values.length; k++) values[k] = g.sum[k] / g.count[k];
      const totals = new Float64Array(this.n);
      for (let i = 0; i < this.n; i++) {
        totals[i] = valueOf(ascii(this.rowSums[i]), 0, this.rowSums[i].length) +
          valueOf(ascii(this.columnSums[i]), 0, this.columnSums[i].length);
      }
      const sorted = sortedSample(values, SAMPLE);
      const at = (q) => sorted[Math.round(q * (sorted.length - 1))];
      return {
        n: this.n,
        centre: this.centre,
        rowSums: this.rowSums,
        columnSums: this.columnSums,
        totals,
        // The CSV file's rows (csvFile adds the headings and the sums).
        rows: new Blob(this.parts, { type: "text/csv" }),
        rowStarts: this.rowStarts,
        separator: String.fromCharCode(this.separator),
        grid: {
          size: g.size, block: g.block, values, low: g.low, high: g.high, lowText: g.lowText, highText: g.highText,
          quarters: [at(0.25), at(0.5), at(0.75)],
          ranks: rankIndices(values, sorted),
        },
        // How long this took, in ms (the page's measures report it).
        finishing: Date.now() - started,
      };
    }
  }

  // --- the heat map's colours, by rank ---
  //
  // Each value's colour is its rank among (a sample of) all values, so
  // that a few dear cells (a missing link typed as a huge cost) do not
  // leave every other cell one colour.
  const SAMPLE = 200000;

  function sortedSample(values, limit) {
    const step = Math.max(1, Math.floor(values.length / limit));
    const sample = new Float64Array(Math.ceil(values.length / step));
    for (let k = 0, s = 0; k < values.length; k += step) sample[s++] = values[k];
    return sample.sort();
  }

  // The colour index (0 to 255) of a value: the middle of the run of its
  // equals among the sorted sample, as a fraction of the sample.
  function rankIndex(sorted) {
    const last = sorted.length - 1;
    return (v) => {
      let lo = 0, hi = last;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (sorted[mid] < v) lo = mid + 1; else hi = mid;
      }
      let h = lo, top = last;
      while (h < top) {
        const mid = (h + top + 1) >> 1;
        if (sorted[mid] <= v) h = mid; else top = mid - 1;
      }
      return last === 0 ? 0 : Math.round(((lo + h) / 2 / last) * 255);
    };
  }

  function rankIndices(values, sorted) {
    const index = rankIndex(sorted);
    const ranks = new Uint8Array(values.length);
    for (let k = 0; k < values.length; k++) ranks[k] = index(values[k]);
    return ranks;
  }

  // The heat map's pixels (RGBA): each point's colour from its rank.
  // colours: 256 RGB triples, cheapest first.
  function heatImage(ranks, colours) {
    const px = new Uint8ClampedArray(ranks.length * 4);
    for (let k = 0; k < ranks.length; k++) {
      const t = 3 * ranks[k];
      px[4 * k] = colours[t]; px[4 * k + 1] = colours[t + 1]; px[4 * k + 2] = colours[t + 2]; px[4 * k + 3] = 255;
    }
    return px;
  }

  // The CSV file's field separator for cost texts with this decimal
  // separator: semicolons where the decimal sign is a comma.
  const csvSeparator = (decimal) => (decimal === "," ? ";" : ",");

  // The CSV file of the minimum costs: a heading (words: node, rowSum,
  // columnSum, in the page's language), a row for each node (its number,
  // its costs, its row sum) and the column sums, every cost as printed.
  function csvFile(picture, words) {
    const sep = picture.separator;
    let heading = words.node;
    for (let j = 1; j <= picture.n; j++) heading += sep + j;
    const sums = words.columnSum + sep + picture.columnSums.join(sep) + "\n";
    return new Blob([heading + sep + words.rowSum + "\n", picture.rows, sums], { type: "text/csv" });
  }

  // The printed texts of row i of the minimum costs (cells, then the row sum).
  async function rowTexts(picture, i) {
    const text = await picture.rows.slice(picture.rowStarts[i], picture.rowStarts[i + 1]).text();
    const texts = text.replace(/\n$/, "").split(picture.separator);
    texts.shift();  // the node's number
    return texts;
  }

  return { FinalScreenReader, csvFile, csvSeparator, rowTexts, heatImage, rankIndices, sortedSample, GRID_LIMIT, valueOf };
});
