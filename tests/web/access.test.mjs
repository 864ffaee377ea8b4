// The web page for everyone, in the system's Chromium: the screen's text
// in the accessibility tree and the live region, speech on F5, swipes and
// the fit on a phone, the place kept and offline reading, the trace of
// ?trace=1; and the faults found by trying the page (a control over the
// canvas, a second mouse button lost, no icon).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {
  FOLIANT, ISSUE_TOOL, SAMPLE, SITE, PREFIX, offset, tmp, insecureBase, headlessShots, openPage, serve, start, expectScreen, at,
} from './harness.mjs';

const ISSUE = path.join(SAMPLE, 'sample.issue');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The issue's text as `foliant-issue text --json --markers` gives it.
const issueText = (issue = ISSUE) =>
  JSON.parse(execFileSync(ISSUE_TOOL, ['text', '--json', '--markers', issue], { encoding: 'utf8' }));

// The screen's text in the accessibility tree: the region's heading, its
// list items (those whose element has aria-current, which the tree of the
// browser's protocol leaves out, marked) and its text, in order.
async function mirrorTree(page, regionName = 'Screen text') {
  const cdp = await page.createCDPSession();
  const { nodes } = await cdp.send('Accessibility.getFullAXTree');
  const currentIds = new Set();
  for (const n of nodes.filter((x) => x.role?.value === 'listitem' && x.backendDOMNodeId)) {
    const { node } = await cdp.send('DOM.describeNode', { backendNodeId: n.backendDOMNodeId });
    const attrs = node.attributes || [];
    const at = attrs.indexOf('aria-current');
    if (at >= 0 && at % 2 === 0 && attrs[at + 1] !== 'false') currentIds.add(n.nodeId);
  }
  await cdp.detach();
  const byId = new Map(nodes.map((n) => [n.nodeId, n]));
  const region = nodes.find((n) => n.role?.value === 'region' && n.name?.value === regionName);
  assert.ok(region, `a region "${regionName}" in the accessibility tree`);
  // The text a node reads as: its name, else its static texts'.
  const textOf = (node) => {
    if (node.role?.value === 'StaticText') return node.name?.value || '';
    if (node.name?.value) return node.name.value;
    return (node.childIds || []).map((id) => (byId.has(id) ? textOf(byId.get(id)) : '')).join('');
  };
  const out = { heading: null, items: [], current: [], text: [] };
  const walk = (node) => {
    const role = node.role?.value;
    if (role === 'heading') out.heading = textOf(node);
    if (role === 'listitem') {
      out.items.push(textOf(node));
      if (currentIds.has(node.nodeId)) out.current.push(textOf(node));
    }
    if (role === 'paragraph') out.text.push(textOf(node));
    for (const id of node.childIds || []) if (byId.has(id)) walk(byId.get(id));
  };
  walk(region);
  return out;
}

// Waits until the mirror's tree satisfies `check` (the reader draws, then
// tells the page).
async function expectTree(page, check, regionName) {
  let tree = null;
  for (let i = 0; i < 100; ++i) {
    tree = await mirrorTree(page, regionName);
    try {
      check(tree);
      return tree;
    } catch (err) {
      await sleep(50);
    }
  }
  check(tree);
  return tree;
}

describe('the screen as text', () => {
  test('the accessibility tree holds the menu, a list and a page as the issue\'s text gives them', async () => {
    const text = issueText();
    const section3 = text.sections[2].entries.map((e) => e.title);
    const page = await openPage();
    await start(page);
    const menu = ['Section 1', 'Section 2', 'Section 3', 'Section 4', 'Exit'];
    await expectTree(page, (t) => {
      assert.equal(t.heading, 'Title screen');
      assert.deepEqual(t.items, menu);
      assert.deepEqual(t.current, ['Section 1']);
    });
    await page.keyboard.press('ArrowDown');
    await expectTree(page, (t) => assert.deepEqual(t.current, ['Section 2']));
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await expectTree(page, (t) => {
      assert.equal(t.heading, 'Section 3, contents');
      assert.deepEqual(t.items, ['Back', ...section3]);
      assert.deepEqual(t.current, [section3[0]]);
    });
    await page.keyboard.press('ArrowDown');
    await expectTree(page, (t) => assert.deepEqual(t.current, [section3[1]]));
    // The canvas names the screen; focus stays on it.
    assert.deepEqual(await page.$eval('#screen', (c) => [c.getAttribute('role'),
      c.getAttribute('aria-label'), document.activeElement === c]), ['img', 'Section 3, contents', true]);
    assert.deepEqual(page.problems, []);
    await page.close();

    // An article page with a picture marker, then its next page: the
    // heading and the lines of `text --json --markers`; the live region
    // tells the page turned to.
    const entry = text.sections[3].entries[2];
    assert.ok(entry.pages[0].some((l) => l.includes('[picture ')) && entry.page_count >= 2,
              'section 4 entry 3 has a picture and two pages');
    const opened = await openPage('#4/3');
    await start(opened);
    for (const p of [1, 2]) {
      if (p === 2) await opened.keyboard.press('ArrowRight');
      const heading = `Section 4, ${entry.title}, page ${p} of ${entry.page_count}`;
      await expectTree(opened, (t) => {
        assert.equal(t.heading, heading);
        assert.deepEqual(t.text, entry.pages[p - 1].filter((l) => l !== ''));
      });
      assert.equal(await opened.$eval('#live', (e) => e.textContent), heading);
    }
    await opened.close();
  });

  test('text mode shows the text beside the canvas, remembered, Polish labels in Polish', async () => {
    // Another origin, whose storage the other tests do not share.
    const page = await openPage('?text=1', { languages: ['pl-PL'], origin: insecureBase });
    await start(page);
    await expectTree(page, (t) => {
      assert.equal(t.heading, 'Ekran tytułowy');
      assert.deepEqual(t.current, ['Dział 1']);
      assert.equal(t.items[4], 'Koniec');
    }, 'Tekst ekranu');
    const shown = await page.evaluate(() => {
      const m = document.getElementById('mirror').getBoundingClientRect();
      const c = document.getElementById('screen').getBoundingClientRect();
      return { mirror: [m.width, m.height], overlap: m.left < c.right && c.left < m.right &&
        m.top < c.bottom && c.top < m.bottom, pressed: document.getElementById('textmode')
          .getAttribute('aria-pressed'), kept: localStorage.getItem('foliant.textMode') };
    });
    assert.ok(shown.mirror[0] > 150 && shown.mirror[1] > 150, JSON.stringify(shown));
    assert.deepEqual([shown.overlap, shown.pressed, shown.kept], [false, 'true', '1']);
    // Tab reaches the switch; a press turns text mode off and focus goes
    // back to the reader.
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'textmode');
    await page.keyboard.press('Enter');
    assert.deepEqual(await page.evaluate(() => [document.body.classList.contains('text-mode'),
      localStorage.getItem('foliant.textMode'), document.activeElement.id]), [false, '0', 'screen']);
    await page.close();
  });
});

describe('speech', () => {
  // The browser's speech replaced by a recorder: what was asked, and when
  // it was cancelled.
  const recorder = () => {
    window.spoken = [];
    const synth = {
      speaking: false,
      getVoices: () => [{ name: 'Polski', lang: 'pl-PL' }, { name: 'English', lang: 'en-US' }],
      speak(u) {
        window.spoken.push({ speak: u.text, lang: u.lang, voice: u.voice && u.voice.name });
      },
      cancel() { window.spoken.push({ cancel: true }); },
    };
    Object.defineProperty(window, 'speechSynthesis', { get: () => synth });
    window.SpeechSynthesisUtterance = function (text) { this.text = text; };
  };

  test('F5 reads the shown page in Polish, the music lowered; F5, Esc and a page turn stop it', async () => {
    const page = await openPage('#1/1');
    await page.evaluate(recorder);
    await start(page);
    await page.waitForFunction(() => FoliantPage.state.view && FoliantPage.state.view.page === 1);
    const shown = await page.evaluate(() => FoliantPage.state.shownText);
    assert.match(shown, /Trzymacie w rękach/);
    const spoken = () => page.evaluate(() => window.spoken.splice(0));
    const ducked = () => page.evaluate(() => [FoliantPage.state.speaking, FoliantPage.state.audio.ducked]);
    // The key that ends the speech: F5 again, a page turn, Esc (back to
    // the list).
    for (const stop of ['F5', 'ArrowRight', 'Escape']) {
      await page.keyboard.press('F5');
      const asked = (await spoken()).filter((s) => s.speak);
      assert.deepEqual(asked.map((s) => [s.speak, s.lang, s.voice]),
                       [[await page.evaluate(() => FoliantPage.state.shownText), 'pl-PL', 'Polski']], stop);
      assert.deepEqual(await ducked(), [true, true], `the music is lowered (${stop})`);
      await page.keyboard.press(stop);
      await page.waitForFunction(() => !FoliantPage.state.speaking, { timeout: 3000 });
      assert.ok((await spoken()).some((s) => s.cancel), `${stop} cancels the speech`);
      assert.deepEqual(await ducked(), [false, false], `the music is back (${stop})`);
    }
    assert.equal(await page.evaluate(() => FoliantPage.state.view.page), 0, 'Esc reached the reader');
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});

describe('phones and tablets', () => {
  // A touch from `from` to `to` (canvas pixels) in `steps` moves over `ms`.
  async function swipe(page, from, to, ms, steps = 6) {
    const cdp = await page.createCDPSession();
    const point = ([x, y]) => [{ x: offset.x + x, y: offset.y + y }];
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(from) });
    for (let i = 1; i <= steps; ++i) {
      await sleep(ms / steps);
      const p = [from[0] + (to[0] - from[0]) * i / steps, from[1] + (to[1] - from[1]) * i / steps];
      await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(p) });
    }
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await cdp.detach();
  }


  test('a swipe turns the page or goes back; a slow drag of the same length moves the pointer', async () => {
    const CASES = [
      // label, from, to, ms, the headless steps after --open 1/1 that give the screen
      ['swipe left', [500, 250], [300, 262], 60, ['key right']],
      ['swipe down', [400, 180], [410, 380], 60, ['key esc']],
      ['slow drag', [500, 250], [300, 262], 900, ['mouse 300 262']],
    ];
    for (const [label, from, to, ms, steps] of CASES) {
      const shots = headlessShots(`swipe-${label.replace(' ', '-')}`,
                                  ['shot first', ...steps, 'shot after'], ISSUE, ['--open', '1/1']);
      const page = await openPage('#1/1', { touch: true });
      await start(page);
      await expectScreen(page, shots.first, `${label}: first page`);
      await swipe(page, from, to, ms, ms < 400 ? 3 : 6);
      await expectScreen(page, shots.after, label);
      assert.deepEqual(page.problems, []);
      await page.close();
    }
  });

  test('no browser gesture on the canvas; an upright phone fills the width with the controls below', async () => {
    const page = await openPage('', { touch: true });
    await start(page);
    const styles = await page.evaluate(() => [getComputedStyle(document.getElementById('screen')).touchAction,
      getComputedStyle(document.documentElement).overscrollBehaviorY,
      getComputedStyle(document.body).overscrollBehaviorX]);
    assert.deepEqual(styles, ['none', 'none', 'none']);
    // A double tap does not zoom.
    await page.touchscreen.tap(offset.x + 300, offset.y + 100);
    await page.touchscreen.tap(offset.x + 300, offset.y + 100);
    await sleep(400);
    assert.equal(await page.evaluate(() => window.visualViewport.scale), 1);
    for (const [w, h, dpr] of [[390, 844, 3], [412, 915, 2.625]]) {
      await page.setViewport({ width: w, height: h, deviceScaleFactor: dpr, hasTouch: true });
      await page.waitForFunction((width) => Math.abs(
          document.getElementById('screen').getBoundingClientRect().width - width) < 0.5, {}, w);
      const fit = await page.evaluate(() => {
        const c = document.getElementById('screen');
        const r = c.getBoundingClientRect();
        const bar = document.getElementById('bar').getBoundingClientRect();
        return { w: r.width, h: r.height, smooth: c.classList.contains('smooth'), below: bar.top >= r.bottom };
      });
      assert.ok(Math.abs(fit.h - w * 3 / 4) < 0.5, `${w}x${h}: ${fit.h} high`);
      assert.deepEqual([fit.smooth, fit.below], [true, true], `${w}x${h}`);
    }
    await page.close();
  });
});

describe('faults found by trying the page', () => {
  test('no control covers the canvas at any size or pixel ratio; a click on the seventh button reaches the reader', async () => {
    const SIZES = [[700, 520, 1], [1280, 960, 1], [1340, 1000, 1], [1340, 1000, 2], [1000, 800, 1.5],
      [640, 480, 1], [390, 844, 3], [844, 390, 3], [1920, 1080, 1.25]];
    for (const query of ['?text=0', '?text=1']) {
      const page = await openPage(query);
      await start(page);
      for (const [w, h, dpr] of SIZES) {
        await page.setViewport({ width: w, height: h, deviceScaleFactor: dpr });
        await sleep(50);
        const covered = await page.evaluate(() => {
          const c = document.getElementById('screen').getBoundingClientRect();
          const found = [];
          for (const el of document.querySelectorAll('#bar > *, #notice, #mirror')) {
            const r = el.getBoundingClientRect();
            if (r.width > 1 && r.height > 1 && r.left < c.right && c.left < r.right && r.top < c.bottom &&
                c.top < r.bottom) found.push(el.id);
          }
          // The canvas's own corners (a pixel and a half in: the browser
          // rounds the point) and middle are the canvas's.
          const xs = [c.left + 1.5, c.left + c.width / 2, c.right - 1.5];
          const ys = [c.top + 1.5, c.top + c.height / 2, c.bottom - 1.5];
          for (const x of xs) {
            for (const y of ys) {
              const el = document.elementFromPoint(x, y);
              if (el && el.id !== 'screen') found.push(`${el.id || el.tagName} at ${x},${y}`);
            }
          }
          return found;
        });
        assert.deepEqual(covered, [], `${w}x${h} at ${dpr}${query}`);
      }
      await page.evaluate(() => localStorage.removeItem('foliant.textMode'));
      await page.close();
    }
    // At 700x520 the lower part of the seventh button: a click there on an
    // article's first page shows its last, as in the headless reader.
    const shots = headlessShots('seventh', ['shot first', 'click left 570 474', 'shot x'], ISSUE,
                                ['--open', '1/1']);
    const shot = shots.x;
    const page = await openPage('#1/1');
    await start(page);
    await expectScreen(page, shots.first, 'first page');
    await page.mouse.click(...at(570, 474));
    await expectScreen(page, shot, 'click on the seventh button');
    await page.close();
  });

  test('a left click while the middle button is held reaches the reader', async () => {
    const shots = headlessShots('chord', ['shot title', 'mouse 300 100', 'down middle', 'click left',
      'up middle', 'shot x']);
    const shot = shots.x;
    const page = await openPage();
    await start(page);
    await expectScreen(page, shots.title, 'title');
    await page.mouse.move(...at(300, 100));
    await page.mouse.down({ button: 'middle' });
    await page.mouse.down({ button: 'left' });
    await page.mouse.up({ button: 'left' });
    await page.mouse.up({ button: 'middle' });
    await expectScreen(page, shot, 'left click under the middle button');
    await page.close();
  });

  test('the page links its icon and asks for nothing that is not there', async () => {
    const page = await openPage();
    const missing = [];
    page.on('response', (r) => { if (r.status() >= 400) missing.push(r.url()); });
    await page.reload();
    await page.waitForFunction(() => window.FoliantPage && FoliantPage.state.phase === 'veil');
    const icon = await page.evaluate(async () => {
      const link = document.querySelector('link[rel~="icon"]');
      if (!link) return null;
      const r = await fetch(link.href);
      const head = new Uint8Array(await r.arrayBuffer()).subarray(0, 4);
      return [r.status, link.type, String.fromCharCode(...head.subarray(1))];
    });
    assert.deepEqual(icon, [200, 'image/png', 'PNG']);
    const manifest = await page.evaluate(async () => {
      const r = await fetch(document.querySelector('link[rel="manifest"]').href);
      return r.json();
    });
    assert.equal(manifest.name, 'Foliant');
    assert.ok(manifest.icons.some((i) => i.sizes === '512x512'));
    assert.deepEqual(missing, []);
    await page.close();
  });
});

describe('the place kept and offline reading', () => {
  test('a reload without the server reads the issue opened before and offers the page left', async () => {
    // A server of its own (an origin of its own): stopped halfway.
    const extra = path.join(tmp, 'offline-extra');
    fs.mkdirSync(path.join(extra, 'off'), { recursive: true });
    for (const f of ['m1.dat', 'm2.dat', 'm3.dat', 'MIDAS.CFG']) {
      fs.copyFileSync(path.join(SAMPLE, f), path.join(extra, 'off', f));
    }
    fs.copyFileSync(ISSUE, path.join(extra, 'off', 'kept.issue'));
    const own = await serve(SITE, extra);
    const origin = `http://127.0.0.1:${own.address().port}${PREFIX}`;
    const shot = headlessShots('kept', ['shot x'], ISSUE, ['--open', '2/1/2']).x;
    const title = headlessShots('kept-title', ['shot x']).x;
    let page = await openPage('?issue=/extra/off/kept.issue', { origin });
    await page.waitForFunction(() => FoliantPage.state.offline, { timeout: 15000 });
    assert.equal(await page.$eval('#veil-offline', (e) => e.textContent), 'Available offline');
    assert.equal(await page.$eval('#resume', (e) => e.hidden), true, 'no place kept yet');
    await start(page);
    await expectScreen(page, title, 'title');
    for (const key of ['ArrowDown', 'Enter', 'Enter', 'ArrowRight']) await page.keyboard.press(key);
    await expectScreen(page, shot, 'section 2, entry 1, page 2');
    own.closeAllConnections();
    await new Promise((resolve) => own.close(resolve));
    await page.reload();
    await page.waitForFunction(() => window.FoliantPage && FoliantPage.state.phase === 'veil' &&
        FoliantPage.state.resume, { timeout: 20000 });
    assert.equal(await page.evaluate(() => FoliantPage.state.issue.name), 'kept.issue');
    assert.equal(await page.$eval('#resume', (e) => (e.hidden ? '' : e.textContent)),
                 'Continue at section 2, entry 1, page 2');
    await page.click('#resume');
    await page.waitForFunction(() => FoliantPage.state.phase === 'running');
    await expectScreen(page, shot, 'continued offline');
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('on a plain http:// name the place is kept by a checksum and nothing offline', async () => {
    const page = await openPage('#3/1/2', { origin: insecureBase });
    await start(page);
    await page.waitForFunction(() => FoliantPage.state.view && FoliantPage.state.view.page === 2);
    const kept = await page.evaluate(() => [FoliantPage.state.issueKey, FoliantPage.state.offline,
      'serviceWorker' in navigator, localStorage.getItem(`foliant.place.${FoliantPage.state.issueKey}`)]);
    assert.match(kept[0], /^fnv1a-[0-9a-f]{8}-\d+$/);
    assert.deepEqual(kept.slice(1), [false, false, '3/1/2']);
    await page.close();
  });
});

describe('the trace', () => {
  test('?trace=1 gives the headless trace of the same keys, line for line; without it nothing', async () => {
    const keys = ['down', 'down', 'enter', 'down', 'enter', 'right', 'esc', 'esc', 'esc'];
    const dir = path.join(tmp, 'trace');
    fs.mkdirSync(dir);
    fs.writeFileSync(path.join(dir, 'steps.txt'), keys.map((k) => `key ${k}`).join('\n') + '\n');
    execFileSync(FOLIANT, ['--headless', '--script', path.join(dir, 'steps.txt'), '--trace',
      path.join(dir, 'trace.jsonl'), ISSUE], { cwd: SAMPLE, stdio: 'pipe' });
    // The issue's path is the page's file system's.
    const want = fs.readFileSync(path.join(dir, 'trace.jsonl'), 'utf8')
        .replaceAll(JSON.stringify(ISSUE).slice(1, -1), '/issue/sample.issue').split('\n');
    const CODES = { down: 'ArrowDown', enter: 'Enter', right: 'ArrowRight', esc: 'Escape' };
    const title = headlessShots('trace-title', ['shot x']).x;
    for (const query of ['?trace=1', '']) {
      const page = await openPage(query);
      await start(page);
      await expectScreen(page, title, 'title');
      for (const k of keys) {
        await page.keyboard.press(CODES[k]);
        await sleep(150);
      }
      await page.waitForFunction(() => FoliantPage.state.phase === 'ended', { timeout: 10000 });
      const got = await page.evaluate(async () => {
        const link = document.getElementById('trace');
        if (link.hidden) return null;
        return (await (await fetch(link.href)).text()).split('\n');
      });
      if (query) {
        assert.ok(got, 'a trace is offered');
        for (let i = 0; i < Math.max(got.length, want.length); ++i) {
          assert.equal(got[i], want[i], `line ${i + 1}`);
        }
        assert.equal(await page.$eval('#trace', (e) => e.getAttribute('download')), 'foliant-trace.jsonl');
      } else {
        assert.equal(got, null);
        assert.equal(await page.evaluate(() => FoliantPage.state.trace), null);
      }
      await page.close();
    }
  });
});
