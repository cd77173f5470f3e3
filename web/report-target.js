// A file that the user chose (the File System Access API, where the browser
// has it) for the report of the next run: the page writes the report's
// parts to it in order as the module writes them, then, at the run's end,
// the rest, and closes it. The report is then not kept in the page, and
// the page's limit for a report does not hold; the file is created only
// when the module creates its report.
"use strict";

class ReportTarget {
  // handle: a FileSystemFileHandle; failed(error): called once if a write
  // fails.
  constructor(handle, failed = () => {}) {
    this.handle = handle;
    this.name = handle.name;
    this.failed = failed;
    this.writable = null;
    this.error = null;
    this.size = 0;
    this.chain = Promise.resolve();
  }

  // Whether the browser lets the user choose a file to write to.
  static offered() { return typeof window.showSaveFilePicker === "function"; }

  // Asks the user for the file (within the click that asks for it), the
  // chooser showing the name it suggests and the kind of file, in the
  // page's language.
  static async choose({ suggestedName, description }) {
    const handle = await window.showSaveFilePicker({
      suggestedName,
      types: [{ description, accept: { "text/plain": [".txt"] } }],
    });
    return new ReportTarget(handle);
  }

  // Writes the bytes (a Uint8Array) after those before them.
  write(bytes) {
    this.chain = this.chain.then(async () => {
      if (this.error) return;
      if (!this.writable) this.writable = await this.handle.createWritable({ keepExistingData: false });
      await this.writable.write(bytes);
      this.size += bytes.length;
    }).catch((e) => this.fail(e));
    return this.chain;
  }

  fail(e) {
    if (this.error) return;
    this.error = e;
    this.failed(e);
  }

  // Closes the file once everything is written; resolves to whether the
  // file was written at all (the module created a report).
  async finish() {
    this.chain = this.chain.then(async () => {
      if (this.writable) await this.writable.close();
    }).catch((e) => this.fail(e));
    await this.chain;
    return this.writable !== null;
  }
}
