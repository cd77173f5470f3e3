// The console: standard input (0) and standard output and error (1, 2) as
// a character device, the page's terminal.
//
// Input comes from the page in records of lines that its line discipline
// has ended, and end-of-input marks; each read hands over at most one line
// (up to and including its line feed), as a console in line mode does. A
// line that the page has not shown yet (a record marked echo) is shown
// here, as the module reads it, so that it follows its prompt on the
// screen.
//
// A read after which at most one line is left in hand sends the output
// gathered so far: the module may now work for long without a word (its
// passes, after the last cost), and the screen is not to stay behind on
// a prompt already answered. Checked once a line has been read whole, at
// no cost but a look at the queue's ends, and one message more for each
// handing over of input.
"use strict";

class ConsoleDescriptor extends Descriptor {
  constructor(memory) { super(memory, FILETYPE.CHARACTER_DEVICE, CONSOLE_RIGHTS); }
  seek() { return ERRNO.SPIPE; }
  setSize() { return ERRNO.INVAL; }
}

class ConsoleInput extends ConsoleDescriptor {
  // waitForInput(): blocks until the page has sent input (mode "shared");
  // in mode "suspend" a read is made only once input has come.
  constructor(memory, output, waitForInput) {
    super(memory);
    this.output = output;
    this.waitForInput = waitForInput;
    this.queue = [];  // {bytes, at, echo} and {end: true}
    this.waiter = null;
  }

  hasInput() { return this.queue.length > 0; }

  receive(records) {
    for (const r of records) this.queue.push(r.end ? r : { bytes: r.bytes, at: 0, echo: r.echo });
    const w = this.waiter;
    this.waiter = null;
    if (w) w();
  }

  // Mode "suspend": a promise that the next input resolves.
  whenInput() {
    return new Promise((resolve) => { this.waiter = resolve; });
  }

  read(iovs, count, nreadPtr) {
    if (this.queue.length === 0) this.waitForInput();
    this.memory.view().setUint32(nreadPtr, this.take(iovs, count), true);
    return ERRNO.SUCCESS;
  }

  // Takes at most one line from the queue into the module's buffers.
  take(iovs, count) {
    const head = this.queue[0];
    if (head.end) { this.queue.shift(); return 0; }
    const src = head.bytes, start = head.at;
    // The end of the line being read, found once for all the reads of a
    // long line (the module reads at most 128 bytes at a time).
    if (!(head.stop > start)) {
      const lineEnd = src.indexOf(10, start);
      head.stop = lineEnd < 0 ? src.length : lineEnd + 1;
    }
    const stop = head.stop;
    // The iovecs walked here, not through a callback: a read is made for
    // every answer, a million of them at N = 1000.
    const memory = this.memory, dv = memory.view(), to = memory.u8;
    let n = 0;
    for (let i = 0; i < count && head.at < stop; i++) {
      const ptr = dv.getUint32(iovs + 8 * i, true);
      const len = dv.getUint32(iovs + 8 * i + 4, true);
      const k = Math.min(len, stop - head.at);
      if (k <= 64) {
        // A short line (the usual answer): copied byte by byte, no view made.
        for (let b = 0; b < k; b++) to[ptr + b] = src[head.at + b];
      } else {
        to.set(src.subarray(head.at, head.at + k), ptr);
      }
      head.at += k;
      n += k;
    }
    if (head.echo) this.output.echo(src, start, head.at);
    if (head.at === src.length) this.queue.shift();
    if (head.at === stop && this.atLastLine()) this.output.send();
    return n;
  }

  // At most one line is left in hand (end-of-input marks aside).
  atLastLine() {
    const q = this.queue;
    let i = 0;
    while (i < q.length && q[i].end) i++;
    if (i === q.length) return true;
    for (let k = i + 1; k < q.length; k++) if (!q[k].end) return false;
    // The record's last line feed before its last byte, found once (the
    // reads only move on).
    const r = q[i];
    if (r.lastBreak === undefined) r.lastBreak = r.bytes.length < 2 ? -1 : r.bytes.lastIndexOf(10, r.bytes.length - 2);
    return r.lastBreak < r.at;
  }
}

class ConsoleOutput extends ConsoleDescriptor {
  constructor(memory, output) {
    super(memory);
    this.output = output;
  }

  write(iovs, count, writtenPtr) {
    const memory = this.memory, output = this.output, dv = memory.view(), from = memory.u8;
    let total = 0;
    for (let i = 0; i < count; i++) {
      const ptr = dv.getUint32(iovs + 8 * i, true);
      const len = dv.getUint32(iovs + 8 * i + 4, true);
      output.write(from, ptr, len);
      total += len;
    }
    dv.setUint32(writtenPtr, total, true);
    output.wrote();
    return ERRNO.SUCCESS;
  }
}
