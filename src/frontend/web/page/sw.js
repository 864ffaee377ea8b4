// The page's service worker: the site's own files (the page, the reader,
// the sample, the icons) and the issues the page keeps (foliant-offline.js
// puts each issue it read from this site into the same cache) are read
// from the network when it answers and from the cache when it does not, so
// a page once read reads again offline. Nothing from other sites passes
// through the cache.
'use strict';

const CACHE = 'foliant';
const SITE = ['./', 'index.html', 'foliant-page.js', 'foliant-audio.js', 'foliant-mirror.js',
  'foliant-touch.js', 'foliant-speech.js', 'foliant-offline.js', 'foliant.js', 'foliant.wasm',
  'manifest.webmanifest', 'icon-32.png', 'icon-192.png', 'sample/sample.issue',
  'sample/m1.dat', 'sample/m2.dat', 'sample/m3.dat', 'sample/MIDAS.CFG'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
      .then((cache) => cache.addAll(SITE.map((f) => new URL(f, self.registration.scope))))
      .catch(() => { /* the site's files are kept as they are read instead */ })
      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  const ownFile = request.url.startsWith(self.registration.scope);
  event.respondWith((async () => {
    try {
      const response = await fetch(request);
      if (ownFile && response.ok && response.type === 'basic') {
        const copy = response.clone();
        event.waitUntil(caches.open(CACHE).then((cache) => cache.put(request, copy))
            .catch(() => {}));
      }
      return response;
    } catch (err) {
      const kept = await caches.match(request, { ignoreSearch: request.mode === 'navigate' });
      if (kept) return kept;
      throw err;
    }
  })());
});
