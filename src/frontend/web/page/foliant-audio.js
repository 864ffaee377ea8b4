// The reader's audio device on a web page. The reader mixes its music in
// chunks of half a second (web_host.cc); each chunk becomes one buffer
// that the browser's audio thread plays at its place on the output's
// clock, right after the one before, so no script runs while the music
// plays and the main thread wakes only to mix the next chunk.
//
// A stop cuts the queued chunks shortly after the frame playing now and
// plays the faded tail the reader makes from there; the next device's
// music follows that tail without a gap. Hidden, the page suspends the
// output, and the music goes on where it was when the page is shown again.
// Volume and mute are the page's own, remembered in the browser's storage;
// speech lowers the music under it.
'use strict';

const FoliantAudio = (() => {
  // A chunk must be in place this long before its start, else the output
  // may be past it already: the audio thread renders a burst of quanta at
  // a time (its base latency), and its clock moves on by a burst at once.
  const GUARD_S = 0.003;
  // A device's first chunk starts this long after it came (the music
  // after a dropout too).
  const OPEN_LEAD_S = 0.02;
  // An output that sleeps renders a few bursts at once to fill its device
  // as it wakes: the first chunk then starts this much later still.
  const WAKE_LEAD_S = 0.1;
  // A stop cuts the sound this long after the frame playing now: far
  // enough ahead that the cut and the tail are in place before the output
  // gets there, near enough that the sound ends within 50 ms.
  const CUT_LEAD_S = 0.017;
  // The output is suspended this long after the last sound has played
  // (after the start gesture: this long after it, when nothing played).
  const SUSPEND_AFTER_MS = 100;
  const SUSPEND_UNUSED_MS = 5000;
  // The peak is of the last this many frames played.
  const PEAK_FRAMES = 2048;
  const STORE = { volume: 'foliant.volume', muted: 'foliant.muted' };
  // The music's level while speech plays (64 of 256, as in the window).
  const DUCKED = 0.25;

  function stored(key, fallback) {
    try {
      const v = window.localStorage.getItem(key);
      return v === null ? fallback : v;
    } catch (err) {
      return fallback;  // storage refused (a private window, a sandbox)
    }
  }
  function store(key, value) {
    try {
      window.localStorage.setItem(key, String(value));
    } catch (err) { /* not remembered */ }
  }

  function make() {
    const out = {
      context: null,
      gain: null,
      dev: null,       // the open device: { rate, channels, base, pushed, chunks }
      lastEnd: 0,      // the output frame where all scheduled sound ends
      hidden: false,
      suspendTimer: null,
      volume: Math.min(1, Math.max(0, Number(stored(STORE.volume, '1')) || 0)),
      muted: stored(STORE.muted, '0') === '1',
      ducked: false,   // lowered under speech
      onchange: null,  // called when the volume or mute changed
      // What the page and the tests read.
      stats: {
        mode: null, open: false, rate: 0, pushed: 0, starved: 0, refills: 0, timers: 0, ducked: false,
        get played() { return out.played(); },
        get peak() { return out.peak(); },
      },
    };

    // The output's frame at the start of the render quantum to come.
    const nowFrame = () => Math.ceil(out.context.currentTime * out.context.sampleRate);
    // Frames of `s` seconds beyond the output's burst.
    const beyondBurst = (s) => Math.ceil((s + (out.context.baseLatency || 0.01)) * out.context.sampleRate);
    // Frames from now to a first chunk's start.
    const openLead = () => beyondBurst(OPEN_LEAD_S) +
        (out.context.state === 'running' ? 0 : Math.ceil(WAKE_LEAD_S * out.context.sampleRate));
    // The output's time of frame `frame`. (Most frames have no time that
    // the browser turns back into the frame exactly; a start a hair off a
    // frame is interpolated, changing the samples by a millionth of a
    // 16-bit step.)
    const at = (frame) => frame / out.context.sampleRate;

    function newContext(rate) {
      const AC = window.AudioContext || window.webkitAudioContext;
      let context;
      try {
        // The music is queued far ahead: the output may take its larger
        // bursts, which wake the audio threads half as often.
        context = new AC({ sampleRate: rate || 44100, latencyHint: 'playback' });
      } catch (err) {
        if (rate) throw err;
        context = new AC();
      }
      const gain = context.createGain();
      gain.connect(context.destination);
      if (out.context) out.context.close().catch(() => {});
      out.context = context;
      out.gain = gain;
      out.lastEnd = 0;
      applyVolume();
    }

    // The level of the page's volume, mute and speech; a change of the
    // speech's glides over 20 ms.
    function applyVolume(glide) {
      if (!out.gain) return;
      const level = out.muted ? 0 : out.volume * (out.ducked ? DUCKED : 1);
      if (glide) {
        out.gain.gain.setTargetAtTime(level, out.context.currentTime, 0.02);
      } else {
        out.gain.gain.cancelScheduledValues(0);
        out.gain.gain.value = level;
      }
    }

    function wake() {
      clearTimeout(out.suspendTimer);
      out.suspendTimer = null;
      if (!out.hidden) out.context.resume().catch(() => {});
    }

    // Nothing more to play: the output sleeps once the last sound is out,
    // so that a silent page keeps no audio thread busy.
    function sleepSoon(after = SUSPEND_AFTER_MS) {
      clearTimeout(out.suspendTimer);
      out.suspendTimer = null;
      if (!out.context || out.dev || out.hidden) return;
      const left = Math.max(0, at(out.lastEnd - nowFrame())) * 1000;
      out.stats.timers++;
      out.suspendTimer = setTimeout(() => {
        out.suspendTimer = null;
        if (!out.dev && !out.hidden) out.context.suspend().catch(() => {});
      }, left + after);
    }

    // Plays `samples` (16-bit, the device's channels) from device frame
    // `frame` on.
    function schedule(samples, frames, frame) {
      const d = out.dev;
      const buffer = out.context.createBuffer(2, frames, d.rate);
      const l = buffer.getChannelData(0), r = buffer.getChannelData(1);
      const c = d.channels;
      for (let i = 0; i < frames; i++) {
        l[i] = samples[i * c] / 32768;
        r[i] = samples[i * c + c - 1] / 32768;
      }
      const node = out.context.createBufferSource();
      node.buffer = buffer;
      node.connect(out.gain);
      node.start(at(d.base + frame));
      d.chunks.push({ node, frame, frames, l, r, stopped: frames });
      out.lastEnd = Math.max(out.lastEnd, d.base + frame + frames);
    }

    // The chunks the output has played to the end a while ago are let go
    // (the last ones stay for the peak).
    function forget() {
      const d = out.dev;
      const played = nowFrame() - d.base - PEAK_FRAMES;
      while (d.chunks.length && d.chunks[0].frame + d.chunks[0].stopped <= played) d.chunks.shift();
    }

    // Device frame `frame` would come too late: it plays shortly after now
    // instead, and once the music has begun the silence before it counts as
    // a dropout.
    function catchUp(frame) {
      const d = out.dev;
      if (d.base + frame >= nowFrame() + beyondBurst(GUARD_S)) return;
      const late = nowFrame() + openLead() - (d.base + frame);
      if (d.pushed > 0) out.stats.starved += late;
      d.base += late;
    }

    Object.assign(out, {
      // In the start gesture, as browsers require for sound.
      prepare() {
        if (!out.context) {
          if (!(window.AudioContext || window.webkitAudioContext)) return;
          newContext(0);
          out.stats.mode = 'chunks';
        }
        out.context.resume().catch(() => {});
        sleepSoon(SUSPEND_UNUSED_MS);
      },
      available() { return out.context ? 1 : 0; },
      channels() { return out.dev ? out.dev.channels : 2; },
      open(rate, channels) {
        if (!out.context) return 0;
        out.close();
        if (out.context.sampleRate !== rate) {
          // The page has had its gesture: a context of the kit's rate may start.
          try {
            newContext(rate);
          } catch (err) {
            return 0;
          }
        }
        wake();
        // Right after what still plays (a stopped tune's tail), else now.
        const base = Math.max(nowFrame() + openLead(), out.lastEnd);
        out.dev = { rate, channels, base, pushed: 0, chunks: [] };
        Object.assign(out.stats, { open: true, pushed: 0, starved: 0, rate });
        return 1;
      },
      // Frames pushed and not yet played.
      queued() {
        const d = out.dev;
        if (!d) return 0;
        catchUp(d.pushed);
        return Math.max(0, d.pushed - Math.max(0, nowFrame() - d.base));
      },
      push(samples, frames) {
        const d = out.dev;
        if (!d) return;
        catchUp(d.pushed);
        forget();
        schedule(samples, frames, d.pushed);
        d.pushed += frames;
        out.stats.pushed = d.pushed;
        out.stats.refills++;
      },
      // The device frame a stop cuts at, or -1 when nothing was pushed.
      cutFrame() {
        const d = out.dev;
        if (!d || !d.pushed) return -1;
        const frame = nowFrame() + beyondBurst(CUT_LEAD_S) - d.base;
        return Math.min(d.pushed, Math.max(0, frame));
      },
      // What was pushed from device frame `frame` on gives way to `samples`.
      replace(frame, samples, frames) {
        const d = out.dev;
        if (!d) return;
        for (const chunk of d.chunks) {
          if (chunk.frame >= frame) {
            chunk.node.stop();
            chunk.stopped = 0;
          } else if (chunk.frame + chunk.frames > frame) {
            chunk.node.stop(at(d.base + frame));
            chunk.stopped = frame - chunk.frame;
          }
        }
        d.chunks = d.chunks.filter((chunk) => chunk.stopped > 0);
        out.lastEnd = d.base + frame;
        schedule(samples, frames, frame);
        d.pushed = frame + frames;
        out.stats.pushed = d.pushed;
      },
      close() {
        if (!out.dev) return;
        out.lastDev = out.dev;
        out.dev = null;
        out.stats.open = false;
        sleepSoon();
      },
      // The page is hidden: the output stops where it is; shown, it goes on.
      pause() {
        out.hidden = true;
        clearTimeout(out.suspendTimer);
        out.suspendTimer = null;
        if (out.context) out.context.suspend().catch(() => {});
      },
      resume() {
        out.hidden = false;
        if (!out.context) return;
        if (out.dev || out.lastEnd > nowFrame()) out.context.resume().catch(() => {});
        sleepSoon();
      },
      // Frames of the open device played (of the last one, once closed).
      played() {
        const d = out.dev || out.lastDev;
        if (!d || !out.context) return 0;
        return Math.min(d.pushed, Math.max(0, nowFrame() - d.base));
      },
      // The loudest sample of the last frames the output played.
      peak() {
        const d = out.dev || out.lastDev;
        if (!d || !out.context) return 0;
        const end = nowFrame() - d.base, start = end - PEAK_FRAMES;
        let peak = 0;
        for (const chunk of d.chunks) {
          const from = Math.max(start, chunk.frame), to = Math.min(end, chunk.frame + chunk.stopped);
          for (let f = from; f < to; f++) {
            const i = f - chunk.frame;
            peak = Math.max(peak, Math.abs(chunk.l[i]), Math.abs(chunk.r[i]));
          }
        }
        return peak;
      },
      // Speech lowers the music under it, and raises it again.
      duck(on) {
        out.ducked = !!on;
        out.stats.ducked = out.ducked;
        applyVolume(true);
      },
      setVolume(v) {
        out.volume = Math.min(1, Math.max(0, v));
        store(STORE.volume, out.volume);
        applyVolume();
        if (out.onchange) out.onchange();
      },
      setMuted(m) {
        out.muted = !!m;
        store(STORE.muted, out.muted ? 1 : 0);
        applyVolume();
        if (out.onchange) out.onchange();
      },
    });
    return out;
  }

  return { make };
})();
window.FoliantAudio = FoliantAudio;
