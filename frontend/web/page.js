// SPDX-License-Identifier: GPL-2.0-or-later
// The page around the emulated PC: the canvas that shows its screen, the
// keys, the speaker through Web Audio, and the game folder in the browser's
// storage (IndexedDB), with a control to take a tile file out of it or put
// one in.
var fwPage = (function() {
  var GAME_DIR = '/fallwerk';
  var WIDTH = 720, HEIGHT = 400;  // the VGA text picture
  var COLUMNS = 80;
  var EIO = 1;                    // any failure: the program's side says EIO

  var canvas = document.getElementById('screen');
  var touchScreen = window.matchMedia('(pointer: coarse)');
  var box = document.getElementById('screen-box');
  var statusLine = document.getElementById('status');
  var fileList = document.getElementById('tile-files');
  var gameList = document.getElementById('games');
  var typing = document.getElementById('typing');
  var picture = document.createElement('canvas');
  picture.width = WIDTH;
  picture.height = HEIGHT;
  var pictureContext = picture.getContext('2d');
  var image = pictureContext.createImageData(WIDTH, HEIGHT);
  var context = canvas.getContext('2d');

  var waker = null;        // ends the program's sleep
  var storing = Promise.resolve();
  var storageKept = true;  // false where the browser keeps no files for us
  var running = false;
  var playing = false;     // a game is in play (the PC's hint)
  var touched = false;     // a key was pressed since the page came
  var audioAllowed = false;
  var audio = null;        // {context, node} while the speaker may sound
  var audioWakes = 0;

  var notice = '';  // what the status line says when it has nothing else to say
  function say(text) { statusLine.textContent = text || notice; }

  // ---- the screen ---------------------------------------------------------

  // The picture is enlarged by whole factors, each pixel a block, and the
  // browser smooths only the last fraction of the way to the page's size:
  // sharp pixels at any size, exact blocks at a whole multiple.  The screen
  // has the 4:3 of a monitor of its time.
  function layout() {
    var full = document.fullscreenElement === box;
    var width = box.clientWidth;
    // The settings panel lies beneath the help, a scroll away: the screen keeps its size.
    var below = document.getElementById('controls').offsetHeight + document.getElementById('help').offsetHeight;
    var top = box.getBoundingClientRect().top + window.scrollY;
    var height = full ? box.clientHeight : window.innerHeight - top - below - 8;
    var keysBeside = !full && touchScreen.matches;
    var upright = keysBeside && window.innerHeight > window.innerWidth;
    // On a touch screen held upright the keys are beneath: the screen takes
    // the width, and the page scrolls to them if it must.
    if (upright) height = width;
    var w = Math.max(1, Math.min(width, Math.floor(height * 4 / 3)));
    var zoomed = keysBeside && playing ? playZoom(w, upright, top) : null;
    if (zoomed) w = zoomed.width;
    var h = Math.max(1, Math.floor(w * 3 / 4));
    box.classList.toggle('zoomed', !!zoomed);
    // A box that scrolls would give way to the rows beneath it.
    box.style.minHeight = zoomed ? h + 'px' : '';
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    var ratio = window.devicePixelRatio || 1;
    var fx = Math.max(1, Math.floor(w * ratio / WIDTH)), fy = Math.max(1, Math.floor(h * ratio / HEIGHT));
    if (canvas.width !== WIDTH * fx || canvas.height !== HEIGHT * fy) {
      canvas.width = WIDTH * fx;
      canvas.height = HEIGHT * fy;
    }
    draw();
    // A game that starts shows its well at the left; where the player
    // scrolls to in it stays theirs.
    if (zoomed && !wasZoomed) box.scrollLeft = zoomed.left;
    wasZoomed = !!zoomed;
    if (upright) sizeKeys(h);
  }

  // A game on a touch screen is shown closer: the well's frame to the
  // panel's readouts fill the width, held upright at least half as large
  // again as the whole screen, and no taller than leaves the keys beneath
  // their room (on its side, than the page).  The rest of the screen is a
  // swipe away.
  var READOUTS_END = 67;  // the last column of the panel's numbers
  var wasZoomed = false;
  function playZoom(whole, upright, top) {
    var first = wellFrameColumn();
    var cell = Math.max(1.5 * whole / COLUMNS, box.clientWidth / (READOUTS_END - first + 1.25));
    var tallest = upright ? window.innerHeight * 0.6 : window.innerHeight - top;
    cell = Math.min(cell, tallest * 4 / 3 / COLUMNS);
    if (cell <= whole / COLUMNS) return null;
    var width = Math.floor(cell * COLUMNS);
    return {width: width, left: Math.floor((first - 1) * width / COLUMNS)};
  }

  // The column of the well's frame (41 - 2 x its width): the top left corner
  // on row 3, white on black.
  function wellFrameColumn() {
    var page = typeof _fw_web_shown_page === 'function' ? _fw_web_shown_page() : 0;
    if (page) {
      for (var x = 13; x <= 41; ++x) {
        var at = page + (2 * COLUMNS + x - 1) * 2;
        if (HEAPU8[at + 1] === 0x0F && [0xC9, 0xDA, 0xD5, 0xD6].indexOf(HEAPU8[at]) >= 0) return x;
      }
    }
    return 21;  // the usual width, 10
  }

  // The keys beneath the screen take the height that is left, up to a size
  // a thumb needs no more than.
  function sizeKeys(screenHeight) {
    var left = window.innerHeight - screenHeight;
    var arrow = Math.max(56, Math.min(84, Math.floor((left - 28) / 3)));
    var button = Math.max(44, Math.min(64, Math.floor((left - 34) / 4)));
    document.body.style.setProperty('--arrow', arrow + 'px');
    document.body.style.setProperty('--button', button + 'px');
  }

  // The pixel rows top..bottom-1 of the picture onto the canvas (all of it
  // by default): the canvas is a whole multiple of the picture, so a band
  // lands on whole pixels of its own.
  function draw(top, bottom) {
    if (top === undefined) {
      top = 0;
      bottom = HEIGHT;
    }
    var fy = canvas.height / HEIGHT;
    context.imageSmoothingEnabled = false;
    context.drawImage(picture, 0, top, WIDTH, bottom - top, 0, top * fy, canvas.width, (bottom - top) * fy);
  }

  function show(rgba, top, bottom) {
    var start = top * WIDTH * 4, end = bottom * WIDTH * 4;
    image.data.set(HEAPU8.subarray(rgba + start, rgba + end), start);
    pictureContext.putImageData(image, 0, 0, 0, top, WIDTH, bottom - top);
    draw(top, bottom);
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (box.requestFullscreen) box.requestFullscreen();
  }

  // In the full screen Esc would leave it and the F keys be the browser's:
  // where the browser can, they go to the game (holding Esc still leaves).
  var LOCKED_KEYS = ['Escape', 'F1', 'F2', 'F3', 'F4', 'F5', 'F6', 'F7', 'F8', 'F9', 'F10', 'F12'];
  function lockKeys() {
    if (!navigator.keyboard || !navigator.keyboard.lock) return;
    if (document.fullscreenElement) navigator.keyboard.lock(LOCKED_KEYS).catch(function() {});
    else navigator.keyboard.unlock();
  }

  // ---- waiting and keys ---------------------------------------------------

  // The program sleeps until a key or the time-out (none when negative): no
  // timer runs while it waits for a key alone.
  function sleep(timeoutMs, wakeUp) {
    var timer = null;
    var done = false;
    waker = function() {
      if (done) return;
      done = true;
      waker = null;
      if (timer !== null) clearTimeout(timer);
      wakeUp();
    };
    if (timeoutMs >= 0) timer = setTimeout(waker, Math.ceil(timeoutMs));
  }

  // What the page's key handler learns from the PC's keyboard (dom_keys.h).
  var KEY_NONE = 0, KEY_PC = 1, KEY_PC_AND_BROWSER = 2, KEY_FULLSCREEN = 3;

  // A phone's keyboard often names no place: its named keys are the PC's
  // by name.
  var NAMED_KEYS = ['Enter', 'Backspace', 'Escape', 'Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight'];

  function onKey(event) {
    if (event.target !== canvas && event.target !== document.body && event.target !== box &&
        event.target !== typing) return;
    if (event.metaKey) return;
    touched = true;
    audioAllowed = true;
    var code = event.code || (NAMED_KEYS.indexOf(event.key) >= 0 ? event.key : '');
    stringToUTF8(code, _fw_web_key_code(), 32);
    var letter = event.key.length === 1 ? event.key.toLowerCase().charCodeAt(0) : 0;
    // A held key repeats as the game's settings say, not as the browser does.
    var mods = (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
        (event.getModifierState('CapsLock') ? 8 : 0) | (event.getModifierState('NumLock') ? 16 : 0) |
        (event.repeat ? 32 : 0);
    var use = _fw_web_key(letter, mods);
    if (use === KEY_PC || use === KEY_FULLSCREEN) event.preventDefault();
    if (use === KEY_FULLSCREEN) toggleFullscreen();
    if (use === KEY_PC || use === KEY_PC_AND_BROWSER) wake();
  }

  function wake() {
    if (waker) queueMicrotask(waker);
  }

  function onKeyUp(event) {
    if (typeof _fw_web_key_up !== 'function') return;
    var code = event.code || (NAMED_KEYS.indexOf(event.key) >= 0 ? event.key : '');
    stringToUTF8(code, _fw_web_key_code(), 32);
    _fw_web_key_up(0);
    wake();
  }

  // ---- the player's settings ---------------------------------------------

  // Kept in the browser as the lines of a settings file (settings.h), which
  // the panel below the screen writes; the program takes them at its start
  // and again at every change.
  var SETTINGS = [
    'palette', 'repeat-delay', 'repeat-rate', 'volume', 'keys-left', 'keys-right', 'keys-turn', 'keys-drop',
    'keys-pause', 'keys-level-up'
  ];
  var SETTINGS_KEY = 'fallwerk-settings';
  function storedSettings() {
    try {
      return localStorage.getItem(SETTINGS_KEY) || '';
    } catch (e) {
      return '';
    }
  }
  function field(name) { return document.getElementById('setting-' + name); }
  function showSettings(text) {
    text.split('\n').forEach(function(line) {
      var eq = line.indexOf('=');
      if (eq < 0) return;
      var name = line.slice(0, eq).trim(), value = line.slice(eq + 1).trim();
      if (SETTINGS.indexOf(name) >= 0) field(name).value = value;
    });
    document.getElementById('volume-shown').textContent = field('volume').value + ' %';
  }
  // Takes the text into the program; what it did not take is told in the panel.
  function applySettings(text) {
    if (typeof _fw_web_settings !== 'function') return;
    stringToUTF8(text, _fw_web_settings_text(), 4096);
    document.getElementById('settings-told').textContent = UTF8ToString(_fw_web_settings()).trim();
    wake();
  }
  function settingsChanged() {
    var text =
        SETTINGS.map(function(name) { return name + ' = ' + field(name).value.trim(); }).join('\n') + '\n';
    try {
      localStorage.setItem(SETTINGS_KEY, text);
    } catch (e) {
    }
    showSettings(text);
    applySettings(text);
  }
  function setUpPlayerSettings() {
    showSettings(storedSettings());
    SETTINGS.forEach(function(name) { field(name).addEventListener('change', settingsChanged); });
    field('volume').addEventListener(
        'input',
        function() { document.getElementById('volume-shown').textContent = field('volume').value + ' %'; });
    document.getElementById('settings-default').addEventListener('click', function() {
      try {
        localStorage.removeItem(SETTINGS_KEY);
      } catch (e) {
      }
      document.getElementById('settings-form').reset();
      showSettings('');
      applySettings('');
    });
  }

  // ---- touch keys, the device's keyboard, a gamepad ----------------------

  // Each finger holds the key under it: a finger that slides from one key
  // onto another lets go of the first and presses the second, as a thumb
  // does on a pad; lifting it lets go.
  var fingers = {};         // pointer id: the key it holds, or null
  var holders = new Map();  // key: how many fingers hold it
  var buzz = false;         // a short buzz at each press, where the player wants one
  function setKey(button, down) {
    var n = (holders.get(button) || 0) + (down ? 1 : -1);
    holders.set(button, n);
    if (down ? n !== 1 : n !== 0) return;
    button.classList.toggle('down', down);
    stringToUTF8(button.dataset.code, _fw_web_key_code(), 32);
    _fw_web_touch_key(down ? 1 : 0);
    if (!down) return;
    if (buzz && navigator.vibrate) navigator.vibrate(12);
    wake();
  }
  function hold(pointer, button) {
    var held = fingers[pointer] || null;
    if (held === button) return;
    if (held) setKey(held, false);
    fingers[pointer] = button;
    if (button) setKey(button, true);
  }
  function keyAt(x, y) {
    var under = document.elementFromPoint(x, y);
    return under && under.closest ? under.closest('.touch [data-code]') : null;
  }
  function setUpTouchKeys() {
    document.querySelectorAll('.touch [data-code]').forEach(function(button) {
      button.addEventListener('pointerdown', function(event) {
        event.preventDefault();
        touched = true;
        audioAllowed = true;
        hold(event.pointerId, button);
      });
      button.addEventListener('contextmenu', function(event) { event.preventDefault(); });
    });
    document.addEventListener('pointermove', function(event) {
      if (event.pointerId in fingers) hold(event.pointerId, keyAt(event.clientX, event.clientY));
    });
    ['pointerup', 'pointercancel'].forEach(function(type) {
      document.addEventListener(type, function(event) {
        if (!(event.pointerId in fingers)) return;
        hold(event.pointerId, null);
        delete fingers[event.pointerId];
      });
    });
    // The device's keyboard types into a field kept out of sight; what it
    // holds is passed on as it changes (a phone's keyboard may compose a
    // word and change it before it is done).
    var sent = '';
    function typed() {
      var text = typing.value, same = 0;
      while (same < sent.length && same < text.length && sent[same] === text[same]) ++same;
      for (var i = sent.length; i > same; --i) {
        stringToUTF8('Backspace', _fw_web_key_code(), 32);
        _fw_web_touch_key(1);
        _fw_web_touch_key(0);
      }
      for (var j = same; j < text.length; ++j) _fw_web_type(text.charCodeAt(j));
      sent = text;
      touched = true;
      wake();
    }
    typing.addEventListener('input', function(event) {
      if (!event.isComposing) typed();
    });
    typing.addEventListener('compositionend', typed);
    typing.addEventListener('blur', function() {
      typing.value = sent = '';
    });
    typing.addEventListener('keydown', function(event) {
      if (event.key === 'Enter') typing.value = sent = '';
    });
    document.getElementById('type-keys').addEventListener('pointerdown', function(event) {
      event.preventDefault();
      if (document.activeElement === typing) typing.blur();
      else typing.focus();
    });
  }

  // The Gamepad API has no events for buttons: while a gamepad is there and
  // the page is shown, its buttons are looked at once a frame.  A browser
  // that is asked for gamepads looks for them all the time (in Chromium
  // about 2 % of a core, six times what the page costs in the main menu):
  // the page asks only when the player has ticked "Gamepad", which it
  // remembers.
  var PAD_BUTTONS = [0, 1, 2, 8, 9, 12, 13, 14, 15];  // those of the standard layout the game uses
  var padDown = {};
  var padFrame = null;
  function lookAtPads() {
    padFrame = null;
    var pads = navigator.getGamepads ? Array.prototype.slice.call(navigator.getGamepads()) : [];
    var now = {}, any = false;
    pads.forEach(function(pad) {
      if (!pad || pad.mapping !== 'standard') return;
      any = true;
      PAD_BUTTONS.forEach(function(i) {
        if (pad.buttons[i] && pad.buttons[i].pressed) now[i] = true;
      });
    });
    PAD_BUTTONS.forEach(function(i) {
      if (!!now[i] === !!padDown[i]) return;
      if (now[i]) {
        touched = true;
        audioAllowed = true;
      }
      _fw_web_pad(i, now[i] ? 1 : 0);
      wake();
    });
    padDown = now;
    if (any && document.visibilityState !== 'hidden') padFrame = requestAnimationFrame(lookAtPads);
  }
  var padsWanted = false;
  function watchPads() {
    if (padsWanted && padFrame === null && typeof _fw_web_pad === 'function')
      padFrame = requestAnimationFrame(lookAtPads);
  }
  function wantPads(on) {
    padsWanted = on;
    try {
      localStorage.setItem('fallwerk-gamepad', on ? 'on' : 'off');
    } catch (e) {
    }
    if (on) {
      window.addEventListener('gamepadconnected', watchPads);
      watchPads();
      return;
    }
    window.removeEventListener('gamepadconnected', watchPads);
    if (padFrame !== null) cancelAnimationFrame(padFrame);
    padFrame = null;
    Object.keys(padDown).forEach(function(i) { _fw_web_pad(+i, 0); });
    padDown = {};
  }

  // ---- the speaker --------------------------------------------------------

  // A browser lets a page sound only after a key or a click: from the first
  // key on, the audio is made when the program sounds the speaker, and
  // closed again when the program puts it to sleep (an audio context costs
  // the browser CPU even while it is suspended).
  function switchAudio(on) {
    var AudioContext = window.AudioContext || window.webkitAudioContext;
    if (on && !audio && audioAllowed && AudioContext) {
      ++audioWakes;
      var context = new AudioContext();
      var node = context.createScriptProcessor(2048, 0, 1);
      node.onaudioprocess = function(event) {
        var out = event.outputBuffer.getChannelData(0);
        var samples = _fw_web_audio(out.length);
        if (samples) out.set(HEAPF32.subarray(samples >> 2, (samples >> 2) + out.length));
        else out.fill(0);
      };
      node.connect(context.destination);
      audio = {context: context, node: node};
    } else if (!on && audio) {
      audio.node.disconnect();
      audio.context.close();
      audio = null;
    }
    return audio ? audio.context.sampleRate : 0;
  }

  // ---- the game folder ----------------------------------------------------

  // Every store waits for the one before: IndexedDB is written by one at a time.
  function storeFolder() {
    var done = storing.then(function() {
      if (!storageKept) return 0;
      return new Promise(function(resolve) {
        FS.syncfs(false, function(error) { resolve(error ? EIO : 0); });
      });
    });
    storing = done;
    done.then(function() {
      listTileFiles();
      listGames();
    });
    return done;
  }

  function store(wakeUp) { storeFolder().then(wakeUp); }

  function tileFiles() {
    return FS.readdir(GAME_DIR).filter(function(name) { return /^[^.].*\.til$/i.test(name); }).sort();
  }

  function listTileFiles() {
    var chosen = fileList.value;
    fileList.textContent = '';
    tileFiles().forEach(function(name) {
      var option = document.createElement('option');
      option.textContent = name;
      fileList.appendChild(option);
    });
    if (tileFiles().indexOf(chosen) >= 0) fileList.value = chosen;
  }

  function download(name) {
    if (!name) return;
    var bytes = FS.readFile(GAME_DIR + '/' + name);
    var url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    var link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function() { URL.revokeObjectURL(url); }, 1000);
  }

  // A tile file from the player's machine: a DOS name (up to eight letters,
  // digits, "!", "-" or "_", then .TIL), in capitals as the game writes them.
  function upload(file) {
    var name = file.name.toUpperCase();
    if (!/^[A-Z0-9!_-]{1,8}\.TIL$/.test(name)) {
      say('"' + file.name + '" is no tile file name: up to eight letters or digits, then .TIL');
      return;
    }
    if (file.size > 65536) {
      say('"' + file.name + '" is too large for a tile file');
      return;
    }
    file.arrayBuffer().then(function(bytes) { putTileFile(name, new Uint8Array(bytes)); });
  }

  // Never under the program's feet, nor over a file of the player's without asking.
  function putTileFile(name, bytes) {
    if (running && UTF8ToString(_fw_web_loaded_tile_file()) === name) {
      say(name + ' is the set FALLWERK has loaded: load other tiles first, then put it in');
      return;
    }
    var same = tileFiles().filter(function(n) { return n.toUpperCase() === name; })[0];
    if (same && !window.confirm('Replace ' + same + ' in the game folder?')) return;
    FS.writeFile(GAME_DIR + '/' + (same || name), bytes);
    storeFolder().then(function(error) {
      say(error ? 'The browser did not store ' + name : name + ' is in the game folder: Load tiles finds it');
      fileList.value = same || name;
    });
  }

  // ---- recorded games ----------------------------------------------------

  // The recordings of the game folder, newest first, as --replays lists them.
  function listGames() {
    if (typeof _fw_web_games !== 'function') return;
    var chosen = gameList.value;
    gameList.textContent = '';
    UTF8ToString(_fw_web_games()).split('\n').filter(Boolean).reverse().forEach(function(line) {
      var fields = line.split('\t');
      var option = document.createElement('option');
      option.value = fields[0];
      option.textContent = fields[1];
      option.disabled = fields[2] !== '1';
      gameList.appendChild(option);
    });
    if (chosen && Array.prototype.some.call(gameList.options, function(o) { return o.value === chosen; }))
      gameList.value = chosen;
  }

  // The program in the PC is closed as Quit closes it, and the recording
  // (its file or shared line) is watched or the challenge played in its
  // place; a refusal is told.
  function start(exported, what, refusedAs) {
    if (playing && !window.confirm('End the game in play?')) return;
    handOver(what);
    var refusal = UTF8ToString(exported());
    say(refusal ? refusedAs + ': ' + refusal : '');
    wake();
  }

  // Text for the program, into its buffer.
  function handOver(text) {
    var n = lengthBytesUTF8(text);
    stringToUTF8(text, _fw_web_buffer(n), n + 1);
  }

  // The chosen game as a link to this page, in the address bar and the
  // status line, to copy: one that watches it, or a challenge to play the
  // same tiles.
  function linkGame(challenge) {
    handOver(gameList.value);
    var line = UTF8ToString(_fw_web_game_line(challenge ? 1 : 0));
    if (!line) return;
    var url = location.origin + location.pathname + '#' + line;
    history.replaceState(null, '', url);
    say((challenge ? 'The link that challenges to ' : 'The link that shows ') + gameList.value + ': ' + url);
    if (navigator.clipboard && window.isSecureContext) navigator.clipboard.writeText(url).catch(function() {});
  }

  function uploadGame(file) {
    if (file.size > 1 << 20) {
      say('"' + file.name + '" is too large for a recorded game');
      return;
    }
    file.arrayBuffer().then(function(bytes) {
      var data = new Uint8Array(bytes);
      HEAPU8.set(data, _fw_web_buffer(data.length));
      var name = UTF8ToString(_fw_web_upload_recording());
      if (!name) {
        say('"' + file.name + '" is not taken: ' + UTF8ToString(_fw_web_upload_refusal()));
        return;
      }
      storeFolder().then(function(error) {
        say(error ? 'The browser did not store ' + name : name + ' is in the game folder: Watch plays it');
        gameList.value = name;
      });
    });
  }

  // A link to the page with a shared line after its "#": a recording
  // (FWR...) is watched, a challenge (FWC...) played, a tile set (FWT...)
  // offered to the game folder.
  function openLink() {
    var line = location.hash.slice(1);
    try {
      line = decodeURIComponent(line).trim();
    } catch (e) {
    }
    if (!line) return;
    if (line.startsWith('FWC')) {
      start(_fw_web_challenge, line, 'The challenge');
    } else if (line.startsWith('FWT')) {
      handOver(line);
      var name = UTF8ToString(_fw_web_tile_set());
      var bytes = HEAPU8.slice(_fw_web_tile_set_bytes(), _fw_web_tile_set_bytes() + _fw_web_tile_set_size());
      if (!name) say('The tile set: ' + new TextDecoder().decode(bytes));
      else if (window.confirm('Add the tile set ' + name + ' to the game folder?')) putTileFile(name, bytes);
    } else if (line.startsWith('FW')) {
      start(_fw_web_watch, line, 'The link');
    } else {
      say('The link holds no recorded game, challenge or tile set');
    }
  }

  function setUpControls() {
    document.getElementById('download').addEventListener('click', function() {
      download(fileList.value);
      canvas.focus();
    });
    document.getElementById('game-download').addEventListener('click', function() {
      download(gameList.value);
      canvas.focus();
    });
    document.getElementById('watch').addEventListener('click', function() {
      if (gameList.value) start(_fw_web_watch, gameList.value, gameList.value);
      canvas.focus();
    });
    ['game-link', 'game-challenge'].forEach(function(id, challenge) {
      document.getElementById(id).addEventListener('click', function() {
        if (gameList.value) linkGame(challenge);
        canvas.focus();
      });
    });
    var gamePicker = document.getElementById('game-upload-file');
    document.getElementById('game-upload').addEventListener('click', function() { gamePicker.click(); });
    gamePicker.addEventListener('change', function() {
      if (gamePicker.files.length > 0) uploadGame(gamePicker.files[0]);
      gamePicker.value = '';
      canvas.focus();
    });
    gameList.addEventListener('focus', listGames);
    var picker = document.getElementById('upload-file');
    document.getElementById('upload').addEventListener('click', function() { picker.click(); });
    picker.addEventListener('change', function() {
      if (picker.files.length > 0) upload(picker.files[0]);
      picker.value = '';
      canvas.focus();
    });
    document.getElementById('fullscreen').addEventListener('click', function() {
      toggleFullscreen();
      canvas.focus();
    });
    fileList.addEventListener('focus', listTileFiles);
    var padBox = document.getElementById('gamepad');
    try {
      padBox.checked = localStorage.getItem('fallwerk-gamepad') === 'on';
    } catch (e) {
    }
    padBox.addEventListener('change', function() {
      wantPads(padBox.checked);
      canvas.focus();
    });
  }

  // ---- the page -----------------------------------------------------------

  function setRunning(on) {
    running = !!on;
    listGames();
    say(running ? '' : 'FALLWERK has ended. Press a key to start it again.');
    if (!running) setPlaying(false);
  }

  function setPlaying(on) {
    if (playing === !!on) return;
    playing = !!on;
    if (!playing) listGames();
    layout();
    keepAwake();
  }

  // The screen stays on while a game is in play and shown: a pause, the
  // end of the game or a hidden page lets it sleep (the browser lets go of
  // a hidden page's lock by itself as well).
  var wakeLock = null;
  var askingWake = false;
  function keepAwake() {
    var wanted = playing && document.visibilityState === 'visible';
    if (!wanted && wakeLock) {
      wakeLock.release().catch(function() {});
      wakeLock = null;
    }
    if (!wanted || wakeLock || askingWake || !navigator.wakeLock) return;
    askingWake = true;
    navigator.wakeLock.request('screen').then(function(lock) {
      askingWake = false;
      wakeLock = lock;
      lock.addEventListener('release', function() {
        if (wakeLock === lock) wakeLock = null;
      });
      keepAwake();  // the game may have stopped meanwhile
    }, function() { askingWake = false; });
  }

  // The page's own settings, kept in the browser: a short vibration at each
  // touch key, and the keys' sides swapped for the left hand.
  function setting(id, name, apply) {
    var box = document.getElementById(id);
    try {
      box.checked = localStorage.getItem(name) === 'on';
    } catch (e) {
    }
    apply(box.checked);
    box.addEventListener('change', function() {
      try {
        localStorage.setItem(name, box.checked ? 'on' : 'off');
      } catch (e) {
      }
      apply(box.checked);
      canvas.focus();
    });
  }
  function setUpSettings() {
    if (navigator.vibrate) setting('vibrate', 'fallwerk-vibrate', function(on) { buzz = on; });
    else document.getElementById('vibrate').parentNode.hidden = true;
    setting('left-handed', 'fallwerk-left-handed', function(on) {
      document.body.classList.toggle('left-handed', on);
      layout();
    });
  }

  // One page at a time has the game folder: storing writes the whole folder,
  // so another page's store would take away what this one saved.  The page
  // holds the folder while it is open (a browser without Web Locks, or a page
  // not on https or localhost, goes without).
  function holdFolder(then) {
    if (!navigator.locks) return then();
    var held = function() {
      then();
      return new Promise(function() {});
    };
    navigator.locks.request('fallwerk-game-folder', {ifAvailable: true}, function(lock) {
      if (lock) return held();
      say('FALLWERK is open in another tab or window of this browser: ' +
          'it starts here when that one is closed.');
      navigator.locks.request('fallwerk-game-folder', held);
    });
  }

  // The folder is mounted and read from the storage before the program
  // starts, and is its current directory.
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function() {
    FS.mkdir(GAME_DIR);
    FS.mount(IDBFS, {}, GAME_DIR);
    FS.chdir(GAME_DIR);
    addRunDependency('fallwerk-storage');
    holdFolder(function() {
      FS.syncfs(true, function(error) {
        say('');
        if (error) {
          storageKept = false;
          say('This browser keeps no files for this page: what you save lasts until the page is closed.');
        }
        removeRunDependency('fallwerk-storage');
      });
    });
  });
  Module.onRuntimeInitialized = function() {
    // Before the program's start: its first picture is in the chosen colours.
    applySettings(storedSettings());
    listTileFiles();
    listGames();
    openLink();
    canvas.focus();
    if (document.getElementById('gamepad').checked) wantPads(true);
    // Its fetches find the files just loaded in the browser's cache.
    keepFiles();
  };
  Module.onAbort = function(what) {
    running = false;
    say('FALLWERK stopped: ' + what);
  };
  // The program's path on its title row: the page's address.
  Module.thisProgram = location.origin + location.pathname;

  document.addEventListener('keydown', onKey);
  document.addEventListener('keyup', onKeyUp);
  window.addEventListener('blur', function() {
    if (typeof _fw_web_key_up === 'function') _fw_web_key_up(1);
  });
  canvas.addEventListener('mousedown', function() { canvas.focus(); });
  window.addEventListener('resize', layout);
  window.addEventListener('hashchange', openLink);
  document.addEventListener('fullscreenchange', function() {
    lockKeys();
    layout();
  });
  // A hidden page stands still (web_host.h); shown again, it goes on.
  document.addEventListener('visibilitychange', function() {
    if (typeof _fw_web_visible !== 'function') return;
    _fw_web_visible(document.visibilityState === 'hidden' ? 0 : 1);
    padDown = {};
    if (document.visibilityState !== 'hidden') watchPads();
    keepAwake();
    wake();
  });
  touchScreen.addEventListener('change', layout);
  document.getElementById('help').addEventListener('toggle', layout);
  document.getElementById('settings').addEventListener('toggle', layout);
  // Leaving while the program runs loses what it keeps until its Quit (the
  // top-five tables of the set in play, an unsaved set in the editor).
  window.addEventListener('beforeunload', function(event) {
    if (!running || !touched) return;
    event.preventDefault();
    event.returnValue = '';
  });
  // The service worker keeps the page's files for a visit with no network
  // (service_worker.js).  A new build's files are taken whole, and are used
  // when no page of the old one is open any more.
  function keepFiles() {
    if (!navigator.serviceWorker || !window.isSecureContext) return;
    function newVersion() {
      notice = 'A new version of FALLWERK is here: it starts when every page of the game is closed.';
      say(statusLine.textContent);
    }
    navigator.serviceWorker.register('fallwerk-sw.js').then(function(registration) {
      if (registration.waiting && navigator.serviceWorker.controller) newVersion();
      registration.addEventListener('updatefound', function() {
        var worker = registration.installing;
        worker.addEventListener('statechange', function() {
          if (worker.state === 'installed' && navigator.serviceWorker.controller) newVersion();
        });
      });
    }).catch(function() {});
  }

  setUpControls();
  setUpTouchKeys();
  setUpSettings();
  setUpPlayerSettings();
  layout();
  say('Loading…');

  return {
    show: show,
    sleep: sleep,
    store: store,
    audio: switchAudio,
    running: setRunning,
    playing: setPlaying,
    // For the page's tests: how often the audio was made, and whether it
    // is there now.
    audioState: function() { return {wakes: audioWakes, state: audio ? audio.context.state : 'closed'}; },
  };
})();
