// The screen as text, for screen readers and for reading in large type:
// a copy in the page of what the reader's text view says the screen shows
// (the title screen's menu, a list with its lit line, an article page
// with its heading and lines), always in the page and visually hidden, or
// shown beside or below the canvas in text mode. A polite live region
// tells what changed: the page or list moved to, or the line lit; a redraw
// of the same screen tells nothing.
'use strict';

const FoliantMirror = (() => {
  const WORDS = {
    en: {
      region: 'Screen text',
      title: 'Title screen',
      menu: ['Section 1', 'Section 2', 'Section 3', 'Section 4', 'Exit'],
      section: (n) => `Section ${n}`,
      contents: (n) => `Section ${n}, contents`,
      tunes: 'Tunes',
      back: 'Back',
      page: (p, n) => `page ${p} of ${n}`,
      lit: (label, k, n) => `${label}, ${k} of ${n}`,
      textMode: 'Text mode',
      textModeTitle: 'Show the screen as large text beside the picture',
      screen: 'The reader\'s screen',
    },
    pl: {
      region: 'Tekst ekranu',
      title: 'Ekran tytułowy',
      menu: ['Dział 1', 'Dział 2', 'Dział 3', 'Dział 4', 'Koniec'],
      section: (n) => `Dział ${n}`,
      contents: (n) => `Dział ${n}, spis treści`,
      tunes: 'Melodie',
      back: 'Powrót',
      page: (p, n) => `strona ${p} z ${n}`,
      lit: (label, k, n) => `${label}, ${k} z ${n}`,
      textMode: 'Tryb tekstowy',
      textModeTitle: 'Pokaż ekran jako duży tekst obok obrazu',
      screen: 'Ekran czytnika',
    },
  };
  const KEPT = 'foliant.textMode';

  // The screen a view describes: its kind, its name (the canvas's label and
  // the live region's words), the heading and the lines or list items.
  function describe(view, T) {
    const lines = view.lines.split('\n');
    // A list's text ends with its last title's line end.
    if (!(view.page > 0)) while (lines.length && lines[lines.length - 1] === '') lines.pop();
    if (view.page > 0 && view.entry > 0) {
      const where = view.pages > 0 ? T.page(view.page, view.pages) : T.page(view.page, '?');
      const name = [T.section(view.section), view.title, where].filter(Boolean).join(', ');
      return { kind: 'page', name, heading: name, lines };
    }
    if (lines.length === 0) {
      return { kind: 'menu', name: T.title, heading: T.title, items: T.menu, lit: view.lit - 1 };
    }
    // A list: its back line first, then its entries.
    const name = view.section > 0 ? T.contents(view.section) : T.tunes;
    return { kind: 'list', name, heading: name, items: [T.back, ...lines.map((l) => l.trim())],
      lit: view.lit };
  }

  function create({ lang, canvas, region, live, toggle }) {
    const T = WORDS[lang] || WORDS.en;
    region.setAttribute('aria-label', T.region);
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', T.screen);
    toggle.textContent = T.textMode;
    toggle.title = T.textModeTitle;
    let shown = null;  // the screen the mirror shows: { kind, name, lit, ... }

    function render(screen) {
      const heading = document.createElement('h2');
      heading.textContent = screen.heading;
      const parts = [heading];
      if (screen.kind === 'page') {
        const text = document.createElement('div');
        text.className = 'page-text';
        for (const line of screen.lines) {
          const p = document.createElement('p');
          p.textContent = line;
          text.appendChild(p);
        }
        parts.push(text);
      } else {
        const list = document.createElement('ul');
        list.className = screen.kind;
        screen.items.forEach((item, i) => {
          const li = document.createElement('li');
          li.textContent = item;
          if (i === screen.lit) li.setAttribute('aria-current', 'true');
          list.appendChild(li);
        });
        parts.push(list);
      }
      region.replaceChildren(...parts);
    }

    // Moves the light of the shown list or menu without building it again.
    function relight(lit) {
      const items = region.querySelectorAll('li');
      items.forEach((li, i) => {
        if (i === lit) li.setAttribute('aria-current', 'true');
        else li.removeAttribute('aria-current');
      });
    }

    function announce(text) {
      live.textContent = text;
    }

    return {
      words: T,
      // The reader's view of the screen changed (a new page or list, or the
      // light moved).
      update(view) {
        const screen = describe(view, T);
        const same = shown && shown.kind === screen.kind && shown.heading === screen.heading &&
            JSON.stringify(shown.lines || shown.items) === JSON.stringify(screen.lines || screen.items);
        if (same && shown.lit === screen.lit) return;
        canvas.setAttribute('aria-label', screen.name);
        if (same) {
          relight(screen.lit);
          const item = screen.items && screen.items[screen.lit];
          if (item !== undefined) announce(T.lit(item, screen.lit + 1, screen.items.length));
        } else {
          render(screen);
          const item = screen.items && screen.items[screen.lit];
          announce(item !== undefined && screen.kind !== 'page'
            ? `${screen.name}. ${T.lit(item, screen.lit + 1, screen.items.length)}` : screen.name);
        }
        shown = screen;
      },
      // The reader ended: the mirror holds nothing.
      clear() {
        shown = null;
        region.replaceChildren();
        live.textContent = '';
        canvas.setAttribute('aria-label', T.screen);
      },
      // Text mode: the mirror shown as large text; remembered.
      setTextMode(on, remember) {
        document.body.classList.toggle('text-mode', on);
        toggle.setAttribute('aria-pressed', on ? 'true' : 'false');
        if (remember) {
          try {
            localStorage.setItem(KEPT, on ? '1' : '0');
          } catch (err) { /* storage refused: the switch still works */ }
        }
      },
      // ?text=1 (or ?text=0) wins and is remembered; else what was kept.
      initialTextMode(query) {
        const asked = query.get('text');
        if (asked === '1' || asked === '0') return { on: asked === '1', remember: true };
        try {
          return { on: localStorage.getItem(KEPT) === '1', remember: false };
        } catch (err) {
          return { on: false, remember: false };
        }
      },
    };
  }

  return { create, describe, WORDS };
})();
window.FoliantMirror = FoliantMirror;
