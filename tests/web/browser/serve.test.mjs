// The page's local server: the isolation headers on every file, and
// nothing outside its folder, however the path is spelled.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { request } from "node:http";
import { mkdtempSync, mkdirSync, writeFileSync, symlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { root } from "./harness.mjs";

let place, server, port;
before(async () => {
  place = mkdtempSync(join(tmpdir(), "centro-serve-"));
  const folder = join(place, "page");
  mkdirSync(join(folder, "sub"), { recursive: true });
  writeFileSync(join(folder, "index.html"), "<p>page</p>");
  writeFileSync(join(folder, "sub", "index.html"), "<p>sub</p>");
  writeFileSync(join(folder, "bundle.js"), "window.x = 1;");
  writeFileSync(join(place, "secret.txt"), "secret");
  symlinkSync(join(place, "secret.txt"), join(folder, "link.txt"));
  server = spawn(process.execPath, [join(root, "web", "serve.mjs"), folder, "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const line = await new Promise((resolve) => server.stdout.once("data", (d) => resolve(String(d))));
  port = Number(new URL(line.trim()).port);
});
after(() => {
  server?.kill();
  rmSync(place, { recursive: true, force: true });
});

function get(path, method = "GET") {
  return new Promise((resolve, reject) => {
    const req = request({ host: "127.0.0.1", port, path, method }, (res) => {
      let body = "";
      res.setEncoding("utf8");
      res.on("data", (d) => { body += d; });
      res.on("end", () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on("error", reject);
    req.end();
  });
}

test("files of the folder are served with the isolation headers and their types", async () => {
  for (const [path, body, type] of [
    ["/", "<p>page</p>", "text/html; charset=utf-8"],
    ["/index.html", "<p>page</p>", "text/html; charset=utf-8"],
    ["/sub/", "<p>sub</p>", "text/html; charset=utf-8"],
    ["/bundle.js?x=1", "window.x = 1;", "text/javascript; charset=utf-8"],
  ]) {
    const res = await get(path);
    assert.equal(res.status, 200, path);
    assert.equal(res.body, body, path);
    assert.equal(res.headers["content-type"], type, path);
    assert.equal(res.headers["cross-origin-opener-policy"], "same-origin");
    assert.equal(res.headers["cross-origin-embedder-policy"], "require-corp");
  }
});

test("nothing outside the folder, nor a missing file, nor another method", async () => {
  for (const path of ["/../secret.txt", "/%2e%2e/secret.txt", "/..%2fsecret.txt", "/sub/../../secret.txt",
    "/%2e%2e%5csecret.txt", "/link.txt", "/missing.html", "/index.html%00.js", "//etc/passwd", "/%"]) {
    const res = await get(path);
    assert.equal(res.status, 404, path);
    assert.ok(!res.body.includes("secret"), path);
  }
  assert.equal((await get("/", "POST")).status, 405);
});
