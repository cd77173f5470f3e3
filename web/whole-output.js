// The module's whole standard output, kept for a download whatever the
// terminal drew of it: the batches of the console's bytes without the
// echo of the lines read, gathered in parts of PART_BYTES, each made a
// Blob once full (so that the page's heap does not hold them).
"use strict";

const WHOLE_OUTPUT_PART_BYTES = 4 * 1024 * 1024;

class WholeOutput {
  constructor() {
    this.parts = [];
    this.buffer = new Uint8Array(WHOLE_OUTPUT_PART_BYTES);
    this.length = 0;
    this.size = 0;
  }

  // A batch of the console (a Uint8Array) and the places of the echo in
  // it (pairs of offsets, start and end), or null.
  add(bytes, echoes) {
    let at = 0;
    if (echoes) {
      for (let i = 0; i < echoes.length; i += 2) {
        this.append(bytes, at, echoes[i]);
        at = echoes[i + 1];
      }
    }
    this.append(bytes, at, bytes.length);
  }

  append(src, from, to) {
    while (from < to) {
      const n = Math.min(to - from, WHOLE_OUTPUT_PART_BYTES - this.length);
      const buffer = this.buffer, at = this.length;
      if (n <= 32) {
        for (let k = 0; k < n; k++) buffer[at + k] = src[from + k];
      } else {
        buffer.set(src.subarray(from, from + n), at);
      }
      this.length += n;
      this.size += n;
      from += n;
      if (this.length === WHOLE_OUTPUT_PART_BYTES) this.seal();
    }
  }

  seal() {
    if (this.length === 0) return;
    this.parts.push(new Blob([this.buffer.subarray(0, this.length)]));
    this.buffer = new Uint8Array(WHOLE_OUTPUT_PART_BYTES);
    this.length = 0;
  }

  // The whole output so far, as a Blob.
  blob() {
    this.seal();
    return new Blob(this.parts, { type: "text/plain" });
  }
}
