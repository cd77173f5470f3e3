// The page's local server: the isolation and guard headers on every
// answer, nothing outside its folder however the path is spelled or the
// folder is changed while it serves, files that vanish mid-request, HEAD
// as GET without the body, one clear line for a bad start, and the real
// page running in Chromium under the server's Content-Security-Policy.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn, spawnSync, execFileSync } from "node:child_process";
import { Agent, request } from "node:http";
import { connect } from "node:net";
import { randomBytes } from "node:crypto";
import { once } from "node:events";
import { mkdtempSync, mkdirSync, writeFileSync, symlinkSync, rmSync, readFileSync, truncateSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { root, launch, serve, waitForCursorRow, waitForEnd, terminalRows, expectedRows, downloadReports, modulePath, fixtures } from "./harness.mjs";
import { runModel } from "./console-model.mjs";

const serveScript = join(root, "web", "serve.mjs");
const python = process.env.PYTHON || "python3";
const large = randomBytes(3 * 1024 * 1024 + 17);

let place, folder, server, port;
before(async () => {
  place = mkdtempSync(join(tmpdir(), "centro-serve-"));
  folder = join(place, "page");
  for (const dir of ["sub", ".git", "swap", "vanish"]) mkdirSync(join(folder, dir), { recursive: true });
  mkdirSync(join(place, "outside"));
  writeFileSync(join(folder, "index.html"), "<p>page</p>");
  writeFileSync(join(folder, "sub", "index.html"), "<p>sub</p>");
  writeFileSync(join(folder, "bundle.js"), "window.x = 1;");
  writeFileSync(join(folder, "empty.txt"), "");
  writeFileSync(join(folder, "large.wasm"), large);
  writeFileSync(join(folder, ".hidden"), "secret dotfile");
  writeFileSync(join(folder, ".git", "config"), "secret config");
  writeFileSync(join(folder, "swap", "file.txt"), "inside");
  writeFileSync(join(folder, "swap", "index.html"), "inside index");
  writeFileSync(join(place, "secret.txt"), "secret");
  writeFileSync(join(place, "outside", "file.txt"), "secret file");
  writeFileSync(join(place, "outside", "index.html"), "secret index");
  symlinkSync(join(place, "secret.txt"), join(folder, "link.txt"));
  symlinkSync("bundle.js", join(folder, "inner-link.js"));
  symlinkSync(".hidden", join(folder, "dot-link.txt"));
  symlinkSync("../outside", join(folder, "swaplink"));
  execFileSync("mkfifo", [join(folder, "pipe.txt")]);
  server = spawn(process.execPath, [serveScript, folder, "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const line = await new Promise((resolve) => server.stdout.once("data", (d) => resolve(String(d))));
  port = Number(new URL(line.trim()).port);
});
after(() => {
  server?.kill();
  rmSync(place, { recursive: true, force: true });
});

// One request on a connection of its own, written and read as bytes, so
// that the target reaches the server as written and a HEAD's body, if
// any, is seen: {status, headers (lower-case names), body (a Buffer)}.
async function exchange(target, method = "GET") {
  const socket = connect(port, "127.0.0.1");
  socket.write(`${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
  const chunks = [];
  socket.on("data", (d) => chunks.push(d));
  await once(socket, "end");
  const bytes = Buffer.concat(chunks);
  const split = bytes.indexOf("\r\n\r\n");
  assert.ok(split > 0, `${method} ${target}: no header in ${JSON.stringify(bytes.toString("latin1"))}`);
  const [statusLine, ...fields] = bytes.subarray(0, split).toString("latin1").split("\r\n");
  const headers = {};
  for (const field of fields) {
    const colon = field.indexOf(":");
    headers[field.slice(0, colon).toLowerCase()] = field.slice(colon + 1).trim();
  }
  return { status: Number(statusLine.split(" ")[1]), headers, body: bytes.subarray(split + 4) };
}

function assertGuarded(res, what) {
  const h = res.headers;
  assert.equal(h["cross-origin-opener-policy"], "same-origin", what);
  assert.equal(h["cross-origin-embedder-policy"], "require-corp", what);
  assert.equal(h["cross-origin-resource-policy"], "same-origin", what);
  assert.equal(h["x-content-type-options"], "nosniff", what);
  assert.match(h["content-security-policy"] ?? "", /(^|; )default-src 'none'(;|$)/, what);
  assert.match(h["content-security-policy"] ?? "", /(^|; )frame-ancestors 'none'(;|$)/, what);
}

test("files of the folder are served whole, with the guard headers and their types", async () => {
  for (const [target, body, type] of [
    ["/", "<p>page</p>", "text/html; charset=utf-8"],
    ["/index.html", "<p>page</p>", "text/html; charset=utf-8"],
    ["/sub/", "<p>sub</p>", "text/html; charset=utf-8"],
    ["/sub", "<p>sub</p>", "text/html; charset=utf-8"],
    ["/bundle.js?x=1", "window.x = 1;", "text/javascript; charset=utf-8"],
    ["/%62undle.js", "window.x = 1;", "text/javascript; charset=utf-8"],
    ["/inner-link.js", "window.x = 1;", "text/javascript; charset=utf-8"],
    ["/empty.txt", "", "text/plain; charset=utf-8"],
    ["/large.wasm", large, "application/wasm"],
  ]) {
    const res = await exchange(target);
    assert.equal(res.status, 200, target);
    assert.ok(res.body.equals(Buffer.from(body)), `${target}: ${res.body.length} bytes, not ${body.length}`);
    assert.equal(res.headers["content-length"], String(res.body.length), target);
    assert.equal(res.headers["content-type"], type, target);
    assertGuarded(res, target);
  }
});

test("nothing outside the folder, no dotfile, no pipe, nor a missing file: 404 with the guard headers", async () => {
  for (const target of [
    "/../secret.txt", "/%2e%2e/secret.txt", "/..%2fsecret.txt", "/sub/../../secret.txt", "/%2E%2E%2Fsecret.txt",
    "/%2e%2e%5csecret.txt", "/sub%5c..%5c..%5csecret.txt", "/..", "/sub/..", "/sub/.", "/.", "/%2e",
    "/link.txt", "/swaplink/file.txt", "/swaplink/", "/.hidden", "/%2ehidden", "/.git/config", "/sub/../.hidden",
    "/dot-link.txt", "/pipe.txt", "/missing.html", "/index.html%00.js", "//etc/passwd", "/%", "/%c0%ae%c0%ae/secret.txt",
    "/index.html/", "*", "http://127.0.0.1/../secret.txt",
  ]) {
    const res = await exchange(target);
    assert.equal(res.status, 404, target);
    assert.equal(res.body.toString(), "not found\n", target);
    assertGuarded(res, target);
  }
});

test("other methods: 405 with Allow and the guard headers", async () => {
  for (const method of ["POST", "PUT", "DELETE", "OPTIONS", "PATCH"]) {
    const res = await exchange("/index.html", method);
    assert.equal(res.status, 405, method);
    assert.equal(res.headers.allow, "GET, HEAD", method);
    assertGuarded(res, method);
  }
});

test("HEAD answers as GET does, without the body", async () => {
  for (const target of ["/", "/large.wasm", "/empty.txt", "/missing.html", "/.hidden", "/../secret.txt"]) {
    const got = await exchange(target, "GET");
    const head = await exchange(target, "HEAD");
    assert.equal(head.status, got.status, target);
    assert.equal(head.body.length, 0, `${target}: HEAD sent a body`);
    assert.equal(head.headers["content-length"], String(got.body.length), target);
    delete got.headers.date;
    delete head.headers.date;
    assert.deepEqual(head.headers, got.headers, target);
  }
});

// Requests `count` targets taken in turn from `targets`, 16 at a time on
// kept-alive connections; each answer goes to `check(target, status, body)`.
async function storm(targets, count, check) {
  const agent = new Agent({ keepAlive: true, maxSockets: 16 });
  const get = (path) => new Promise((resolve, reject) => {
    request({ host: "127.0.0.1", port, path, agent }, (res) => {
      const chunks = [];
      res.on("data", (d) => chunks.push(d));
      res.on("end", () => resolve({ status: res.statusCode, body: Buffer.concat(chunks).toString() }));
      res.on("error", reject);
    }).on("error", reject).end();
  });
  let next = 0;
  await Promise.all(Array.from({ length: 16 }, async () => {
    while (next < count) {
      const target = targets[next++ % targets.length];
      const { status, body } = await get(target);
      check(target, status, body);
    }
  }));
  agent.destroy();
}

// A python3 loop that changes the folder until its standard input closes
// (at most `limit` rounds), then prints how many rounds it made.
function changer(code, args, limit) {
  const loop = `import ctypes, os, select, sys
${code}
rounds = 0
print("ready", flush=True)
while rounds < ${limit} and not select.select([sys.stdin], [], [], 0)[0]:
    change()
    rounds += 1
print(rounds, flush=True)
`;
  const child = spawn(python, ["-c", loop, ...args], { stdio: ["pipe", "pipe", "inherit"] });
  let out = "";
  child.stdout.setEncoding("utf8").on("data", (d) => { out += d; });
  const ready = new Promise((resolve, reject) => {
    child.stdout.on("data", () => out.startsWith("ready\n") && resolve());
    child.on("exit", (code) => reject(new Error(`the changer ended (${code}) before it began: ${out}`)));
  });
  return {
    ready,
    async stop() {
      const exited = once(child, "exit");
      child.stdin.end();
      const [code] = await exited;
      assert.equal(code, 0, "the changer failed");
      return Number(out.split("\n")[1]);
    },
  };
}

async function assertServing() {
  assert.equal(server.exitCode, null, "the server ended");
  const res = await exchange("/index.html");
  assert.equal(res.status, 200);
}

// The time limit of a test that a fault would leave waiting for ever.
const hangs = { timeout: 120000 };

test("a file written and deleted in a loop, and a pipe put in its place, while requested: the file or 404, and the server lives on", hangs, async () => {
  const content = "x".repeat(5000);
  const target = join(folder, "vanish", "index.html");
  // Each there while the next is made: the file while the pipe is, the
  // pipe while the file is written.
  const writer = changer(`target, file, pipe, content = sys.argv[1:5]
def write():
    with open(file, "w") as f:
        f.write(content)
write()
def change():
    os.rename(file, target)
    os.mkfifo(pipe)
    os.unlink(target)
    os.rename(pipe, target)
    write()
    os.unlink(target)`, [target, join(place, "vanish.file"), join(place, "vanish.pipe"), content], 2000000);
  await writer.ready;
  try {
    await storm(["/vanish/index.html", "/vanish/"], 4000, (path, status, body) => {
      if (status === 404) assert.equal(body, "not found\n", path);
      else assert.deepEqual([status, body.length, body === content], [200, content.length, true], path);
    });
  } finally {
    assert.ok((await writer.stop()) > 0, "the file was never written");
  }
  await assertServing();
});

test("a folder and a link out of it swapped while requested (RENAME_EXCHANGE): never a file from outside", hangs, async () => {
  const swapper = changer(`libc = ctypes.CDLL(None, use_errno=True)
renameat2 = libc.renameat2
renameat2.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_uint]
AT_FDCWD, RENAME_EXCHANGE = -100, 2
a, b = (os.fsencode(p) for p in sys.argv[1:3])
def change():
    if renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_EXCHANGE) != 0:
        raise OSError(ctypes.get_errno(), "renameat2")`, [join(folder, "swap"), join(folder, "swaplink")], 5000000);
  await swapper.ready;
  const inside = { "file.txt": "inside", "": "inside index" };
  try {
    await storm(["/swap/file.txt", "/swaplink/file.txt", "/swap/", "/swaplink/"], 6000, (path, status, body) => {
      assert.ok(!body.includes("secret"), `${path} gave ${JSON.stringify(body)} from outside the folder`);
      if (status !== 404) assert.deepEqual([status, body], [200, inside[path.split("/")[2]]], path);
    });
  } finally {
    assert.ok((await swapper.stop()) > 0, "nothing was swapped");
  }
  await assertServing();
});

test("a file that shrinks while it is sent ends the connection short, not as a whole response", hangs, async () => {
  const target = join(folder, "shrinking.bin");
  const size = 64 * 1024 * 1024;
  writeFileSync(target, Buffer.alloc(size, 7));
  // A second request behind it on the same connection: answered only if
  // the server took the short body for a whole response.
  const socket = connect(port, "127.0.0.1");
  socket.on("error", () => {});
  socket.write("GET /shrinking.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" +
    "GET /index.html HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  const [first] = await once(socket, "data");
  // Unread, the connection holds the server back far short of the end.
  socket.pause();
  assert.match(first.toString("latin1"), new RegExp(`^HTTP/1.1 200 OK\r\n[^]*Content-Length: ${size}\r\n`));
  truncateSync(target, 1024 * 1024);
  const chunks = [first];
  socket.on("data", (d) => chunks.push(d));
  socket.resume();
  await once(socket, "close");
  const received = Buffer.concat(chunks);
  assert.ok(received.length < size, `${received.length} bytes received`);
  assert.equal(received.indexOf("HTTP/1.1", 1), -1, "the connection went on after the short body");
  rmSync(target);
  await assertServing();
});

test("a bad port or folder: one line on the error stream, no stack, a failing status", () => {
  const file = join(folder, "index.html");
  for (const [args, line] of [
    [[folder, "x"], /^serve: the port must be a number from 0 to 65535 .*"x"$/],
    [[folder, "65536"], /"65536"$/],
    [[folder, "-1"], /"-1"$/],
    [[folder, "80.5"], /"80\.5"$/],
    [[join(place, "missing"), "0"], /^serve: the folder .*missing cannot be served: it does not exist$/],
    [[file, "0"], /^serve: the folder .*index\.html cannot be served: it is not a folder$/],
    [[folder, "0", "extra"], /^serve: usage: node web\/serve\.mjs \[FOLDER\] \[PORT\]$/],
    [[folder, String(port)], new RegExp(`^serve: cannot listen on 127\\.0\\.0\\.1 port ${port}: the port is taken$`)],
  ]) {
    // The time limit only ends a server that started when it should not have.
    const run = spawnSync(process.execPath, [serveScript, ...args], { encoding: "utf8", timeout: 20000 });
    const what = args.join(" ");
    assert.equal(run.status, 1, `${what}: status ${run.status} (${run.signal ?? "no signal"})`);
    assert.equal(run.stdout, "", what);
    assert.match(run.stderr, /^[^\n]*\n$/, `${what}: ${JSON.stringify(run.stderr)}`);
    assert.match(run.stderr.trimEnd(), line, what);
  }
});

test("the real page runs in Chromium under the server's Content-Security-Policy", async () => {
  const browser = await launch();
  const pageServer = await serve();
  try {
    const input = readFileSync(join(fixtures, "report_n2.in"));
    const model = runModel(modulePath, input);
    for (const [query, mode] of [["", "shared"], ["?blocking=suspend", "suspend"]]) {
      const context = await browser.newContext();
      // Every report of a blocked script, style, worker or image.
      await context.addInitScript(() => {
        window.violations = [];
        document.addEventListener("securitypolicyviolation",
          (e) => window.violations.push(`${e.violatedDirective} ${e.blockedURI}`));
      });
      const response = await context.request.get(pageServer.url);
      assert.match(response.headers()["content-security-policy"] ?? "", /default-src 'none'/);
      const page = await context.newPage();
      page.errors = [];
      page.on("pageerror", (e) => page.errors.push(e));
      await page.goto(pageServer.url + query);
      await page.waitForFunction(() => window.centroPage && window.centroPage.state === "running");
      assert.equal(await page.evaluate(() => window.centroPage.mode), mode);
      // The policy is in force: an inline script is refused.
      assert.equal(await page.evaluate(() => {
        const script = document.createElement("script");
        script.textContent = "window.inlineRan = true;";
        document.head.append(script);
        return window.inlineRan === true;
      }), false);
      await waitForCursorRow(page, "Nodi : ");
      await page.evaluate((text) => window.centroPage.term.paste(text), input.toString("utf8"));
      assert.equal(await waitForEnd(page), 0);
      assert.deepEqual(await terminalRows(page), expectedRows(model));
      const reports = await downloadReports(page);
      assert.equal(reports.length, 1);
      assert.ok(reports[0].bytes.equals(readFileSync(join(fixtures, "report_n2.out"))), "the report differs");
      assert.deepEqual(await page.evaluate(() => window.violations), ["script-src-elem inline"], mode);
      assert.deepEqual(page.errors, [], mode);
      await context.close();
    }
  } finally {
    pageServer.stop();
    await browser.close();
  }
});
