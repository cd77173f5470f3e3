// The module's memory as the WASI calls read and write it: views made
// again only when the memory has grown (growing detaches the old buffer,
// whose length is then 0: a cheaper test than asking the memory for its
// buffer on every call), and the walk over a call's iovecs.
"use strict";

class ModuleMemory {
  constructor() {
    this.memory = null;
    this.buffer = new ArrayBuffer(0);
    this.dataView = null;
    this.u8 = null;  // all of it as bytes, valid after view() or bytes()
  }

  attach(memory) { this.memory = memory; }

  refresh() {
    this.buffer = this.memory.buffer;
    this.dataView = new DataView(this.buffer);
    this.u8 = new Uint8Array(this.buffer);
  }

  view() {
    if (this.buffer.byteLength === 0) this.refresh();
    return this.dataView;
  }

  bytes(ptr, len) {
    if (this.buffer.byteLength === 0) this.refresh();
    return this.u8.subarray(ptr, ptr + len);
  }

  // Calls each(ptr, len) for the buffers of the `count` iovecs at `iovs`
  // (two 32-bit words each: address and length), in order, until one takes
  // fewer bytes than its length; returns the bytes taken in all.
  walkIovecs(iovs, count, each) {
    const dv = this.view();
    let total = 0;
    for (let i = 0; i < count; i++) {
      const ptr = dv.getUint32(iovs + 8 * i, true);
      const len = dv.getUint32(iovs + 8 * i + 4, true);
      const n = each(ptr, len);
      total += n;
      if (n < len) break;
    }
    return total;
  }
}
