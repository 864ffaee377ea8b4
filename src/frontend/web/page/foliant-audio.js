// The reader's audio output on the audio thread: plays the chunks the page
// posts (interleaved stereo, 32-bit float) and tells the page every 2,048
// frames how many it has played, the loudest sample it heard and how many
// frames it had to fill with silence since the first chunk came (dropouts).
'use strict';

class FoliantOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0;
    this.played = 0;
    this.peak = 0;
    this.since = 0;
    this.started = false;
    this.starved = 0;
    this.port.onmessage = (m) => {
      this.chunks.push(m.data);
      this.started = true;
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const l = out[0], r = out[1] || out[0];
    for (let i = 0; i < l.length; i++) {
      const chunk = this.chunks[0];
      if (!chunk) {
        l[i] = 0;
        r[i] = 0;
        if (this.started) this.starved++;
        continue;
      }
      l[i] = chunk[this.offset];
      r[i] = chunk[this.offset + 1];
      const loud = Math.max(Math.abs(l[i]), Math.abs(r[i]));
      if (loud > this.peak) this.peak = loud;
      this.offset += 2;
      if (this.offset >= chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
      this.played++;
    }
    this.since += l.length;
    if (this.since >= 2048) {
      this.port.postMessage({ played: this.played, peak: this.peak, starved: this.starved });
      this.peak = 0;
      this.since = 0;
    }
    return true;
  }
}

registerProcessor('foliant-output', FoliantOutput);
