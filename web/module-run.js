// The page's side of one run of the module: the worker that runs it, the
// input records handed to it, the count of its output bytes that the page
// has shown (the worker's flow control), and the run's end. The page hears
// of the run through three calls: output(bytes), need() (the module waits
// for input) and exit(status, files, error), and of a normal end's
// picture before it, picture(picture) (final-screen.js).
"use strict";

class ModuleRun {
  // mode: "shared" or "suspend"; workerCode: the worker's script; module:
  // the module's bytes (handed over); env: its environment, "NAME=value".
  constructor({ mode, workerCode, module, env, on }) {
    this.mode = mode;
    this.on = on;
    this.acked = 0;
    this.ended = false;
    this.worker = new Worker(URL.createObjectURL(new Blob([workerCode], { type: "text/javascript" })));
    const message = { type: MESSAGE.START, mode, module, env };
    if (mode === "shared") {
      message.control = new SharedArrayBuffer(CONTROL_BYTES);
      message.inputArea = new SharedArrayBuffer(INPUT_AREA_BYTES);
      this.control = new Int32Array(message.control);
      this.inputArea = new Uint8Array(message.inputArea);
    }
    this.worker.onmessage = (event) => this.receive(event.data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      this.end(-1, null, String(event.message || "the worker failed"));
    };
    this.worker.postMessage(message, [module.buffer]);
  }

  receive(msg) {
    if (this.ended) return;
    if (msg.type === MESSAGE.OUTPUT) this.on.output(msg.bytes);
    else if (msg.type === MESSAGE.NEED) this.on.need();
    else if (msg.type === MESSAGE.PICTURE) this.on.picture(msg.picture);
    else if (msg.type === MESSAGE.EXIT) this.end(msg.status, msg.files, msg.error);
  }

  end(status, files, error) {
    if (this.ended) return;
    this.ended = true;
    this.worker.terminate();
    this.on.exit(status, files || [], error);
  }

  // Input records for the worker: in the input area, or in a message.
  send(records) {
    const packed = packInput(records);
    if (this.mode === "shared") {
      this.inputArea.set(packed);
      Atomics.store(this.control, CONTROL.INPUT_LENGTH, packed.length);
      Atomics.store(this.control, CONTROL.INPUT_READY, 1);
      Atomics.notify(this.control, CONTROL.INPUT_READY);
    } else {
      this.worker.postMessage({ type: MESSAGE.INPUT, packed: packed.buffer }, [packed.buffer]);
    }
  }

  // The page has shown n more of the output bytes.
  acknowledge(n) {
    this.acked += n;
    if (this.ended) return;
    if (this.mode === "shared") {
      Atomics.store(this.control, CONTROL.ACKED, this.acked | 0);
      Atomics.notify(this.control, CONTROL.ACKED);
    } else {
      this.worker.postMessage({ type: MESSAGE.ACK, acked: this.acked });
    }
  }
}
