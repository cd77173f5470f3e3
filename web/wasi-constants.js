// The numbers of the WASI preview1 interface that the worker answers with:
// error numbers, file types, open flags and rights.
"use strict";

const ERRNO = Object.freeze({
  SUCCESS: 0, BADF: 8, EXIST: 20, INVAL: 28, ISDIR: 31, NAMETOOLONG: 37,
  NOENT: 44, NOSYS: 52, NOTDIR: 54, SPIPE: 70,
});
const FILETYPE = Object.freeze({ CHARACTER_DEVICE: 2, DIRECTORY: 3, REGULAR_FILE: 4 });
const OFLAGS = Object.freeze({ CREAT: 1, DIRECTORY: 2, EXCL: 4, TRUNC: 8 });
const WHENCE = Object.freeze({ SET: 0, CUR: 1, END: 2 });
const RIGHT = Object.freeze({
  FD_READ: 1n << 1n, FD_SEEK: 1n << 2n, FD_FDSTAT_SET_FLAGS: 1n << 3n,
  FD_SYNC: 1n << 4n, FD_TELL: 1n << 5n, FD_WRITE: 1n << 6n,
  PATH_CREATE_FILE: 1n << 10n, PATH_OPEN: 1n << 13n,
  FD_FILESTAT_GET: 1n << 21n, FD_FILESTAT_SET_SIZE: 1n << 22n,
  POLL_FD_READWRITE: 1n << 27n,
});
// The console may be read, written and polled, but neither sought nor
// told, so that the C library takes it for a terminal.
const CONSOLE_RIGHTS = RIGHT.FD_READ | RIGHT.FD_WRITE | RIGHT.FD_FDSTAT_SET_FLAGS |
  RIGHT.FD_SYNC | RIGHT.FD_FILESTAT_GET | RIGHT.POLL_FD_READWRITE;
const FILE_RIGHTS = RIGHT.FD_READ | RIGHT.FD_WRITE | RIGHT.FD_SEEK | RIGHT.FD_TELL |
  RIGHT.FD_SYNC | RIGHT.FD_FDSTAT_SET_FLAGS | RIGHT.FD_FILESTAT_GET |
  RIGHT.FD_FILESTAT_SET_SIZE;
const FOLDER_RIGHTS = RIGHT.PATH_OPEN | RIGHT.PATH_CREATE_FILE | RIGHT.FD_FILESTAT_GET;
