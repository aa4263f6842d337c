"use strict";
// Starts Chromium headless with the Forkwise extension loaded unpacked, waits for the
// extension's service worker, makes it send LINK to Forkwise as its menus do, and prints
// {"answer": the native host's answer} as JSON (exit status 0), or {"error": why} with exit
// status 2 when the extension did not start and 3 on a time-out.
// usage: node extension_driver.js CHROMIUM EXTENSION_FOLDER EXTENSION_ID USER_DATA_DIR LINK

const { spawn } = require("node:child_process");

const [chromium, extension, extensionId, profile, link] = process.argv.slice(2);
const args = [
  "--headless=new",
  `--user-data-dir=${profile}`,
  `--load-extension=${extension}`,
  `--disable-extensions-except=${extension}`,
  // Newer builds accept --load-extension only with this feature turned off.
  "--disable-features=DisableLoadExtensionCommandLineSwitch",
  "--remote-debugging-pipe",
  "--no-first-run",
  "--no-default-browser-check",
  "--disable-gpu",
  "about:blank",
];
// Chromium's sandbox refuses to run as root; only then is it turned off.
if (process.getuid() === 0) {
  args.push("--no-sandbox");
}
const browser = spawn(chromium, args, { stdio: ["ignore", "ignore", "pipe", "pipe", "pipe"] });
let errors = "";
browser.stderr.on("data", (chunk) => {
  errors += chunk;
});

// The DevTools protocol on the pipe: JSON messages ended by a NUL byte.
const toBrowser = browser.stdio[3];
const fromBrowser = browser.stdio[4];
const waiting = new Map();
let nextId = 1;
let buffer = "";
fromBrowser.on("data", (chunk) => {
  buffer += chunk;
  for (let end = buffer.indexOf("\0"); end >= 0; end = buffer.indexOf("\0")) {
    const message = JSON.parse(buffer.slice(0, end));
    buffer = buffer.slice(end + 1);
    if (waiting.has(message.id)) {
      waiting.get(message.id)(message);
      waiting.delete(message.id);
    }
  }
});
function call(method, params = {}, sessionId = undefined) {
  const id = nextId++;
  toBrowser.write(`${JSON.stringify({ id, method, params, sessionId })}\0`);
  return new Promise((resolve) => waiting.set(id, resolve));
}

function finish(status, result) {
  process.stdout.write(`${JSON.stringify(result)}\n`);
  browser.kill("SIGKILL");
  process.exit(status);
}
setTimeout(() => finish(3, { error: "timed out", chromium: errors.slice(-2000) }), 60000);

(async () => {
  let worker;
  for (let attempt = 0; attempt < 150 && !worker; ++attempt) {
    const { result } = await call("Target.getTargets");
    worker = result?.targetInfos?.find(
      (target) =>
        target.type === "service_worker" &&
        target.url.startsWith(`chrome-extension://${extensionId}/`),
    );
    if (!worker) {
      await new Promise((resolve) => setTimeout(resolve, 200));
    }
  }
  if (!worker) {
    finish(2, { error: "the extension's service worker never ran", chromium: errors.slice(-2000) });
  }
  const attached = await call("Target.attachToTarget", { targetId: worker.targetId, flatten: true });
  const evaluated = await call(
    "Runtime.evaluate",
    { expression: `send(${JSON.stringify(link)})`, awaitPromise: true, returnByValue: true },
    attached.result.sessionId,
  );
  finish(0, { answer: evaluated.result?.result?.value ?? null, reply: evaluated });
})();
