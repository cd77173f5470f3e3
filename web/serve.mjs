// Serves the assembled page on 127.0.0.1 with the headers that make it
// cross-origin isolated (COOP and COEP), so that the module blocks on
// shared memory, and a Content-Security-Policy that lets the page do what
// it does and no more. Only the folder's own files are served: no name
// outside it, no dotfile, and no file that a link or a rename made the
// name lead to between its check and its opening.
//
//   node web/serve.mjs [FOLDER] [PORT]     (defaults: build-web/page, 8080;
//                                           port 0 takes a free one)
import { createServer } from "node:http";
import { closeSync, constants, openSync, readlinkSync, realpathSync, statSync } from "node:fs";
import { open, readlink, realpath, stat } from "node:fs/promises";
import { extname, isAbsolute, relative, resolve, sep } from "node:path";

const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".txt": "text/plain; charset=utf-8", ".wasm": "application/wasm",
  ".png": "image/png", ".svg": "image/svg+xml", ".ico": "image/x-icon", ".json": "application/json",
};

// What the page does: its scripts and styles from the folder, the worker
// started from a Blob URL, the module compiled from its bytes, the
// terminal widget's inline styles (style attributes and a <style> of its
// own), reports offered as Blob URLs. Nothing else: no other origin, no
// eval, no plugins, no framing, no form that submits (the answer line's
// form is handled by the page's script).
const POLICY = [
  "default-src 'none'",
  "script-src 'self' 'wasm-unsafe-eval'",
  "worker-src 'self' blob:",
  "style-src 'self' 'unsafe-inline'",
  "img-src 'self' data: blob:",
  "font-src 'self' data:",
  "connect-src 'self' blob: data:",
  "base-uri 'none'",
  "form-action 'none'",
  "frame-ancestors 'none'",
].join("; ");

// On every answer, the page's files and the refusals alike.
const GUARDS = {
  "Cross-Origin-Opener-Policy": "same-origin",
  "Cross-Origin-Embedder-Policy": "require-corp",
  "Cross-Origin-Resource-Policy": "same-origin",
  "Content-Security-Policy": POLICY,
  "X-Content-Type-Options": "nosniff",
  "Referrer-Policy": "no-referrer",
  "Cache-Control": "no-cache",
};
const CHUNK = 64 * 1024;

function quit(line) {
  console.error(`serve: ${line}`);
  process.exit(1);
}

const REASONS = {
  ENOENT: "it does not exist", ENOTDIR: "it is not a folder", EACCES: "permission denied",
  ELOOP: "too many links", EADDRINUSE: "the port is taken", EADDRNOTAVAIL: "the address is not available",
};
const reason = (e) => REASONS[e.code] || e.code || e.message;

const [folderName = "build-web/page", portName = "8080", ...extra] = process.argv.slice(2);
if (extra.length) quit("usage: node web/serve.mjs [FOLDER] [PORT]");
if (!/^[0-9]{1,5}$/.test(portName) || Number(portName) > 65535) {
  quit(`the port must be a number from 0 to 65535 (0 takes a free one), not "${portName}"`);
}
const port = Number(portName);
let folder;
try {
  folder = realpathSync(resolve(folderName));
  if (!statSync(folder).isDirectory()) throw Object.assign(new Error(), { code: "ENOTDIR" });
} catch (e) {
  quit(`the folder ${folderName} cannot be served: ${reason(e)}`);
}

// A name the folder serves: no dotfile (nor `.` or `..`), no NUL, none of
// the separators and drive marks of other systems.
const servable = (name) => name !== "" && !name.startsWith(".") && !/[\0\\:]/.test(name);

// Whether a real path (links resolved) is a file below the folder by
// servable names.
function inFolder(real) {
  const rel = relative(folder, real);
  return rel !== "" && !isAbsolute(rel) && rel.split(sep).every(servable);
}

// Where the system tells the path of an open file (/proc/self/fd on Linux),
// that path is what is checked once the file is open.
const openedPaths = (() => {
  try {
    const fd = openSync(folder, "r");
    try {
      return readlinkSync(`/proc/self/fd/${fd}`) === folder;
    } finally {
      closeSync(fd);
    }
  } catch {
    return false;
  }
})();

// The path below the folder that a request's target asks for, or null
// when it asks for none the folder serves. A final `/` asks for a folder.
function pathOf(target) {
  if (!target.startsWith("/")) return null;
  let path;
  try {
    path = decodeURIComponent(target.split("?", 1)[0]);
  } catch {
    return null;
  }
  const names = path.split("/").filter((name) => name !== "");
  if (!names.every(servable)) return null;
  return resolve(folder, ...names) + (path.endsWith("/") && names.length ? sep : "");
}

// Whether the open file is the folder's. Where the system tells what was
// opened, that is checked; elsewhere the checked name must still lead,
// without a link, to the same file (a narrower window, not none: Node.js
// has no way to open below a folder's descriptor).
async function openedInFolder(handle, real, opened) {
  if (openedPaths) return inFolder(await readlink(`/proc/self/fd/${handle.fd}`));
  if ((await realpath(real)) !== real) return false;
  const now = await stat(real, { bigint: true });
  return now.dev === opened.dev && now.ino === opened.ino;
}

// The folder's file that the path leads to (a folder's index.html for a
// folder), open, with its type and size; null when there is none. A file
// that vanishes or changes on the way is none.
async function openFile(path) {
  let real = await realpath(path);
  if (!inFolder(real) && real !== folder) return null;
  let info = await stat(real, { bigint: true });
  if (info.isDirectory()) {
    real = await realpath(resolve(real, "index.html"));
    if (!inFolder(real)) return null;
    info = await stat(real, { bigint: true });
  }
  if (!info.isFile()) return null;
  // Not through a link at its end, and without waiting on a pipe.
  const flags = constants.O_RDONLY | (constants.O_NOFOLLOW ?? 0) | (constants.O_NONBLOCK ?? 0);
  const handle = await open(real, flags);
  try {
    const opened = await handle.stat({ bigint: true });
    if (opened.isFile() && opened.dev === info.dev && opened.ino === info.ino &&
        await openedInFolder(handle, real, opened)) {
      return { handle, type: TYPES[extname(real).toLowerCase()] || "application/octet-stream", size: Number(opened.size) };
    }
  } catch {
    // none
  }
  await handle.close();
  return null;
}

function refuse(res, status, text, headers = {}) {
  const body = text + "\n";
  res.writeHead(status, {
    ...GUARDS, ...headers,
    "Content-Type": "text/plain; charset=utf-8", "Content-Length": Buffer.byteLength(body),
  });
  res.end(body);
}

// Until the response can take more, or its connection is gone.
function drained(res, link) {
  return new Promise((done) => {
    if (link.gone) return done();
    const go = () => {
      res.off("drain", go);
      res.off("close", go);
      done();
    };
    res.on("drain", go);
    res.on("close", go);
  });
}

// Sends the file's first `size` bytes (its size when opened) and ends the
// response; a file that shrinks meanwhile ends the connection instead, so
// that no client takes a short body for the whole.
async function sendBody(handle, size, res, link) {
  for (let sent = 0; sent < size;) {
    const want = Math.min(CHUNK, size - sent);
    const { bytesRead, buffer } = await handle.read(Buffer.allocUnsafe(want), 0, want, sent);
    if (link.gone) return;
    if (bytesRead === 0) {
      res.destroy();
      return;
    }
    sent += bytesRead;
    if (!res.write(buffer.subarray(0, bytesRead))) await drained(res, link);
  }
  res.end();
}

// `link.gone` once the connection is closed.
async function respond(req, res, link) {
  if (req.method !== "GET" && req.method !== "HEAD") {
    return refuse(res, 405, "method not allowed", { Allow: "GET, HEAD" });
  }
  const path = pathOf(req.url);
  const file = path && await openFile(path).catch(() => null);
  if (!file) return refuse(res, 404, "not found");
  try {
    res.writeHead(200, { ...GUARDS, "Content-Type": file.type, "Content-Length": file.size });
    if (req.method === "HEAD" || file.size === 0) res.end();
    else if (!link.gone) await sendBody(file.handle, file.size, res, link);
  } finally {
    await file.handle.close();
  }
}

const server = createServer((req, res) => {
  const link = { gone: false };
  res.once("close", () => { link.gone = true; });
  respond(req, res, link).catch(() => {
    if (res.headersSent) res.destroy();
    else refuse(res, 500, "the file cannot be read");
  });
});
let listening = false;
server.on("error", (e) => {
  if (!listening) quit(`cannot listen on 127.0.0.1 port ${port}: ${reason(e)}`);
  console.error(`serve: ${reason(e)}`);
});
server.listen(port, "127.0.0.1", () => {
  listening = true;
  console.log(`http://127.0.0.1:${server.address().port}/`);
});
