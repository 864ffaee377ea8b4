// The web page's figures in the system's Chromium, as rows of bench/run's
// table (figure, value, unit, baseline, ratio, note; tab-separated):
// loading to the veil, the start click to the title screen, a key press to
// the canvas drawn, idle main-thread time on the title screen with the
// music playing and stopped beside an empty page, what the page costs to
// load, and all of Chromium's processor time with the music playing, the
// page hidden and the music stopped, beside three floors of the same run:
// an empty page, the music through <audio>, a silent AudioWorklet. Figures only: nothing here passes or fails on a number.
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

// The floors of the page's sound, each started by a click as the page is:
// nothing at all; the same music as a WAV through an <audio> element, the
// browser's cheapest playback; an AudioWorklet that plays silence, the
// least a page pays that runs script on the audio thread.
const FLOOR_PAGES = {
  '/empty.html': '<!DOCTYPE html><title>empty</title>',
  '/audio.html': `<!DOCTYPE html><title>audio</title><audio id="a" src="music.wav"></audio>
<button id="go" onclick="document.getElementById('a').play()">play</button>`,
  '/silent-worklet.js': `registerProcessor('silent', class extends AudioWorkletProcessor {
  process() { return true; } });`,
  '/worklet.html': `<!DOCTYPE html><title>worklet</title>
<button id="go" onclick="go()">play</button><script>
async function go() {
  const c = new AudioContext({ sampleRate: 44100 });
  await c.audioWorklet.addModule('silent-worklet.js');
  new AudioWorkletNode(c, 'silent', { numberOfInputs: 0, outputChannelCount: [2] }).connect(c.destination);
  await c.resume();
  window.playing = true;
}</script>`,
};

function serve(root) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  return new Promise((resolve) => {
    const s = http.createServer((req, res) => {
      const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      const file = path.join(root, url === '/' ? 'index.html' : url);
      if (FLOOR_PAGES[url]) {
        res.writeHead(200, { 'Content-Type': url.endsWith('.js') ? 'text/javascript' : 'text/html' });
        res.end(FLOOR_PAGES[url]);
        return;
      }
      if (url === '/music.wav') {
        res.writeHead(200, { 'Content-Type': 'audio/wav' });
        res.end(fs.readFileSync(path.join(tmp, 'music.wav')));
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

// The processor time of the browser and every process under it (its
// renderers, audio and GPU services), in seconds, by the kind of process,
// from /proc.
function browserCpu(pid) {
  const parent = new Map(), ticks = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch (err) {
      continue;  // ended meanwhile
    }
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent.set(Number(entry), Number(f[1]));
    ticks.set(Number(entry), Number(f[11]) + Number(f[12]));
  }
  const kinds = new Map();
  for (const [p, t] of ticks) {
    for (let q = p; q; q = parent.get(q)) {
      if (q !== pid) continue;
      let kind = 'browser';
      try {
        const args = fs.readFileSync(`/proc/${p}/cmdline`, 'utf8');
        const m = args.match(/--utility-sub-type=([a-z]+)/) || args.match(/--type=([a-z-]+)/);
        if (m) kind = m[1];
      } catch (err) { /* ended meanwhile */ }
      kinds.set(kind, (kinds.get(kind) || 0) + t / CLOCK_TICKS);
      break;
    }
  }
  return kinds;
}
const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK']).toString().trim()) || 100;

// All of Chromium's processor time over `seconds`, in % of a core, and
// the kinds of process that took most of it.
async function browserLoad(seconds) {
  const pid = browser.process().pid;
  const before = browserCpu(pid);
  await sleep(seconds * 1000);
  const after = browserCpu(pid);
  const used = [...after].map(([k, t]) => [k, (t - (before.get(k) || 0)) / seconds * 100])
      .filter(([, v]) => v > 0).sort((a, b) => b[1] - a[1]);
  return { cpu: used.reduce((n, [, v]) => n + v, 0),
    split: used.slice(0, 4).map(([k, v]) => `${k} ${v.toFixed(1)}`).join(', ') };
}

// Over `seconds`: the page's main-thread task time (Chrome's metrics) and
// all of Chromium's processor time, in % of a core.
async function measure(page, seconds) {
  const before = (await page.metrics()).TaskDuration;
  const { cpu, split } = await browserLoad(seconds);
  return { task: (await page.metrics()).TaskDuration - before, cpu, split };
}

// The title screen's music as the headless reader mixes it, long enough
// for a measure.
function musicWav() {
  const script = path.join(tmp, 'music.txt');
  fs.writeFileSync(script, `wait ${(o.seconds + 5) * 1000}\n`);
  execFileSync(o.foliant, ['--headless', '--script', script, '--audio-out', path.join(tmp, 'music.wav'),
    path.join(o.sample, 'sample.issue')], { cwd: o.sample, stdio: 'pipe' });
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
  musicWav();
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

  // On the title screen: the music playing, the page hidden (another tab in
  // front), the music stopped (button 2); each time the page's main-thread
  // tasks, all of Chromium's processor time and the page's own count of
  // its wakes (audio refills and timers).
  // (A refill happens in a wake: the wakes are the timers that fired.)
  const wakes = () => page.evaluate(() => [FoliantPage.state.audio.timers + FoliantPage.state.timers,
    FoliantPage.state.audio.refills]);
  await sleep(1000);
  let woken = await wakes();
  const playing = await measure(page, o.seconds);
  const playingWakes = (await wakes()).map((n, i) => (n - woken[i]) / o.seconds);
  const [blank] = await browser.pages();
  await blank.bringToFront();
  await sleep(1000);
  woken = await wakes();
  const hidden = await measure(page, o.seconds);
  const hiddenWakes = (await wakes()).map((n, i) => n - woken[i]);
  await page.bringToFront();
  await sleep(1000);
  // Button 2, where the canvas lies on the page now.
  const screen = await (await page.$('#screen')).boundingBox();
  await page.mouse.click(screen.x + (122.5 * screen.width) / 640, screen.y + (458.5 * screen.height) / 480);
  await page.waitForFunction(() => !FoliantPage.state.audio.open, { timeout: 5000 });
  await sleep(1000);
  const stopped = await measure(page, o.seconds);
  await page.close();

  // The floors, each alone beside the blank tab the browser starts with.
  const floor = async (url) => {
    const p = await browser.newPage();
    await p.goto(base + url);
    if (await p.$('#go')) await p.click('#go');
    await sleep(1000);
    const figures = await measure(p, o.seconds);
    await p.close();
    return figures;
  };
  const empty = await floor('empty.html');
  const element = await floor('audio.html');
  const worklet = await floor('worklet.html');

  const cpu = (what) => `Web page CPU over ${o.seconds} s, all Chromium processes: ${what}`;
  const pct = (v) => fmt(v.cpu, 2);
  const ratio = (a, b) => (b.cpu > 0 ? (a.cpu / b.cpu).toFixed(2) : '');
  const by = (v) => (v.split ? `; by process: ${v.split}` : '');
  rows.push([cpu('an empty page (floor)'), pct(empty), '% of a core', '', '', `the same browser and run${by(empty)}`]);
  rows.push([cpu('the same music as a WAV through <audio> (floor)'), pct(element), '% of a core',
    pct(empty), ratio(element, empty), `beside the empty page; m1.dat as the headless reader mixes it${by(element)}`]);
  rows.push([cpu('a silent AudioWorklet (floor)'), pct(worklet), '% of a core', pct(empty),
    ratio(worklet, empty), `beside the empty page${by(worklet)}`]);
  rows.push([cpu('title screen, music playing'), pct(playing), '% of a core', pct(element),
    ratio(playing, element), `beside <audio>; ${ratio(playing, worklet)}x the silent AudioWorklet; ` +
    `main thread woken ${playingWakes[0].toFixed(1)} times a second (the page's timers), ` +
    `${playingWakes[1].toFixed(1)} audio refills a second${by(playing)}`]);
  rows.push([cpu('hidden (another tab in front), music paused'), pct(hidden), '% of a core',
    pct(empty), ratio(hidden, empty), `beside the empty page; ${hiddenWakes[0]} timers and ${hiddenWakes[1]} ` +
    `refills in ${o.seconds} s${by(hidden)}`]);
  rows.push([cpu('title screen, music stopped'), pct(stopped), '% of a core', pct(empty),
    ratio(stopped, empty), `beside the empty page${by(stopped)}`]);
  row(`Idle main-thread time over ${o.seconds} s on the web page: title screen, music playing`,
      fmt(playing.task), 's CPU', 'Chrome\'s TaskDuration; the audio thread not counted');
  row(`Idle main-thread time over ${o.seconds} s on the web page: title screen, music stopped`,
      fmt(stopped.task), 's CPU', 'Chrome\'s TaskDuration');
  row(`Idle main-thread time over ${o.seconds} s: an empty page`, fmt(empty.task), 's CPU',
      'the same browser, for comparison');
} finally {
  await browser.close();
  server.close();
  fs.rmSync(tmp, { recursive: true, force: true });
}
fs.appendFileSync(o.table, rows.map((r) => r.join('\t') + '\n').join(''));
