"use strict";
// Starts Chromium headless with the Forkwise extension loaded unpacked, waits for the
// extension's service worker, makes it send LINK to Forkwise as its menus do, and prints
// {"answer": the native host's answer} as JSON (exit status 0), or {"error": why} with exit
// status 2 when the extension did not start and 3 on a time-out.
// With PAGE and HOSTS, it sets the option's host list to HOSTS instead, opens PAGE, clicks its
// first link and prints {"clicked": true}; after a line on its standard input it prints
// {"location": the page's address} and ends.
// usage: node extension_driver.js CHROMIUM EXTENSION_FOLDER EXTENSION_ID USER_DATA_DIR LINK
//          [PAGE HOSTS]

const { spawn } = require("node:child_process");

const [chromium, extension, extensionId, profile, link, page, hosts] = process.argv.slice(2);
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

// Closes the browser, waiting until it has ended, then prints `result` and ends.
let finishing = false;
function finish(status, result) {
  if (finishing) {
    return;
  }
  finishing = true;
  browser.once("exit", () => {
    process.stdout.write(`${JSON.stringify(result)}\n`);
    process.exit(status);
  });
  toBrowser.write(`${JSON.stringify({ id: nextId++, method: "Browser.close" })}\0`);
  setTimeout(() => browser.kill("SIGKILL"), 10000);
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
  const inWorker = await attach(worker.targetId);
  if (!page) {
    const reply = await evaluate(inWorker, `send(${JSON.stringify(link)})`);
    finish(0, { answer: reply.result?.result?.value ?? null, reply });
  }
  await evaluate(inWorker, `api.storage.local.set({ sendHosts: ${JSON.stringify(hosts)} })`);
  const { result: created } = await call("Target.createTarget", { url: page });
  const inPage = await attach(created.targetId);
  await until(inPage, `document.readyState === "complete"`);
  // The content script reads the list from storage as the page starts; give it time.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  await evaluate(inPage, `document.querySelector("a").click()`);
  // The caller looks for the link in the store meanwhile, then asks where the page is.
  process.stdout.write(`${JSON.stringify({ clicked: true })}\n`);
  await new Promise((resolve) => process.stdin.once("data", resolve));
  const location = await evaluate(inPage, "location.href");
  finish(0, { location: location.result?.result?.value ?? null });
})();

async function attach(targetId) {
  const attached = await call("Target.attachToTarget", { targetId, flatten: true });
  return attached.result.sessionId;
}

// Evaluates `expression`, again while it throws: a worker that has only just started may not
// have run its script yet.
async function evaluate(sessionId, expression) {
  for (let attempt = 0; ; ++attempt) {
    const reply = await call(
      "Runtime.evaluate",
      { expression, awaitPromise: true, returnByValue: true },
      sessionId,
    );
    if (!reply.result?.exceptionDetails || attempt === 50) {
      return reply;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// Evaluates `expression` until it gives a value that is not empty; returns that value.
async function until(sessionId, expression) {
  for (;;) {
    const value = (await evaluate(sessionId, expression)).result?.result?.value;
    if (value) {
      return value;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}
