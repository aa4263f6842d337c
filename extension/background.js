"use strict";
// Hands links to Forkwise through its native-messaging host, forkwise-native-host, which
// `forkwisectl register` (or "Set as default browser") announces to the browsers it finds.
// One source for the Chromium family and Firefox: Firefox also calls the API `browser`.

const api = globalThis.browser ?? globalThis.chrome;
const HOST = "org.forkwise.forkwise";

// The host's answer: {stored: true}, or {stored: false, error: why}.
async function send(url, action = "open") {
  try {
    return await api.runtime.sendNativeMessage(HOST, { url, action });
  } catch (error) {
    return { stored: false, error: String(error?.message ?? error) };
  }
}

// Shows on the toolbar button of `tab` how the last hand-over went.
async function report(tab, answer) {
  if (!tab?.id || tab.id < 0) {
    return;
  }
  const title = answer?.stored ? "Sent to Forkwise" : `Not sent: ${answer?.error ?? "no answer"}`;
  await api.action.setBadgeText({ tabId: tab.id, text: answer?.stored ? "\u2713" : "!" });
  await api.action.setTitle({ tabId: tab.id, title });
}

api.runtime.onInstalled.addListener(() => {
  api.contextMenus.create({
    id: "open-link",
    title: "Open link with Forkwise",
    contexts: ["link"],
  });
  // Firefox also has a menu on the tab strip; the Chromium family does not.
  const contexts = api.contextMenus.ContextType?.TAB ? ["page", "tab"] : ["page"];
  api.contextMenus.create({ id: "send-tab", title: "Send this tab to Forkwise", contexts });
});

api.contextMenus.onClicked.addListener(async (info, tab) => {
  if (info.menuItemId === "open-link" && info.linkUrl) {
    await report(tab, await send(info.linkUrl));
  } else if (info.menuItemId === "send-tab" && tab?.url) {
    await report(tab, await send(tab.url));
  }
});

api.action.onClicked.addListener(async (tab) => {
  if (tab?.url) {
    await report(tab, await send(tab.url));
  }
});

// A click on a link whose host the options list (content.js): sent instead of opened.
api.runtime.onMessage.addListener((message, sender, sendResponse) => {
  if (message?.kind !== "sendLink" || typeof message.url !== "string") {
    return false;
  }
  send(message.url).then(async (answer) => {
    sendResponse(answer);
    await report(sender.tab, answer);
  });
  return true;  // answered later
});
