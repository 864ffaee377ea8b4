// The web page on zip archives as they are found: the zipped disk of an
// issue (upper-case DOS names, in a folder) reads as the loose files do,
// pixel for pixel with the headless reader; an archive of two issues shows
// the list to choose from; hostile archives end with their message; the
// zip reader is loaded only when an archive is opened.
//
// FOLIANT_WEB_SITE: the built site; FOLIANT: the native foliant (for the
// reference shots); FOLIANT_SAMPLE_DIR: the sample issue; CHROMIUM: the
// browser (default: chromium on PATH).
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { PNG } from 'pngjs';
import puppeteer from 'puppeteer-core';
import { zip } from './zip.mjs';

const SITE = process.env.FOLIANT_WEB_SITE;
const SAMPLE = process.env.FOLIANT_SAMPLE_DIR;
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'foliant-web-zip-'));
let server, base, browser;

const sample = (name) => fs.readFileSync(path.join(SAMPLE, name));
const disk = (folder, issue = 'FOLIANT.EXE') => [
  [`${folder}/${issue}`, sample('sample.issue')],
  ...['m1.dat', 'm2.dat', 'm3.dat', 'MIDAS.CFG'].map((f) => [`${folder}/${f.toUpperCase()}`,
                                                              sample(f)]),
];

// The native reader's screen at `open`, as RGBA.
function headlessScreen(open) {
  const dir = fs.mkdtempSync(path.join(tmp, 'shot-'));
  fs.writeFileSync(path.join(dir, 's.txt'), 'shot x\n');
  execFileSync(process.env.FOLIANT, ['--headless', '--script', 's.txt', '--shots', '.', '--open',
                                     open, path.join(SAMPLE, 'sample.issue')], { cwd: dir });
  return PNG.sync.read(fs.readFileSync(path.join(dir, 'x.png'))).data;
}

async function openPage(query) {
  const page = await browser.newPage();
  await page.setViewport({ width: 700, height: 520 });
  page.problems = [];
  page.on('pageerror', (e) => page.problems.push(e.message));
  await page.goto(base + query);
  await page.waitForFunction(() => window.FoliantPage && FoliantPage.state.phase === 'veil',
                             { timeout: 20000 });
  return page;
}

// Waits until the canvas equals `expected` pixel for pixel.
async function expectScreen(page, expected, label) {
  await page.evaluate((b64) => {
    window.wanted = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  }, Buffer.from(expected).toString('base64'));
  const differing = `(() => {
    const c = document.getElementById('screen');
    const got = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let n = 0;
    for (let i = 0; i < got.length; i += 4)
      if (got[i] !== wanted[i] || got[i + 1] !== wanted[i + 1] || got[i + 2] !== wanted[i + 2]) n++;
    return n;
  })()`;
  try {
    await page.waitForFunction(`${differing} === 0`, { timeout: 15000, polling: 50 });
  } catch (err) {
    assert.fail(`${label}: ${await page.evaluate(differing)} pixels differ from the headless shot`);
  }
}

const zipLoaded = (page) => page.evaluate(
  () => performance.getEntriesByType('resource').some((r) => r.name.endsWith('/foliant-zip.js')));

before(async () => {
  if (!SITE || !fs.existsSync(path.join(SITE, 'foliant-zip.js'))) {
    throw new Error(`no built site in '${SITE}': build it with ./dev web --no-serve`);
  }
  const files = {
    'disk.zip': zip(disk('DISK')),
    'run.zip': zip([...disk('NR1'), ...disk('NR2', 'ISSUE2.EXE')]),
    'bomb.zip': zip([...disk('DISK'), ['DISK/README.TXT', Buffer.alloc(80 << 20), { declared: 10 }]]),
    'climb.zip': zip([['../x', sample('sample.issue')], ['LINK.EXE', Buffer.from('/etc/passwd'),
                                                       { deflate: false, link: true }]]),
  };
  server = http.createServer((req, res) => {
    const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const name = url.replace(/^\/site\//, '') || 'index.html';
    const body = files[url.slice(1)] ?? (url.startsWith('/site/') &&
      fs.existsSync(path.join(SITE, name)) ? fs.readFileSync(path.join(SITE, name)) : null);
    if (!body) { res.writeHead(404); res.end(); return; }
    const type = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
    res.writeHead(200, { 'Content-Type': type[path.extname(name)] || 'application/octet-stream' });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}/site/`;
  const args = ['--disable-gpu', '--no-first-run', `--user-data-dir=${path.join(tmp, 'profile')}`];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || 'chromium',
                                     headless: true, args });
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
  fs.rmSync(tmp, { recursive: true, force: true });
});

test('a zipped upper-case disk reads as the loose files, and only it loads the zip reader',
     async () => {
  const plain = await openPage('');
  assert.equal(await zipLoaded(plain), false);
  await plain.close();
  const page = await openPage('?issue=/disk.zip#2/3/2');
  assert.equal(await zipLoaded(page), true);
  await page.click('#veil');
  await expectScreen(page, headlessScreen('2/3/2'), 'page 2/3/2 of the zipped disk');
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('an archive of two issues shows the list, and each opens', async () => {
  const page = await openPage('?issue=/run.zip#1');
  await page.click('#veil');
  await page.waitForFunction(() => FoliantPage.state.phase === 'ended');
  assert.equal(await page.evaluate(() => FoliantPage.state.exitCode), 64);
  assert.deepEqual(await page.$$eval('#issues button', (b) => b.map((e) => e.textContent)),
                   ['NR1/FOLIANT.EXE', 'NR2/ISSUE2.EXE']);
  assert.match(await page.$eval('#end-text', (e) => e.textContent), /run\.zip: holds 2 issues/);
  await page.click('#issues button:last-child');
  await expectScreen(page, headlessScreen('1'), 'section 1 of the second issue');
  await page.close();
});

test('a bomb, a name that climbs out and a link give their messages', async () => {
  const bomb = await openPage('?issue=/bomb.zip');
  assert.match(await bomb.$eval('#veil-note', (e) => e.textContent),
               /bomb\.zip: DISK\/README\.TXT: inflates to more than 3,967,024 bytes/);
  await bomb.close();
  const climb = await openPage('?issue=/climb.zip');
  await climb.click('#veil');
  await climb.waitForFunction(() => FoliantPage.state.phase === 'ended');
  assert.equal(await climb.evaluate(() => FoliantPage.state.exitCode), 66);
  assert.match(await climb.$eval('#end-text', (e) => e.textContent), /climb\.zip: no issue inside/);
  assert.deepEqual(await climb.evaluate(() => FoliantPage.state.issue.notes),
                   ['../x: a name that climbs out of the archive, not taken',
                    'LINK.EXE: a symbolic link, not followed']);
  await climb.close();
});
