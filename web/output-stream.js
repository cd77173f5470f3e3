// The console's output on its way to the page: gathered in batches of up to
// BATCH_BYTES, each sent as one message, with flow control: while more than
// OUTPUT_LIMIT bytes are outstanding (sent and not yet shown by the page),
// the module waits. In mode "shared" the page counts what it has shown in
// the control word ACKED and the wait is an Atomics.wait on it; in mode
// "suspend" the count arrives in ACK messages and the wait is a promise.
"use strict";

const BATCH_BYTES = 64 * 1024;
const OUTPUT_LIMIT = 4 * 1024 * 1024;
// A batch older than this is sent at the next line end (or the next
// CLOCK_EVERY writes) instead of waiting to fill.
const BATCH_MS = 20;
const CLOCK_EVERY = 32;
const CRLF = new Uint8Array([13, 10]);

class OutputStream {
  // post(bytes) sends a batch (a Uint8Array of its own); control: the
  // shared control words in mode "shared", else null.
  constructor(post, control) {
    this.post = post;
    this.control = control;
    this.batch = new Uint8Array(BATCH_BYTES);
    this.length = 0;
    this.started = 0;  // when the batch's first byte came
    this.writesUnclocked = 0;
    this.sent = 0;
    this.acked = 0;
    this.ackWaiter = null;
  }

  emit(src) {
    let at = 0;
    while (at < src.length) {
      if (this.length === 0) this.started = performance.now();
      const n = Math.min(src.length - at, BATCH_BYTES - this.length);
      this.batch.set(src.subarray(at, at + n), this.length);
      this.length += n;
      at += n;
      if (this.length === BATCH_BYTES) this.send();
    }
  }

  // A write of the module: len bytes of memory (a Uint8Array) from ptr.
  // A prompt or a short line is copied byte by byte, no view made.
  write(memory, ptr, len) {
    if (len <= 64 && this.length + len < BATCH_BYTES) {
      if (this.length === 0) this.started = performance.now();
      const batch = this.batch, at = this.length;
      for (let k = 0; k < len; k++) batch[at + k] = memory[ptr + k];
      this.length += len;
    } else {
      this.emit(memory.subarray(ptr, ptr + len));
    }
  }

  // After a write of the module: the clock is read after a write that ends
  // a line, and after every CLOCK_EVERY writes; a prompt, which the next
  // read sends at once, does not pay for it.
  wrote() {
    const n = this.length;
    if (n && (this.batch[n - 1] === 10 || ++this.writesUnclocked >= CLOCK_EVERY)) {
      this.writesUnclocked = 0;
      if (performance.now() - this.started > BATCH_MS) this.send();
    }
  }

  // The echo of what a read took (src from start to end), its line feed
  // shown as CR LF.
  echo(src, start, end) {
    const n = end - start;
    if (n <= 64 && this.length + n + 1 < BATCH_BYTES) {
      if (this.length === 0) this.started = performance.now();
      const batch = this.batch;
      const last = n && src[end - 1] === 10 ? n - 1 : n;
      for (let k = 0; k < last; k++) batch[this.length + k] = src[start + k];
      this.length += last;
      if (last < n) { batch[this.length++] = 13; batch[this.length++] = 10; }
      return;
    }
    const piece = src.subarray(start, end);
    if (piece.length && piece[piece.length - 1] === 10) {
      this.emit(piece.subarray(0, piece.length - 1));
      this.emit(CRLF);
    } else {
      this.emit(piece);
    }
  }

  send() {
    if (this.length === 0) return;
    const out = this.batch.slice(0, this.length);
    this.length = 0;
    this.sent += out.length;
    this.post(out);
    if (this.control) this.holdWhileOutstanding();
  }

  outstanding() {
    if (this.control) this.acked = Atomics.load(this.control, CONTROL.ACKED);
    return (this.sent - this.acked) | 0;
  }

  overLimit() { return this.outstanding() > OUTPUT_LIMIT; }

  // Mode "shared": waits here until the page has shown enough.
  holdWhileOutstanding() {
    while (this.outstanding() > OUTPUT_LIMIT) {
      Atomics.wait(this.control, CONTROL.ACKED, this.acked, 50);
    }
  }

  // Mode "suspend": a promise that resolves once the page has shown enough.
  whenShown() {
    return new Promise((resolve) => { this.ackWaiter = resolve; });
  }

  // Mode "suspend": the page has shown `acked` bytes in all.
  acknowledged(acked) {
    this.acked = acked;
    if (this.ackWaiter && this.outstanding() <= OUTPUT_LIMIT / 2) {
      const w = this.ackWaiter;
      this.ackWaiter = null;
      w();
    }
  }
}
