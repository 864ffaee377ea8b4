// Touch on the canvas, as reading apps take it: a swipe left or right
// turns the page (the Right and Left keys), a swipe down goes back (Esc);
// a tap moves the pointer there and clicks; any other movement drags the
// pointer. A swipe travels at least a quarter of the canvas's width,
// mostly in its direction, and lifts within 400 ms; until a touch is known
// to be no swipe (it lasts longer), its movement is held back, so that a
// swipe does not drag the pointer over the lists and the menu on its way.
'use strict';

const FoliantTouch = (() => {
  const SWIPE_MS = 400;
  const MOVED_PX = 10;  // a touch that travels less is a tap

  // The key of a touch that went (dx, dy) CSS pixels in `ms` on a canvas
  // `width` pixels wide, or null when it is no swipe.
  function swipeKey(dx, dy, ms, width) {
    if (ms > SWIPE_MS) return null;
    const reach = width / 4;
    if (Math.abs(dx) >= reach && Math.abs(dx) > Math.abs(dy)) return dx < 0 ? 'ArrowRight' : 'ArrowLeft';
    if (dy >= reach && dy > Math.abs(dx)) return 'Escape';
    return null;
  }

  // `width()`: the canvas's width in CSS pixels; `move(e)`, `tap(e)` and
  // `key(code)` take what the touches come to (e: the event or the point
  // the touch is at, with clientX and clientY).
  function create({ width, move, tap, key }) {
    const touches = new Map();
    const drag = (t) => {
      t.dragging = true;
      move(t.last);
    };
    return {
      handle(e) {
        const now = e.timeStamp || performance.now();
        const point = { clientX: e.clientX, clientY: e.clientY };
        if (e.type === 'pointerdown') {
          const t = { x: e.clientX, y: e.clientY, at: now, last: point, moved: false, dragging: false };
          // A finger that rests past the swipe's time drags at once.
          t.timer = setTimeout(() => {
            t.timer = null;
            if (t.moved && !t.dragging) drag(t);
          }, SWIPE_MS);
          touches.set(e.pointerId, t);
          return;
        }
        const t = touches.get(e.pointerId);
        if (!t) return;
        t.last = point;
        if (Math.hypot(e.clientX - t.x, e.clientY - t.y) > MOVED_PX) t.moved = true;
        if (e.type === 'pointermove') {
          if (t.dragging) move(point);
          else if (t.moved && now - t.at > SWIPE_MS) drag(t);
          return;
        }
        touches.delete(e.pointerId);
        if (t.timer !== null) clearTimeout(t.timer);
        if (e.type !== 'pointerup') return;  // cancelled: the browser took it
        if (!t.moved) {
          tap(point);
          return;
        }
        const code = t.dragging ? null : swipeKey(e.clientX - t.x, e.clientY - t.y, now - t.at, width());
        if (code) key(code);
        else move(point);  // a short drag lands where the finger lifted
      },
    };
  }

  return { create, swipeKey, SWIPE_MS };
})();
window.FoliantTouch = FoliantTouch;
