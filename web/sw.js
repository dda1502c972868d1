// The page's service worker: every file of one build, kept in a cache named after the build's
// version (a digest of the files, written in when the page is staged), answered from that cache
// first, so a game once opened starts again with no network. A new build installs beside the old
// one in the background and waits; the page asks the player before it takes over (a message
// 'take-over'), and the old cache goes when the new version is active. Requests for anything else
// (the online services) go to the network as they are.
'use strict';

const VERSION = '__GI_BUILD_VERSION__';
const FILES = __GI_BUILD_FILES__;
const PREFIX = 'galaxy-idle-';
const CACHE = PREFIX + VERSION;
const SCOPE = new URL(self.registration.scope);

self.addEventListener('install', (event) => {
  // Each file checked against the server (the HTTP cache answers an unchanged one), so the new
  // cache holds the files of this build and no older copy.
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((f) => new Request(new URL(f, SCOPE).href, {cache: 'no-cache'})))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k.startsWith(PREFIX) && k !== CACHE)
      .map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
  if (event.data === 'version' && event.source) event.source.postMessage({version: VERSION});
});

// The cached file a request of the page stands for: its own path, or the page itself for the
// scope's root and any address of index.html (whatever its query).
function cachedName(request) {
  if (request.method !== 'GET') return null;
  const url = new URL(request.url);
  if (url.origin !== SCOPE.origin || !url.pathname.startsWith(SCOPE.pathname)) return null;
  const path = decodeURIComponent(url.pathname.slice(SCOPE.pathname.length));
  if (path === '' || path === 'index.html') return 'index.html';
  return FILES.includes(path) ? path : null;
}

self.addEventListener('fetch', (event) => {
  const name = cachedName(event.request);
  if (!name) return;
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(new URL(name, SCOPE).href).then((hit) => hit || fetch(event.request))));
});
