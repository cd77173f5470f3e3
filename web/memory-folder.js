// The preopened folder "." kept in memory, where the module writes its
// report, and the files opened in it. The folder holds files only, each a
// node {data, size}: data grows by doubling, size is the file's length.
"use strict";

const PATH_MAX_NAME_BYTES = 255;

class MemoryFolder extends Descriptor {
  constructor(memory) {
    super(memory, FILETYPE.DIRECTORY, FOLDER_RIGHTS, FILE_RIGHTS);
    this.nodes = new Map();  // name -> {data, size}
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
    this.memory.view().setUint8(ptr, 46);  // "."
    return ERRNO.SUCCESS;
  }

  open(raw, oflags) {
    if (raw.includes(0)) return ERRNO.INVAL;
    const path = new TextDecoder().decode(raw);
    // A name with a folder part other than "." names a folder that does
    // not exist.
    const parts = path.split("/");
    while (parts.length > 1 && parts[0] === ".") parts.shift();
    if (parts.length !== 1 || parts[0] === "" || parts[0] === "..") return ERRNO.NOENT;
    const name = parts[0];
    if (name === ".") return ERRNO.ISDIR;
    if (new TextEncoder().encode(name).length > PATH_MAX_NAME_BYTES) return ERRNO.NAMETOOLONG;
    if (oflags & OFLAGS.DIRECTORY) return this.nodes.has(name) ? ERRNO.NOTDIR : ERRNO.NOENT;
    let node = this.nodes.get(name);
    if (node) {
      if ((oflags & OFLAGS.CREAT) && (oflags & OFLAGS.EXCL)) return ERRNO.EXIST;
      if (oflags & OFLAGS.TRUNC) node.size = 0;
    } else {
      if (!(oflags & OFLAGS.CREAT)) return ERRNO.NOENT;
      node = { data: new Uint8Array(4096), size: 0 };
      this.nodes.set(name, node);
    }
    return new MemoryFile(this.memory, node);
  }

  // Its files, each {name, data} with a copy of its bytes.
  files() {
    const out = [];
    for (const [name, node] of this.nodes) out.push({ name, data: node.data.slice(0, node.size) });
    return out;
  }
}

// A file of the folder, open: its node and the position in it.
class MemoryFile extends Descriptor {
  constructor(memory, node) {
    super(memory, FILETYPE.REGULAR_FILE, FILE_RIGHTS);
    this.node = node;
    this.at = 0;
  }

  get closable() { return true; }

  write(iovs, count, writtenPtr) {
    const memory = this.memory, node = this.node;
    const total = memory.walkIovecs(iovs, count, (ptr, len) => {
      const end = this.at + len;
      if (end > node.data.length) {
        const grown = new Uint8Array(Math.max(end, node.data.length * 2, 4096));
        grown.set(node.data.subarray(0, node.size));
        node.data = grown;
      }
      if (this.at > node.size) node.data.fill(0, node.size, this.at);
      node.data.set(memory.bytes(ptr, len), this.at);
      this.at = end;
      if (end > node.size) node.size = end;
      return len;
    });
    memory.view().setUint32(writtenPtr, total, true);
    return ERRNO.SUCCESS;
  }

  read(iovs, count, nreadPtr) {
    const memory = this.memory, node = this.node;
    const total = memory.walkIovecs(iovs, count, (ptr, len) => {
      const n = Math.max(0, Math.min(len, node.size - this.at));
      memory.bytes(ptr, n).set(node.data.subarray(this.at, this.at + n));
      this.at += n;
      return n;
    });
    memory.view().setUint32(nreadPtr, total, true);
    return ERRNO.SUCCESS;
  }

  seek(offset, whence, newPtr) {
    const base = whence === WHENCE.SET ? 0 : whence === WHENCE.CUR ? this.at
      : whence === WHENCE.END ? this.node.size : -1;
    if (base < 0) return ERRNO.INVAL;
    const at = base + Number(offset);
    if (at < 0) return ERRNO.INVAL;
    this.at = at;
    this.memory.view().setBigUint64(newPtr, BigInt(at), true);
    return ERRNO.SUCCESS;
  }

  setSize(size) {
    const node = this.node, n = Number(size);
    if (n > node.data.length) {
      const grown = new Uint8Array(n);
      grown.set(node.data.subarray(0, node.size));
      node.data = grown;
    } else if (n > node.size) {
      node.data.fill(0, node.size, n);
    }
    node.size = n;
    return ERRNO.SUCCESS;
  }
}
