"use strict";
// Sends a clicked link to Forkwise instead of opening it when its host is on the option's
// list (hosts.js). When Forkwise does not take it, the link opens as the click asked.

(() => {
  const api = globalThis.browser ?? globalThis.chrome;
  let hosts = [];

  const load = () =>
    api.storage.local.get({ sendHosts: "" }).then((items) => {
      hosts = parseHosts(items.sendHosts);
    });
  load();
  api.storage.onChanged.addListener(load);

  function onClick(event) {
    if (hosts.length === 0 || event.defaultPrevented || event.button > 1) {
      return;
    }
    const anchor = event.target instanceof Element ? event.target.closest("a[href]") : null;
    if (!anchor) {
      return;
    }
    let url;
    try {
      url = new URL(anchor.href);
    } catch {
      return;
    }
    if ((url.protocol !== "http:" && url.protocol !== "https:") || !hostMatches(hosts, url.hostname)) {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    const elsewhere = event.button === 1 || event.ctrlKey || event.metaKey || event.shiftKey ||
      (anchor.target && anchor.target !== "_self");
    // A background that cannot be reached (the extension was reloaded) answers nothing: the
    // link then opens too.
    const sent = api.runtime.sendMessage({ kind: "sendLink", url: url.href }).catch(() => null);
    sent.then((answer) => {
      if (!answer?.stored) {
        if (elsewhere) {
          window.open(url.href, "_blank", "noopener");
        } else {
          window.location.assign(url.href);
        }
      }
    });
  }

  document.addEventListener("click", onClick, true);
  document.addEventListener("auxclick", onClick, true);
})();
