// The page's half of the console device (web/canvas_console.cpp): the
// cells drawn into the canvas with the font's glyphs in the PC's colours,
// key presses queued for the viewer, the document put into the file
// system before the run, and the run's end shown under the screen. Built
// in front of the program's own JS (emcc --pre-js), so it runs first.
'use strict';

const COLUMNS = 80;
const ROWS = 25;
const CELLS = COLUMNS * ROWS;
const GLYPH_WIDTH = 8;
const GLYPH_HEIGHT = 16;
const FONT_FILE = 'font-8x16.bin';
const FONT_BYTES = 256 * GLYPH_HEIGHT;
// The document's name in the page's file system and beside the page.
const DOCUMENT_NAME = 'THEDOC.\u25A0\u2261\u25A0';
// The 16 colours of the VGA text palette, as red, green and blue.
const PALETTE = [
  [0x00, 0x00, 0x00], [0x00, 0x00, 0xAA], [0x00, 0xAA, 0x00], [0x00, 0xAA, 0xAA],
  [0xAA, 0x00, 0x00], [0xAA, 0x00, 0xAA], [0xAA, 0x55, 0x00], [0xAA, 0xAA, 0xAA],
  [0x55, 0x55, 0x55], [0x55, 0x55, 0xFF], [0x55, 0xFF, 0x55], [0x55, 0xFF, 0xFF],
  [0xFF, 0x55, 0x55], [0xFF, 0x55, 0xFF], [0xFF, 0xFF, 0x55], [0xFF, 0xFF, 0xFF],
];
const START_COLOURS = 0x07;  // light grey on black
// The cursor is the PC's: the cell's two lowest pixel rows but the very
// last, in its foreground colour.
const CURSOR_FIRST_ROW = 13;
const CURSOR_LAST_ROW = 14;
// A turn of the wheel is three lines, as a terminal sends it: three
// cursor keys. Browsers report a notch as 3 lines, or as 50 to 100
// pixels; a touchpad's small moves add up to one.
const WHEEL_KEYS = 3;
const PIXELS_A_NOTCH = 50;
const LINES_A_NOTCH = 3;
const SHIFT_BIT = 1, ALT_BIT = 2, CTRL_BIT = 4;
// HTTP answers that mean the document is not there, rather than that it
// cannot be read.
const MISSING_STATUSES = [404, 410];

class Page {
  constructor() {
    this.cells = new Uint16Array(CELLS).fill(0x20 | (START_COLOURS << 8));
    this.cursor = {column: 1, row: 1};
    this.keys = [];
    this.keyWaiter = null;
    this.running = false;
    this.waiting = false;    // the program awaits a key
    this.status = null;      // the exit status, once the run has ended
    this.reportColours = null;
    this.bells = 0;
    this.sleeps = 0;
    this.glyphCache = new Map();
    this.wheelDelta = 0;
    this.typed = 0;          // key presses queued since the start
    this.cellsSent = 0;      // cells the program has sent to be drawn
    this.lastKeyAt = null;   // when the last one was, and when the run ended
    this.endedAt = null;
  }

  ready() {
    return this.context !== undefined && this.font !== undefined;
  }

  attach(canvas, statusLine, restart) {
    this.canvas = canvas;
    this.context = canvas.getContext('2d', {alpha: false});
    this.statusLine = statusLine;
    this.restart = restart;
    canvas.width = COLUMNS * GLYPH_WIDTH;
    canvas.height = ROWS * GLYPH_HEIGHT;
    canvas.addEventListener('keydown', event => this.onKeyDown(event));
    canvas.addEventListener('wheel', event => this.onWheel(event), {passive: false});
    canvas.addEventListener('mousedown', () => canvas.focus());
    restart.addEventListener('click', () => location.reload());
    window.addEventListener('resize', () => this.fit());
    this.fit();
    for (let i = 0; i < CELLS; ++i) {
      this.drawCell(i);
    }
    canvas.focus();
  }

  // Whole pixels: the screen as large as fits in the window, in a whole
  // number of device pixels per pixel of the font, never below one.
  fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = document.documentElement.clientHeight -
        (this.statusLine ? this.statusLine.parentElement.offsetHeight : 0);
    const across = Math.floor(window.innerWidth * ratio / this.canvas.width);
    const down = Math.floor(room * ratio / this.canvas.height);
    const scale = Math.max(1, Math.min(across, down));
    this.canvas.style.width = `${this.canvas.width * scale / ratio}px`;
    this.canvas.style.height = `${this.canvas.height * scale / ratio}px`;
  }

  // The glyph of a cell value (character | colours << 8) as pixels.
  glyph(value) {
    let image = this.glyphCache.get(value);
    if (image) {
      return image;
    }
    image = this.context.createImageData(GLYPH_WIDTH, GLYPH_HEIGHT);
    const character = value & 0xFF;
    const foreground = PALETTE[(value >> 8) & 0x0F];
    const background = PALETTE[(value >> 12) & 0x07];
    for (let y = 0; y < GLYPH_HEIGHT; ++y) {
      const bits = this.font[character * GLYPH_HEIGHT + y];
      for (let x = 0; x < GLYPH_WIDTH; ++x) {
        const colour = (bits & (0x80 >> x)) ? foreground : background;
        image.data.set([colour[0], colour[1], colour[2], 0xFF], (y * GLYPH_WIDTH + x) * 4);
      }
    }
    this.glyphCache.set(value, image);
    return image;
  }

  drawCell(index) {
    const x = (index % COLUMNS) * GLYPH_WIDTH;
    const y = Math.floor(index / COLUMNS) * GLYPH_HEIGHT;
    this.context.putImageData(this.glyph(this.cells[index]), x, y);
    if (index === this.cursorIndex()) {
      const colour = PALETTE[(this.cells[index] >> 8) & 0x0F];
      this.context.fillStyle = `rgb(${colour[0]}, ${colour[1]}, ${colour[2]})`;
      this.context.fillRect(x, y + CURSOR_FIRST_ROW, GLYPH_WIDTH,
                            CURSOR_LAST_ROW - CURSOR_FIRST_ROW + 1);
    }
  }

  cursorIndex() {
    return (this.cursor.row - 1) * COLUMNS + this.cursor.column - 1;
  }

  // Pairs of (index, value): only the cells that changed are drawn.
  drawCells(changes) {
    this.cellsSent += changes.length / 2;
    for (let i = 0; i < changes.length; i += 2) {
      this.cells[changes[i]] = changes[i + 1];
      this.drawCell(changes[i]);
    }
  }

  moveCursor(column, row) {
    const before = this.cursorIndex();
    this.cursor = {column, row};
    if (before !== this.cursorIndex()) {
      this.drawCell(before);
      this.drawCell(this.cursorIndex());
    }
  }

  ringBell() {
    ++this.bells;
  }

  // While the viewer has the focus every key it can be given is its own,
  // the browser's shortcuts (F5, Ctrl-R, Tab) too; once the run is over,
  // Enter starts it again and the rest are the browser's.
  onKeyDown(event) {
    if (!this.running) {
      if (this.status !== null && event.key === 'Enter') {
        event.preventDefault();
        location.reload();
      }
      return;
    }
    event.preventDefault();
    this.queueKey(event.key, (event.shiftKey ? SHIFT_BIT : 0) | (event.altKey ? ALT_BIT : 0) |
                                 (event.ctrlKey ? CTRL_BIT : 0));
  }

  onWheel(event) {
    if (!this.running) {
      return;
    }
    event.preventDefault();
    const perNotch = event.deltaMode === WheelEvent.DOM_DELTA_LINE ? LINES_A_NOTCH
        : event.deltaMode === WheelEvent.DOM_DELTA_PAGE ? 1 / ROWS : PIXELS_A_NOTCH;
    this.wheelDelta += event.deltaY / perNotch;
    for (; this.wheelDelta >= 1; --this.wheelDelta) {
      for (let i = 0; i < WHEEL_KEYS; ++i) this.queueKey('ArrowDown', 0);
    }
    for (; this.wheelDelta <= -1; ++this.wheelDelta) {
      for (let i = 0; i < WHEEL_KEYS; ++i) this.queueKey('ArrowUp', 0);
    }
  }

  queueKey(key, modifiers) {
    this.keys.push({key, modifiers});
    ++this.typed;
    this.lastKeyAt = performance.now();
    if (this.keyWaiter) {
      const wake = this.keyWaiter;
      this.keyWaiter = null;
      this.waiting = false;
      wake();
    }
  }

  nextKey(name, size) {
    const next = this.keys.shift();
    if (!next) {
      return -1;
    }
    stringToUTF8(next.key, name, size);
    return next.modifiers;
  }

  discardKeys() {
    this.keys.length = 0;
  }

  keyTyped() {
    if (this.keys.length > 0) {
      return Promise.resolve();
    }
    return new Promise(resolve => {
      this.keyWaiter = resolve;
      this.waiting = true;
    });
  }

  sleep(milliseconds) {
    ++this.sleeps;
    return new Promise(resolve => setTimeout(resolve, milliseconds));
  }

  release(colours) {
    this.running = false;
    this.reportColours = colours >= 0 ? colours : null;
  }

  // The report, written where the cursor stands as a terminal writes it:
  // a carriage return goes to column 1, a line feed down a row, scrolling
  // the screen up past the last; every other byte is drawn.
  writeReport(text) {
    const colours = this.reportColours === null ? START_COLOURS : this.reportColours;
    for (const c of text + '\n') {
      if (c === '\r') {
        this.moveCursor(1, this.cursor.row);
      } else if (c === '\n') {
        this.lineFeed(colours);
      } else {
        this.drawCells([this.cursorIndex(), (c.charCodeAt(0) & 0xFF) | (colours << 8)]);
        if (this.cursor.column === COLUMNS) {
          this.moveCursor(1, this.cursor.row);
          this.lineFeed(colours);
        } else {
          this.moveCursor(this.cursor.column + 1, this.cursor.row);
        }
      }
    }
  }

  lineFeed(colours) {
    if (this.cursor.row < ROWS) {
      this.moveCursor(this.cursor.column, this.cursor.row + 1);
      return;
    }
    this.cells.copyWithin(0, COLUMNS);
    this.cells.fill(0x20 | (colours << 8), CELLS - COLUMNS);
    for (let i = 0; i < CELLS; ++i) {
      this.drawCell(i);
    }
  }

  ended(status) {
    this.endedAt = performance.now();
    this.running = false;
    this.waiting = false;
    this.status = status;
    document.title = `docview \u2014 exit status ${status}`;
    this.statusLine.textContent = `docview ended with exit status ${status}.`;
    this.restart.hidden = false;
  }

  // The document named in the page's address (?doc=), or the one beside
  // the page: one that is not there leaves none, one that cannot be had
  // is there but cannot be read, as a file the system denies.
  async loadDocument() {
    const named = new URLSearchParams(location.search).get('doc');
    const url = named !== null ? named : encodeURIComponent(DOCUMENT_NAME);
    let answer;
    try {
      answer = await fetch(url, {cache: 'no-store'});
    } catch (error) {
      answer = null;
    }
    if (answer && MISSING_STATUSES.includes(answer.status)) {
      return;
    }
    let bytes = new Uint8Array(0);
    let readable = false;
    if (answer && answer.ok) {
      try {
        bytes = new Uint8Array(await answer.arrayBuffer());
        readable = true;
      } catch (error) {
        readable = false;
      }
    }
    FS.writeFile('/' + DOCUMENT_NAME, bytes);
    if (!readable) {
      FS.chmod('/' + DOCUMENT_NAME, 0);
    }
  }

  async loadFont() {
    const answer = await fetch(FONT_FILE);
    const bytes = new Uint8Array(await answer.arrayBuffer());
    if (!answer.ok || bytes.length !== FONT_BYTES) {
      throw new Error(`the font ${FONT_FILE} cannot be loaded`);
    }
    this.font = bytes;
  }
}

// A page opened from its file may not fetch its own files: say so where
// the reader looks, rather than leave the screen blank.
const SERVED_ONLY = 'docview\'s page must come from a web server: make web-demo serves it';
if (location.protocol === 'file:') {
  document.getElementById('status').textContent = SERVED_ONLY;
}

Module.page = new Page();
Module.preRun = [() => {
  addRunDependency('docview-page');
  const page = Module.page;
  Promise.all([page.loadFont(), page.loadDocument()]).then(() => {
    page.attach(document.getElementById('screen'), document.getElementById('status'),
                document.getElementById('restart'));
    page.running = true;
    removeRunDependency('docview-page');
  }, error => {
    console.error('docview:', error.message);
    page.statusLine = document.getElementById('status');
    page.statusLine.textContent = `docview cannot start: ${error.message}`;
  });
}];
Module.print = text => Module.page.writeReport(text);
// The run ends through exit, which throws its ExitStatus from wherever the
// program last resumed: that is the end, not a fault, and is not reported.
const isExit = reason => reason instanceof ExitStatus;
window.addEventListener('error', event => {
  if (isExit(event.error)) event.preventDefault();
});
window.addEventListener('unhandledrejection', event => {
  if (isExit(event.reason)) event.preventDefault();
});
Module.onExit = status => Module.page.ended(status);
// The page's view of the run, for its tests: the cells as characters and
// colours, the cursor, and whether the viewer awaits a key.
window.docview = {
  cells: () => Array.from(Module.page.cells, value => [value & 0xFF, value >> 8]),
  cursor: () => Module.page.cursor,
  waiting: () => Module.page.waiting && Module.page.keys.length === 0,
  typed: () => Module.page.typed,
  cellsSent: () => Module.page.cellsSent,
  status: () => Module.page.status,
  sleeps: () => Module.page.sleeps,
  // From the last key press to the end of the run, in milliseconds.
  endingTime: () => Module.page.endedAt - Module.page.lastKeyAt,
};
