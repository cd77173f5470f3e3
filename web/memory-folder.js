// The preopened folder "." kept in memory, where the module writes its
// report, and the files opened in it. A file's bytes are kept in parts of
// FILE_PART_BYTES, made as the writes reach them: a write copies its bytes
// once, into their parts, and nothing is copied again as the file grows.
// The folder's files may hold at most `limit` bytes each: a write past it
// fails as a write past a process's file-size limit does, so that the run
// stops with the report's whole blocks (the module cuts the file back).
// Where the page writes the report to a file the user chose, the first file
// the module creates is handed to the page part by part, each as soon as
// the writes have passed its end (the module writes its report in order
// and cuts it back only within its last 128 bytes, never into a part
// handed over); the page writes them to that file.
// Names are the module's bytes, kept as they are; the name a file is
// offered under is their UTF-8 text, or, for bytes that are not UTF-8,
// their text in the 8-bit character set of the system the tool was made
// for (windows-1252: byte 0xE9 is "é").
"use strict";

const PATH_MAX_NAME_BYTES = 255;
const FILE_PART_BYTES = 1024 * 1024;
const SLASH = 47, DOT = 46;

// The bytes of one file: its parts (a part not made yet reads as zeros)
// and its length.
class FileContent {
  // handOver(part): where given, takes each whole part once the writes
  // have passed its end; the part is gone from here then.
  constructor(handOver = null) {
    this.parts = [];
    this.size = 0;
    this.handOver = handOver;
    this.handed = 0;  // the parts handed over, from the first
  }

  // Whether the bytes from `at` on are still here.
  holds(at) { return at >= this.handed * FILE_PART_BYTES; }

  // Hands over the parts that the writes have passed.
  handOverPassed(at) {
    if (!this.handOver) return;
    while (this.handed < Math.floor(at / FILE_PART_BYTES)) {
      const part = this.parts[this.handed] || new Uint8Array(FILE_PART_BYTES);
      this.parts[this.handed] = null;
      this.handed++;
      this.handOver(part);
    }
  }

  // Puts the bytes `src` at `at`, making the parts they reach.
  put(at, src) {
    let from = 0;
    while (from < src.length) {
      const index = Math.floor(at / FILE_PART_BYTES), offset = at % FILE_PART_BYTES;
      let part = this.parts[index];
      if (!part) part = this.parts[index] = new Uint8Array(FILE_PART_BYTES);
      const n = Math.min(src.length - from, FILE_PART_BYTES - offset);
      part.set(from === 0 && n === src.length ? src : src.subarray(from, from + n), offset);
      from += n;
      at += n;
    }
    if (at > this.size) this.size = at;
  }

  // Copies the bytes from `at` into `dst`, as far as the file goes;
  // returns their count.
  get(at, dst) {
    const n = Math.max(0, Math.min(dst.length, this.size - at));
    for (let done = 0; done < n;) {
      const index = Math.floor(at / FILE_PART_BYTES), offset = at % FILE_PART_BYTES;
      const k = Math.min(n - done, FILE_PART_BYTES - offset);
      const part = this.parts[index];
      if (part) dst.set(part.subarray(offset, offset + k), done);
      else dst.fill(0, done, done + k);
      done += k;
      at += k;
    }
    return n;
  }

  // Cuts the file to `size` bytes, or lengthens it with zeros.
  resize(size) {
    if (size < this.size) {
      const kept = Math.ceil(size / FILE_PART_BYTES);
      this.parts.length = Math.min(this.parts.length, kept);
      const last = this.parts[kept - 1];
      if (last && size % FILE_PART_BYTES) last.fill(0, size % FILE_PART_BYTES);
    }
    this.size = size;
  }

  // The file as views of its parts, in order, each as long as the file
  // holds of it (a part not made yet becomes zeros here).
  // Parts handed over are not among them.
  views() {
    const out = [];
    for (let index = this.handed, at = index * FILE_PART_BYTES; at < this.size; at += FILE_PART_BYTES, index++) {
      const length = Math.min(FILE_PART_BYTES, this.size - at);
      const part = this.parts[index] || new Uint8Array(FILE_PART_BYTES);
      out.push(length === FILE_PART_BYTES ? part : part.subarray(0, length));
    }
    return out;
  }
}

// The name a file of these bytes is offered under.
function offeredName(bytes) {
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch (e) {
    return new TextDecoder("windows-1252").decode(bytes);
  }
}

class MemoryFolder extends Descriptor {
  // limit: the most bytes a file may hold; handOver(part): where given,
  // takes the parts of the first file created as they are written.
  constructor(memory, limit, handOver = null) {
    super(memory, FILETYPE.DIRECTORY, FOLDER_RIGHTS, FILE_RIGHTS);
    this.limit = limit;
    this.handOver = handOver;
    this.nodes = new Map();  // the name's bytes, one character each -> {nameBytes, content}
  }

  read() { return ERRNO.ISDIR; }

  prestat(ptr) {
    const dv = this.memory.view();
    dv.setUint8(ptr, 0);             // a folder
    dv.setUint32(ptr + 4, 1, true);  // its name's length
    return ERRNO.SUCCESS;
  }

  prestatDirName(ptr, len) {
    if (len < 1) return ERRNO.INVAL;
    this.memory.view().setUint8(ptr, DOT);
    return ERRNO.SUCCESS;
  }

  open(raw, oflags) {
    if (raw.includes(0)) return ERRNO.INVAL;
    // The path's components, split at "/"; leading "." components name
    // this folder. Any other folder part names a folder that does not
    // exist.
    const parts = [];
    for (let start = 0; ; ) {
      const slash = raw.indexOf(SLASH, start);
      parts.push(raw.slice(start, slash < 0 ? raw.length : slash));
      if (slash < 0) break;
      start = slash + 1;
    }
    const isDot = (p) => p.length === 1 && p[0] === DOT;
    while (parts.length > 1 && isDot(parts[0])) parts.shift();
    const name = parts[0];
    if (parts.length !== 1 || name.length === 0 || (name.length === 2 && name[0] === DOT && name[1] === DOT)) {
      return ERRNO.NOENT;
    }
    if (isDot(name)) return ERRNO.ISDIR;
    if (name.length > PATH_MAX_NAME_BYTES) return ERRNO.NAMETOOLONG;
    let key = "";
    for (const b of name) key += String.fromCharCode(b);
    if (oflags & OFLAGS.DIRECTORY) return this.nodes.has(key) ? ERRNO.NOTDIR : ERRNO.NOENT;
    let node = this.nodes.get(key);
    if (node) {
      if ((oflags & OFLAGS.CREAT) && (oflags & OFLAGS.EXCL)) return ERRNO.EXIST;
      if (oflags & OFLAGS.TRUNC) node.content.resize(0);
    } else {
      if (!(oflags & OFLAGS.CREAT)) return ERRNO.NOENT;
      node = { nameBytes: name, content: new FileContent(this.nodes.size === 0 ? this.handOver : null) };
      this.nodes.set(key, node);
    }
    return new MemoryFile(this.memory, node.content, this.limit);
  }

  // Its files, each {name, nameBytes, parts, size, handed}: the name
  // offered, the name's bytes, the bytes not handed over yet as views of
  // the file's own parts (handed over, not copied: the folder is not used
  // again), the file's length and whether its first parts went already.
  files() {
    const out = [];
    for (const node of this.nodes.values()) {
      out.push({
        name: offeredName(node.nameBytes), nameBytes: node.nameBytes,
        parts: node.content.views(), size: node.content.size, handed: node.content.handOver !== null,
      });
    }
    return out;
  }
}

// A file of the folder, open: its content and the position in it.
class MemoryFile extends Descriptor {
  constructor(memory, content, limit) {
    super(memory, FILETYPE.REGULAR_FILE, FILE_RIGHTS);
    this.content = content;
    this.limit = limit;
    this.at = 0;
  }

  get closable() { return true; }

  // As a write under a file-size limit: the bytes up to the limit are
  // written, and a write of which no byte fits fails with FBIG.
  write(iovs, count, writtenPtr) {
    const memory = this.memory;
    if (!this.content.holds(this.at)) return ERRNO.IO;
    let full = false;
    const total = memory.walkIovecs(iovs, count, (ptr, len) => {
      const n = Math.min(len, Math.max(0, this.limit - this.at));
      if (n < len) full = true;
      if (n > 0) this.content.put(this.at, memory.bytes(ptr, n));
      this.at += n;
      return n;
    });
    if (total === 0 && full) return ERRNO.FBIG;
    this.content.handOverPassed(this.at);
    memory.view().setUint32(writtenPtr, total, true);
    return ERRNO.SUCCESS;
  }

  read(iovs, count, nreadPtr) {
    const memory = this.memory;
    if (!this.content.holds(this.at)) return ERRNO.IO;
    const total = memory.walkIovecs(iovs, count, (ptr, len) => {
      const n = this.content.get(this.at, memory.bytes(ptr, len));
      this.at += n;
      return n;
    });
    memory.view().setUint32(nreadPtr, total, true);
    return ERRNO.SUCCESS;
  }

  seek(offset, whence, newPtr) {
    const base = whence === WHENCE.SET ? 0 : whence === WHENCE.CUR ? this.at
      : whence === WHENCE.END ? this.content.size : -1;
    if (base < 0) return ERRNO.INVAL;
    const at = base + Number(offset);
    if (at < 0) return ERRNO.INVAL;
    this.at = at;
    this.memory.view().setBigUint64(newPtr, BigInt(at), true);
    return ERRNO.SUCCESS;
  }

  setSize(size) {
    const n = Number(size);
    if (n > this.limit) return ERRNO.FBIG;
    if (!this.content.holds(n)) return ERRNO.IO;
    this.content.resize(n);
    return ERRNO.SUCCESS;
  }
}
