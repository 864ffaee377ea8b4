// The place kept and the issue kept: the last article page read in each
// issue (by the SHA-256 of its file, as the foliant command's --resume
// keys it), in the browser's storage; and, through the service worker
// (sw.js), the site's files and every issue read from this site, so that
// the page reads them again without a network. Service workers, the
// cache and the browser's SHA-256 exist only in secure contexts (https,
// localhost): elsewhere nothing is kept offline, and the place is keyed by
// a checksum of the file's bytes instead (FNV-1a and the size).
'use strict';

const FoliantOffline = (() => {
  const CACHE = 'foliant';
  const PLACE = 'foliant.place.';
  const secure = () => window.isSecureContext && 'serviceWorker' in navigator && 'caches' in window;

  // The service worker, where the browser allows one; resolves to whether
  // one now keeps the site.
  function register() {
    if (!secure()) return Promise.resolve(false);
    return navigator.serviceWorker.register('sw.js').then(
        () => navigator.serviceWorker.ready.then(() => true),
        (err) => {
          console.warn(`foliant: no offline reading: ${err.message}`);
          return false;
        });
  }

  // Keeps the files of `issue` (read from `url` of this site, the tunes
  // and MIDAS.CFG from beside it) in the cache the service worker answers
  // from; resolves to whether they are kept.
  async function keepIssue(url, issue) {
    if (!secure()) return false;
    const issueUrl = new URL(url, location.href);
    if (issueUrl.origin !== location.origin) return false;
    try {
      const cache = await caches.open(CACHE);
      await Promise.all([...issue.files].map(([name, bytes]) => cache.put(
          name === issue.name ? issueUrl : new URL(name, issueUrl),
          new Response(bytes, { headers: { 'Content-Type': 'application/octet-stream' } }))));
      return true;
    } catch (err) {
      console.warn(`foliant: the issue is not kept offline: ${err.message}`);
      return false;
    }
  }

  // The issue's key: its SHA-256 in hex, or where the browser has none
  // "fnv1a-" with the checksum and the size.
  async function issueKey(bytes) {
    if (window.isSecureContext && window.crypto && crypto.subtle) {
      try {
        const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
        return [...digest].map((b) => b.toString(16).padStart(2, '0')).join('');
      } catch (err) { /* the checksum below */ }
    }
    let h = 0x811c9dc5;
    for (let i = 0; i < bytes.length; i++) h = Math.imul(h ^ bytes[i], 0x01000193);
    return `fnv1a-${(h >>> 0).toString(16).padStart(8, '0')}-${bytes.length}`;
  }

  // The place kept for `key` as [section, entry, page], or null.
  function place(key) {
    try {
      const m = /^([1-4])\/(\d{1,2})\/(\d{1,2})$/.exec(localStorage.getItem(PLACE + key) || '');
      return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
    } catch (err) {
      return null;
    }
  }

  function keepPlace(key, section, entry, page) {
    try {
      localStorage.setItem(PLACE + key, `${section}/${entry}/${page}`);
    } catch (err) { /* storage refused: nothing is kept */ }
  }

  return { register, keepIssue, issueKey, place, keepPlace, secure };
})();
window.FoliantOffline = FoliantOffline;
