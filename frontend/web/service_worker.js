// SPDX-License-Identifier: GPL-2.0-or-later
// Keeps the page's files, so that after one visit the page loads and plays
// with no network.  The build writes into this file the name and SHA-256 of
// every file of the page: a new build is a new worker, which takes the new
// files only when each is the one its build made, and the old worker serves
// the old build's files, all of them, to the pages it has until they are
// closed.  So a page never gets a script of one build with the module of
// another.
'use strict';
const FILES = @FW_FILES@;
const CACHE = 'fallwerk-@FW_BUILD@';

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), b => b.toString(16).padStart(2, '0')).join('');
}

self.addEventListener('install', event => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // The browser's cache has what the page has just loaded; what is not
    // this build's there is fetched anew.
    const fetchOwn = async (name, sha256, mode) => {
      const response = await fetch(name, {cache: mode});
      if (!response.ok) throw new Error(`${name}: ${response.status}`);
      const bytes = await response.clone().arrayBuffer();
      return hex(await crypto.subtle.digest('SHA-256', bytes)) === sha256 ? response : null;
    };
    for (const [name, sha256] of Object.entries(FILES)) {
      const response = await fetchOwn(name, sha256, 'force-cache') || await fetchOwn(name, sha256, 'reload');
      if (!response) throw new Error(`${name} is not the one of this build`);
      await cache.put(name, response);
    }
  })().catch(async error => {
    await caches.delete(CACHE);  // tried again at the next visit
    throw error;
  }));
});

self.addEventListener('activate', event => {
  event.waitUntil((async () => {
    for (const key of await caches.keys())
      if (key.startsWith('fallwerk-') && key !== CACHE) await caches.delete(key);
  })());
});

self.addEventListener('fetch', event => {
  const url = new URL(event.request.url);
  const folder = new URL('./', self.location.href).pathname;
  if (event.request.method !== 'GET' || url.origin !== self.location.origin || !url.pathname.startsWith(folder))
    return;
  const name = url.pathname.slice(folder.length);
  if (!Object.prototype.hasOwnProperty.call(FILES, name)) return;
  event.respondWith(caches.open(CACHE).then(cache => cache.match(name)).then(kept => kept || fetch(event.request)));
});
