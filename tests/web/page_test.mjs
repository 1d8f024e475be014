// The page (make web) in headless Chromium: every screen the viewer shows
// is read from the page's cells and compared whole with the expected
// screens the terminal's tests use (tests/screens/), and screenshots are
// compared pixel for pixel with the glyphs of the console fonts the page's
// font is made from. The page is served from this machine only.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';

import {PNG} from 'pngjs';
import puppeteer from 'puppeteer-core';

const PAGE_DIR = process.env.DOCVIEW_PAGE;
const PAGE_SCREEN = process.env.PAGE_SCREEN;
const SCREENS_DIR = process.env.SCREENS_DIR;
const CHROMIUM = process.env.CHROMIUM;

const COLUMNS = 80;
const ROWS = 25;
const GLYPH_WIDTH = 8;
const GLYPH_HEIGHT = 16;
// The fonts, in the order the page's font takes its glyphs from them.
const FONTS = ['FullGreek-VGA16', 'Uni2-VGA16'].map(
    name => `/usr/share/consolefonts/${name}.psf.gz`);
// Characters the fonts draw under another code point.
const DRAWN_AS = new Map([['\u25BA', '\u25B6'], ['\u25C4', '\u25C0']]);
// Blanks: a space, and the expected screens' marks for bytes 0 and 255.
const BLANKS = new Set([' ', '\u2400', '\u2423']);
// The VGA palette by PC colour number.
const PALETTE = [
  0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
];
// The PC's cursor: pixel rows 13 and 14 of its cell, in the foreground.
const CURSOR_ROWS = [13, 14];
// The closing banner: two sweeps of 79 frames, 13 ms before each, then a
// second's pause.
const BANNER_PAUSES = 2 * 79 + 1;
const BANNER_MS = 2 * 79 * 13 + 1000;
// How much later than that it may end on a busy machine, where the
// browser's timers fire late (each pause counts from the end of the one
// before, so lateness does not add up unless a frame misses a pause).
const BANNER_SLACK_MS = BANNER_MS;
const STATE_TIMEOUT_MS = 30000;

const numbered = n => `Line ${String(n).padStart(4, '0')} of the numbered document`;
const numberedLines = count =>
  Buffer.from(Array.from({length: count}, (_, i) => numbered(i + 1) + '\r\n').join(''), 'latin1');

// Documents the server has, by name under /docs/; "forbidden" is refused
// and "broken" cut off, both documents that cannot be read; any other
// name is not there.
const documents = new Map([
  ['numbered', numberedLines(1000)],
  ['long', numberedLines(1001)],
  ['glyphs', everyGlyph()],
]);

// Four lines of 64 bytes: every byte that a document can show as a glyph,
// and a '?' for each one the viewer obeys (the write controls and Ctrl-Z).
function everyGlyph() {
  const obeyed = new Set([7, 8, 10, 13, 26]);
  const lines = [];
  for (let line = 0; line < 4; ++line) {
    const bytes = Array.from({length: 64}, (_, i) => line * 64 + i)
                      .map(byte => (obeyed.has(byte) ? 0x3F : byte));
    lines.push(Buffer.from(bytes), Buffer.from('\r\n'));
  }
  return Buffer.concat(lines);
}

const CONTENT_TYPES = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm'};

function serve(request, response) {
  const url = new URL(request.url, 'http://localhost');
  const name = decodeURIComponent(url.pathname);
  if (name.startsWith('/docs/')) {
    const document = name.slice('/docs/'.length);
    if (document === 'forbidden') {
      response.writeHead(403).end();
    } else if (document === 'broken') {
      request.socket.destroy();
    } else if (documents.has(document)) {
      response.writeHead(200, {'Content-Type': 'application/octet-stream'});
      response.end(documents.get(document));
    } else {
      response.writeHead(404).end();
    }
    return;
  }
  const file = path.join(PAGE_DIR, path.normalize(name.replace(/^\/page\//, '/')));
  fs.readFile(file, (error, data) => {
    if (error) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': CONTENT_TYPES[path.extname(file)] || 'application/octet-stream',
    });
    response.end(data);
  });
}

let server;
let browser;
let origin;
let profile;  // the browser's profile, fresh for each run
// Whatever reached any page's console: nothing should, on no fault.
const consoleMessages = [];

before(async () => {
  assert.ok(fs.existsSync(path.join(PAGE_DIR, 'index.html')), `no page in ${PAGE_DIR}: make web`);
  server = http.createServer(serve);
  await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) {
    args.push('--no-sandbox');
  }
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'docview-chromium-'));
  browser = await puppeteer.launch({executablePath: CHROMIUM, headless: true, args, userDataDir: profile});
});

after(async () => {
  await browser?.close();
  server?.close();
  if (profile) fs.rmSync(profile, {recursive: true, force: true});
});

// The browser itself notes every fetch that fails in the console, the
// page's fetch of a document not there or not to be had too; that note is
// the browser's, not the page's.
function isBrowsersNoteOfADocumentNotHad(message) {
  return message.type() === 'error' && message.text().startsWith('Failed to load resource') &&
         /\/docs\/(none|forbidden|broken)$/.test(message.location()?.url ?? '');
}

// The page on a document (a name under /docs/, or none for the one
// beside the page), once the viewer awaits a key or the run has ended.
async function open(document) {
  const page = await browser.newPage();
  page.on('console', message => {
    if (!isBrowsersNoteOfADocumentNotHad(message)) {
      consoleMessages.push(`${message.type()}: ${message.text()}`);
    }
  });
  page.on('pageerror', error => consoleMessages.push(`error: ${error}`));
  await page.setViewport({width: 1300, height: 900, deviceScaleFactor: 1});
  const query = document === undefined ? '' : `?doc=/docs/${document}`;
  await page.goto(`${origin}/page/index.html${query}`);
  await page.waitForFunction(() => window.docview && (docview.waiting() || docview.status() !== null),
                             {timeout: STATE_TIMEOUT_MS});
  return page;
}

// Keys pressed one after another, each once the viewer has acted on the
// one before and awaits the next.
async function press(page, ...keys) {
  for (const key of keys) {
    const typed = await page.evaluate(() => docview.typed());
    await page.keyboard.press(key);
    await settle(page, typed + 1);
  }
}

async function settle(page, typed) {
  await page.waitForFunction(
      n => docview.status() !== null || (docview.waiting() && docview.typed() >= n),
      {timeout: STATE_TIMEOUT_MS}, typed);
}

async function ending(page) {
  await page.waitForFunction(() => docview.status() !== null, {timeout: STATE_TIMEOUT_MS});
  return page.evaluate(() => docview.status());
}

// The page's screen as an expected screen is written.
async function screenText(page) {
  const {cells, cursor} = await page.evaluate(() => ({cells: docview.cells(), cursor: docview.cursor()}));
  const bytes = Buffer.alloc(2 * cells.length + 2);
  cells.forEach(([character, colours], i) => {
    bytes[2 * i] = character;
    bytes[2 * i + 1] = colours;
  });
  bytes[2 * cells.length] = cursor.column;
  bytes[2 * cells.length + 1] = cursor.row;
  return execFileSync(PAGE_SCREEN, {input: bytes}).toString('utf8');
}

const expected = name => fs.readFileSync(path.join(SCREENS_DIR, `${name}.txt`), 'utf8');

// The line numbers in a screen's text are its glyph rows from 1; the
// foreground rows follow after a blank line, then the background rows.
const glyphLine = row => row - 1;
const foregroundLine = row => ROWS + row;

function replaceLine(text, index, line) {
  const lines = text.split('\n');
  lines[index] = line;
  return lines.join('\n');
}

// The screen with a given line at the top, between the first and the last
// page: the viewer_between screen (line 21 at the top) with the other
// lines and status.
function between(top) {
  let text = expected('viewer_between');
  for (let row = 3; row <= 23; ++row) {
    const line = numbered(top + row - 3);
    text = replaceLine(text, glyphLine(row), `${line}${'\u2423'.repeat(79 - line.length)} |`);
  }
  const bottom = String(top + 20).padStart(4, '0');
  const status = text.split('\n')[glyphLine(25)].replace('[0041]', `[${bottom}]`);
  return replaceLine(text, glyphLine(25), status);
}

// How many cells two screens' texts differ in, by glyph or colours.
function cellsThatDiffer(a, b) {
  const [linesA, linesB] = [a.split('\n'), b.split('\n')];
  let count = 0;
  for (let row = 1; row <= ROWS; ++row) {
    const lines = [glyphLine(row), foregroundLine(row), foregroundLine(row) + ROWS + 1];
    const [cellsA, cellsB] = [linesA, linesB].map(
        text => lines.map(line => Array.from(text[line])));
    for (let column = 0; column < COLUMNS; ++column) {
      count += lines.some((_, k) => cellsA[k][column] !== cellsB[k][column]) ? 1 : 0;
    }
  }
  return count;
}

function assertScreen(actual, wanted, what) {
  const got = actual.split('\n');
  const want = wanted.split('\n');
  const differences = [];
  for (let i = 0; i < Math.max(got.length, want.length); ++i) {
    if (got[i] !== want[i]) {
      differences.push(`line ${i + 1}\n  expected: ${want[i]}\n  actual:   ${got[i]}`);
    }
  }
  assert.equal(differences.join('\n'), '', `${what} differs:\n${differences.join('\n')}`);
}

describe('the page', () => {
  test('starts on the first page of the document', async () => {
    const page = await open('numbered');
    assertScreen(await screenText(page), expected('viewer_top'), 'start');
    await page.close();
  });

  // Each move from the first page, and the clamps at both ends.
  const moves = [
    {name: 'Down', keys: ['ArrowDown'], screen: () => between(2)},
    {name: 'Down then Up', keys: ['ArrowDown', 'ArrowUp'], screen: () => expected('viewer_top')},
    {name: 'Page Down', keys: ['PageDown'], screen: () => expected('viewer_between')},
    {name: 'Page Down then Page Up', keys: ['PageDown', 'PageUp'],
     screen: () => expected('viewer_top')},
    {name: 'End', keys: ['End'], screen: () => expected('viewer_end')},
    {name: 'End then Home', keys: ['End', 'Home'], screen: () => expected('viewer_top')},
    {name: 'End then Up', keys: ['End', 'ArrowUp'], screen: () => between(979)},
    {name: 'Up at the top', keys: ['ArrowUp'], screen: () => expected('viewer_top')},
    {name: 'Page Up at the top', keys: ['PageUp'], screen: () => expected('viewer_top')},
    {name: 'Down at the end', keys: ['End', 'ArrowDown'], screen: () => expected('viewer_end')},
    {name: 'Page Down at the end', keys: ['End', 'PageDown'], screen: () => expected('viewer_end')},
    // The capital letters with the codes of the move keys' scan codes.
    {name: 'P then Q', keys: ['Shift+P', 'Shift+Q'], screen: () => between(22)},
    {name: 'O then I', keys: ['Shift+O', 'Shift+I'], screen: () => between(960)},
    {name: 'letters the viewer ignores', keys: ['x', 'Tab', 'F5', 'Control+r'],
     screen: () => expected('viewer_top')},
  ];
  for (const move of moves) {
    test(`shows the screen after ${move.name}`, async () => {
      const page = await open('numbered');
      for (const key of move.keys) {
        const [modifier, name] = key.includes('+') ? key.split('+') : [null, key];
        if (modifier) await page.keyboard.down(modifier);
        await press(page, name);
        if (modifier) await page.keyboard.up(modifier);
      }
      assertScreen(await screenText(page), move.screen(), move.name);
      await page.close();
    });
  }

  test('keeps F5, Ctrl-R and Tab from the browser while the viewer has the focus', async () => {
    const page = await open('numbered');
    await page.evaluate(() => { window.notReloaded = true; });
    await press(page, 'F5', 'Tab');
    await page.keyboard.down('Control');
    await press(page, 'r');
    await page.keyboard.up('Control');
    assert.equal(await page.evaluate(() => window.notReloaded), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await page.close();
  });

  // A key that changes nothing draws nothing; a move draws the cells that
  // differ and no others.
  test('draws only the cells that changed', async () => {
    const page = await open('numbered');
    const sent = () => page.evaluate(() => docview.cellsSent());
    const before = await sent();
    await press(page, 'x');
    assert.equal(await sent(), before);
    const top = await screenText(page);
    await press(page, 'ArrowDown');
    const moved = await screenText(page);
    assert.equal(await sent() - before, cellsThatDiffer(top, moved));
    await page.close();
  });

  test('leaves the keys to the browser while the viewer has not the focus', async () => {
    const page = await open('numbered');
    await page.evaluate(() => document.getElementById('screen').blur());
    const typed = await page.evaluate(() => docview.typed());
    await page.keyboard.press('PageDown');
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => docview.typed()), typed);
    await page.click('#screen');
    await press(page, 'PageDown');
    assertScreen(await screenText(page), expected('viewer_between'), 'focus back');
    await page.close();
  });

  // Keys that all came before the viewer looked: only the last one acts.
  test('acts on the last of the keys typed ahead', async () => {
    const page = await open('numbered');
    const typed = await page.evaluate(() => {
      const screen = document.getElementById('screen');
      for (const key of ['PageDown', 'PageDown', 'ArrowDown']) {
        screen.dispatchEvent(new KeyboardEvent('keydown', {key, bubbles: true, cancelable: true}));
      }
      return docview.typed();
    });
    await settle(page, typed);
    assertScreen(await screenText(page), between(2), 'typed ahead');
    await page.close();
  });

  // A turn of the wheel is three cursor keys at once, as in a terminal:
  // typed ahead, so one line.
  test('moves a line for each turn of the wheel', async () => {
    const page = await open('numbered');
    await page.mouse.move(300, 300);
    for (const [delta, screen] of [[100, between(2)], [-100, expected('viewer_top')]]) {
      const typed = await page.evaluate(() => docview.typed());
      await page.mouse.wheel({deltaY: delta});
      await settle(page, typed + 3);
      assertScreen(await screenText(page), screen, `wheel ${delta}`);
    }
    await page.close();
  });

  test('draws the screen again on Ctrl-L', async () => {
    const page = await open('numbered');
    await press(page, 'PageDown');
    await page.keyboard.down('Control');
    await press(page, 'l');
    await page.keyboard.up('Control');
    assertScreen(await screenText(page), expected('viewer_between'), 'Ctrl-L');
    await page.close();
  });

  test('refuses a document that is not there, with status 2', async () => {
    const page = await open('none');
    assert.equal(await ending(page), 2);
    assertScreen(await screenText(page), expected('refusal_missing'), 'missing');
    assert.match(await page.$eval('#status', status => status.textContent), /exit status 2\b/);
    await page.close();
  });

  test('refuses a document over 1000 lines, with status 2', async () => {
    const page = await open('long');
    assert.equal(await ending(page), 2);
    assertScreen(await screenText(page), expected('refusal_limit'), 'limit');
    await page.close();
  });

  // A document that cannot be had is there but cannot be read: the open
  // fails with access denied, and the report is written on the cleared
  // screen where the cursor stands, in its colours.
  for (const document of ['forbidden', 'broken']) {
    test(`ends with the runtime error report for a ${document} fetch`, async () => {
      const page = await open(document);
      assert.equal(await ending(page), 5);
      let screen = expected('refusal_missing').split('\n');
      const blank = ' '.repeat(COLUMNS) + '|';
      for (let row = 1; row <= ROWS; ++row) {
        screen[glyphLine(row)] = blank;
        screen[foregroundLine(row)] = '7'.repeat(COLUMNS) + '|';
        screen[foregroundLine(row) + ROWS + 1] = '0'.repeat(COLUMNS) + '|';
      }
      screen[glyphLine(1)] = 'Runtime error 005 at 0001:0000.'.padEnd(COLUMNS) + '|';
      screen[screen.length - 2] = 'cursor 1,2';
      assertScreen(await screenText(page), screen.join('\n'), document);
      assert.equal(await page.title(), 'docview \u2014 exit status 5');
      await page.close();
    });
  }

  const interrupts = {
    'Ctrl-C': async page => {
      await page.keyboard.down('Control');
      await page.keyboard.press('c');
      await page.keyboard.up('Control');
    },
    // Ctrl-Break, as the browser names it.
    'Ctrl-Break': page => page.evaluate(() => document.getElementById('screen').dispatchEvent(
        new KeyboardEvent('keydown', {key: 'Cancel', ctrlKey: true, bubbles: true}))),
  };
  for (const [name, interrupt] of Object.entries(interrupts)) {
    test(`ends with ^C and status 255 on ${name}`, async () => {
      const page = await open('numbered');
      await interrupt(page);
      assert.equal(await ending(page), 255);
      let screen = expected('viewer_top');
      const lines = screen.split('\n');
      screen = replaceLine(screen, glyphLine(24), '^C' + lines[glyphLine(24)].slice(2));
      screen = replaceLine(screen, foregroundLine(24), '77' + lines[foregroundLine(24)].slice(2));
      screen = replaceLine(screen, foregroundLine(24) + ROWS + 1,
                           '00' + lines[foregroundLine(24) + ROWS + 1].slice(2));
      screen = screen.replace('cursor 1,24', 'cursor 1,25');
      assertScreen(await screenText(page), screen, 'Ctrl-C');
      await page.close();
    });
  }

  test('plays the closing banner on Escape and keeps its end, with status 0', async () => {
    const page = await open('numbered');
    await page.keyboard.press('Escape');
    assert.equal(await ending(page), 0);
    assertScreen(await screenText(page), expected('closing_banner'), 'banner');
    const {sleeps, time} = await page.evaluate(() => ({sleeps: docview.sleeps(), time: docview.endingTime()}));
    assert.equal(sleeps, BANNER_PAUSES);
    assert.ok(time >= BANNER_MS - 1 && time < BANNER_MS + BANNER_SLACK_MS,
              `the banner took ${time} ms, not ${BANNER_MS}`);
    console.log(`closing banner: ${time.toFixed(0)} ms (its pauses add up to ${BANNER_MS} ms)`);
    assert.equal(await page.title(), 'docview \u2014 exit status 0');
    await page.close();
  });

  // The note of an interrupt typed during one of the banner's pauses acts
  // at the next write: ^C where the cursor stood, and 255.
  test('ends the closing banner with ^C on Ctrl-C', async () => {
    const page = await open('numbered');
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => docview.sleeps() >= 10, {timeout: STATE_TIMEOUT_MS});
    await interrupts['Ctrl-C'](page);
    assert.equal(await ending(page), 255);
    const lines = (await screenText(page)).split('\n');
    const cursor = await page.evaluate(() => docview.cursor());
    assert.equal(cursor.column, 1);
    assert.ok(lines[glyphLine(cursor.row - 1)].includes('^C'), lines.slice(0, 4).join('\n'));
    assert.ok(await page.evaluate(() => docview.sleeps()) < BANNER_PAUSES);
    await page.close();
  });

  test('starts again from the button and from Enter', async () => {
    const page = await open('numbered');
    await page.keyboard.press('Escape');
    await ending(page);
    await page.click('#restart');
    await page.waitForFunction(() => window.docview && docview.waiting(), {timeout: STATE_TIMEOUT_MS});
    assertScreen(await screenText(page), expected('viewer_top'), 'after the button');
    await page.keyboard.down('Control');
    await page.keyboard.press('c');
    await page.keyboard.up('Control');
    await ending(page);
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.docview && docview.waiting(), {timeout: STATE_TIMEOUT_MS});
    assertScreen(await screenText(page), expected('viewer_top'), 'after Enter');
    await page.close();
  });

  test('says it must be served when opened from its file', async () => {
    const page = await browser.newPage();
    await page.goto(`file://${path.resolve(PAGE_DIR, 'index.html')}`);
    assert.match(await page.$eval('#status', status => status.textContent), /must come from a web server/);
    await page.close();
  });

  test('shows the document beside the page when none is named', async () => {
    const page = await open();
    const text = await screenText(page);
    assert.match(text.split('\n')[glyphLine(25)], /LiNe \[0021\] oF \[\d{4}\]/);
    await page.close();
  });
});

// The glyphs of the console fonts by character, the first font's first.
function fontGlyphs() {
  const glyphs = new Map();
  for (const file of FONTS) {
    const bytes = zlib.gunzipSync(fs.readFileSync(file));
    assert.deepEqual([bytes[0], bytes[1]], [0x36, 0x04], `${file} is a PSF 1 font`);
    const count = bytes[2] & 0x01 ? 512 : 256;
    const size = bytes[3];
    let at = 4 + count * size;
    for (let glyph = 0; glyph < count; ++glyph) {
      let inSequence = false;
      for (;; at += 2) {
        const value = bytes.readUInt16LE(at);
        if (value === 0xFFFF) {
          at += 2;
          break;
        }
        inSequence ||= value === 0xFFFE;
        const character = String.fromCharCode(value);
        if (!inSequence && !glyphs.has(character)) {
          glyphs.set(character, bytes.subarray(4 + glyph * size, 4 + (glyph + 1) * size));
        }
      }
    }
  }
  return glyphs;
}

// The pixels the screen must show: each cell's glyph from the fonts in its
// colours, and the cursor, `scale` device pixels to a pixel of the font.
function expectedPixels(text, scale, glyphs) {
  const lines = text.split('\n');
  const cursor = lines.find(line => line.startsWith('cursor ')).slice(7).split(',').map(Number);
  const width = COLUMNS * GLYPH_WIDTH * scale;
  const pixels = new Uint32Array(width * ROWS * GLYPH_HEIGHT * scale);
  for (let row = 1; row <= ROWS; ++row) {
    const characters = Array.from(lines[glyphLine(row)]);
    for (let column = 1; column <= COLUMNS; ++column) {
      const character = characters[column - 1];
      const foreground = PALETTE[parseInt(lines[foregroundLine(row)][column - 1], 16)];
      const background = PALETTE[parseInt(lines[foregroundLine(row) + ROWS + 1][column - 1], 16)];
      const glyph = BLANKS.has(character) ? new Uint8Array(GLYPH_HEIGHT)
          : glyphs.get(character) || glyphs.get(DRAWN_AS.get(character));
      assert.ok(glyph, `the fonts have no glyph for ${character}`);
      const atCursor = cursor[0] === column && cursor[1] === row;
      for (let y = 0; y < GLYPH_HEIGHT; ++y) {
        for (let x = 0; x < GLYPH_WIDTH; ++x) {
          const lit = (glyph[y] & (0x80 >> x)) !== 0 || (atCursor && CURSOR_ROWS.includes(y));
          const colour = lit ? foreground : background;
          for (let dy = 0; dy < scale; ++dy) {
            const top = (((row - 1) * GLYPH_HEIGHT + y) * scale + dy) * width;
            pixels.fill(colour, top + ((column - 1) * GLYPH_WIDTH + x) * scale,
                        top + ((column - 1) * GLYPH_WIDTH + x + 1) * scale);
          }
        }
      }
    }
  }
  return {pixels, width};
}

async function screenshotPixels(page) {
  const png = PNG.sync.read(await (await page.$('#screen')).screenshot());
  const pixels = new Uint32Array(png.width * png.height);
  for (let i = 0; i < pixels.length; ++i) {
    pixels[i] = (png.data[4 * i] << 16) | (png.data[4 * i + 1] << 8) | png.data[4 * i + 2];
  }
  return {pixels, width: png.width, height: png.height};
}

function assertPixels(shot, wanted, what) {
  const mismatches = [];
  for (let i = 0; i < wanted.pixels.length && mismatches.length < 5; ++i) {
    if (shot.pixels[i] !== wanted.pixels[i]) {
      const x = i % wanted.width;
      const y = Math.floor(i / wanted.width);
      mismatches.push(`(${x}, ${y}) is ${shot.pixels[i].toString(16).padStart(6, '0')}, ` +
                      `not ${wanted.pixels[i].toString(16).padStart(6, '0')}`);
    }
  }
  assert.deepEqual(mismatches, [], `${what}: pixels differ: ${mismatches.join('; ')}`);
}

describe('the screenshots', () => {
  const glyphs = fontGlyphs();

  async function checkPixels(page, what) {
    const shot = await screenshotPixels(page);
    const scale = shot.width / (COLUMNS * GLYPH_WIDTH);
    assert.ok(Number.isInteger(scale) && scale >= 1, `the screen is ${shot.width} pixels wide`);
    assert.equal(shot.height, ROWS * GLYPH_HEIGHT * scale, 'the screen scales by whole pixels');
    assertPixels(shot, expectedPixels(await screenText(page), scale, glyphs), what);
    return scale;
  }

  // The title and status bars, the box lines and arrows of the separators,
  // and the document's lines, at the largest whole scale the window takes.
  test('show the viewer screen in the font and the palette', async () => {
    const page = await open('numbered');
    assert.equal(await checkPixels(page, 'start'), 2);
    await press(page, 'End', 'ArrowUp');
    await checkPixels(page, 'after End and Up');
    await page.setViewport({width: 700, height: 500, deviceScaleFactor: 1});
    await page.waitForFunction(() => document.getElementById('screen').clientWidth === 640);
    assert.equal(await checkPixels(page, 'in a smaller window'), 1);
    // Two device pixels to a CSS pixel: whole device pixels still.
    await page.setViewport({width: 700, height: 500, deviceScaleFactor: 2});
    await page.waitForFunction(() => document.getElementById('screen').clientWidth === 640);
    assert.equal(await checkPixels(page, 'on a screen of twice the density'), 2);
    await page.close();
  });

  test('show every glyph of code page 437', async () => {
    const page = await open('glyphs');
    const cells = await page.evaluate(() => docview.cells());
    const shown = cells.slice(2 * COLUMNS, 6 * COLUMNS).filter((_, i) => i % COLUMNS < 64);
    const bytes = everyGlyph().filter(byte => byte !== 13 && byte !== 10);
    assert.deepEqual(shown.map(([character]) => character), Array.from(bytes));
    await checkPixels(page, 'every glyph');
    await page.close();
  });
});

// The program and its JS, before compression.
const SIZE_LIMIT = 300 * 1024;

test('keeps the wasm and the JS under 300 KB together', () => {
  const size = ['docview.wasm', 'docview.js']
                   .map(file => fs.statSync(path.join(PAGE_DIR, file)).size)
                   .reduce((a, b) => a + b);
  console.log(`docview.wasm and docview.js: ${size} bytes`);
  assert.ok(size < SIZE_LIMIT, `${size} bytes`);
});

test('writes nothing to the page\'s console', () => {
  assert.deepEqual(consoleMessages, []);
});
