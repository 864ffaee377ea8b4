// The page around the reader: it finds the issue (the page's ?issue=URL,
// files dropped or chosen, else the bundled sample), waits for the start
// gesture, puts the files into the reader's file system and runs it; it
// keeps the event queue the reader takes its input from, draws the frames
// the reader hands over, and plays its audio through Web Audio. Its own
// words are in the browser's language, Polish or English.
'use strict';

const FoliantPage = (() => {
  const W = 640, H = 480;
  const TUNES = ['m1.dat', 'm2.dat', 'm3.dat'];
  const CFG = 'MIDAS.CFG';
  const DIR = '/issue';
  // The event types of web_host.cc.
  const EV = { keyDown: 1, keyUp: 2, move: 3, buttonDown: 4, buttonUp: 5, tap: 6, brk: 7, close: 8,
    redraw: 9, hidden: 10, shown: 11 };

  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const ctx2d = canvas.getContext('2d', { alpha: false });

  // --- the page's words -------------------------------------------------

  // The file kinds of the reader's caps (main.cc: foliant_file_cap).
  const ISSUE = 0, TUNE = 1, CONFIG = 2;
  const WORDS = {
    en: {
      start: 'Click to start',
      dropHint: 'or drop an issue file with its tunes (m1.dat to m3.dat, MIDAS.CFG) here, or',
      choose: 'choose files',
      full: 'Full screen',
      fullTitle: 'Full screen (F11, Alt+Enter)',
      mute: 'Mute',
      unmute: 'Unmute',
      muteTitle: 'Mute the music (M)',
      volume: 'Volume',
      again: 'Start again',
      chooseIssue: 'Drop or choose an issue file',
      noCfg: 'no MIDAS.CFG: 44,100 Hz stereo',
      loading: 'Loading…',
      reading: (name) => `Reading ${name}…`,
      startsWhenRead: 'The reader starts as soon as the files are read.',
      loadFailed: 'The issue could not be loaded',
      startFailed: 'The issue could not be started',
      ended: 'The reader has ended.',
      endedWith: (code) => `The reader ended with exit code ${code}.`,
      readerFailed: (why) => `The reader could not be loaded: ${why}`,
      stopped: (why) => `The reader stopped on an internal error: ${why}`,
      noIssueFile: 'no issue file among the files (only tunes or MIDAS.CFG)',
      notFetched: (url, why) => `${url}: cannot be fetched (${why})`,
      noAnswer: (url, s) => `${url}: nothing came for ${s} s (the server does not answer)`,
      tooSlow: (url, s) => `${url}: not received within ${s} s (the server sends too slowly)`,
      bytes: (n) => `${n.toLocaleString('en')} bytes`,
      kinds: ['an issue file', 'a tune', 'MIDAS.CFG'],
      tooBig: (what, kind, cap, size) => (size
        ? `${what} is ${size}, larger than ${kind} can be (${cap} at most)`
        : `${what} is larger than ${kind} can be (${cap} at most)`),
      resume: (sec, entry, page) => `Continue at section ${sec}, entry ${entry}, page ${page}`,
      offline: 'Available offline',
      trace: 'Download the trace',
      badName: {
        slash: (name) => `${name}: a file name cannot hold "/"`,
        control: (name) => `${name}: a file name cannot hold control characters`,
        dots: (name) => `${name} is no file name`,
      },
    },
    pl: {
      start: 'Kliknij, aby zacząć',
      dropHint: 'albo upuść tu plik numeru z jego melodiami (m1.dat do m3.dat, MIDAS.CFG), albo',
      choose: 'wybierz pliki',
      full: 'Pełny ekran',
      fullTitle: 'Pełny ekran (F11, Alt+Enter)',
      mute: 'Wycisz',
      unmute: 'Włącz dźwięk',
      muteTitle: 'Wycisz muzykę (M)',
      volume: 'Głośność',
      again: 'Zacznij od nowa',
      chooseIssue: 'Upuść albo wybierz plik numeru',
      noCfg: 'bez MIDAS.CFG: 44 100 Hz, stereo',
      loading: 'Wczytywanie…',
      reading: (name) => `Wczytywanie: ${name}…`,
      startsWhenRead: 'Czytnik ruszy, gdy tylko pliki zostaną wczytane.',
      loadFailed: 'Nie udało się wczytać numeru',
      startFailed: 'Nie udało się uruchomić numeru',
      ended: 'Czytnik zakończył pracę.',
      endedWith: (code) => `Czytnik zakończył pracę z kodem wyjścia ${code}.`,
      readerFailed: (why) => `Nie udało się wczytać czytnika: ${why}`,
      stopped: (why) => `Czytnik zatrzymał się na błędzie wewnętrznym: ${why}`,
      noIssueFile: 'wśród plików nie ma pliku numeru (są tylko melodie albo MIDAS.CFG)',
      notFetched: (url, why) => `${url}: nie można pobrać (${why})`,
      noAnswer: (url, s) => `${url}: przez ${s} s nic nie nadeszło (serwer nie odpowiada)`,
      tooSlow: (url, s) => `${url}: nie nadszedł w ciągu ${s} s (serwer wysyła za wolno)`,
      bytes: (n) => `${n.toLocaleString('pl')} B`,
      kinds: ['plik numeru', 'melodia', 'MIDAS.CFG'],
      tooBig: (what, kind, cap, size) => (size
        ? `${what} ma ${size}, więcej, niż może mieć ${kind} (najwyżej ${cap})`
        : `${what} ma więcej, niż może mieć ${kind} (najwyżej ${cap})`),
      resume: (sec, entry, page) => `Czytaj dalej: dział ${sec}, pozycja ${entry}, strona ${page}`,
      offline: 'Dostępny bez sieci',
      trace: 'Pobierz ślad',
      badName: {
        slash: (name) => `${name}: nazwa pliku nie może zawierać „/”`,
        control: (name) => `${name}: nazwa pliku nie może zawierać znaków sterujących`,
        dots: (name) => `${name} nie jest nazwą pliku`,
      },
    },
  };

  // The first of the browser's languages the page speaks, else English.
  function pageLanguage(tags) {
    for (const tag of tags) {
      const primary = String(tag).toLowerCase().split('-')[0];
      if (Object.prototype.hasOwnProperty.call(WORDS, primary)) return primary;
    }
    return 'en';
  }
  const LANG = pageLanguage(navigator.languages && navigator.languages.length
    ? navigator.languages : [navigator.language || 'en']);
  const T = WORDS[LANG];
  document.documentElement.lang = LANG;
  // ?trace=1: the run's trace, kept in memory and offered at the end.
  const TRACE = new URLSearchParams(location.search).get('trace') === '1';
  const mirror = FoliantMirror.create({ lang: LANG, canvas, region: $('mirror'), live: $('live'),
    toggle: $('textmode') });
  for (const el of document.querySelectorAll('[data-words]')) el.textContent = T[el.dataset.words];
  $('full').title = T.fullTitle;
  $('mute').title = T.muteTitle;
  $('volume').setAttribute('aria-label', T.volume);
  $('volume').title = T.volume;

  // What the page shows and does, for a person and for the tests.
  const state = {
    lang: LANG,       // the language of the page's own words
    phase: 'loading',  // loading, veil, running, ended
    reading: null,    // the name of the issue being fetched or read
    loadError: null,  // why the issue could not be loaded (shown on the veil)
    exitCode: null,
    lines: [],        // the reader's console lines of this run
    errors: [],       // what the reader wrote to stderr
    frames: 0,        // frames drawn
    veilAt: null,     // when the veil was first shown (ms since navigation)
    keyAt: null,      // when the last key went down
    presentedAt: null,  // when the last frame was drawn
    issue: null,      // { name, files: Map(name -> Uint8Array), origin, archive }
    issues: [],       // the issues inside an archive, as the reader found them
    member: '',       // the one chosen of several
    open: '',         // the URL's #S/E/P of this run ('' for the title screen)
    notice: null,     // what the reader told of it (a target the issue lacks)
    shownText: '',    // the text the screen shows, as UTF-8 (Ctrl+C copies it)
    view: null,       // what the reader's text view says the screen shows
    issueKey: null,   // the issue's SHA-256 (or checksum), the key of its place
    resume: null,     // the place kept for the issue: [section, entry, page]
    offline: false,   // the issue is kept for reading offline
    trace: null,      // with ?trace=1: the trace's lines of this run, as they came
    speaking: false,  // F5's speech is on
    audio: null,      // the audio output's figures (foliant-audio.js)
    timers: 0,        // timers the reader's waits set
  };

  // --- the event queue --------------------------------------------------

  const queue = [];
  let waiter = null;
  function push(e) {
    if (state.phase !== 'running') return;
    queue.push(e);
    if (waiter) waiter();
  }
  function wait(ms) {
    if (queue.length) return Promise.resolve();
    return new Promise((resolve) => {
      let timer = null;
      waiter = () => {
        waiter = null;
        if (timer !== null) clearTimeout(timer);
        resolve();
      };
      if (ms >= 0) {
        state.timers++;
        timer = setTimeout(waiter, ms);
      }
    });
  }

  // --- the screen -------------------------------------------------------

  // The largest whole multiple of 640x480 in device pixels that fits the
  // stage (the window less the controls), sharp. Smaller than 1x, or where
  // the width is what limits and whole pixels would leave more than a
  // quarter of it empty (a phone held upright), the screen fills the stage
  // smoothly scaled.
  function fit() {
    const dpr = window.devicePixelRatio || 1;
    const stage = $('stage');
    const dw = stage.clientWidth * dpr, dh = stage.clientHeight * dpr;
    const most = Math.min(dw / W, dh / H);
    const whole = Math.floor(most);
    const narrow = dw / W <= dh / H && whole * W < 0.75 * dw;
    const smooth = whole < 1 || narrow;
    const scale = smooth ? most : whole;
    canvas.style.width = (W * scale / dpr) + 'px';
    canvas.style.height = (H * scale / dpr) + 'px';
    canvas.classList.toggle('smooth', smooth);
  }

  function present(rgba) {
    ctx2d.putImageData(new ImageData(new Uint8ClampedArray(rgba), W, H), 0, 0);
    state.frames++;
    state.presentedAt = performance.now();
  }

  // A point of the page as a screen pixel, through the canvas's scaling.
  function screenPoint(e) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * W / r.width);
    const y = Math.floor((e.clientY - r.top) * H / r.height);
    return [Math.min(Math.max(x, 0), W - 1), Math.min(Math.max(y, 0), H - 1)];
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }

  // --- input ------------------------------------------------------------

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
        (e.getModifierState && e.getModifierState('CapsLock') ? 8 : 0);
  }

  // Keys the browser keeps: reload with a modifier, its developer tools,
  // Tab to the page's controls.
  function browserKey(e) {
    return (e.code === 'F5' && (e.ctrlKey || e.shiftKey || e.altKey)) || e.code === 'F12' ||
        e.metaKey || (e.code === 'Tab' && !e.altKey) ||
        (e.ctrlKey && ['KeyR', 'KeyW', 'KeyT', 'KeyN', 'KeyL'].includes(e.code));
  }

  // F5 reads the shown text aloud or stops it, Esc stops it; both still
  // reach the reader, as in the window.
  function speechKey(e) {
    if (e.type !== 'keydown' || e.repeat || e.ctrlKey || e.shiftKey || e.altKey) return;
    if (e.code === 'F5') speech.toggle(state.shownText);
    else if (e.code === 'Escape') speech.stop();
  }

  // Ctrl+C (Cmd+C on a Mac) copies the text the screen shows: through the
  // asynchronous clipboard where the page is a secure context, else (a
  // plain http:// server) through a copy command the page's copy handler
  // fills. The key still reaches the reader.
  function copyKey(e) {
    return e.type === 'keydown' && (e.code === 'KeyC' || e.key === 'c' || e.key === 'C') &&
        (e.ctrlKey || e.metaKey) && !e.altKey && !e.repeat;
  }

  function copyShownText() {
    const text = state.shownText;
    if (!text) return;
    const byCommand = () => {
      if (!document.execCommand('copy')) console.warn('foliant: the browser refused to copy');
    };
    if (window.isSecureContext && navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(text).catch((err) => {
        console.warn(`foliant: cannot copy to the clipboard: ${err.message}`);
        byCommand();
      });
    } else {
      byCommand();
    }
  }

  // The page's own copy (the copy command above, or the browser's menu
  // while the reader runs) takes the shown text.
  function onCopy(e) {
    if (state.phase !== 'running' || !state.shownText) return;
    e.clipboardData.setData('text/plain', state.shownText);
    e.preventDefault();
  }

  function onKey(e) {
    if (state.phase !== 'running') return;
    // A key on one of the page's controls is the control's.
    if (e.target instanceof Element && e.target.closest('#bar')) return;
    const down = e.type === 'keydown';
    speechKey(e);
    if (copyKey(e)) copyShownText();
    if ((e.code === 'Enter' || e.code === 'NumpadEnter') && e.altKey || e.code === 'F11') {
      e.preventDefault();
      if (down && !e.repeat) toggleFullscreen();
      return;
    }
    if (e.code === 'Pause') {
      e.preventDefault();
      if (down && e.ctrlKey && !e.repeat) push({ type: EV.brk });
      return;
    }
    if (browserKey(e)) return;
    if (muteKey(e)) {
      e.preventDefault();
      if (down && !e.repeat) audio.setMuted(!audio.muted);
      return;
    }
    e.preventDefault();  // no scrolling on arrows or Space, no browser shortcuts
    if (down) state.keyAt = performance.now();
    push({ type: down ? EV.keyDown : EV.keyUp, a: modifiers(e), code: e.code });
  }

  // Touch: swipes, taps and drags (foliant-touch.js).
  const touch = FoliantTouch.create({
    width: () => canvas.getBoundingClientRect().width,
    move: (p) => {
      const [x, y] = screenPoint(p);
      push({ type: EV.move, a: x, b: y });
    },
    tap: (p) => {
      const [x, y] = screenPoint(p);
      push({ type: EV.tap, a: x, b: y });
    },
    key: (code) => {
      state.keyAt = performance.now();
      push({ type: EV.keyDown, a: 0, code });
      push({ type: EV.keyUp, a: 0, code });
    },
  });

  // The mouse buttons held as the reader has them (bits of the pointer
  // events' `buttons`): a button pressed or let go while another is held
  // comes as a pointermove, so every event's buttons are looked at.
  let held = 0;
  const BUTTONS = [[1, 0], [4, 1], [2, 2]];  // the bit of `buttons`, the button's number
  function onPointer(e) {
    if (state.phase !== 'running') return;
    if (e.pointerType === 'touch') {
      e.preventDefault();
      touch.handle(e);
      return;
    }
    const [x, y] = screenPoint(e);
    const now = e.type === 'pointercancel' ? 0 : e.buttons;
    if (e.type === 'pointermove' && now === held) {
      push({ type: EV.move, a: x, b: y });
      return;
    }
    if (e.type === 'pointerdown' || e.type === 'pointerup' || now !== held) {
      e.preventDefault();
      if (e.type === 'pointerdown') canvas.focus({ preventScroll: true });
    }
    for (const [bit, button] of BUTTONS) {
      if ((now & bit) === (held & bit)) continue;
      push({ type: now & bit ? EV.buttonDown : EV.buttonUp, a: x, b: y, c: button });
    }
    held = now;
  }

  // --- audio ------------------------------------------------------------

  // The reader's audio device (foliant-audio.js), made in the start
  // gesture; its figures are the page's state.audio.
  const audio = FoliantAudio.make();
  state.audio = audio.stats;

  // Hidden (another tab, the phone locked), the page costs nothing: the
  // output stops where it is, and the reader's clock and its mixing wait
  // (web_host.cc) until the page is shown again.
  function onVisibility() {
    if (document.hidden) {
      audio.pause();
      push({ type: EV.hidden });
    } else {
      push({ type: EV.shown });
      audio.resume();
    }
  }

  // The mute button and the volume slider beside the full-screen button.
  function showSound() {
    const mute = $('mute');
    mute.textContent = audio.muted ? T.unmute : T.mute;
    mute.setAttribute('aria-pressed', audio.muted ? 'true' : 'false');
    $('volume').value = String(Math.round(audio.volume * 100));
  }

  function watchSound() {
    audio.onchange = showSound;
    $('mute').addEventListener('click', () => {
      audio.setMuted(!audio.muted);
      canvas.focus({ preventScroll: true });
    });
    $('volume').addEventListener('input', (e) => {
      audio.setVolume(Number(e.target.value) / 100);
      if (audio.muted && Number(e.target.value) > 0) audio.setMuted(false);
    });
    document.addEventListener('visibilitychange', onVisibility);
    showSound();
  }

  // M (no Ctrl, Alt or Cmd) mutes and unmutes, as the button does.
  function muteKey(e) {
    return e.code === 'KeyM' && !e.ctrlKey && !e.altKey && !e.metaKey;
  }

  // F5's speech (foliant-speech.js), the music lowered under it.
  const speech = FoliantSpeech.create({
    duck: (on) => {
      state.speaking = on;
      audio.duck(on);
    },
  });

  // --- the issue's files ------------------------------------------------

  const baseName = (path) => path.split('/').pop();
  const isCompanion = (name) => TUNES.includes(name.toLowerCase()) || name.toUpperCase() === CFG;
  const kindOf = (name) => (!isCompanion(name) ? ISSUE : name.toUpperCase() === CFG ? CONFIG : TUNE);
  // A name as a message quotes it: at most 80 characters, control
  // characters escaped.
  const quoted = (name) => JSON.stringify(name.length > 80 ? `${name.slice(0, 80)}…` : name);

  // The largest file of each kind the page reads ([issue, tune, MIDAS.CFG]),
  // the reader's word on it once the reader is loaded.
  let capsKnown;
  const caps = new Promise((resolve) => { capsKnown = resolve; });
  const tooBig = (what, kind, cap, size) =>
    new Error(T.tooBig(what, T.kinds[kind], T.bytes(cap), size === undefined ? undefined : T.bytes(size)));

  // How long a fetch may take: each file within `deadline` ms (60 s, or the
  // page's ?timeout=SECONDS for a slow archive), and nothing coming for
  // `stall` ms (15 s, at most half the deadline) ends it sooner.
  const FETCH = (() => {
    const asked = Number(new URLSearchParams(location.search).get('timeout'));
    const deadline = asked > 0 && asked <= 3600 ? asked * 1000 : 60000;
    return { deadline, stall: Math.min(deadline / 2, 15000) };
  })();

  // The file at `url`, streamed up to its cap, or null for an optional file
  // the server does not have.
  async function fetchFile(url, kind, optional) {
    const controller = new AbortController();
    let timedOut = null;
    const abortWith = (why) => {
      timedOut = why;
      controller.abort();
    };
    const deadline = setTimeout(() => abortWith(T.tooSlow(url, FETCH.deadline / 1000)), FETCH.deadline);
    let stall = null;
    const alive = () => {
      clearTimeout(stall);
      stall = setTimeout(() => abortWith(T.noAnswer(url, FETCH.stall / 1000)), FETCH.stall);
    };
    const failed = (err) => new Error(timedOut || T.notFetched(url, err.message));
    try {
      alive();
      let response;
      try {
        response = await fetch(url, { signal: controller.signal });
      } catch (err) {
        if (optional && !timedOut) return null;
        throw failed(err);
      }
      if (!response.ok) {
        controller.abort();
        if (optional) return null;
        throw new Error(T.notFetched(url, `${response.status} ${response.statusText}`.trim()));
      }
      // The reader's caps come with the reader; its loading counts as no stall.
      clearTimeout(stall);
      const cap = (await caps)[kind];
      const declared = Number(response.headers.get('Content-Length'));
      if (declared > cap) {
        controller.abort();
        throw tooBig(url, kind, cap, declared);
      }
      const chunks = [];
      let total = 0;
      try {
        if (!response.body) {
          chunks.push(new Uint8Array(await response.arrayBuffer()));
          total = chunks[0].byteLength;
        } else {
          const reader = response.body.getReader();
          for (;;) {
            alive();
            const part = await reader.read();
            if (part.done) break;
            total += part.value.byteLength;
            if (total > cap) break;
            chunks.push(part.value);
          }
        }
      } catch (err) {
        throw failed(err);
      }
      if (total > cap) {
        controller.abort();
        throw tooBig(url, kind, cap);
      }
      const bytes = new Uint8Array(total);
      let at = 0;
      for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.byteLength;
      }
      return bytes;
    } finally {
      clearTimeout(deadline);
      clearTimeout(stall);
    }
  }

  // The name of the issue at `url`, as the veil shows it and the reader's
  // file system holds it.
  function issueName(url) {
    const raw = baseName(url.pathname);
    try {
      return decodeURIComponent(raw) || 'issue';
    } catch (err) {
      return raw;
    }
  }

  // A zip archive: its members, read by foliant-zip.js, loaded only now,
  // each under the cap of its kind. An archive itself is fetched up to
  // the largest cap.
  const isZip = (b) => b.length >= 4 && b[0] === 0x50 && b[1] === 0x4b && (b[2] === 3 || b[2] === 5);
  const isZipName = (name) => /\.zip$/i.test(name);
  // The archive's own bytes stay with it: its key for the place kept, and
  // what is kept offline when it came from this site (`url`).
  async function archiveIssue(name, bytes, origin, url = undefined) {
    const { readZip } = await import('./foliant-zip.js');
    const limits = await caps;
    const { members, notes } = await readZip(bytes, name, (leaf) => limits[kindOf(leaf)]);
    for (const note of notes) console.warn(`foliant: ${name}: passed over ${note}`);
    return { name, files: new Map(members), origin, archive: true, notes, bytes, url };
  }

  // The issue at `url` with the tunes and MIDAS.CFG beside it.
  async function fetchIssue(url, origin) {
    let issueUrl;
    try {
      issueUrl = new URL(url, location.href);
    } catch (err) {
      throw new Error(T.notFetched(url, err.message));
    }
    const files = new Map();
    const name = issueName(issueUrl);
    files.set(name, await fetchFile(issueUrl, isZipName(name) ? TUNE : ISSUE, false));
    if (isZip(files.get(name))) return archiveIssue(name, files.get(name), origin, issueUrl.href);
    await Promise.all([...TUNES, CFG].map(async (companion) => {
      const data = await fetchFile(new URL(companion, issueUrl), kindOf(companion), true);
      if (data) files.set(companion, data);
    }));
    return { name, files, origin, url: issueUrl.href };
  }

  // Dropped or chosen files: the issue and its companions together, each
  // looked at against its cap before any is read.
  async function readFiles(all) {
    if (all.length === 1 && isZipName(all[0].name)) {
      if (all[0].size > (await caps)[TUNE]) throw tooBig(all[0].name, TUNE, (await caps)[TUNE], all[0].size);
      const bytes = new Uint8Array(await all[0].arrayBuffer());
      if (isZip(bytes)) return archiveIssue(all[0].name, bytes, 'files');
    }
    const issue = all.find((f) => !isCompanion(f.name));
    if (!issue) throw new Error(T.noIssueFile);
    const chosen = [issue, ...all.filter((f) => isCompanion(f.name))];
    const limits = await caps;
    for (const f of chosen) {
      const kind = kindOf(f.name);
      if (f.size > limits[kind]) throw tooBig(f.name, kind, limits[kind], f.size);
    }
    const files = new Map();
    for (const f of chosen) {
      const data = new Uint8Array(await f.arrayBuffer());
      // A file that grew after it was chosen.
      if (data.byteLength > limits[kindOf(f.name)]) throw tooBig(f.name, kindOf(f.name), limits[kindOf(f.name)]);
      files.set(f.name, data);
    }
    return { name: issue.name, files, origin: 'files' };
  }

  // Why `name` cannot be a file of the reader's file system, or null.
  function nameFault(name) {
    if (name.includes('/')) return T.badName.slash(quoted(name));
    if (/[\u0000-\u001f\u007f]/.test(name)) return T.badName.control(quoted(name));
    if (name === '' || name === '.' || name === '..') return T.badName.dots(quoted(name));
    return null;
  }

  function writeIssue(FS, issue) {
    // An archive's members keep their folders, each part a name of its own.
    for (const name of issue.files.keys()) {
      for (const part of issue.archive ? name.split('/') : [name]) {
        const fault = nameFault(part);
        if (fault) throw new Error(fault);
      }
    }
    const clear = (dir) => {
      for (const name of FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const p = `${dir}/${name}`;
        if (FS.isDir(FS.stat(p).mode)) { clear(p); FS.rmdir(p); } else FS.unlink(p);
      }
    };
    try {
      clear(DIR);
    } catch (err) {
      FS.mkdir(DIR);
    }
    for (const [name, data] of issue.files) {
      const parts = name.split('/');
      for (let i = 1; i < parts.length; i++) {
        const d = `${DIR}/${parts.slice(0, i).join('/')}`;
        if (!FS.analyzePath(d).exists) FS.mkdir(d);
      }
      FS.writeFile(`${DIR}/${name}`, data);
    }
    return issue.archive ? DIR : `${DIR}/${issue.name}`;
  }

  // --- the run ------------------------------------------------------------

  let module = null;        // the reader, once loaded
  let loadModule = null;    // loads it (again, after it stopped on an error)
  let generation = 0;       // the issue being read: a later one replaces it
  let wantStart = false;    // the start gesture came before the files or the reader
  let running = false;      // a program is in the reader's memory
  let startAt = null;       // the place the start opens instead of the URL's ("S/E/P")
  let offlineReady = Promise.resolve(false);  // the service worker keeps the site

  // The veil as the state has it: the issue and the start, the files being
  // read, or why the issue could not be loaded.
  function renderVeil() {
    const error = state.loadError;
    const title = $('veil-start');
    title.textContent = error ? T.loadFailed : T.start;
    title.classList.toggle('error', !!error);
    const name = state.issue ? state.issue.name : state.reading;
    $('issue-name').textContent = error || name === null ? T.chooseIssue : name;
    const note = $('veil-note');
    note.classList.toggle('error', !!error);
    note.setAttribute('role', error ? 'alert' : 'status');
    let text = '';
    if (error) {
      text = error;
    } else if (state.reading !== null || !module) {
      text = state.reading !== null ? T.reading(state.reading) : T.loading;
      if (wantStart) text += ` ${T.startsWhenRead}`;
    } else if (state.issue && state.issue.archive) {
      text = state.issue.notes.map((n) => `passed over ${n}`).join('; ');
    } else if (state.issue && !state.issue.files.has(CFG)) {
      text = T.noCfg;
    }
    note.textContent = text;
    // The place kept for this issue, unless the URL names one.
    const resume = $('resume');
    const place = !error && state.issue && !location.hash.replace(/^#/, '') ? state.resume : null;
    resume.hidden = !place;
    if (place) resume.textContent = T.resume(...place);
    $('veil-offline').textContent = !error && state.issue && state.offline ? T.offline : '';
  }

  function showVeil() {
    if (state.phase !== 'loading') state.phase = 'veil';
    $('end').hidden = true;
    $('veil').hidden = false;
    renderVeil();
  }

  function showEnd(text) {
    state.phase = 'ended';
    $('end-text').textContent = text;
    $('veil').hidden = true;
    $('end').hidden = false;
    $('bar').hidden = true;
    canvas.classList.remove('nopointer');
    speech.stop();
    mirror.clear();
    offerTrace();
    fit();
    $('again').focus();
  }

  // The reader and the files are there (or the files could not be read):
  // the page shows the veil, or starts when the gesture came first.
  function settle() {
    if (running || !module || state.reading !== null) {
      if (!running) renderVeil();
      return;
    }
    if (state.phase === 'loading') {
      state.phase = 'veil';
      state.veilAt = performance.now();
    }
    if (wantStart && state.issue) {
      wantStart = false;
      start();
      return;
    }
    wantStart = false;
    renderVeil();
  }

  // Reads the issue `name` with `read` in place of the one before.
  function load(name, read) {
    const mine = ++generation;
    state.issue = null;
    state.issues = [];
    state.member = '';
    state.loadError = null;
    state.reading = name;
    showVeil();
    state.issueKey = null;
    state.resume = null;
    state.offline = false;
    read().then((issue) => {
      if (mine !== generation) return;
      state.issue = issue;
      state.reading = null;
      settle();
      keep(issue, mine);
    }, (err) => {
      if (mine !== generation) return;
      state.reading = null;
      state.loadError = err.message;
      wantStart = false;
      settle();
    });
  }

  // The issue's key and the place kept for it; an issue read from this site
  // kept for reading offline.
  function keep(issue, mine) {
    const bytes = issue.archive ? issue.bytes : issue.files.get(issue.name);
    FoliantOffline.issueKey(bytes).then((key) => {
      if (mine !== generation) return;
      state.issueKey = key;
      state.resume = FoliantOffline.place(key);
      if (!running) renderVeil();
    });
    if (!issue.url) return;
    Promise.all([offlineReady, FoliantOffline.keepIssue(issue.url, issue)]).then(([worker, kept]) => {
      if (mine !== generation) return;
      state.offline = worker && kept;
      if (!running) renderVeil();
    });
  }

  // The URL's #S/E/P as the reader takes it; a malformed escape stays as
  // it is, for the reader to refuse by name.
  function hashTarget() {
    const raw = location.hash.replace(/^#/, '');
    try {
      return decodeURIComponent(raw);
    } catch (err) {
      return raw;
    }
  }

  // The start gesture: the reader starts now, or as soon as the files
  // being read and the reader are there; the veil says why not when there
  // is nothing to start.
  function requestStart(place = null) {
    if (running || state.phase === 'running' || state.phase === 'ended') return;
    startAt = place;
    if (state.loadError || (!state.issue && state.reading === null)) return;
    audio.prepare();
    if (!module || state.reading !== null) {
      wantStart = true;
      renderVeil();
      return;
    }
    start();
  }

  function start() {
    if (running || !module || !state.issue) return;
    let path;
    try {
      path = writeIssue(module.FS, state.issue);
    } catch (err) {
      showEnd(`${T.startFailed}: ${err.message}`);
      return;
    }
    state.phase = 'running';
    state.exitCode = null;
    state.lines = [];
    state.errors = [];
    state.notice = null;
    state.shownText = '';
    state.view = null;
    state.trace = TRACE ? [] : null;
    held = 0;  // a new PC holds no button
    queue.length = 0;
    $('notice').hidden = true;
    $('veil').hidden = true;
    $('bar').hidden = false;
    fit();
    canvas.focus({ preventScroll: true });
    // #S/E/P (or #S, #S/E): the reader walks there from the title screen;
    // "continue" on the veil walks to the place kept.
    state.open = startAt || hashTarget();
    startAt = null;
    running = true;
    const args = [...(TRACE ? ['--trace'] : []), ...(state.open ? ['--open', state.open] : [])];
    if (state.issue.archive) {
      if (state.member) args.push('--member', state.member);
      args.push('--archive', state.issue.name);
    }
    // An archive's members follow its folder, by their names inside.
    args.push(path, ...(state.issue.archive ? state.issue.files.keys() : []));
    try {
      module.callMain(args);
    } catch (err) {
      stopped(err);
    }
  }

  // With ?trace=1 the end offers the run's trace as a file.
  function offerTrace() {
    const link = $('trace');
    if (link.href) URL.revokeObjectURL(link.href);
    link.hidden = !state.trace;
    if (!state.trace) {
      link.removeAttribute('href');
      return;
    }
    link.href = URL.createObjectURL(new Blob(state.trace, { type: 'application/x-ndjson' }));
  }

  // What the reader's text view says the screen shows: the mirror, the
  // place kept.
  function shownView(view) {
    state.view = view;
    mirror.update(view);
    if (view.section > 0 && view.entry > 0 && view.page > 0 && state.issueKey) {
      FoliantOffline.keepPlace(state.issueKey, view.section, view.entry, view.page);
      state.resume = [view.section, view.entry, view.page];  // "Start again" offers it
    }
  }

  function ended(code) {
    running = false;
    state.exitCode = code;
    audio.close();
    const text = [...state.lines, ...state.errors].join('\n');
    showEnd(text || (code === 0 ? T.ended : T.endedWith(code)));
    // An archive of several issues: the list to choose from.
    const list = $('issues');
    list.replaceChildren();
    if (state.issue && state.issue.archive && state.issues.length > 1 && !state.member) {
      for (const name of state.issues) {
        const b = document.createElement('button');
        b.type = 'button';
        b.textContent = name;
        b.addEventListener('click', () => { state.member = name; showVeil(); start(); });
        list.append(b);
      }
    }
  }

  // The reader's memory is no longer fit to run in: the end says why, and
  // a fresh reader is loaded for "Start again".
  function stopped(err) {
    if (!running) return;
    running = false;
    module = null;
    audio.close();
    showEnd(T.stopped((err && err.message) || String(err)));
    loadModule();
  }

  async function boot(factory) {
    window.addEventListener('resize', () => { fit(); push({ type: EV.redraw }); });
    // The stage changes without the window too: the notice, the controls,
    // text mode.
    if (window.ResizeObserver) new ResizeObserver(() => fit()).observe($('stage'));
    document.addEventListener('fullscreenchange', fit);
    // A change of the device pixel ratio (zoom, another monitor) fires no resize.
    const watchRatio = () => {
      matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
        fit();
        watchRatio();
      }, { once: true });
    };
    watchRatio();
    window.addEventListener('keydown', onKey);
    window.addEventListener('keyup', onKey);
    document.addEventListener('copy', onCopy);
    for (const t of ['pointerdown', 'pointermove', 'pointerup', 'pointercancel']) {
      canvas.addEventListener(t, onPointer);
    }
    canvas.addEventListener('contextmenu', (e) => e.preventDefault());
    $('full').addEventListener('click', () => {
      toggleFullscreen();
      canvas.focus({ preventScroll: true });
    });
    const textMode = mirror.initialTextMode(new URLSearchParams(location.search));
    mirror.setTextMode(textMode.on, textMode.remember);
    $('textmode').addEventListener('click', () => {
      mirror.setTextMode(!document.body.classList.contains('text-mode'), true);
      fit();
      push({ type: EV.redraw });
      canvas.focus({ preventScroll: true });
    });
    // Nothing of the browser's own on a touch of the canvas (iOS takes no
    // touch-action for its gestures).
    for (const t of ['touchstart', 'touchmove']) {
      canvas.addEventListener(t, (e) => e.preventDefault(), { passive: false });
    }
    $('resume').addEventListener('click', (e) => {
      e.stopPropagation();
      if (state.resume) requestStart(state.resume.join('/'));
    });
    watchSound();
    $('veil').addEventListener('click', (e) => {
      if (e.target.closest('label, input, button')) return;
      requestStart();
    });
    $('veil').addEventListener('keydown', (e) => {
      if (e.target.closest('button, label, input')) return;  // the control's own
      if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); requestStart(); }
    });
    $('again').addEventListener('click', () => showVeil());
    $('notice').addEventListener('click', () => { $('notice').hidden = true; });
    let readerFailed = false;
    const take = (list) => {
      const all = [...list];
      if (running || readerFailed || !all.length) return;
      const issue = all.find((f) => !isCompanion(f.name));
      load(issue ? issue.name : '', () => readFiles(all));
    };
    $('picker').addEventListener('change', (e) => {
      take(e.target.files);
      e.target.value = '';  // the same file chosen again is read again
    });
    const veil = $('veil');
    for (const target of [veil, document.body]) {
      target.addEventListener('dragover', (e) => {
        e.preventDefault();
        veil.classList.add('dragging');
      });
      target.addEventListener('dragleave', () => veil.classList.remove('dragging'));
      target.addEventListener('drop', (e) => {
        e.preventDefault();
        veil.classList.remove('dragging');
        take(e.dataTransfer.files);
      });
    }
    // A trap of the reader's code that no call of the page caught.
    window.addEventListener('error', (e) => {
      if (running && e.error instanceof WebAssembly.RuntimeError) stopped(e.error);
    });
    window.addEventListener('unhandledrejection', (e) => {
      if (running && e.reason instanceof WebAssembly.RuntimeError) stopped(e.reason);
    });
    fit();

    const moduleArg = {
      foliant: {
        takeEvent: () => queue.shift() || null,
        wait,
        present,
        pointerHidden: (hidden) => canvas.classList.toggle('nopointer', !!hidden),
        consoleLine: (line) => state.lines.push(line),
        shownText: (text) => {
          state.shownText = text;
          speech.stop();  // another page or list ends the speech
        },
        shownView,
        trace: (text) => { if (state.trace) state.trace.push(text); },
        notice: (text) => {
          state.notice = text;
          $('notice').textContent = text;
          $('notice').hidden = false;
        },
        ended,
        issues: (names) => { state.issues = names; },
        audio,
      },
      print: (text) => console.log(text),
      printErr: (text) => { state.errors.push(text); console.warn(text); },
      onAbort: (what) => stopped(new Error(String(what))),
    };
    loadModule = async () => {
      try {
        const loaded = await factory(Object.assign({}, moduleArg));
        capsKnown([ISSUE, TUNE, CONFIG].map((kind) => loaded._foliant_file_cap(kind)));
        module = loaded;
      } catch (err) {
        readerFailed = true;
        generation++;
        showEnd(T.readerFailed(err.message || err));
        $('again').hidden = true;
        return;
      }
      settle();
    };
    offlineReady = FoliantOffline.register();
    const wanted = new URLSearchParams(location.search).get('issue');
    const url = wanted || 'sample/sample.issue';
    let name = url;
    try {
      name = issueName(new URL(url, location.href));
    } catch (err) { /* fetchIssue says why */ }
    load(name, () => fetchIssue(url, wanted ? 'url' : 'sample'));
    await loadModule();
  }

  return { boot, state };
})();
window.FoliantPage = FoliantPage;
