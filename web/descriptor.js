// The module's open descriptors: each an object that answers the WASI
// calls made on it (the console, the folder and its files extend
// Descriptor); a call on a number that names none fails with BADF.
"use strict";

class Descriptor {
  constructor(memory, filetype, rights, inheriting = 0n) {
    this.memory = memory;
    this.filetype = filetype;
    this.rights = rights;
    this.inheriting = inheriting;
  }

  // Whether fd_close takes it out of the table (the console and the
  // folder stay for the whole run).
  get closable() { return false; }

  read(iovs, count, nreadPtr) { return ERRNO.BADF; }
  write(iovs, count, writtenPtr) { return ERRNO.BADF; }
  seek(offset, whence, newPtr) { return ERRNO.BADF; }
  setSize(size) { return ERRNO.BADF; }
  prestat(ptr) { return ERRNO.BADF; }
  prestatDirName(ptr, len) { return ERRNO.BADF; }
  // A descriptor for the file at the path (bytes), or an error number.
  open(path, oflags) { return ERRNO.NOTDIR; }

  fdstat(ptr) {
    const dv = this.memory.view();
    dv.setUint8(ptr, this.filetype);
    dv.setUint16(ptr + 2, 0, true);
    dv.setBigUint64(ptr + 8, this.rights, true);
    dv.setBigUint64(ptr + 16, this.inheriting, true);
    return ERRNO.SUCCESS;
  }
}

class DescriptorTable {
  // first: the descriptors open from the start (the console and the
  // folder), never closed, found without a look in the map.
  constructor(first) {
    this.first = first;
    this.byNumber = new Map(first.map((d, fd) => [fd, d]));
    this.next = first.length;
  }

  get(fd) { return fd < this.first.length ? this.first[fd] : this.byNumber.get(fd); }

  add(descriptor) {
    const fd = this.next++;
    this.byNumber.set(fd, descriptor);
    return fd;
  }

  close(fd) {
    const d = this.byNumber.get(fd);
    if (!d) return ERRNO.BADF;
    if (d.closable) this.byNumber.delete(fd);
    return ERRNO.SUCCESS;
  }
}
