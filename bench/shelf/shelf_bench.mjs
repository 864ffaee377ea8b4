// The shelf's figures, as rows of bench/run's table (figure, value, unit,
// floor, ratio, note; tab-separated): `foliant-issue shelf` of 100 issues
// from scratch (per issue) and after one change (the whole run), each
// beside `export` of one of its issues, the same rendering; and the bytes
// the first search downloads on a shelf of 100 and of 1,000 issues, in the
// system's Chromium, beside the part of them that every first search
// fetches whatever the shelf (the search's script, worker and WebAssembly
// and the index's entry). The
// issues are made here with `new` and `pack`, their articles drawn from
// Debian's Polish word list (wpolish), so that the index holds words as
// varied as real articles'. Figures only: nothing here passes or fails.
//
// node bench/shelf/shelf_bench.mjs --tool FOLIANT_ISSUE --indexer PAGEFIND
//     --table ROWS [--words FILE] [--work DIR]
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const requireTests = createRequire(path.join(ROOT, 'tests/web/package.json'));
const puppeteer = requireTests('puppeteer-core');

const o = { words: '/usr/share/dict/polish', work: '' };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) {
  const key = argv[i].replace(/^--/, '');
  if (!['tool', 'indexer', 'table', 'words', 'work'].includes(key) || i + 1 >= argv.length) {
    console.error(`shelf_bench: unknown option ${argv[i]}`);
    process.exit(64);
  }
  o[key] = argv[i + 1];
}
for (const k of ['tool', 'indexer', 'table']) {
  if (!o[k]) {
    console.error(`shelf_bench: --${k} is needed`);
    process.exit(64);
  }
}
const work = o.work || fs.mkdtempSync(path.join(os.tmpdir(), 'foliant-shelf-bench-'));
// The shelves take gigabytes: they go however the run ends.
if (!o.work) process.on('exit', () => fs.rmSync(work, { recursive: true, force: true }));
const rows = [];
const row = (figure, value, unit, floor, ratio, note) =>
  rows.push([figure, value, unit, floor, ratio.toPrecision(3), note]);
const tool = (args) => execFileSync(o.tool, args, { stdio: 'pipe', maxBuffer: 1 << 26 }).toString();
const now = () => Number(process.hrtime.bigint()) / 1e9;

// The word list's words that an issue can hold (ASCII letters and the
// Polish ones), a fixed draw of them.
const LETTERS = /^[a-ząćęłńóśźż]{2,14}$/i;
const words = fs.readFileSync(o.words, 'utf8').split('\n').filter((w) => LETTERS.test(w));
let seed = 12345;
const random = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
// The words drawn, so that the query is one the shelves hold.
const drawn = [];
const word = () => {
  const w = words[Math.floor(random() * words.length)];
  if (drawn.length < 100000) drawn.push(w);
  return w;
};
const sentence = (n) => Array.from({ length: n }, word).join(' ') + '.';

// A ProTracker module of one empty pattern: the tune every issue carries.
function silentModule() {
  const header = 20 + 31 * 30 + 2 + 128;
  const mod = Buffer.alloc(header + 4 + 64 * 4 * 4);
  mod[20 + 31 * 30] = 1;
  mod[20 + 31 * 30 + 1] = 127;
  mod.write('M.K.', header, 'latin1');
  return mod;
}

const template = path.join(work, 'template');
tool(['new', template, '--name', 'BENCH', '--number', '1', '--sections', 'A,B,C,D']);
fs.rmSync(path.join(template, 'tunes'), { recursive: true });
fs.mkdirSync(path.join(template, 'tunes'));
fs.writeFileSync(path.join(template, 'tunes', '1.mod'), silentModule());
fs.writeFileSync(path.join(template, 'tunes.txt'), 'Cisza\n');

// Issue k of a shelf in SRC: four sections of three articles of about 250
// words each (three screen pages), packed.
function makeIssue(src, k, extra = '') {
  const source = path.join(work, 'source');
  fs.rmSync(source, { recursive: true, force: true });
  fs.cpSync(template, source, { recursive: true });
  for (let s = 1; s <= 4; s++) {
    let text = '';
    for (let e = 1; e <= 3; e++) {
      text += `== ${word()} ${word()}\n`;
      for (let p = 0; p < 5; p++) text += sentence(50) + '\n\n';
    }
    fs.writeFileSync(path.join(source, `section${s}.txt`), text + extra);
  }
  tool(['pack', source, '-o', path.join(src, `nr${String(k).padStart(4, '0')}`, 'ISSUE.DAT')]);
}

function makeShelf(name, count) {
  const src = path.join(work, name);
  for (let k = 1; k <= count; k++) makeIssue(src, k);
  return src;
}

function shelf(src, site) {
  const started = now();
  const said = tool(['shelf', src, '-o', site, '--indexer', o.indexer]);
  return { seconds: now() - started, said };
}

// The bytes the page fetches for its first search, from the form's submit
// to the hits shown.
async function firstSearch(browser, site, query) {
  // Counted where they are served: the browser's own record of a response
  // body can fail for the large ones, which would then go uncounted.
  const served = { bytes: 0, requests: 0, fixed: 0 };
  const server = await new Promise((resolve) => {
    const s = http.createServer((req, res) => {
      const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      let file = path.join(site, url.replace(/^\/shelf\//, ''));
      if (file.endsWith(path.sep)) file = path.join(file, 'index.html');
      if (!file.startsWith(site) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
        res.writeHead(404);
        res.end();
        return;
      }
      const body = fs.readFileSync(file);
      if (url.includes('/pagefind/')) {
        served.requests++;
        served.bytes += body.length;
        // The script, its worker, its WebAssembly and the index's entry:
        // the same on any shelf.
        if (/\/(pagefind(-worker)?\.js|pagefind-entry\.json|wasm\.[^/]*\.pagefind)$/.test(url)) {
          served.fixed += body.length;
        }
      }
      const type = file.endsWith('.js') ? 'text/javascript' : file.endsWith('.html') ? 'text/html' : 'application/octet-stream';
      res.writeHead(200, { 'Content-Type': type });
      res.end(body);
    });
    s.listen(0, '127.0.0.1', () => resolve(s));
  });
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${server.address().port}/shelf/index.html`);
  await page.waitForSelector('#szukaj:not([hidden])');
  Object.assign(served, { bytes: 0, requests: 0, fixed: 0 });
  await page.type('#szukaj input', query);
  await page.click('#szukaj button');
  await page.waitForSelector('#wyniki .ile', { timeout: 60000 });
  await new Promise((r) => setTimeout(r, 300));
  const hits = await page.$$eval('#wyniki li.trafienie', (l) => l.length);
  await page.close();
  server.closeAllConnections();
  server.close();
  return { ...served, hits };
}

const src100 = makeShelf('src-100', 100);
const site100 = path.join(work, 'site-100');
// The floor: export of one issue, the same rendering of its pages.
let started = now();
tool(['export', path.join(src100, 'nr0001', 'ISSUE.DAT'), '-o', path.join(work, 'export-1')]);
const exportMs = (now() - started) * 1000;
const scratch = shelf(src100, site100);
const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;
const perIssue = scratch.seconds * 1000 / 100;
const floor = `${exportMs.toFixed(0)} ms`;
row('shelf of 100 issues from scratch', perIssue.toFixed(1), 'ms an issue', floor, perIssue / exportMs,
    `${scratch.seconds.toFixed(2)} s in all, issues rendering side by side on ${cores} cores; ` +
    `${scratch.said.split('\n')[0]}; floor: export of one of its issues`);
makeIssue(src100, 50, '== Zmiana\nJeden zmieniony numer.\n');
const changed = shelf(src100, site100);
const changedMs = changed.seconds * 1000;
// The indexer alone on the same site, which a rebuild runs on every page.
started = now();
execFileSync(o.indexer, ['--site', site100], { stdio: 'pipe', maxBuffer: 1 << 26 });
const indexMs = (now() - started) * 1000;
row('shelf of 100 issues after one change', changedMs.toFixed(0), 'ms', floor, changedMs / exportMs,
    `${(changedMs / 100).toFixed(1)} ms an issue; ${changed.said.split('\n')[0]}; ` +
    `the indexer alone on that site: ${indexMs.toFixed(0)} ms; floor: export of one of its issues`);

const src1000 = path.join(work, 'src-1000');
fs.cpSync(src100, src1000, { recursive: true });
for (let k = 101; k <= 1000; k++) makeIssue(src1000, k);
const site1000 = path.join(work, 'site-1000');
const big = shelf(src1000, site1000);

const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(work, 'profile')}`];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const chromium = process.env.CHROMIUM ||
  (process.env.PATH || '').split(':').map((d) => path.join(d, 'chromium')).find((f) => fs.existsSync(f));
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args });
try {
  // A word of the first shelf's articles, so that the search fetches its hits too.
  const query = drawn[Math.floor(drawn.length / 3)];
  for (const [count, site] of [[100, site100], [1000, site1000]]) {
    const first = await firstSearch(browser, site, query);
    row(`first search's download, ${count} issues`, (first.bytes / 1024).toFixed(0), 'KB',
        `${(first.fixed / 1024).toFixed(0)} KB`, first.bytes / first.fixed,
        `goal ≤ 300 KB for 1,000 issues; ${first.requests} requests, ${first.hits} hits shown; ` +
        "floor: the search's script, worker and WebAssembly and the index's entry, the same on any shelf" +
        (count === 1000 ? `; that shelf built in ${big.seconds.toFixed(0)} s` : ''));
  }
} finally {
  await browser.close();
}
fs.appendFileSync(o.table, rows.map((r) => r.join('\t')).join('\n') + '\n');
for (const r of rows) console.log(r.join('\t'));
