// The page's side of one run of the module: the worker that runs it, the
// input records handed to it, the count of its output bytes that the page
// has shown (the worker's flow control), and the run's end. The page hears
// of the run through the calls of `on`: output(bytes, echoes), need() (the
// module waits for input), filePart(part) (a part of the report that goes
// to the user's file), room() (mode "shared": the input area is free
// again while the module works on; what waits may go), exit(status, files,
// error, stopped), once, however
// the run ends (stopped: by stop()), and picture(picture) (a normal end's
// picture, final-screen.js: the worker works it out after the exit, so
// that the final screen and the run's note never wait for it; then the
// worker goes).
"use strict";

class ModuleRun {
  // mode: "shared" or "suspend"; workerCode: the worker's script; module:
  // the module's bytes (handed over); env: its environment, "NAME=value".
  // fileLimit: the most bytes a file of the module's folder may hold.
  // handOverFile: the first file the module creates comes to
  // on.filePart(part) part by part as it is written. failures: the words
  // for a worker that fails ({worker}) and a message that cannot be read
  // ({message}), in the page's language.
  constructor({ mode, workerCode, module, env, fileLimit, handOverFile = false, failures, on }) {
    this.mode = mode;
    this.on = on;
    this.acked = 0;
    this.ended = false;
    // Mode "shared": the input areas filled by the page and taken by the
    // module; the area is the page's to fill when the two are equal.
    // Records handed over while it is not wait in the backlog.
    this.given = 0;
    this.taken = 0;
    this.backlog = [];
    this.workerUrl = URL.createObjectURL(new Blob([workerCode], { type: "text/javascript" }));
    this.worker = new Worker(this.workerUrl);
    const message = { type: MESSAGE.START, mode, module, env, fileLimit, handOverFile };
    if (mode === "shared") {
      message.control = new SharedArrayBuffer(CONTROL_BYTES);
      message.inputArea = new SharedArrayBuffer(INPUT_AREA_BYTES);
      this.control = new Int32Array(message.control);
      this.inputArea = new Uint8Array(message.inputArea);
    }
    this.worker.onmessage = (event) => this.receive(event.data);
    this.worker.onerror = (event) => {
      event.preventDefault();
      if (this.ended) this.close();
      else this.end(-1, null, String(event.message || failures.worker));
    };
    this.worker.onmessageerror = () => {
      if (this.ended) this.close();
      else this.end(-1, null, failures.message);
    };
    this.worker.postMessage(message, [module.buffer]);
  }

  // A failure in the page's handling of a message ends the run with it,
  // so that the page never waits for a run that cannot go on.
  receive(msg) {
    if (this.closed) return;
    if (this.ended) {
      // After the exit, only the picture comes, or word that there is none.
      if (msg.type !== MESSAGE.PICTURE) return;
      try {
        if (msg.picture) this.on.picture(msg.picture);
      } catch (e) {
        // The run has ended and said so; a picture that cannot be shown is
        // left out (and said in the console for whoever looks).
        console.error(e);
      } finally {
        this.close();
      }
      return;
    }
    try {
      if (msg.type === MESSAGE.OUTPUT) this.on.output(msg.bytes, msg.echoes);
      else if (msg.type === MESSAGE.NEED) this.needed(msg.taken);
      else if (msg.type === MESSAGE.TAKEN) this.tookArea(msg.taken);
      else if (msg.type === MESSAGE.FILE_PART) this.on.filePart(msg.part);
      else if (msg.type === MESSAGE.EXIT) {
        this.times = msg.times;
        this.outstanding = msg.outstanding;
        this.end(msg.status, msg.files, msg.error, false, msg.pictureFollows);
      }
    } catch (e) {
      this.end(-1, null, String(e && e.stack || e));
    }
  }

  // pictureFollows: the worker stays for the run's picture.
  end(status, files, error, stopped = false, pictureFollows = false) {
    if (this.ended) return;
    this.ended = true;
    if (!pictureFollows) this.close();
    this.on.exit(status, files || [], error, stopped);
  }

  // The worker goes, with the module, its folder and a picture not yet
  // come.
  close() {
    if (this.closed) return;
    this.closed = true;
    this.worker.terminate();
    URL.revokeObjectURL(this.workerUrl);
  }

  // Ends the run where it stands, as the console's interrupt key ends a
  // process: the worker goes, with the module and its folder.
  stop() {
    this.end(null, null, null, true);
    this.close();
  }

  // The module waits for input. In mode "shared", a request made before
  // the page's last filling of the input area is answered already.
  needed(taken) {
    if (this.mode === "shared") {
      this.taken = taken;
      if (this.given > this.taken) return;
      if (this.backlog.length) {
        this.fill(this.backlog.shift());
        return;
      }
    }
    this.on.need();
  }

  tookArea(taken) {
    this.taken = taken;
    if (this.given !== this.taken) return;
    if (this.backlog.length) this.fill(this.backlog.shift());
    else this.on.room();
  }

  // Input records for the worker: in the input area (or the backlog, while
  // the area holds records not yet taken), or in a message.
  send(records) {
    if (this.mode === "shared") {
      if (this.given !== this.taken || this.backlog.length) this.backlog.push(records);
      else this.fill(records);
    } else {
      const packed = packInput(records);
      this.worker.postMessage({ type: MESSAGE.INPUT, packed: packed.buffer }, [packed.buffer]);
    }
  }

  fill(records) {
    const packed = packInput(records);
    this.inputArea.set(packed);
    this.given++;
    Atomics.store(this.control, CONTROL.INPUT_LENGTH, packed.length);
    Atomics.store(this.control, CONTROL.INPUT_READY, 1);
    Atomics.notify(this.control, CONTROL.INPUT_READY);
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
