"use strict";
// The option "send every link whose host matches": one host a line. A link goes to Forkwise
// when its host is one of them or below one ("example.com" also takes "meet.example.com").
// Read by the option page and the pages' content script.

// The hosts a text of the option names, lower-cased; "*." before a host, blanks, a final dot
// and lines starting with "#" are left out.
function parseHosts(text) {
  return String(text)
    .split(/\r?\n/)
    .map((line) => line.trim().toLowerCase().replace(/^\*\./, "").replace(/\.$/, ""))
    .filter((line) => line !== "" && !line.startsWith("#"));
}

function hostMatches(hosts, host) {
  const name = String(host).toLowerCase().replace(/\.$/, "");
  return hosts.some((entry) => name === entry || name.endsWith(`.${entry}`));
}

if (typeof module !== "undefined") {
  module.exports = { parseHosts, hostMatches };
}
