// What the page and the worker that runs the module say to each other. The
// assembly puts this file in front of both, so that the layout below is
// written once.
//
// Messages (postMessage), by their type:
//   page -> worker  START   the module's bytes, the blocking mode, the
//                           environment, the most bytes a file of the
//                           module's folder may hold (fileLimit), whether
//                           the first file it creates goes to the page as
//                           it is written (handOverFile) and, in mode
//                           "shared", the control words and the input
//                           area;
//                   INPUT   (mode "suspend") packed input records;
//                   ACK     (mode "suspend") output bytes shown so far;
//   worker -> page  OUTPUT  a batch of the console's bytes, and where in it
//                           the echo of lines read stands;
//                   NEED    the module waits for input; in mode "shared"
//                           with the count of input areas taken so far
//                           (taken): one the page has filled since then
//                           is on its way, and the module does not wait;
//                   TAKEN   (mode "shared") the module has taken the input
//                           area's records (taken, the count so far): the
//                           page may fill it again, before the module asks;
//                   PICTURE after EXIT, when the run ended normally: the
//                           final screen as the picture reads it (or null);
//                   FILE_PART  (handOverFile) the next whole part of the
//                           first file, as the module has written it;
//                   EXIT    the run's end: its status, an error, the files
//                           (each {name, nameBytes, parts, size}, its bytes
//                           in parts), and the module's times (ms) from its
//                           first input: in all, waiting for input, waiting
//                           for the page to take output; the most output
//                           bytes that were ever outstanding, and the most
//                           allowed.
//
// In mode "shared" the input and the count of bytes shown travel through
// shared memory instead: the control words (32-bit integers) and the input
// area (bytes) of two SharedArrayBuffers.
"use strict";

const MESSAGE = Object.freeze({
  START: "start", INPUT: "input", ACK: "ack",
  OUTPUT: "output", NEED: "need", TAKEN: "taken", EXIT: "exit", FILE_PART: "file-part",
  PICTURE: "picture",
});

const CONTROL = Object.freeze({
  INPUT_READY: 0,   // 1 once the page has put input in the input area, 0 once the module has taken it
  INPUT_LENGTH: 1,  // the bytes of it
  ACKED: 2,         // the output bytes shown so far, modulo 2^32
  WORDS: 4,         // the words of the layout
});
const CONTROL_BYTES = CONTROL.WORDS * Int32Array.BYTES_PER_ELEMENT;

// The most bytes of input records handed over at once (the size of the
// input area in mode "shared").
const INPUT_AREA_BYTES = 4 * 1024 * 1024;

// An input record: a kind byte, an echo byte (1: the worker shows the
// bytes as the module reads them), the bytes' count (32 bits,
// little-endian) and the bytes. A record of kind END carries none.
const RECORD = Object.freeze({ LINES: 0, END: 1 });
const RECORD_HEADER_BYTES = 6;

// Packs records {bytes, echo} and {end: true} into one array.
function packInput(records) {
  let size = 0;
  for (const r of records) size += RECORD_HEADER_BYTES + (r.end ? 0 : r.bytes.length);
  const out = new Uint8Array(size);
  const dv = new DataView(out.buffer);
  let at = 0;
  for (const r of records) {
    const length = r.end ? 0 : r.bytes.length;
    dv.setUint8(at, r.end ? RECORD.END : RECORD.LINES);
    dv.setUint8(at + 1, r.echo ? 1 : 0);
    dv.setUint32(at + 2, length, true);
    if (length) out.set(r.bytes, at + RECORD_HEADER_BYTES);
    at += RECORD_HEADER_BYTES + length;
  }
  return out;
}

// The records packed in the first `length` bytes of `packed` (a
// Uint8Array), each with a copy of its bytes.
function unpackInput(packed, length) {
  const dv = new DataView(packed.buffer, packed.byteOffset, length);
  const records = [];
  let at = 0;
  while (at < length) {
    const kind = dv.getUint8(at), echo = dv.getUint8(at + 1) === 1;
    const size = dv.getUint32(at + 2, true);
    at += RECORD_HEADER_BYTES;
    if (kind === RECORD.END) records.push({ end: true });
    else records.push({ bytes: packed.slice(at, at + size), echo });
    at += size;
  }
  return records;
}
