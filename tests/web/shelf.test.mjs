// The shelf's site in the system's Chromium: five issues made here with
// `foliant-issue new` and `pack` from edited sources, one of them the zip
// of its disk as uploads keep it (upper-case DOS names in a folder of the
// archive), put on one shelf with the web reader and the search index,
// served from a sub-folder by the page tests' harness. The catalogue, a
// search typed without diacritics, the hits' reader links against the
// headless reader's shots of those pages (a loose issue's and the zipped
// one's), the TEI edition checked by jing, the JSON-LD of every page, and
// the rebuilds that render one changed issue and none.
//
// FOLIANT_WEB_SITE: the built web reader; FOLIANT: the native foliant;
// FOLIANT_ISSUE_TOOL: foliant-issue; PAGEFIND: the indexer; JING and
// TEI_SCHEMA: the validator and the TEI P5 schema; CHROMIUM: the browser.
import { before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import {
  ISSUE_TOOL, SITE as READER, base as served, browser, expectScreen, headlessShots, openPage, start,
  tmp,
} from './harness.mjs';
import { zip } from './zip.mjs';

const PAGEFIND = process.env.PAGEFIND;
const JING = process.env.JING || 'jing';
const TEI_SCHEMA = process.env.TEI_SCHEMA;

// The shelf is served by the harness among the test's own files (/extra/).
const SRC = path.join(tmp, 'src');
const SITE = path.join(tmp, 'extra', 'polka');
let base;

// The five issues: the articles of section 1 of each (a page break as
// {page}), and the name of the DataFile in its folder; the fourth is the
// zip `dir` of its disk, the DataFile and its companions in the archive's
// folder `disk` under upper-case names.
const ISSUES = [
  { dir: 'numer-01', file: 'ISSUE.DAT', date: '1996-03',
    section1: '== Wstęp\nPierwszy numer: o kotach i psach.\n\n== Listy\nPiszcie do redakcji.\n' },
  { dir: 'numer-02', file: 'issue.dat', date: '1996-09',
    section1: '== Ogród\nRośliny w ogrodzie rosną.\n{page}\nNa drugiej stronie kwiaty.\n' },
  { dir: 'numer-03', file: 'NR3.DAT', date: '1997-01',
    section1: '== Zwierzęta\nO ptakach na pierwszej stronie; płynie czas.\n{page}\nA tu żółw, który płynie powoli.\n' },
  { dir: 'numer-04.zip', disk: 'NR4', file: 'ISSUE.DAT', date: '1997-06',
    section1: '== Podróże\nWycieczka przez cały kraj.\n{page}\nA potem do miasta Łódź i okolic.\n\n== Kuchnia\nPrzepis na zupę.\n' },
  { dir: 'numer-05', file: 'MAGAZYN.EXE', date: '',
    section1: '== Gry\nNowe gry na dyskietce.\n' },
];

function tool(args) {
  return execFileSync(ISSUE_TOOL, args, { stdio: 'pipe' }).toString();
}

// Issue `i` packed into SRC/dir/, its tunes and MIDAS.CFG beside it under
// upper-case DOS names for the fifth; or zipped into SRC/dir as its disk.
function makeIssue(i, section1) {
  const { dir, disk, file } = ISSUES[i];
  const source = path.join(tmp, `source-${i + 1}`);
  fs.rmSync(source, { recursive: true, force: true });
  tool(['new', source, '--name', 'POLKA', '--number', `${i + 1}/97`,
        '--sections', 'ARTYKULY,PROGRAMY,GRY,MUZYKA']);
  fs.writeFileSync(path.join(source, 'section1.txt'), section1);
  const folder = path.join(disk ? tmp : SRC, disk ? `disk-${i + 1}` : dir);
  fs.rmSync(folder, { recursive: true, force: true });
  fs.mkdirSync(folder, { recursive: true });
  tool(['pack', source, '-o', path.join(folder, file)]);
  if (disk) {
    const members = fs.readdirSync(folder).sort().map((f) => [`${disk}/${f.toUpperCase()}`,
                                                               fs.readFileSync(path.join(folder, f))]);
    fs.writeFileSync(path.join(SRC, dir), zip(members));
  } else if (i === 4) {
    for (const f of ['m1.dat', 'm2.dat', 'm3.dat']) {
      fs.renameSync(path.join(folder, f), path.join(folder, f.toUpperCase()));
    }
  }
}

function shelf() {
  return tool(['shelf', SRC, '-o', SITE, '--reader', READER, '--indexer', PAGEFIND]);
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

describe('a shelf of five issues', () => {
  // In the suite, so that it runs after the harness has started its server.
  before(() => {
    for (const [name, value] of Object.entries({ ISSUE_TOOL, PAGEFIND, TEI_SCHEMA })) {
      if (!value) throw new Error(`${name} is not given`);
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
    base = new URL('/extra/polka/', served).href;
  });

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

    // In the zipped disk's issue: its reader link opens the archive as given.
    const city = await search('lodz');
    assert.equal(city.length, 1);
    assert.match(city[0].where, /numer 4, dział 1, „Podróże”, strona 2 z 2/);
    assert.match(city[0].text, /\/issues\/4\/text\/s1-e1\.html#strona-2$/);
    assert.match(city[0].reader, /\/reader\/index\.html\?issue=\.\.\/issues\/4\/file\/numer-04\.zip#1\/1\/2$/);
    // Typed with its letters, the same.
    assert.deepEqual((await search('ŁÓDŹ')).map((h) => h.text), city.map((h) => h.text));
    // A word no page holds finds nothing, though the index answers it with
    // the longest prefix it holds ("kr" of "kraj"); a word's beginning
    // finds the pages whose words begin so.
    assert.deepEqual(await search('krokodyl'), []);
    assert.deepEqual((await search('zol')).map((h) => h.text), turtle.map((h) => h.text));
    // A word on both pages of one article: a hit for each page, in order.
    assert.deepEqual((await search('plynie')).map((h) => [h.where.replace(/^.*„/, ''), h.text.replace(/^.*\//, '')]),
                     [['Zwierzęta”, strona 1 z 2', 's1-e1.html#strona-1'],
                      ['Zwierzęta”, strona 2 z 2', 's1-e1.html#strona-2']]);
  });

  // The hits on page 2 of a loose issue and of the zipped disk's, with the
  // word as the page shows it and the issue as the headless reader opens it.
  const HITS = [
    { query: 'zolw', word: /żółw/, issue: 'numer-03/NR3.DAT', target: '1/1/2' },
    { query: 'lodz', word: /Łódź/, issue: 'numer-04.zip', target: '1/1/2' },
  ];

  test('the text page of a hit shows the word, and links to the same page in the reader', async () => {
    for (const { query, word } of HITS) {
      const [hit] = await search(query);
      const page = await browser.newPage();
      await page.goto(hit.text);
      const section = await page.$eval('#strona-2', (s) => ({
        text: s.querySelector('pre').textContent,
        reader: s.querySelector('a.czytnik').href,
      }));
      assert.match(section.text, word, query);
      assert.equal(section.reader, hit.reader, query);
      await page.close();
    }
  });

  for (const { query, issue, target } of HITS) {
    test(`the reader link of the hit for ${query} shows the page the headless reader shows of ${issue}`,
         async () => {
      const [hit] = await search(query);
      assert.ok(hit.reader.endsWith(`#${target}`), hit.reader);
      const expected = headlessShots(`headless-${query}`, ['shot x'], path.join(SRC, issue),
                                     ['--open', target]).x;
      const page = await openPage('', { origin: hit.reader });
      await start(page);
      await expectScreen(page, expected, `page ${target} of ${issue}`);
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  }

  test('the zipped disk\'s issue offers the archive as given, with its SHA-256', () => {
    const given = fs.readFileSync(path.join(SRC, 'numer-04.zip'));
    assert.ok(fs.readFileSync(path.join(SITE, 'issues', '4', 'file', 'numer-04.zip')).equals(given));
    const html = fs.readFileSync(path.join(SITE, 'issues', '4', 'index.html'), 'utf8');
    assert.match(html, /<a href="file\/numer-04\.zip" download>/);
    assert.ok(html.includes(`<code>${crypto.createHash('sha256').update(given).digest('hex')}</code>`));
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
