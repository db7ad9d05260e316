// The game's service worker: after the first visit the game loads and plays without a network.
// Each build is a cache of its own files (web/stage.mjs writes their list below); a new build
// is fetched whole while the old one keeps running, and takes over once it is complete, when the
// old build's cache goes. The page itself is asked of the network first, so a player online
// gets a new build on the next load; offline, the stored page starts the stored build.
'use strict';
const BUILD = '@BUILD@';
const CACHE = 'ironshift-' + BUILD;
const FILES = @FILES@;

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((cache) => cache.addAll(FILES)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('ironshift-') && n !== CACHE).map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  if (request.mode === 'navigate') {
    // The page: the network's, kept for offline; the stored one when the network fails.
    event.respondWith(fetch(request).then((response) => {
      if (response.ok) {
        const copy = response.clone();
        caches.open(CACHE).then((cache) => cache.put('./', copy));
      }
      return response;
    }).catch(() => caches.match('./', { cacheName: CACHE })
      .then((stored) => stored || caches.match('./', { ignoreSearch: true })
        .then((any) => any || Response.error()))));
    return;
  }
  // A build's files never change under their name: the stored copy when there is one.
  event.respondWith(caches.match(request, { ignoreSearch: true }).then((stored) => stored || fetch(request)));
});
