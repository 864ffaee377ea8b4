// The web page's figures in the system's Chromium, as rows of bench/run's
// table (figure, value, unit, baseline, ratio, note; tab-separated):
// loading to the veil, the start click to the title screen, a key press to
// the canvas drawn, idle main-thread time on the title screen with the
// music playing and stopped beside an empty page, and what the page costs
// to load. Figures only: nothing here passes or fails on a number.
//
// node bench/web/page_bench.mjs --site DIR --foliant FOLIANT --sample DIR
//     --table ROWS [--seconds N]
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
// The browser tests' packages (tests/web, npm ci).
const requireTests = createRequire(path.join(ROOT, 'tests/web/package.json'));
const puppeteer = requireTests('puppeteer-core');
const { PNG } = requireTests('pngjs');

function options(argv) {
  const o = { seconds: 10 };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i].replace(/^--/, '');
    if (!['site', 'foliant', 'sample', 'table', 'seconds'].includes(key) || i + 1 >= argv.length) {
      console.error(`page_bench: unknown option ${argv[i]}`);
      process.exit(64);
    }
    o[key] = key === 'seconds' ? Number(argv[i + 1]) : argv[i + 1];
  }
  for (const k of ['site', 'foliant', 'sample', 'table']) {
    if (!o[k]) {
      console.error(`page_bench: --${k} is needed`);
      process.exit(64);
    }
  }
  return o;
}

const o = options(process.argv.slice(2));
const rows = [];
const row = (figure, value, unit, note = '') => rows.push([figure, value, unit, '', '', note]);
const fmt = (v, digits = 3) => Number(v).toPrecision(digits);

function serve(root) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  return new Promise((resolve) => {
    const s = http.createServer((req, res) => {
      const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      const file = path.join(root, url === '/' ? 'index.html' : url);
      if (url === '/empty.html') {
        res.writeHead(200, { 'Content-Type': 'text/html' });
        res.end('<!DOCTYPE html><title>empty</title>');
        return;
      }
      if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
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

function chromium() {
  for (const dir of (process.env.PATH || '').split(':')) {
    if (fs.existsSync(path.join(dir, 'chromium'))) return path.join(dir, 'chromium');
  }
  throw new Error('no chromium on PATH');
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'foliant-page-bench-'));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The title screen as the headless reader shows it.
function titleShot() {
  const script = path.join(tmp, 'title.txt');
  fs.writeFileSync(script, 'shot title\n');
  execFileSync(o.foliant, ['--headless', '--script', script, '--shots', tmp,
    path.join(o.sample, 'sample.issue')], { cwd: o.sample, stdio: 'pipe' });
  return PNG.sync.read(fs.readFileSync(path.join(tmp, 'title.png'))).data;
}

// Main-thread task time of the page over `seconds` (Chrome's metrics).
async function idleTask(page, seconds) {
  const before = (await page.metrics()).TaskDuration;
  await sleep(seconds * 1000);
  return (await page.metrics()).TaskDuration - before;
}

const server = await serve(path.resolve(o.site));
const base = `http://127.0.0.1:${server.address().port}/`;
const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(tmp, 'profile')}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await puppeteer.launch({ executablePath: chromium(), headless: true, args });
try {
  // What the page costs to load.
  const gz = (f) => zlib.gzipSync(fs.readFileSync(path.join(o.site, f)), { level: 9 }).length;
  const wasm = gz('foliant.wasm'), js = gz('foliant.js');
  const page_files = ['index.html', 'foliant-page.js', 'foliant-audio.js', 'foliant-mirror.js',
    'foliant-touch.js', 'foliant-speech.js', 'foliant-offline.js'].reduce((n, f) => n + gz(f), 0);
  const sample = ['sample.issue', 'm1.dat', 'm2.dat', 'm3.dat', 'MIDAS.CFG']
      .reduce((n, f) => n + gz(path.join('sample', f)), 0);
  row('Web reader: foliant.wasm + foliant.js, gzip-compressed', fmt((wasm + js) / 1024), 'KiB',
      `wasm ${(wasm / 1024).toFixed(0)} KiB, js ${(js / 1024).toFixed(0)} KiB; ` +
      `the page's own files ${(page_files / 1024).toFixed(0)} KiB, the sample issue ` +
      `${(sample / 1024).toFixed(0)} KiB`);
  // What the screen's text, touch, speech, the place kept and offline
  // reading add: the scripts the page loads, then the service worker, the
  // manifest and its icons the browser fetches after the first load.
  const sum = (files) => files.reduce((n, f) => n + gz(f), 0);
  const mirror = sum(['foliant-mirror.js', 'foliant-touch.js', 'foliant-speech.js', 'foliant-offline.js']);
  const worker = gz('sw.js'), manifest = gz('manifest.webmanifest');
  const icons = sum(['icon-32.png', 'icon-192.png', 'icon-512.png']);
  row('Web page: the screen\'s text, touch, speech and offline scripts, gzip-compressed',
      fmt(mirror / 1024), 'KiB', `then the service worker ${(worker / 1024).toFixed(1)} KiB, the manifest ` +
      `${(manifest / 1024).toFixed(1)} KiB, the icons ${(icons / 1024).toFixed(0)} KiB`);

  const title = titleShot();
  const page = await browser.newPage();
  await page.setViewport({ width: 700, height: 520 });
  await page.goto(base);
  await page.waitForFunction(() => window.FoliantPage && FoliantPage.state.phase === 'veil');
  const veil = await page.evaluate(() => FoliantPage.state.veilAt);
  row('Web page: navigation to the veil shown (reader and sample issue loaded)', fmt(veil), 'ms',
      'from a server on this machine, cold cache');

  await page.evaluate((b64) => {
    window.expectedScreen = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  }, Buffer.from(title).toString('base64'));
  const shows = () => {
    const c = document.getElementById('screen');
    const a = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const w = window.expectedScreen;
    for (let i = 0; i < a.length; i += 4) {
      if (a[i] !== w[i] || a[i + 1] !== w[i + 1] || a[i + 2] !== w[i + 2]) return false;
    }
    return true;
  };
  const clicked = await page.evaluate(() => performance.now());
  await page.click('#veil');
  await page.waitForFunction(`(${shows})()`, { polling: 'raf', timeout: 30000 });
  const shown = await page.evaluate(() => FoliantPage.state.presentedAt);
  row('Web page: start click to the title screen shown', fmt(shown - clicked), 'ms',
      'the start-up effect included, as in the window');

  // A key press to the canvas drawn: Down and Up on the menu.
  const delays = [];
  for (let i = 0; i < 20; i++) {
    const frames = await page.evaluate(() => FoliantPage.state.frames);
    await page.keyboard.press(i % 2 ? 'ArrowUp' : 'ArrowDown');
    await page.waitForFunction((n) => FoliantPage.state.frames > n, {}, frames);
    delays.push(await page.evaluate(() => FoliantPage.state.presentedAt - FoliantPage.state.keyAt));
    await sleep(50);
  }
  delays.sort((a, b) => a - b);
  row('Web page: key press to the canvas drawn (median of 20)', fmt(delays[10]), 'ms',
      `keydown event to putImageData; slowest ${fmt(delays[19])} ms`);

  // Idle on the title screen, the music playing, then stopped (button 2).
  const playing = await idleTask(page, o.seconds);
  row(`Idle main-thread time over ${o.seconds} s on the web page: title screen, music playing`,
      fmt(playing), 's CPU', 'Chrome\'s TaskDuration; the audio thread not counted');
  await page.mouse.click(30 + 122.5, 20 + 458.5);
  await sleep(500);
  const stopped = await idleTask(page, o.seconds);
  row(`Idle main-thread time over ${o.seconds} s on the web page: title screen, music stopped`,
      fmt(stopped), 's CPU', 'Chrome\'s TaskDuration');
  await page.close();

  const empty = await browser.newPage();
  await empty.goto(base + 'empty.html');
  const baseline = await idleTask(empty, o.seconds);
  row(`Idle main-thread time over ${o.seconds} s: an empty page`, fmt(baseline), 's CPU',
      'the same browser, for comparison');
  await empty.close();
} finally {
  await browser.close();
  server.close();
  fs.rmSync(tmp, { recursive: true, force: true });
}
fs.appendFileSync(o.table, rows.map((r) => r.join('\t') + '\n').join(''));
