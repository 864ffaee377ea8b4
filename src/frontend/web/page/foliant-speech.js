// Reading the shown text aloud through the browser's speech synthesis, as
// F5 does in the window: with a Polish voice where the browser has one,
// else with the voice the browser picks for Polish (its default where it
// has none; the console says so once). The music is lowered while it
// speaks; F5 again, Esc or another screen of text stops it.
'use strict';

const FoliantSpeech = (() => {
  // `duck(on)`: lowers the music (on) or gives it back its level.
  function create({ duck }) {
    // The browser's speech, looked up when used.
    const synth = () => window.speechSynthesis;
    let current = null;  // the utterance being spoken
    let told = false;

    const note = (text) => {
      if (!told) console.warn(`foliant: ${text}`);
      told = true;
    };

    function polishVoice() {
      const voices = synth().getVoices ? synth().getVoices() : [];
      return voices.find((v) => /^pl(-|_|$)/i.test(v.lang)) || null;
    }

    function stop() {
      if (!current) return;
      current = null;
      synth().cancel();
      duck(false);
    }

    function speak(text) {
      if (!synth() || !window.SpeechSynthesisUtterance) {
        note('the browser has no speech synthesis: F5 reads nothing');
        return;
      }
      const utterance = new SpeechSynthesisUtterance(text);
      utterance.lang = 'pl-PL';
      const voice = polishVoice();
      if (voice) utterance.voice = voice;
      else note('the browser has no Polish voice: its own voice for Polish reads the page');
      const done = () => {
        if (current !== utterance) return;
        current = null;
        duck(false);
      };
      utterance.onend = done;
      utterance.onerror = done;
      synth().cancel();
      current = utterance;
      duck(true);
      synth().speak(utterance);
    }

    return {
      // F5: speaks `text` (the shown text), or stops the speech.
      toggle(text) {
        if (current) stop();
        else if (text) speak(text);
      },
      stop,
      get speaking() { return current !== null; },
    };
  }

  return { create };
})();
window.FoliantSpeech = FoliantSpeech;
