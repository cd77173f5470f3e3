// Assembles the page into one folder that runs from a disk as well as from
// a server: the page and its script, the terminal widget's files, and
// bundle.js, which carries what a page opened from a folder cannot fetch:
// the module's bytes (base64), the worker's code (started from a Blob) and
// the exit statuses of the manual pages. A page opened from a folder loads
// no modules either: the page's script and the worker's code are each
// their files joined in order, classic scripts, the protocol first in both.
// Beside the page: a README, the server that serves the folder isolated
// (serve.mjs), and the manual pages as HTML in manual/, made by mandoc from
// the pages as the build fills them in (centro.1 and centro.it.1 in
// MANUAL-FOLDER, by default the module's folder: the build's).
//
//   node web/assemble.mjs MODULE OUTPUT-FOLDER [MANUAL-FOLDER]
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync, mkdirSync, copyFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { exitStatuses } from "./manual-statuses.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..");
const [modulePath, out, manualFolder = dirname(modulePath)] = process.argv.slice(2);
if (!modulePath || !out) {
  console.error("usage: node web/assemble.mjs MODULE OUTPUT-FOLDER [MANUAL-FOLDER]");
  process.exit(2);
}
let module;
try {
  module = readFileSync(modulePath);
} catch (e) {
  console.error(`centro: the module ${modulePath} cannot be read: ${e.message}`);
  process.exit(1);
}
if (!WebAssembly.validate(module)) {
  console.error(`centro: ${modulePath} is not a WebAssembly module`);
  process.exit(1);
}
const xterm = join(here, "node_modules", "@xterm", "xterm");
mkdirSync(out, { recursive: true });
// The files of each script, in order: each uses what the ones before it
// declare.
const pageScript = ["protocol.js", "line-discipline.js", "selection-text.js", "module-run.js", "report-target.js",
  "screen-writer.js", "whole-output.js", "answers-feed.js", "page-texts.js", "report-links.js", "terminal-fit.js",
  "wheel-scroll.js", "screen-reader.js", "answer-line.js", "matrix-file.js", "final-screen.js", "picture.js",
  "matrix-control.js", "page.js"];
const workerScript = ["protocol.js", "wasi-constants.js", "module-memory.js", "descriptor.js",
  "output-stream.js", "console-descriptors.js", "memory-folder.js", "final-screen.js", "worker.js"];
const joined = (names) => names.map((name) => `// --- ${name} ---\n` + readFileSync(join(here, name), "utf8")).join("\n");

for (const name of ["index.html", "page.css", "picture.css", "typed-ahead.js", "README.txt", "serve.mjs"]) {
  copyFileSync(join(here, name), join(out, name));
}
writeFileSync(join(out, "page.js"), joined(pageScript));
copyFileSync(join(xterm, "lib", "xterm.js"), join(out, "xterm.js"));
copyFileSync(join(xterm, "css", "xterm.css"), join(out, "xterm.css"));
copyFileSync(join(xterm, "LICENSE"), join(out, "xterm-LICENSE.txt"));
// The picture's colour scale, cividis, and the two packages it is made of.
for (const name of ["d3-color", "d3-interpolate", "d3-scale-chromatic"]) {
  copyFileSync(join(here, "node_modules", name, "dist", `${name}.min.js`), join(out, `${name}.min.js`));
  copyFileSync(join(here, "node_modules", name, "LICENSE"), join(out, `${name}-LICENSE.txt`));
}

const bundle = {
  module: module.toString("base64"),
  worker: joined(workerScript),
  stops: {
    en: exitStatuses(readFileSync(join(root, "doc", "centro.1.in"), "utf8"), "EXIT STATUS"),
    it: exitStatuses(readFileSync(join(root, "doc", "centro.it.1.in"), "utf8"), "STATO DI USCITA"),
  },
};
writeFileSync(join(out, "bundle.js"),
  "// Made by assemble.mjs: the module, the worker and the exit statuses.\n" +
  "window.CENTRO_BUNDLE = " + JSON.stringify(bundle) + ";\n");
// The manual pages, each marked with its language.
mkdirSync(join(out, "manual"), { recursive: true });
for (const [page, lang] of [["centro.1", "en"], ["centro.it.1", "it"]]) {
  let html;
  try {
    html = execFileSync("mandoc", ["-T", "html", join(manualFolder, page)], { encoding: "utf8" });
  } catch (e) {
    console.error(`centro: the manual page ${join(manualFolder, page)} cannot be made HTML by mandoc ` +
      `(Debian's package mandoc): ${e.message}`);
    process.exit(1);
  }
  writeFileSync(join(out, "manual", page + ".html"), html.replace(/<html>/, `<html lang="${lang}">`));
}
console.log(join(out, "index.html"));
