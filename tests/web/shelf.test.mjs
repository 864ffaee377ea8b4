// The shelf's site in the system's Chromium: five issues made here with
// `foliant-issue new` and `pack` from edited sources, put on one shelf with
// the web reader and the search index, served from a sub-folder. The
// catalogue, a search typed without diacritics, the hit's reader link
// against the headless reader's shot of that page, the TEI edition checked
// by jing, the JSON-LD of every page, and the rebuilds that render one
// changed issue and none.
//
// FOLIANT_WEB_SITE: the built web reader; FOLIANT: the native foliant;
// FOLIANT_ISSUE_TOOL: foliant-issue; PAGEFIND: the indexer; JING and
// TEI_SCHEMA: the validator and the TEI P5 schema; CHROMIUM: the browser.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { PNG } from 'pngjs';
import puppeteer from 'puppeteer-core';

const READER = process.env.FOLIANT_WEB_SITE;
const FOLIANT = process.env.FOLIANT;
const ISSUE_TOOL = process.env.FOLIANT_ISSUE_TOOL;
const PAGEFIND = process.env.PAGEFIND;
const JING = process.env.JING || 'jing';
const TEI_SCHEMA = process.env.TEI_SCHEMA;
const W = 640, H = 480;
const PREFIX = '/archive/polka/';

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'foliant-shelf-'));
const SRC = path.join(tmp, 'src');
const SITE = path.join(tmp, 'site');
let server, base, browser;

// The five issues: the articles of section 1 of each (a page break as
// {page}), and the name of the DataFile in its folder.
const ISSUES = [
  { dir: 'numer-01', file: 'ISSUE.DAT', date: '1996-03',
    section1: '== Wstęp\nPierwszy numer: o kotach i psach.\n\n== Listy\nPiszcie do redakcji.\n' },
  { dir: 'numer-02', file: 'issue.dat', date: '1996-09',
    section1: '== Ogród\nRośliny w ogrodzie rosną.\n{page}\nNa drugiej stronie kwiaty.\n' },
  { dir: 'numer-03', file: 'NR3.DAT', date: '1997-01',
    section1: '== Zwierzęta\nO ptakach na pierwszej stronie; płynie czas.\n{page}\nA tu żółw, który płynie powoli.\n' },
  { dir: 'numer-04', file: 'NR4.DAT', date: '1997-06',
    section1: '== Podróże\nWycieczka do miasta Łódź i okolic.\n\n== Kuchnia\nPrzepis na zupę.\n' },
  { dir: 'numer-05', file: 'MAGAZYN.EXE', date: '',
    section1: '== Gry\nNowe gry na dyskietce.\n' },
];

function tool(args) {
  return execFileSync(ISSUE_TOOL, args, { stdio: 'pipe' }).toString();
}

// Issue `i` packed into SRC/dir/, its tunes and MIDAS.CFG beside it under
// upper-case DOS names for the fifth.
function makeIssue(i, section1) {
  const { dir, file } = ISSUES[i];
  const source = path.join(tmp, `source-${i + 1}`);
  fs.rmSync(source, { recursive: true, force: true });
  tool(['new', source, '--name', 'POLKA', '--number', `${i + 1}/97`,
        '--sections', 'ARTYKULY,PROGRAMY,GRY,MUZYKA']);
  fs.writeFileSync(path.join(source, 'section1.txt'), section1);
  const folder = path.join(SRC, dir);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  tool(['pack', source, '-o', path.join(folder, file)]);
  if (i === 4) {
    for (const f of ['m1.dat', 'm2.dat', 'm3.dat']) {
      fs.renameSync(path.join(folder, f), path.join(folder, f.toUpperCase()));
    }
  }
}

function shelf() {
  return tool(['shelf', SRC, '-o', SITE, '--reader', READER, '--indexer', PAGEFIND]);
}

function serve(root) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
    '.json': 'application/json', '.xml': 'application/xml', '.png': 'image/png' };
  return new Promise((resolve) => {
    const s = http.createServer((req, res) => {
      const url = decodeURIComponent(new URL(req.url, 'http://x').pathname);
      let file = url.startsWith(PREFIX) ? path.join(root, url.slice(PREFIX.length)) : null;
      if (file && (file.endsWith(path.sep) || file === root)) file = path.join(file, 'index.html');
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

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const candidate = path.join(dir, 'chromium');
    if (fs.existsSync(candidate)) return candidate;
  }
  throw new Error('no chromium on PATH');
}

// The headless reader's screen at `target` (S/E/P) of an issue, as RGBA.
function headlessScreen(issue, target) {
  const dir = fs.mkdtempSync(path.join(tmp, 'shot-'));
  const script = path.join(dir, 'steps.txt');
  fs.writeFileSync(script, 'shot x\n');
  execFileSync(FOLIANT, ['--headless', '--script', script, '--shots', dir, '--open', target, issue],
               { cwd: path.dirname(issue), stdio: 'pipe' });
  return PNG.sync.read(fs.readFileSync(path.join(dir, 'x.png'))).data;
}

async function search(word) {
  const page = await browser.newPage();
  await page.goto(`${base}index.html`);
  await page.waitForSelector('#szukaj:not([hidden])');
  await page.type('#szukaj input', word);
  await page.click('#szukaj button');
  await page.waitForSelector('#wyniki .ile', { timeout: 20000 });
  const hits = await page.$$eval('#wyniki li.trafienie', (items) => items.map((li) => ({
    where: li.querySelector('a.tekst').textContent,
    text: li.querySelector('a.tekst').href,
    reader: li.querySelector('a.czytnik')?.href,
    shown: li.querySelector('p').textContent,
  })));
  await page.close();
  return hits;
}

function htmlFiles(dir) {
  const out = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory() && entry.name !== 'pagefind' && entry.name !== 'reader') out.push(...htmlFiles(full));
    else if (entry.name.endsWith('.html')) out.push(full);
  }
  return out;
}

before(async () => {
  for (const [name, value] of Object.entries({ READER, FOLIANT, ISSUE_TOOL, PAGEFIND, TEI_SCHEMA })) {
    if (!value) throw new Error(`${name} is not given`);
  }
  if (!fs.existsSync(path.join(READER, 'foliant.wasm'))) {
    throw new Error(`no built web reader in '${READER}': build it with ./dev web --no-serve`);
  }
  fs.mkdirSync(SRC);
  ISSUES.forEach((issue, i) => makeIssue(i, issue.section1));
  fs.writeFileSync(path.join(SRC, 'shelf.toml'), [
    'name = "Półka Testowa"', 'language = "pl"', '',
    ...ISSUES.flatMap((issue, i) => ['[[issue]]', `file = "${issue.dir}"`, `number = ${i + 1}`,
      ...(issue.date ? [`date = "${issue.date}"`] : []), `title = "Numer ${i + 1} z testu"`, '']),
  ].join('\n'));
  const said = shelf();
  assert.match(said, /^rendered 5 of 5 issues$/m);
  server = await serve(SITE);
  base = `http://127.0.0.1:${server.address().port}${PREFIX}`;
  const args = ['--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${path.join(tmp, 'profile')}`];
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

describe('a shelf of five issues', () => {
  test('the catalogue lists the five, by year, each with its entries', async () => {
    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(e.message));
    await page.goto(`${base}index.html`);
    const issues = await page.$$eval('article.numer', (list) => list.map((a) => ({
      number: a.querySelector('h3 a').textContent,
      entries: Array.from(a.querySelectorAll('li a'), (e) => e.textContent),
      thumb: a.querySelector('img').naturalWidth,
    })));
    assert.deepEqual(issues.map((i) => i.number), ['Numer 1', 'Numer 2', 'Numer 3', 'Numer 4', 'Numer 5']);
    assert.deepEqual(issues[3].entries.slice(0, 2), ['Podróże', 'Kuchnia']);
    assert.ok(issues.every((i) => i.thumb === 160), 'every thumbnail loads');
    assert.deepEqual(await page.$$eval('main h2', (h) => h.map((e) => e.textContent)),
                     ['1996', '1997', 'Bez daty']);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a word typed without its diacritics finds its issue and page', async () => {
    const turtle = await search('zolw');
    assert.equal(turtle.length, 1);
    assert.match(turtle[0].where, /numer 3, dział 1, „Zwierzęta”, strona 2 z 2/);
    assert.match(turtle[0].text, /\/issues\/3\/text\/s1-e1\.html#strona-2$/);
    assert.match(turtle[0].shown, /żółw/);
    assert.match(turtle[0].reader, /\/reader\/index\.html\?issue=\.\.\/issues\/3\/file\/NR3\.DAT#1\/1\/2$/);

    const city = await search('lodz');
    assert.equal(city.length, 1);
    assert.match(city[0].where, /numer 4, dział 1, „Podróże”, strona 1 z 1/);
    // Typed with its letters, the same.
    assert.deepEqual((await search('ŁÓDŹ')).map((h) => h.text), city.map((h) => h.text));
    assert.deepEqual(await search('krokodyl'), []);
    // A word on both pages of one article: a hit for each page, in order.
    assert.deepEqual((await search('plynie')).map((h) => [h.where.replace(/^.*„/, ''), h.text.replace(/^.*\//, '')]),
                     [['Zwierzęta”, strona 1 z 2', 's1-e1.html#strona-1'],
                      ['Zwierzęta”, strona 2 z 2', 's1-e1.html#strona-2']]);
  });

  test('the text page of a hit shows the word, and links to the same page in the reader', async () => {
    const [hit] = await search('zolw');
    const page = await browser.newPage();
    await page.goto(hit.text);
    const section = await page.$eval('#strona-2', (s) => ({
      text: s.querySelector('pre').textContent,
      reader: s.querySelector('a.czytnik').href,
    }));
    assert.match(section.text, /żółw/);
    assert.equal(section.reader, hit.reader);
    await page.close();
  });

  test('the hit\'s reader link shows the page the headless reader shows', async () => {
    const [hit] = await search('zolw');
    const expected = headlessScreen(path.join(SRC, 'numer-03', 'NR3.DAT'), '1/1/2');
    const page = await browser.newPage();
    await page.setViewport({ width: 700, height: 520 });
    await page.goto(hit.reader);
    await page.waitForFunction(() => window.FoliantPage && FoliantPage.state.phase !== 'loading',
                               { timeout: 20000 });
    await page.click('#veil');
    await page.waitForFunction(() => FoliantPage.state.phase === 'running');
    await page.evaluate((b64) => {
      window.expectedScreen = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    }, Buffer.from(expected).toString('base64'));
    const differing = () => {
      const c = document.getElementById('screen');
      const got = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      const want = window.expectedScreen;
      let n = 0;
      for (let i = 0; i < got.length; i += 4) {
        if (got[i] !== want[i] || got[i + 1] !== want[i + 1] || got[i + 2] !== want[i + 2]) n++;
      }
      return n;
    };
    try {
      await page.waitForFunction(`(${differing})() === 0`, { timeout: 15000, polling: 50 });
    } catch {
      assert.fail(`${await page.evaluate(`(${differing})()`)} of ${W * H} pixels differ`);
    }
    await page.close();
  });

  test('each issue\'s TEI edition is valid TEI P5, and every page\'s JSON-LD parses', () => {
    const teis = ISSUES.map((_, i) => path.join(SITE, 'issues', String(i + 1), 'tei.xml'));
    execFileSync(JING, [TEI_SCHEMA, ...teis], { stdio: 'pipe' });
    const tei = fs.readFileSync(teis[2], 'utf8');
    assert.match(tei, /<pb n="1\/1\/2" facs="text\/s1-e1-p2\.png"\/>/);
    assert.match(tei, /<lb n="1"\/>A tu żółw, który płynie powoli\./);

    const types = new Set();
    for (const file of htmlFiles(SITE)) {
      const html = fs.readFileSync(file, 'utf8');
      const scripts = [...html.matchAll(/<script type="application\/ld\+json">(.*?)<\/script>/gs)];
      assert.ok(scripts.length >= 1, `${path.relative(SITE, file)} has its JSON-LD`);
      for (const [, text] of scripts) {
        const node = JSON.parse(text);
        assert.equal(node['@context'], 'https://schema.org');
        types.add(node['@type']);
        if (node['@type'] === 'Article') {
          assert.equal(node.isPartOf['@type'], 'PublicationIssue');
          assert.ok(node.pagination);
        }
        if (node['@type'] === 'PublicationIssue') assert.ok(node.issueNumber);
      }
    }
    assert.deepEqual([...types].sort(), ['Article', 'Periodical', 'PublicationIssue']);
    const sitemap = fs.readFileSync(path.join(SITE, 'sitemap.xml'), 'utf8');
    assert.match(sitemap, /<loc>issues\/3\/text\/s1-e1\.html<\/loc>/);
  });

  test('a rebuild renders the one issue changed, and none when nothing changed', async () => {
    makeIssue(1, ISSUES[1].section1.replace('kwiaty', 'zielone kwiaty i żółw'));
    assert.match(shelf(), /^rendered 1 of 5 issues$/m);
    assert.match(shelf(), /^rendered 0 of 5 issues$/m);
    const hits = await search('zolw');
    assert.deepEqual(hits.map((h) => h.where.match(/numer \d/)[0]).sort(), ['numer 2', 'numer 3']);
  });
});
