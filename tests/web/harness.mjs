// The harness of the web page's tests: the site served from a sub-folder
// (and the tests' own files under /extra/, slow answers under /slow/), the
// system's Chromium, the native headless reader's shots, and the canvas
// compared pixel for pixel with them. Importing it adds the hooks that
// start the server and the browser before the file's tests and end them
// after.
//
// FOLIANT_WEB_SITE: the built site; FOLIANT: the native foliant (for the
// reference shots and messages); FOLIANT_SAMPLE_DIR: the sample issue;
// FOLIANT_ISSUE_TOOL and FOLIANT_SAMPLE_SOURCE: foliant-issue and the
// sample's source, for an issue with a two-page article; CHROMIUM: the
// browser (default: chromium on PATH).
import { after, before } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { PNG } from 'pngjs';
import puppeteer from 'puppeteer-core';

export const SITE = process.env.FOLIANT_WEB_SITE;
export const FOLIANT = process.env.FOLIANT;
export const SAMPLE = process.env.FOLIANT_SAMPLE_DIR;
export const ISSUE_TOOL = process.env.FOLIANT_ISSUE_TOOL;
export const SAMPLE_SOURCE = process.env.FOLIANT_SAMPLE_SOURCE;
export const W = 640, H = 480;
// The site is served from a sub-folder, as an archive would.
export const PREFIX = '/archive/foliant/';
// The page's viewport: the canvas at 1x, centred above the controls, so
// screen pixel (x, y) lies at (offset.x + x, offset.y + y) of the page
// (start() reads the offset).
// With FOLIANT_WEB_TEXT_MODE=1 every page opens in text mode (?text=1),
// the screen's text beside the canvas, in a window wide enough for both.
export const TEXT_MODE = process.env.FOLIANT_WEB_TEXT_MODE === '1';
export const VIEW_W = TEXT_MODE ? 1240 : 700, VIEW_H = 520;
export const offset = { x: 0, y: 0 };

export const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'foliant-web-'));
let server;
export let base, insecureBase, browser;

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no chromium on PATH');
}

// Answers of a server that is slow, never ends or sends too much, by name
// under /slow/.
const SLOW = {
  // Nothing at all: no headers, no body.
  'hang.issue': () => {},
  // A byte every 100 ms, for ever.
  'trickle.issue': (res) => {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
    const timer = setInterval(() => res.write('x'), 100);
    res.on('close', () => clearInterval(timer));
  },
  // Chunks with no length given, until the page hangs up (8 MB at most).
  'endless.issue': (res) => {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
    const chunk = Buffer.alloc(65536, 1);
    let sent = 0;
    const more = () => {
      while (sent < 8 << 20 && !res.destroyed) {
        sent += chunk.length;
        if (!res.write(chunk)) return res.once('drain', more);
      }
      return res.end();
    };
    more();
  },
  // A length far above any issue's, and then nothing.
  'declared.issue': (res) => {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': '400000000' });
    res.flushHeaders();
  },
};

// A static server of the site (and of the test's own files under /extra/).
export function serve(root, extra) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  return new Promise((resolve) => {
    const s = http.createServer((req, res) => {
      const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      if (url.startsWith('/slow/') && SLOW[url.slice('/slow/'.length)]) {
        SLOW[url.slice('/slow/'.length)](res);
        return;
      }
      let file = null;
      if (url.startsWith(PREFIX)) file = path.join(root, url.slice(PREFIX.length) || 'index.html');
      if (url.startsWith('/extra/')) file = path.join(extra, url.slice('/extra/'.length));
      if (file && file.endsWith(path.sep)) file = path.join(file, 'index.html');
      if (!file || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        res.writeHead(404);
        res.end();
        return;
      }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(fs.readFileSync(file));
    });
    s.listen(0, '127.0.0.1', () => resolve(s));
  });
}

// The native headless run of `steps`: its shots as RGBA, by name.
export function headlessShots(name, steps, issue = path.join(SAMPLE, 'sample.issue'), args = []) {
  const dir = path.join(tmp, name);
  fs.mkdirSync(dir, { recursive: true });
  const script = path.join(dir, 'steps.txt');
  fs.writeFileSync(script, steps.join('\n') + '\n');
  execFileSync(FOLIANT, ['--headless', '--script', script, '--shots', dir, ...args, issue],
               { cwd: path.dirname(issue), stdio: 'pipe' });
  const shots = {};
  for (const f of fs.readdirSync(dir)) {
    if (f.endsWith('.png')) {
      shots[f.slice(0, -4)] = PNG.sync.read(fs.readFileSync(path.join(dir, f))).data;
    }
  }
  return shots;
}

// `query` (?a=b#hash) with text=1 added.
function textModeQuery(query) {
  const hash = query.indexOf('#');
  const search = hash < 0 ? query : query.slice(0, hash);
  return `${search}${search ? '&' : '?'}text=1${hash < 0 ? '' : query.slice(hash)}`;
}

// A page of the site, in a browser whose languages are `languages`;
// `init` runs in the page before its own scripts.
export async function openPage(query = '', { touch = false, origin = base, languages = ['en-US', 'en'], init = null } = {}) {
  const page = await browser.newPage();
  await page.setViewport({ width: VIEW_W, height: VIEW_H, hasTouch: touch });
  await page.evaluateOnNewDocument((list) => {
    Object.defineProperty(navigator, 'languages', { get: () => list });
    Object.defineProperty(navigator, 'language', { get: () => list[0] });
  }, languages);
  if (init) await page.evaluateOnNewDocument(init);
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  await page.goto(origin + (TEXT_MODE ? textModeQuery(query) : query));
  await page.waitForFunction(() => window.FoliantPage && FoliantPage.state.phase !== 'loading',
                             { timeout: 20000 });
  page.problems = problems;
  return page;
}

export async function start(page) {
  await page.click('#veil');
  await page.waitForFunction(() => FoliantPage.state.phase === 'running');
  Object.assign(offset, await page.$eval('#screen', (c) => {
    const r = c.getBoundingClientRect();
    return { x: r.left, y: r.top };
  }));
}

export const canvasPixels = async (page) => Buffer.from(await page.evaluate(() => {
  const c = document.getElementById('screen');
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let text = '';
  for (let i = 0; i < data.length; i += 0x8000) {
    text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
  }
  return btoa(text);
}), 'base64');

// Waits until the canvas shows `expected` (RGBA), pixel for pixel; the
// comparison runs in the page.
export async function expectScreen(page, expected, label) {
  await page.evaluate((b64) => {
    window.expectedScreen = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  }, Buffer.from(expected).toString('base64'));
  const differing = () => {
    const c = document.getElementById('screen');
    const actual = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const want = window.expectedScreen;
    let n = 0;
    for (let i = 0; i < actual.length; i += 4) {
      if (actual[i] !== want[i] || actual[i + 1] !== want[i + 1] || actual[i + 2] !== want[i + 2]) n++;
    }
    return n;
  };
  try {
    await page.waitForFunction(`(${differing})() === 0`, { timeout: 10000, polling: 30 });
  } catch (err) {
    const n = await page.evaluate(`(${differing})()`);
    const png = new PNG({ width: W, height: H });
    png.data = await canvasPixels(page);
    const saved = path.join(tmp, `failed-${label.replaceAll(' ', '-')}.png`);
    fs.writeFileSync(saved, PNG.sync.write(png));
    assert.fail(`${label}: ${n} pixels differ from the headless shot (the page's: ${saved})`);
  }
}

export const at = (x, y) => [offset.x + x + 0.5, offset.y + y + 0.5];

before(async () => {
  if (!SITE || !fs.existsSync(path.join(SITE, 'foliant.wasm'))) {
    throw new Error(`no built site in '${SITE}': build it with ./dev web --no-serve`);
  }
  fs.mkdirSync(path.join(tmp, 'extra'));
  server = await serve(SITE, path.join(tmp, 'extra'));
  base = `http://127.0.0.1:${server.address().port}${PREFIX}`;
  // The same server under a name that is no secure context.
  insecureBase = `http://foliant.test:${server.address().port}${PREFIX}`;
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--autoplay-policy=user-gesture-required', '--host-resolver-rules=MAP foliant.test 127.0.0.1',
    `--user-data-dir=${path.join(tmp, 'profile')}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args });
});

after(async () => {
  if (browser) await browser.close();
  if (server) {
    server.closeAllConnections();
    server.close();
  }
  if (!process.exitCode) fs.rmSync(tmp, { recursive: true, force: true });
});
