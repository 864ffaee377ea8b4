// The web page in the system's Chromium: the same walks as the headless
// front end, compared pixel for pixel with its shots; issues from dropped
// files, a damaged one, the default MIDAS.CFG; the sound reaching the
// audio output and stopping on button 2. The harness (harness.mjs) serves
// the site and runs the browser.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  FOLIANT, SAMPLE, ISSUE_TOOL, SAMPLE_SOURCE, W, H, offset, tmp, base, insecureBase, browser,
  headlessShots, openPage, start, expectScreen, at,
} from './harness.mjs';
// The road of one request and the tune change: a section, an entry of its
// list, the article's next page, back out; then the tune list from button
// 1, the second tune, out again.
const ROAD = [
  ['down', 'ArrowDown'], ['down', 'ArrowDown'], ['enter', 'Enter'], ['down', 'ArrowDown'],
  ['enter', 'Enter'], ['right', 'ArrowRight'], ['esc', 'Escape'], ['esc', 'Escape'],
];
const BUTTON_1 = [75, 458], BUTTON_5 = [402, 456], BUTTON_6 = [464, 456];
// The same road by pointer: the third menu item, the second entry, the
// next page, and button 5 (ENTER) to leave the article and the list.
const POINTER_ROAD = [[130, 290], [300, 172], BUTTON_6, BUTTON_5, BUTTON_5];

describe('the page', () => {
  test('walks the road of one request by keyboard as the headless reader does', async () => {
    const steps = ['shot title'];
    ROAD.forEach(([key], i) => steps.push(`key ${key}`, `shot k${i}`));
    steps.push(`click left ${BUTTON_1.join(' ')}`, 'shot tunes', 'key down', 'shot tune2',
               'key enter', 'shot played');
    const shots = headlessShots('keys', steps);
    const page = await openPage();
    await start(page);
    await expectScreen(page, shots.title, 'title');
    for (const [i, [, code]] of ROAD.entries()) {
      await page.keyboard.press(code);
      await expectScreen(page, shots[`k${i}`], `key ${i}`);
    }
    await page.mouse.click(...at(...BUTTON_1));
    await expectScreen(page, shots.tunes, 'tune list');
    await page.keyboard.press('ArrowDown');
    await expectScreen(page, shots.tune2, 'second tune lit');
    await page.keyboard.press('Enter');
    await expectScreen(page, shots.played, 'second tune chosen');
    // Arrows and Space went to the reader, not to the page.
    assert.equal(await page.evaluate(() => window.scrollY), 0);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  for (const touch of [false, true]) {
    test(`walks the road by ${touch ? 'touch taps' : 'pointer clicks'}`, async () => {
      const steps = ['shot title'];
      POINTER_ROAD.forEach(([x, y], i) => steps.push(`click left ${x} ${y}`, `shot p${i}`));
      const shots = headlessShots(touch ? 'taps' : 'clicks', steps);
      const page = await openPage('', { touch });
      await start(page);
      await expectScreen(page, shots.title, 'title');
      for (const [i, point] of POINTER_ROAD.entries()) {
        if (touch) {
          // Touch points are whole CSS pixels.
          await page.touchscreen.tap(offset.x + point[0], offset.y + point[1]);
        } else {
          await page.mouse.click(...at(...point));
        }
        await expectScreen(page, shots[`p${i}`], `${touch ? 'tap' : 'click'} ${i}`);
      }
      assert.deepEqual(page.problems, []);
      await page.close();
    });
  }

  for (const secure of [true, false]) {
    test(`plays the music on a ${secure ? 'secure' : 'plain http'} page after the start; button 2 silences it`, async () => {
      // The same output on both: chunks played by the browser's audio thread.
      const page = await openPage('', { origin: secure ? base : insecureBase });
      assert.deepEqual(await page.evaluate(() => [FoliantPage.state.frames, FoliantPage.state.audio.pushed]),
                     [0, 0], 'nothing runs or plays before the start gesture');
      await start(page);
      await page.waitForFunction(() => FoliantPage.state.audio.peak > 0.01, { timeout: 10000 });
      assert.equal(await page.evaluate(() => FoliantPage.state.audio.mode), 'chunks');
      // A busy page: a 50 ms task every 250 ms for three seconds; the output
      // never runs dry.
      const starvedBefore = await page.evaluate(() => FoliantPage.state.audio.starved);
      const playedBefore = await page.evaluate(() => FoliantPage.state.audio.played);
      await page.evaluate(() => new Promise((resolve) => {
        const busy = setInterval(() => {
          const end = performance.now() + 50;
          while (performance.now() < end) { /* the page is busy */ }
        }, 250);
        setTimeout(() => { clearInterval(busy); resolve(); }, 3000);
      }));
      const audio = await page.evaluate(() => FoliantPage.state.audio);
      assert.ok(audio.played - playedBefore > 44100 * 2, `${audio.played - playedBefore} frames played`);
      assert.equal(audio.starved, starvedBefore, 'frames of silence while the page was busy');
      await page.mouse.click(...at(122, 458));
      await page.waitForFunction(() => FoliantPage.state.audio.peak === 0, { timeout: 5000 });
      await new Promise((r) => setTimeout(r, 400));
      assert.equal(await page.evaluate(() => FoliantPage.state.audio.peak), 0);
      await page.close();
    });
  }

  // The canvas in the window: whole multiples of device pixels, sharp;
  // below 1x (a phone held upright) scaled down smoothly, the 4:3 kept.
  const FITS = [
    // viewport w, h, device pixel ratio, canvas CSS width, smooth
    [700, 520, 1, 640, false],
    [1400, 1000, 2, 1280, false],
    [1000, 800, 1.5, 853.3333, false],
    [1400, 1000, 1, 1280, false],
    [360, 640, 2, 320, false],
    [412, 915, 1.5, 412, true],
  ];
  test('scales the screen to fit the window', async () => {
    const page = await openPage();
    for (const [w, h, dpr, cssWidth, smooth] of FITS) {
      await page.setViewport({ width: w, height: h, deviceScaleFactor: dpr });
      await page.waitForFunction((width) => Math.abs(
          document.getElementById('screen').getBoundingClientRect().width - width) < 0.01,
                                 { timeout: 2000 }, cssWidth).catch(() => {});
      const fit = await page.evaluate(() => {
        const c = document.getElementById('screen');
        const r = c.getBoundingClientRect();
        return { w: r.width, h: r.height, smooth: c.classList.contains('smooth'),
          rendering: getComputedStyle(c).imageRendering };
      });
      const label = `${w}x${h} at ${dpr}`;
      assert.ok(Math.abs(fit.w - cssWidth) < 0.01, `${label}: ${fit.w} wide`);
      assert.ok(Math.abs(fit.h - cssWidth * 3 / 4) < 0.01, `${label}: ${fit.h} high`);
      assert.equal(fit.smooth, smooth, label);
      assert.equal(fit.rendering, smooth ? 'auto' : 'pixelated', label);
    }
    await page.close();
  });

  // Drops files on the veil as a person does from a file manager.
  async function drop(page, files) {
    const payload = files.map(([name, data]) => [name, data.toString('base64')]);
    await page.evaluate((list) => {
      const transfer = new DataTransfer();
      for (const [name, b64] of list) {
        const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
        transfer.items.add(new File([bytes], name));
      }
      document.getElementById('veil').dispatchEvent(
          new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, payload);
  }

  test('reads a dropped issue with its tunes and plays it with the default MIDAS.CFG', async () => {
    // The issue under a name of its own, without a MIDAS.CFG.
    const dir = path.join(tmp, 'dropped');
    fs.mkdirSync(dir);
    fs.copyFileSync(path.join(SAMPLE, 'sample.issue'), path.join(dir, 'spring.dat'));
    for (const t of ['m1.dat', 'm2.dat', 'm3.dat']) {
      fs.copyFileSync(path.join(SAMPLE, t), path.join(dir, t));
    }
    const page = await openPage();
    await drop(page, ['spring.dat', 'm1.dat', 'm2.dat', 'm3.dat'].map(
        (f) => [f, fs.readFileSync(path.join(dir, f))]));
    await page.waitForFunction(
        () => document.getElementById('issue-name').textContent === 'spring.dat');
    await start(page);
    // The native reader with the same default configuration.
    fs.copyFileSync(path.join(SAMPLE, 'MIDAS.CFG'), path.join(dir, 'MIDAS.CFG'));
    const shots = headlessShots('dropped-ref', ['shot title'], path.join(dir, 'spring.dat'));
    await expectScreen(page, shots.title, 'dropped issue');
    await page.waitForFunction(() => FoliantPage.state.audio.peak > 0.01, { timeout: 10000 });
    assert.equal(await page.evaluate(() => FoliantPage.state.audio.rate), 44100);
    await page.close();
  });

  // The failure ends: the page shows the terminal's words and starts again.
  const DATA = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../data');
  const ENDS = [
    // name, exit code, the files beside the issue: [name, bytes]
    ['a damaged issue (DataFile error)', 3, () => [
      ['issue.dat', fs.readFileSync(path.join(SAMPLE, 'sample.issue')).subarray(0, 300000)],
      ['m1.dat', fs.readFileSync(path.join(SAMPLE, 'm1.dat'))]]],
    ['a missing tune (kit error)', 2, () => [
      ['issue.dat', fs.readFileSync(path.join(SAMPLE, 'sample.issue'))]]],
    ['an XM module with a ProTracker mark (refused by the kit)', 2, () => [
      ['issue.dat', fs.readFileSync(path.join(SAMPLE, 'sample.issue'))],
      ['m1.dat', fs.readFileSync(path.join(DATA, 'xm-with-mk-signature.xm'))]]],
  ];
  for (const [name, code, files] of ENDS) {
    test(`ends on ${name} with the terminal's message`, async () => {
      const dir = fs.mkdtempSync(path.join(tmp, 'end-'));
      const list = [...files(), ['MIDAS.CFG', fs.readFileSync(path.join(SAMPLE, 'MIDAS.CFG'))]];
      for (const [f, data] of list) fs.writeFileSync(path.join(dir, f), data);
      let terminal = null;
      try {
        execFileSync(FOLIANT, ['--headless', 'issue.dat'], { cwd: dir, stdio: 'pipe' });
      } catch (e) {
        assert.equal(e.status, code);
        terminal = e.stdout.toString().trim();
      }
      assert.ok(terminal, 'the native reader ended with an error');
      const page = await openPage();
      await drop(page, list);
      await page.waitForFunction(
          () => document.getElementById('issue-name').textContent === 'issue.dat');
      await start(page);
      await page.waitForFunction(() => FoliantPage.state.phase === 'ended', { timeout: 10000 });
      assert.equal(await page.evaluate(() => FoliantPage.state.exitCode), code);
      const shown = await page.$eval('#end-text', (e) => e.textContent);
      assert.equal(shown, terminal.replaceAll(path.join(dir, 'issue.dat'), '/issue/issue.dat'));
      // Started again, the reader runs again from the same files.
      await page.click('#again');
      await page.waitForFunction(() => FoliantPage.state.phase === 'veil');
      await start(page);
      await page.waitForFunction(() => FoliantPage.state.phase === 'ended', { timeout: 10000 });
      assert.equal(await page.$eval('#end-text', (e) => e.textContent), shown);
      await page.close();
    });
  }

  test('reads the issue named in the URL, and says so when it is not there', async () => {
    const extra = path.join(tmp, 'extra');
    fs.copyFileSync(path.join(SAMPLE, 'sample.issue'), path.join(extra, 'other.issue'));
    fs.copyFileSync(path.join(SAMPLE, 'm1.dat'), path.join(extra, 'm1.dat'));
    let page = await openPage('?issue=/extra/other.issue');
    assert.equal(await page.$eval('#issue-name', (e) => e.textContent), 'other.issue');
    const files = await page.evaluate(() => [...FoliantPage.state.issue.files.keys()].sort());
    assert.deepEqual(files, ['m1.dat', 'other.issue']);
    await page.close();
    page = await openPage('?issue=/extra/missing.issue');
    assert.match(await page.$eval('#veil-note', (e) => e.textContent), /missing\.issue.*404/);
    await page.close();
  });

  test('opens the page of the URL\'s #S/E/P, and tells of one the issue lacks', async () => {
    // The sample with a page break in section 3's second article, as the
    // foliant command's tests pack it.
    const dir = path.join(tmp, 'extra', 'two');
    const source = path.join(tmp, 'two-source');
    fs.cpSync(SAMPLE_SOURCE, source, { recursive: true });
    const section3 = path.join(source, 'section3.txt');
    const text = fs.readFileSync(section3, 'latin1');
    const at = text.indexOf('Arpeggio, znak');
    assert.ok(at >= 0);
    fs.writeFileSync(section3, text.slice(0, at) + '{page}\n' + text.slice(at), 'latin1');
    fs.mkdirSync(dir);
    for (const f of ['m1.dat', 'm2.dat', 'm3.dat', 'MIDAS.CFG']) {
      fs.copyFileSync(path.join(SAMPLE, f), path.join(dir, f));
    }
    const issue = path.join(dir, 'two.issue');
    execFileSync(ISSUE_TOOL, ['pack', source, '-o', issue], { stdio: 'pipe' });
    const opened = headlessShots('open', ['shot x'], issue, ['--open', '3/2/2']).x;
    const title = headlessShots('open-title', ['shot x'], issue).x;
    // The foliant command's error for a target, as the page must tell it.
    const refusal = (target) => {
      try {
        execFileSync(FOLIANT, ['--headless', '--open', target, issue], { stdio: 'pipe' });
      } catch (err) {
        return err.stderr.toString().trim();
      }
      return '';
    };
    assert.match(refusal('3/99'), /^foliant: --open 3\/99: section 3 has \d+ entries$/);

    let page = await openPage('?issue=/extra/two/two.issue#3/2/2');
    await start(page);
    await expectScreen(page, opened, 'open 3/2/2');
    assert.equal(await page.$eval('#notice', (e) => e.hidden), true);
    await page.close();

    // Out of range, and an escape that is no text: the title screen, and why.
    for (const hash of ['3/99', '%E0']) {
      page = await openPage(`?issue=/extra/two/two.issue#${hash}`);
      await start(page);
      await expectScreen(page, title, `open ${hash}`);
      assert.equal(await page.$eval('#notice', (e) => (e.hidden ? '' : e.textContent)),
                   refusal(hash));
      assert.equal(await page.evaluate(() => FoliantPage.state.phase), 'running');
      assert.deepEqual(page.problems, []);
      await page.close();
    }
  });

  // Ctrl+C and Cmd+C copy the shown text as UTF-8: on 127.0.0.1 through the
  // asynchronous clipboard, on a plain http:// name through the copy event;
  // the screen stays as the headless reader's.
  // As the foliant command without a sound device: the music of a kit that
  // detects its device plays silently, and the page says so at once.
  test('tells at once that a browser without Web Audio plays silently', async () => {
    const title = headlessShots('silent', ['shot title']).title;
    const page = await openPage('', {
      init: () => { window.AudioContext = undefined; window.webkitAudioContext = undefined; },
    });
    await start(page);
    await expectScreen(page, title, 'silent title');
    await page.waitForFunction(() => !document.getElementById('notice').hidden, { timeout: 10000 });
    assert.equal(await page.$eval('#notice', (e) => e.textContent),
                 'foliant: no sound device: playing silently');
    assert.equal(await page.evaluate(() => FoliantPage.state.phase), 'running');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('copies the text of the shown page or list on Ctrl+C and Cmd+C', async () => {
    const issue = path.join(SAMPLE, 'sample.issue');
    const source = fs.readFileSync(path.join(SAMPLE_SOURCE, 'section3.txt'), 'utf8');
    const words = (text) => text.replace(/\s+/g, ' ').trim();
    // The first article's first page, up to its page break, and the list's titles.
    const firstPage = source.slice(source.indexOf('Moduł to nuty'), source.indexOf('{page}'));
    const titles = [...source.matchAll(/^== (.*)$/gm)].map((m) => m[1]);
    assert.ok(firstPage.length > 100 && titles.length >= 2);
    const cases = [
      { hash: '3/1', origin: base, modifier: 'Control', check: (text) => {
        assert.ok(words(text).includes(words(firstPage)), text);
        assert.ok(!text.includes('Tak wygląda'), 'only the page shown');
      } },
      { hash: '3/1', origin: base, modifier: 'Meta', check: (text) => {
        assert.ok(words(text).includes(words(firstPage)), text);
      } },
      { hash: '3', origin: insecureBase, modifier: 'Control', check: (text) => {
        const lines = text.split('\n').map((l) => l.trim());
        for (const title of titles) assert.ok(lines.includes(title), `${title} in ${text}`);
      } },
    ];
    await browser.defaultBrowserContext().overridePermissions(
        base, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    for (const { hash, origin, modifier, check } of cases) {
      const label = `${hash} ${modifier} ${origin === base ? 'secure' : 'insecure'}`;
      const shot = headlessShots(`copy-${hash.replace('/', '-')}`, ['shot x'], issue,
                                 ['--open', hash]).x;
      const page = await openPage(`#${hash}`, { origin });
      await page.evaluate(() => {
        window.copied = null;
        window.addEventListener('copy', (e) => { window.copied = e.clipboardData.getData('text/plain'); });
      });
      await start(page);
      await expectScreen(page, shot, label);
      await page.keyboard.down(modifier);
      await page.keyboard.press('KeyC');
      await page.keyboard.up(modifier);
      const text = origin === base
        ? await page.evaluate(async () => {
          for (let i = 0; i < 100; ++i) {
            const t = await navigator.clipboard.readText();
            if (t) return t;
            await new Promise((r) => setTimeout(r, 50));
          }
          return '';
        })
        : await page.evaluate(() => window.copied);
      assert.ok(text, `${label}: nothing copied`);
      check(text);
      assert.ok(text.endsWith('\n') && !text.includes('\0'), label);
      await expectScreen(page, shot, `${label} after the copy`);
      if (origin === base) await page.evaluate(() => navigator.clipboard.writeText(''));
      assert.deepEqual(page.problems, []);
      await page.close();
    }
  });
  // The veil, the buttons and the page's errors speak the browser's
  // language: the first of its languages the page knows, else English.
  test('speaks the browser\'s language and shows a failed load as an error on the veil', async () => {
    const LANGUAGES = [
      // navigator.languages, the page's lang, its start and again words
      [['pl-PL', 'en'], 'pl', 'Kliknij, aby zacząć', 'Zacznij od nowa'],
      [['en-GB', 'pl'], 'en', 'Click to start', 'Start again'],
      [['de-DE', 'pl'], 'pl', 'Kliknij, aby zacząć', 'Zacznij od nowa'],
      [['fr-FR'], 'en', 'Click to start', 'Start again'],
    ];
    for (const [languages, lang, startWords, againWords] of LANGUAGES) {
      const page = await openPage('', { languages });
      const shown = await page.evaluate(() => ({
        lang: document.documentElement.lang,
        start: document.querySelector('#veil .start').textContent,
        again: document.getElementById('again').textContent,
        full: document.getElementById('full').title,
      }));
      assert.deepEqual([shown.lang, shown.start, shown.again], [lang, startWords, againWords],
                       languages.join(','));
      assert.match(shown.full, lang === 'pl' ? /^Pełny ekran/ : /^Full screen/);
      await page.close();
    }
    // A 404: the veil says so in large words instead of offering the start.
    for (const [lang, title, why] of [['pl', 'Nie udało się wczytać numeru', 'nie można pobrać'],
      ['en', 'The issue could not be loaded', 'cannot be fetched']]) {
      const page = await openPage('?issue=/extra/gone.issue', { languages: [lang] });
      const veil = await page.evaluate(() => {
        const note = document.getElementById('veil-note');
        return { title: document.querySelector('#veil .start').textContent,
          titleError: document.querySelector('#veil .start').classList.contains('error'),
          note: note.textContent, noteError: note.classList.contains('error'),
          role: note.getAttribute('role'), hidden: document.getElementById('veil').hidden };
      });
      assert.equal(veil.title, title);
      assert.ok(veil.titleError && veil.noteError && !veil.hidden, JSON.stringify(veil));
      assert.equal(veil.role, 'alert');
      assert.match(veil.note, new RegExp(`gone\\.issue: ${why} \\(404 Not Found\\)$`));
      // Nothing to start: a click leaves the veil as it is.
      await page.click('#veil');
      await new Promise((r) => setTimeout(r, 300));
      assert.deepEqual(await page.evaluate(() => [FoliantPage.state.phase, FoliantPage.state.frames]),
                       ['veil', 0]);
      assert.deepEqual(page.problems, []);
      await page.close();
    }
  });

  // Files chosen with the picker are looked at before they are read: one
  // above its kind's cap is refused at once, and the start clicked right
  // after the choice starts nothing.
  test('refuses a chosen file above its cap before reading it', async () => {
    const dir = path.join(tmp, 'huge');
    fs.mkdirSync(dir);
    const sparse = (name, size) => {
      const file = path.join(dir, name);
      fs.closeSync(fs.openSync(file, 'w'));
      fs.truncateSync(file, size);
      return file;
    };
    const issue = path.join(SAMPLE, 'sample.issue');
    const CASES = [
      [[sparse('huge.issue', 400e6)],
        /^huge\.issue is 400,000,000 bytes, larger than an issue file can be \(3,967,024 bytes at most\)$/],
      [[issue, sparse('m1.dat', 70 << 20)],
        /^m1\.dat is 73,400,320 bytes, larger than a tune can be \(67,108,864 bytes at most\)$/],
      [[issue, sparse('MIDAS.CFG', 5000)], /^MIDAS\.CFG is 5,000 bytes, larger than MIDAS\.CFG can be/],
    ];
    for (const [files, message] of CASES) {
      const page = await openPage();
      await (await page.$('#picker')).uploadFile(...files);
      await page.click('#veil');
      await page.waitForFunction(() => document.getElementById('veil-note').classList.contains('error'),
                                 { timeout: 5000 });
      assert.match(await page.$eval('#veil-note', (e) => e.textContent), message);
      assert.deepEqual(await page.evaluate(() => [FoliantPage.state.phase, FoliantPage.state.frames,
        FoliantPage.state.issue]), ['veil', 0, null]);
      assert.deepEqual(page.problems, []);
      await page.close();
    }
  });

  // The start clicked while chosen files are still being read waits for
  // them and then runs them, once; the veil does not come back.
  test('starts chosen files only when they are read, and runs one program', async () => {
    const dir = path.join(tmp, 'chosen');
    fs.mkdirSync(dir);
    fs.copyFileSync(path.join(SAMPLE, 'sample.issue'), path.join(dir, 'spring.dat'));
    for (const f of ['m1.dat', 'm2.dat', 'm3.dat', 'MIDAS.CFG']) {
      fs.copyFileSync(path.join(SAMPLE, f), path.join(dir, f));
    }
    const shots = headlessShots('chosen-ref', ['shot title'], path.join(dir, 'spring.dat'));
    const page = await openPage();
    // File reads wait until the test lets them go, as a large file on a
    // slow disk does.
    await page.evaluate(() => {
      const read = Blob.prototype.arrayBuffer;
      window.reads = new Promise((resolve) => { window.letReadsGo = resolve; });
      Blob.prototype.arrayBuffer = function () { return window.reads.then(() => read.call(this)); };
    });
    await (await page.$('#picker')).uploadFile(
        ...['spring.dat', 'm1.dat', 'm2.dat', 'm3.dat', 'MIDAS.CFG'].map((f) => path.join(dir, f)));
    await page.click('#veil');
    await new Promise((r) => setTimeout(r, 500));
    assert.deepEqual(await page.evaluate(() => [FoliantPage.state.phase, FoliantPage.state.frames]),
                     ['veil', 0], 'nothing runs before the chosen files are read');
    assert.match(await page.$eval('#veil-note', (e) => e.textContent),
                 /^Reading spring\.dat… The reader starts as soon as the files are read\.$/);
    await page.evaluate(() => window.letReadsGo());
    await page.waitForFunction(() => FoliantPage.state.phase === 'running', { timeout: 5000 });
    assert.equal(await page.evaluate(() => FoliantPage.state.issue.name), 'spring.dat');
    await expectScreen(page, shots.title, 'chosen issue');
    // Neither the veil nor another start comes while it runs.
    await page.evaluate(() => {
      const veil = document.getElementById('veil');
      veil.dispatchEvent(new MouseEvent('click', { bubbles: true }));
      veil.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    });
    await page.keyboard.press('ArrowDown');
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await page.evaluate(() => [FoliantPage.state.phase,
      document.getElementById('veil').hidden]), ['running', true]);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  // A server that never answers, trickles or sends more than an issue can
  // be: the page ends the fetch and says why (?timeout=2: two seconds for a
  // file, one without a byte).
  test('ends a fetch that stalls, trickles or exceeds the cap, and says why', async () => {
    const CASES = [
      ['hang', /hang\.issue: nothing came for 1 s \(the server does not answer\)$/],
      ['trickle', /trickle\.issue: not received within 2 s \(the server sends too slowly\)$/],
      ['endless', /endless\.issue is larger than an issue file can be \(3,967,024 bytes at most\)$/],
      ['declared', /declared\.issue is 400,000,000 bytes, larger than an issue file can be/],
    ];
    for (const [name, message] of CASES) {
      const page = await openPage(`?issue=/slow/${name}.issue&timeout=2`);
      assert.equal(await page.$eval('#veil .start', (e) => e.textContent), 'The issue could not be loaded');
      assert.match(await page.$eval('#veil-note', (e) => e.textContent), message);
      assert.deepEqual(page.problems, []);
      await page.close();
    }
  });

  // An issue's name whose decoded form holds a "/" is no file of the
  // reader's: the start ends with the reason and "Start again".
  test('tells of an issue name that holds a slash, and starts again', async () => {
    fs.mkdirSync(path.join(tmp, 'extra', 'a'));
    // The server decodes the path: /extra/a%2Fb.issue is this file.
    fs.copyFileSync(path.join(SAMPLE, 'sample.issue'), path.join(tmp, 'extra', 'a', 'b.issue'));
    const page = await openPage('?issue=/extra/a%252Fb.issue');
    assert.equal(await page.$eval('#issue-name', (e) => e.textContent), 'a/b.issue');
    for (let round = 0; round < 2; ++round) {
      await page.click('#veil');
      await page.waitForFunction(() => FoliantPage.state.phase === 'ended', { timeout: 5000 });
      assert.equal(await page.$eval('#end-text', (e) => e.textContent),
                   'The issue could not be started: "a/b.issue": a file name cannot hold "/"');
      assert.equal(await page.$eval('#again', (e) => e.hidden), false);
      await page.click('#again');
      await page.waitForFunction(() => FoliantPage.state.phase === 'veil');
    }
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});
