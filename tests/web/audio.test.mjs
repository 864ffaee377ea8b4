// The web page's sound in the system's Chromium: what its audio output
// plays around a stop and a tune change, compared sample for sample with
// the headless reader's WAV; a hidden page that pauses its music and
// schedules nothing; the mute button, the M key and the volume slider.
//
// FOLIANT_WEB_SITE: the built site; FOLIANT: the native foliant (for the
// WAVs); FOLIANT_SAMPLE_DIR: the sample issue; CHROMIUM: the browser
// (default: chromium on PATH).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
// The page tests' harness serves the site and starts the browser.
import { FOLIANT, SAMPLE, base, browser, tmp } from './harness.mjs';

const RATE = 44100;
// The canvas at 1x in a 700x520 page: screen pixel (x, y) is at (30 + x, 20 + y).
const at = (x, y) => [30 + x + 0.5, 20 + y + 0.5];
const BUTTON_1 = [75, 458], BUTTON_2 = [122, 458];
// The kit's tail after a stop: 10 ms.
const TAIL = RATE / 100;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The headless reader's WAV of `steps`, as [left, right] frames.
function headlessWav(name, steps) {
  const script = path.join(tmp, `${name}.txt`), wav = path.join(tmp, `${name}.wav`);
  fs.writeFileSync(script, steps.join('\n') + '\n');
  execFileSync(FOLIANT, ['--headless', '--script', script, '--audio-out', wav, 'sample.issue'],
               { cwd: SAMPLE, stdio: 'pipe' });
  const bytes = fs.readFileSync(wav);
  const data = bytes.indexOf('data') + 8;
  const frames = [];
  for (let i = data; i + 4 <= bytes.length; i += 4) frames.push([bytes.readInt16LE(i), bytes.readInt16LE(i + 2)]);
  return frames;
}

// The page records what its audio output plays: a worklet of the test's
// own hears what the page connects to the output, one 128-frame block at
// a time, in order. It also keeps the page's contexts and
// counts the timers and animation frames the page asks for.
function instrument() {
  const code = `registerProcessor('test-recorder', class extends AudioWorkletProcessor {
    constructor() { super(); this.blocks = 0; }
    process(inputs) {
      const i = inputs[0];
      this.port.postMessage({ at: 128 * this.blocks++, l: i.length ? i[0].slice() : null,
                              r: i.length ? (i[1] || i[0]).slice() : null });
      return true;
    } });`;
  const url = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
  window.recorded = [];
  window.contexts = [];
  window.calls = { timers: 0, frames: 0 };
  const setTimer = window.setTimeout, setEvery = window.setInterval, frame = window.requestAnimationFrame;
  window.setTimeout = (...a) => { window.calls.timers++; return setTimer(...a); };
  window.setInterval = (...a) => { window.calls.timers++; return setEvery(...a); };
  window.requestAnimationFrame = (...a) => { window.calls.frames++; return frame(...a); };
  const Context = window.AudioContext;
  window.AudioContext = class extends Context {
    constructor(...a) {
      super(...a);
      window.contexts.push(this);
    }
  };
  // Whatever the page connects to the output is heard by the context's one
  // recorder too.
  const connect = AudioNode.prototype.connect;
  const recorders = new Map();
  AudioNode.prototype.connect = function (dest, ...rest) {
    const result = connect.call(this, dest, ...rest);
    if (dest instanceof AudioDestinationNode && !this.recorder) {
      const context = this.context, source = this;
      if (!recorders.has(context)) {
        recorders.set(context, context.audioWorklet.addModule(url).then(() => {
          const node = new AudioWorkletNode(context, 'test-recorder', { outputChannelCount: [2] });
          node.recorder = true;
          node.port.onmessage = (m) => window.recorded.push(m.data);
          connect.call(node, context.destination);
          return node;
        }));
      }
      recorders.get(context).then((node) => connect.call(source, node));
    }
    return result;
  };
}

async function openPage() {
  const page = await browser.newPage();
  await page.setViewport({ width: 700, height: 520 });
  await page.evaluateOnNewDocument(instrument);
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.problems = problems;
  await page.goto(base);
  await page.waitForFunction(() => window.FoliantPage && FoliantPage.state.phase === 'veil',
                             { timeout: 20000 });
  return page;
}

async function startMusic(page) {
  await page.click('#veil');
  await page.waitForFunction(() => FoliantPage.state.audio.peak > 0.01, { timeout: 10000 });
}

// What the output played, as [left, right] frames of 16-bit values from
// the first block recorded. (A buffer that starts a hair off a frame is
// interpolated by a millionth of a step: the nearest 16-bit value is the
// sample it was given.)
async function recording(page) {
  const { first, left, right } = await page.evaluate(() => {
    const blocks = window.recorded;
    const start = blocks[0].at, n = blocks[blocks.length - 1].at + 128 - start;
    const l = new Array(n).fill(0), r = new Array(n).fill(0);
    for (const b of blocks) {
      if (!b.l) continue;
      for (let i = 0; i < 128; i++) {
        l[b.at - start + i] = Math.round(b.l[i] * 32768);
        r[b.at - start + i] = Math.round(b.r[i] * 32768);
      }
    }
    return { first: start, left: l, right: r };
  });
  return { first, frames: left.map((l, i) => [l, right[i]]) };
}

const silent = ([l, r]) => l === 0 && r === 0;
const same = (a, b) => a[0] === b[0] && a[1] === b[1];
function firstSound(frames, from = 0) {
  let i = from;
  while (i < frames.length && silent(frames[i])) i++;
  return i;
}
// The first sound after `from` that follows at least `gap` silent frames.
function soundAfterSilence(frames, from, gap) {
  for (let i = from; i < frames.length;) {
    const j = i;
    while (i < frames.length && silent(frames[i])) i++;
    if (i - j >= gap && i < frames.length) return i;
    if (i === j) i++;
  }
  return -1;
}
// A frame `f` frames into a tail of `n`, faded as the kit fades: (n - f) / n
// of its level, towards zero.
const faded = ([l, r], f, n = TAIL) => [Math.trunc(l * (n - f) / n), Math.trunc(r * (n - f) / n)];

// Where `frames` from `start` on is `tune` from its first sound, cut and
// faded out over a tail: the frame after the tail. Fails saying where the
// two part.
function expectTuneThenTail(frames, start, tune, label) {
  let d = 0;
  while (d < tune.length && start + d < frames.length && same(frames[start + d], tune[d])) d++;
  assert.ok(d > RATE / 2, `${label}: only ${d} frames as the headless reader plays them`);
  // The fade leaves the tail's first frame as it is: the cut is at d or
  // up to a tail before it.
  for (let cut = d; cut >= Math.max(0, d - TAIL); cut--) {
    let f = 0;
    while (f < TAIL && same(frames[start + cut + f], faded(tune[cut + f], f))) f++;
    if (f === TAIL) return start + cut + TAIL;
  }
  assert.fail(`${label}: the ${d} frames as the headless reader's end in no faded tail`);
}

describe('the page\'s sound', () => {
  // Tune 1 stopped by button 2; tune 2 chosen, then tune 3 in its place;
  // button 2. The output plays each tune as the headless reader mixes it
  // up to the stop, then the kit's faded tail, then silence or at once
  // the next tune.
  test('plays a stop and a tune change as the headless reader\'s WAV, sample for sample', async () => {
    const STOP = `click left ${BUTTON_2.join(' ')}`, LIST = `click left ${BUTTON_1.join(' ')}`;
    // Each tune from its start, long enough, and a stop of tune 1.
    const tune1 = headlessWav('tune1', ['wait 4000']);
    const tune2 = headlessWav('tune2', ['wait 1000', STOP, 'wait 300', LIST, 'key down', 'key enter',
      'wait 4000']);
    const tune3 = headlessWav('tune3', ['wait 1000', STOP, 'wait 300', LIST, 'key down', 'key down',
      'key enter', 'wait 4000']);
    // The first tune after the one that starts the run, or that one.
    const fromStart = (wav, gap) => wav.slice(gap ? soundAfterSilence(wav, firstSound(wav), gap) : firstSound(wav));
    const [t1, t2, t3] = [fromStart(tune1), fromStart(tune2, RATE / 10), fromStart(tune3, RATE / 10)];
    // The kit's fade as this test states it is the headless reader's.
    const end = expectTuneThenTail(tune2, firstSound(tune2), t1, 'headless stop');
    assert.ok(tune2.slice(end, end + RATE / 10).every(silent), 'headless: silence after the tail');

    const page = await openPage();
    await startMusic(page);
    await sleep(1500);
    await page.mouse.click(...at(...BUTTON_2));
    await sleep(700);
    await page.mouse.click(...at(...BUTTON_1));
    await sleep(300);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await sleep(1500);
    await page.mouse.click(...at(...BUTTON_1));
    await sleep(300);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await sleep(1500);
    await page.mouse.click(...at(...BUTTON_2));
    // The output sleeps after the tail; the last blocks reach the test.
    await page.waitForFunction(() => window.contexts.at(-1).state === 'suspended',
                               { timeout: 5000, polling: 50 });
    await sleep(200);
    const { frames } = await recording(page);

    const end1 = expectTuneThenTail(frames, firstSound(frames), t1, 'tune 1');
    const start2 = soundAfterSilence(frames, end1, RATE / 10);
    assert.ok(start2 > 0, 'silence after tune 1, then tune 2');
    const end2 = expectTuneThenTail(frames, start2, t2, 'tune 2');
    // Tune 3 follows the tail at once: only the kit's first silent frames
    // of the tune lie between (a frame or a few; an opening that queued
    // silence before the music left thousands).
    const start3 = firstSound(frames, end2);
    assert.ok(start3 - end2 < 16, `${start3 - end2} silent frames between tune 2's tail and tune 3`);
    const end3 = expectTuneThenTail(frames, start3, t3, 'tune 3');
    assert.ok(frames.length - end3 > 2048 && frames.slice(end3).every(silent),
              'silence after the last stop');
    const audio = await page.evaluate(() => ({ ...FoliantPage.state.audio }));
    assert.equal(audio.starved, 0);
    assert.deepEqual(page.problems, []);
    await page.close();
  });

  test('pauses a hidden page\'s music and schedules nothing; shown, the music goes on', async () => {
    const page = await openPage();
    await startMusic(page);
    await sleep(1000);
    const look = () => page.evaluate(() => ({
      timers: window.calls.timers, animation: window.calls.frames, frames: FoliantPage.state.frames,
      refills: FoliantPage.state.audio.refills, played: FoliantPage.state.audio.played,
      starved: FoliantPage.state.audio.starved, output: window.contexts.at(-1).state,
      hidden: document.hidden }));
    const other = await browser.newPage();
    await other.bringToFront();
    await sleep(300);
    const hidden = await look();
    await sleep(2000);
    const later = await look();
    assert.equal(hidden.hidden, true);
    assert.equal(later.output, 'suspended');
    for (const what of ['timers', 'animation', 'frames', 'refills', 'played']) {
      assert.equal(later[what], hidden[what], `${what} while hidden`);
    }
    await page.bringToFront();
    await page.waitForFunction((played) => FoliantPage.state.audio.played > played + 44100,
                               { timeout: 5000, polling: 100 }, later.played);
    const shown = await look();
    assert.equal(shown.output, 'running');
    assert.ok(shown.refills > later.refills, 'the reader mixes again');
    // From where it paused: no frame lost or skipped.
    assert.equal(shown.starved, 0);
    assert.ok(await page.evaluate(() => FoliantPage.state.audio.peak > 0.01));
    assert.deepEqual(page.problems, []);
    await other.close();
    await page.close();
  });

  test('mutes by the button and M, sets the volume, and remembers both', async () => {
    const page = await openPage();
    await startMusic(page);
    // The loudest sample the output plays over the next 0.3 s (from a
    // quantum on: the blocks before may still be on their way).
    const loudest = async () => {
      const from = await page.evaluate(() => {
        const c = window.contexts.at(-1);
        return Math.ceil(c.currentTime * c.sampleRate) + 2048;
      });
      await sleep(300);
      return page.evaluate((first) => Math.max(0, ...window.recorded.filter((b) => b.l && b.at >= first)
          .map((b) => Math.max(...b.l.map(Math.abs), ...b.r.map(Math.abs)))), from);
    };
    const state = () => page.evaluate(() => ({ label: document.getElementById('mute').textContent,
      pressed: document.getElementById('mute').getAttribute('aria-pressed'),
      volume: document.getElementById('volume').value, canvas: document.activeElement.id }));
    assert.ok(await loudest() > 0.01);
    await page.click('#mute');
    assert.deepEqual(await state(), { label: 'Unmute', pressed: 'true', volume: '100', canvas: 'screen' });
    assert.equal(await loudest(), 0);
    await page.keyboard.press('KeyM');
    assert.equal((await state()).pressed, 'false');
    assert.ok(await loudest() > 0.01);
    await page.keyboard.press('KeyM');
    // The slider: half the level, and moving it up unmutes.
    await page.$eval('#volume', (e) => {
      e.value = '50';
      e.dispatchEvent(new Event('input', { bubbles: true }));
    });
    assert.equal((await state()).pressed, 'false');
    assert.ok(await page.evaluate(() => FoliantPage.state.audio.peak > 0.01));
    await page.keyboard.press('KeyM');
    await page.reload();
    await page.waitForFunction(() => window.FoliantPage && FoliantPage.state.phase === 'veil');
    assert.deepEqual(await page.evaluate(() => [localStorage.getItem('foliant.muted'),
      localStorage.getItem('foliant.volume')]), ['1', '0.5']);
    await startMusic(page);
    const after = await state();
    assert.deepEqual([after.label, after.pressed, after.volume], ['Unmute', 'true', '50']);
    assert.equal(await loudest(), 0);
    assert.deepEqual(page.problems, []);
    await page.close();
  });
});
