// Serves the assembled page on 127.0.0.1 with the headers that make it
// cross-origin isolated (COOP and COEP), so that the module blocks on
// shared memory. Files outside the folder are never served.
//
//   node web/serve.mjs [FOLDER] [PORT]     (defaults: build-web/page, 8080;
//                                           port 0 takes a free one)
import { createServer } from "node:http";
import { createReadStream, statSync, realpathSync } from "node:fs";
import { extname, join, resolve, sep } from "node:path";

const folder = realpathSync(resolve(process.argv[2] || "build-web/page"));
const port = Number(process.argv[3] ?? 8080);
const TYPES = {
  ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8", ".css": "text/css; charset=utf-8",
  ".txt": "text/plain; charset=utf-8", ".wasm": "application/wasm",
  ".png": "image/png", ".ico": "image/x-icon", ".json": "application/json",
};

function refuse(res, code, text) {
  res.writeHead(code, { "Content-Type": "text/plain; charset=utf-8" });
  res.end(text + "\n");
}

// The file that a request names, or null when it lies outside the folder.
function fileFor(url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, "http://localhost").pathname);
  } catch {
    return null;
  }
  if (path.includes("\0")) return null;
  let file = resolve(folder, "." + path);
  if (file !== folder && !file.startsWith(folder + sep)) return null;
  try {
    if (statSync(file).isDirectory()) file = join(file, "index.html");
    const real = realpathSync(file);
    if (real !== folder && !real.startsWith(folder + sep)) return null;
    return statSync(real).isFile() ? real : null;
  } catch {
    return null;
  }
}

const server = createServer((req, res) => {
  if (req.method !== "GET" && req.method !== "HEAD") return refuse(res, 405, "method not allowed");
  const file = fileFor(req.url);
  if (!file) return refuse(res, 404, "not found");
  res.writeHead(200, {
    "Content-Type": TYPES[extname(file)] || "application/octet-stream",
    "Content-Length": statSync(file).size,
    "Cross-Origin-Opener-Policy": "same-origin",
    "Cross-Origin-Embedder-Policy": "require-corp",
    "Cross-Origin-Resource-Policy": "same-origin",
    "X-Content-Type-Options": "nosniff",
    "Cache-Control": "no-cache",
  });
  if (req.method === "HEAD") return res.end();
  createReadStream(file).on("error", () => res.destroy()).pipe(res);
});
server.listen(port, "127.0.0.1", () => {
  console.log(`http://127.0.0.1:${server.address().port}/`);
});
