// The console's output on its way to the page: gathered in batches of up to
// BATCH_BYTES, each sent as one message, with flow control: while more than
// OUTPUT_LIMIT bytes are outstanding (sent and not yet shown by the page),
// the module waits. In mode "shared" the page counts what it has shown in
// the control word ACKED and the wait is an Atomics.wait on it; in mode
// "suspend" the count arrives in ACK messages and the wait is a promise.
//
// A batch mixes the module's bytes with the echo of the lines it read; the
// places of the echo in it go with the batch (pairs of offsets, start and
// end), so that the page can keep the module's standard output apart. A
// reader of the module's own bytes (`tap(bytes, from, to)`, set by the
// worker) is given them from each batch before it goes, a few large pieces
// instead of one call for each of the module's writes.
"use strict";

const BATCH_BYTES = 256 * 1024;
const OUTPUT_LIMIT = 16 * 1024 * 1024;
// A batch older than this is sent at the next line end (or the next
// CLOCK_EVERY writes) instead of waiting to fill.
const BATCH_MS = 20;
const CLOCK_EVERY = 32;
const CRLF = new Uint8Array([13, 10]);

class OutputStream {
  // post(bytes, echoes) sends a batch (a Uint8Array of its own) and the
  // places of the echo in it (a Uint32Array, or null); control: the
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
    this.echoes = [];  // [start, end) of each echo in the batch
    this.waited = 0;   // ms the module waited for the page to take output
    this.most = 0;     // the most bytes ever outstanding
    this.tap = null;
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

  // The echo of what a read took (src from start to end): its line feed
  // shown as CR LF, a CR just before it left out, and any other control
  // byte but the tab shown as a caret and a letter (^@ for 0, ^L for 12,
  // ^Z for 26, ^? for 127), as a console shows control keys; bytes that
  // are not UTF-8 are shown as U+FFFD.
  echo(src, start, end) {
    const n = end - start;
    if (n <= 64 && this.length + 2 * n + 1 < BATCH_BYTES) {
      if (this.length === 0) this.started = performance.now();
      const batch = this.batch, from = this.length;
      let at = from;
      for (let k = start; k < end; k++) {
        const c = src[k];
        if (c >= 128) { this.echoText(src.subarray(start, end)); return; }
        if (c >= 32 && c !== 127 || c === 9) batch[at++] = c;
        else if (c === 10) { batch[at++] = 13; batch[at++] = 10; }
        else if (c === 13 && k + 1 < end && src[k + 1] === 10) continue;
        else { batch[at++] = 94; batch[at++] = c === 127 ? 63 : c + 64; }
      }
      this.length = at;
      this.markEcho(from, at);
      return;
    }
    for (let k = start; k < end; k++) {
      if (src[k] >= 128) { this.echoText(src.subarray(start, end)); return; }
    }
    this.echoControls(src, start, end);
  }

  // The echo of bytes beyond ASCII: as UTF-8 text, each byte that is not
  // part of a character U+FFFD.
  echoText(piece) {
    if (!this.decoder) { this.decoder = new TextDecoder(); this.encoder = new TextEncoder(); }
    const text = this.encoder.encode(this.decoder.decode(piece));
    this.echoControls(text, 0, text.length);
  }

  echoControls(src, start, end) {
    let plain = start;
    for (let k = start; k < end; k++) {
      const c = src[k];
      if (c >= 32 && c !== 127 || c === 9) continue;
      this.emitEcho(src.subarray(plain, k));
      plain = k + 1;
      if (c === 10) this.emitEcho(CRLF);
      else if (c === 13 && k + 1 < end && src[k + 1] === 10) continue;
      else this.emitEcho(Uint8Array.of(94, c === 127 ? 63 : c + 64));
    }
    this.emitEcho(src.subarray(plain, end));
  }

  // Echo bytes into the batch, their places marked in each batch they
  // reach.
  emitEcho(bytes) {
    let at = 0;
    while (at < bytes.length) {
      if (this.length === 0) this.started = performance.now();
      const from = this.length;
      const n = Math.min(bytes.length - at, BATCH_BYTES - from);
      this.batch.set(bytes.subarray(at, at + n), from);
      this.length += n;
      this.markEcho(from, this.length);
      at += n;
      if (this.length === BATCH_BYTES) this.send();
    }
  }

  markEcho(from, to) {
    if (to === from) return;
    const e = this.echoes;
    if (e.length && e[e.length - 1] === from) e[e.length - 1] = to;
    else e.push(from, to);
  }

  send() {
    if (this.length === 0) return;
    if (this.tap) this.tapModuleBytes();
    const out = this.batch.slice(0, this.length);
    const echoes = this.echoes.length ? Uint32Array.from(this.echoes) : null;
    this.length = 0;
    this.echoes = [];
    this.sent += out.length;
    this.post(out, echoes);
    this.most = Math.max(this.most, this.outstanding());
    if (this.control) this.holdWhileOutstanding();
  }

  // The batch's bytes between its echoes, in order, to the tap.
  tapModuleBytes() {
    const e = this.echoes, batch = this.batch, tap = this.tap;
    let at = 0;
    for (let k = 0; k < e.length; k += 2) {
      if (e[k] > at) tap(batch, at, e[k]);
      at = e[k + 1];
    }
    if (this.length > at) tap(batch, at, this.length);
  }

  outstanding() {
    if (this.control) this.acked = Atomics.load(this.control, CONTROL.ACKED);
    return (this.sent - this.acked) | 0;
  }

  overLimit() { return this.outstanding() > OUTPUT_LIMIT; }

  // Mode "shared": waits here until the page has shown enough.
  holdWhileOutstanding() {
    if (this.outstanding() <= OUTPUT_LIMIT) return;
    const t0 = performance.now();
    while (this.outstanding() > OUTPUT_LIMIT) {
      Atomics.wait(this.control, CONTROL.ACKED, this.acked, 50);
    }
    this.waited += performance.now() - t0;
  }

  // Mode "suspend": a promise that resolves once the page has shown enough.
  whenShown() {
    const t0 = performance.now();
    return new Promise((resolve) => { this.ackWaiter = resolve; })
      .then(() => { this.waited += performance.now() - t0; });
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
