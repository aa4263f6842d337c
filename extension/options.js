"use strict";
// The option page: the list of hosts whose links go to Forkwise (hosts.js).

const api = globalThis.browser ?? globalThis.chrome;
const field = document.getElementById("hosts");
const status = document.getElementById("status");

api.storage.local.get({ sendHosts: "" }).then((items) => {
  field.value = items.sendHosts;
});

document.getElementById("save").addEventListener("click", async () => {
  const count = parseHosts(field.value).length;
  await api.storage.local.set({ sendHosts: field.value });
  status.textContent = count === 1 ? "Saved: 1 host." : `Saved: ${count} hosts.`;
});
