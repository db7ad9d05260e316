// The page around the game's module (ironshift.js): the save folder on IndexedDB, the drawing
// buffer's resolution, sound that starts with the first tap, the "Tap to play" start (fullscreen,
// landscape), the hold while the page is hidden or the phone is upright, the screen's safe area,
// and the service worker that keeps the game for offline play.
(function () {
  'use strict';
  var here = document.currentScript.src;  // this build's folder, where the module lives
  var canvas = document.getElementById('canvas');
  var status = document.getElementById('status');
  var start = document.getElementById('start');
  var turn = document.getElementById('turn');
  var times = { start: performance.now() };  // milliseconds since navigation, for the page's tests
  window.ironshiftTimes = times;

  // --- the save folder -----------------------------------------------------------------------
  // progress.db and settings.json on IndexedDB, read in before the game opens them and written
  // back after each write and whenever the page is hidden or left. window.ironshiftSaves counts
  // the writes to IndexedDB; ironshiftSaving is true while one is under way or asked for.
  var syncing = false, again = false;
  function syncSaves() {
    var FS = Module.FS;
    if (!FS || !Module.savesReady) return;
    window.ironshiftSaving = true;
    if (syncing) { again = true; return; }
    syncing = true;
    FS.syncfs(false, function (e) {
      syncing = false;
      if (e) console.warn('ironshift: progress could not be stored in the browser: ' + e);
      else window.ironshiftSaves = (window.ironshiftSaves || 0) + 1;
      if (again) { again = false; syncSaves(); } else window.ironshiftSaving = false;
    });
  }

  var wakeLock = null;
  function setScreenAwake(on) {
    if (!navigator.wakeLock) return;
    if (on && !wakeLock && document.visibilityState === 'visible') {
      navigator.wakeLock.request('screen').then(function (l) { wakeLock = l; }, function () {});
    } else if (!on && wakeLock) {
      wakeLock.release().catch(function () {});
      wakeLock = null;
    }
  }

  // --- the drawing buffer --------------------------------------------------------------------
  // The canvas's CSS size times the screen's pixel ratio, but at most twice it and at most a
  // budget of pixels: a phone's ratio of 3 would make three megapixels, more than its GPU fills
  // at the frame rate. The game's 3D view then scales itself within that (dynamic resolution);
  // the screen elements are drawn at this resolution.
  var kMostRatio = 2, kMostPixels = 2.0e6;
  function pixelRatio() {
    var device = window.devicePixelRatio || 1;
    var r = canvas.getBoundingClientRect();
    var area = Math.max(1, (r.width || window.innerWidth) * (r.height || window.innerHeight));
    return Math.min(device, Math.max(1, Math.min(kMostRatio, Math.sqrt(kMostPixels / area))));
  }

  // --- sound -----------------------------------------------------------------------------------
  // Browsers start sound only in a gesture that counts as one: the end of a touch, a click or a
  // key, never the start of a touch. The first of them starts it (and any later one, if the
  // browser stopped it meanwhile).
  var audio = null;
  window.ironshiftAudio = { output: 'none', startedBy: '', buffers: 0, peak: 0 };
  function startAudio(e) {
    if (!audio || audio.state === 'running' || audio.state === 'closed') return;
    if (e.type === 'keydown' && e.key === 'Escape') return;  // not a gesture to the browser
    if (document.visibilityState !== 'visible') return;
    audio.resume().then(function () {
      if (!window.ironshiftAudio.startedBy) window.ironshiftAudio.startedBy = e.type;
    }, function () {});
  }
  ['touchend', 'click', 'keydown'].forEach(function (type) {
    window.addEventListener(type, startAudio, { capture: true, passive: true });
  });

  // SDL plays through a ScriptProcessorNode, which browsers have deprecated. Where the browser
  // has audio worklets, SDL's own callback fills buffers that a small worklet (audio_output.js)
  // plays: it asks for one more each time it has played one, so a few are always queued.
  var kBuffersAhead = 3;
  function WorkletOutput(ctx, loaded, plain, size, channels) {
    var self = this, node = null, target = null, open = true;
    this.onaudioprocess = null;
    this.connect = function (to) { target = to; if (node) node.connect(to); };
    this.disconnect = function () { open = false; target = null; if (node) node.disconnect(); };
    function fill() {
      if (!open || !self.onaudioprocess) return;
      var data = [];
      for (var c = 0; c < channels; ++c) data.push(new Float32Array(size));
      self.onaudioprocess({ outputBuffer: {
        numberOfChannels: channels, length: size, sampleRate: ctx.sampleRate, duration: size / ctx.sampleRate,
        getChannelData: function (c) { return data[c]; },
      } });
      var peak = 0;
      for (var i = 0; i < size; i += 8) peak = Math.max(peak, Math.abs(data[0][i]));
      window.ironshiftAudio.buffers++;
      window.ironshiftAudio.peak = Math.max(window.ironshiftAudio.peak, peak);
      node.port.postMessage(data, data.map(function (d) { return d.buffer; }));
    }
    loaded.then(function () {
      node = new AudioWorkletNode(ctx, 'ironshift-output', { numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [channels] });
      node.port.onmessage = fill;
      if (target) node.connect(target);
      window.ironshiftAudio.output = 'worklet';
      for (var i = 0; i < kBuffersAhead; ++i) fill();
    }, function () {
      // No worklet after all: the deprecated node, fed by the same callback.
      node = plain.call(ctx, size, 0, channels);
      node.onaudioprocess = function (e) { if (open && self.onaudioprocess) self.onaudioprocess(e); };
      if (target) node.connect(target);
      window.ironshiftAudio.output = 'script-processor';
    });
  }
  // Called by the module's audio driver when it has made its AudioContext.
  function prepareAudio(ctx) {
    audio = ctx;
    if (window.ironshiftAudio.output === 'none') window.ironshiftAudio.output = 'script-processor';
    if (!ctx.audioWorklet || typeof AudioWorkletNode === 'undefined') return;
    var loaded = ctx.audioWorklet.addModule(new URL('audio_output.js', here).href);
    var plain = ctx.createScriptProcessor;
    ctx.createScriptProcessor = function (size, inputs, outputs) {
      if (inputs) return plain.call(ctx, size, inputs, outputs);
      return new WorkletOutput(ctx, loaded, plain, size, outputs);
    };
  }

  // --- held: hidden, upright, or waiting for the first tap -------------------------------------
  // The game is held as when the page is hidden while any of these holds: a level in play comes
  // back paused, anything else takes up where it was.
  var upright = window.matchMedia('(orientation: portrait) and (pointer: coarse)');
  var holds = { hidden: document.visibilityState === 'hidden', upright: upright.matches, start: true };
  var heldNow = false;
  function hold(reason, on) {
    holds[reason] = on;
    var held = holds.hidden || holds.upright || holds.start;
    window.ironshiftHeld = held;
    if (!Module.gameStarted || held === heldNow) return;
    heldNow = held;
    Module._ironshift_page_hidden(held ? 1 : 0);
  }
  function pageHidden(hidden) {
    hold('hidden', hidden);
    if (hidden) syncSaves();
    if (hidden) setScreenAwake(false);
  }
  document.addEventListener('visibilitychange', function () { pageHidden(document.visibilityState === 'hidden'); });
  window.addEventListener('pagehide', function () { pageHidden(true); });
  window.addEventListener('pageshow', function () { if (document.visibilityState === 'visible') pageHidden(false); });
  upright.addEventListener('change', function () { hold('upright', upright.matches); });
  document.addEventListener('contextmenu', function (e) { e.preventDefault(); });

  // The hint to turn the phone takes every touch, so none reaches the game beneath.
  ['touchstart', 'touchmove', 'touchend', 'touchcancel', 'pointerdown', 'mousedown', 'click'].forEach(function (type) {
    turn.addEventListener(type, function (e) { e.stopPropagation(); if (e.cancelable) e.preventDefault(); }, { passive: false });
  });

  // SDL cancels every touch event it handles, touchcancel too, which cannot be cancelled: the
  // browser then warns at each. Only events that can be cancelled are.
  if (typeof TouchEvent !== 'undefined') {
    var cancel = TouchEvent.prototype.preventDefault;
    TouchEvent.prototype.preventDefault = function () { if (this.cancelable) cancel.call(this); };
  }

  // --- "Tap to play" ---------------------------------------------------------------------------
  // On a touch screen the tap also takes the page to fullscreen and locks it sideways, where the
  // browser lets it (an installed game opens that way already).
  var coarse = window.matchMedia('(pointer: coarse)');
  var installed = window.matchMedia('(display-mode: fullscreen), (display-mode: standalone)');
  function goFullscreen() {
    var root = document.documentElement;
    var request = root.requestFullscreen || root.webkitRequestFullscreen;
    if (!coarse.matches || installed.matches || document.fullscreenElement || !request) return;
    var lock = function () {
      if (screen.orientation && screen.orientation.lock) return screen.orientation.lock('landscape').catch(function () {});
    };
    try {
      Promise.resolve(request.call(root, { navigationUI: 'hide' })).then(lock, function () {});
    } catch (e) { /* an older browser's fullscreen: the page plays in its window */ }
  }
  var button = start.querySelector('button');
  function showStart() {
    status.textContent = '';
    if (!coarse.matches) button.textContent = 'Click to play';
    button.hidden = false;
    button.focus({ preventScroll: true });
    times.ready = performance.now();
  }
  // A tap anywhere on the title, once the game is ready.
  start.addEventListener('click', function () {
    if (button.hidden || start.hidden) return;
    start.hidden = true;
    goFullscreen();
    times.tapped = performance.now();
    hold('start', false);
  });

  // --- the safe area ---------------------------------------------------------------------------
  // The screen's insets (a notch, rounded corners, the home bar) in CSS pixels, handed to the
  // game, which keeps its screen elements inside them.
  var safe = document.getElementById('safe');
  var lastSafe = '';
  function sendSafeArea() {
    if (!Module.gameStarted) return;
    var s = getComputedStyle(safe);
    var inset = [s.paddingLeft, s.paddingTop, s.paddingRight, s.paddingBottom].map(function (v) { return parseFloat(v) || 0; });
    var width = canvas.getBoundingClientRect().width || window.innerWidth;
    var key = inset.join(',') + '/' + width;
    if (key === lastSafe) return;
    lastSafe = key;
    Module._ironshift_safe_area(inset[0], inset[1], inset[2], inset[3], width);
  }
  // Measured again on a turn of the phone, and every second too (not every browser tells when
  // they change).
  window.addEventListener('resize', sendSafeArea);
  window.addEventListener('orientationchange', sendSafeArea);
  setInterval(sendSafeArea, 1000);

  // --- the module ------------------------------------------------------------------------------
  window.Module = {
    canvas: canvas,
    // The module's files (.wasm, .data) beside it in this build's folder.
    locateFile: function (path) { return new URL(path, here).href; },
    navBridge: new URL('nav_bridge.mjs', here).href,
    syncSaves: syncSaves,
    setScreenAwake: setScreenAwake,
    pixelRatio: pixelRatio,
    prepareAudio: prepareAudio,
    sendSafeArea: sendSafeArea,
    preRun: [function () {
      var FS = Module.FS;
      FS.mkdir('/saves');
      FS.mount(FS.filesystems.IDBFS, {}, '/saves');
      Module.addRunDependency('saves');
      FS.syncfs(true, function (e) {
        if (e) console.warn('ironshift: stored progress could not be read: ' + e);
        Module.savesReady = true;
        Module.removeRunDependency('saves');
      });
    }],
    onScene: function (index) {
      times['scene' + index] = performance.now();
      if (!Module.gameStarted) {
        // The first frame of the splash is drawn before the game waits for the tap.
        Module.gameStarted = true;
        sendSafeArea();
        requestAnimationFrame(function () {
          requestAnimationFrame(function () {
            hold('start', holds.start);
            if (holds.start) showStart();
          });
        });
      }
    },
    onGameEnded: function (why) {
      syncSaves();
      button.hidden = true;
      start.hidden = false;
      status.textContent = why ? 'The game stopped: ' + why : 'Thanks for playing. Reload the page to play again.';
    },
    setStatus: function (text) {
      if (text && !Module.gameStarted) status.textContent = text.replace(/\(.*\)/, '').trim() || 'Loading\u2026';
    },
    printErr: function (text) { console.warn(text); },
  };

  // The module itself once the title is on the screen (or after half a second, for a page opened
  // in the background): its downloads and start-up never hold up the first paint.
  var loading = false;
  function loadModule() {
    if (loading) return;
    loading = true;
    var script = document.createElement('script');
    script.src = new URL('ironshift.js', here).href;
    script.async = true;
    document.body.appendChild(script);
  }
  requestAnimationFrame(function () { setTimeout(loadModule, 0); });
  setTimeout(loadModule, 500);

  // --- offline ---------------------------------------------------------------------------------
  if ('serviceWorker' in navigator) {
    window.addEventListener('load', function () {
      navigator.serviceWorker.register('sw.js').then(function (r) { window.ironshiftWorker = r; }, function (e) {
        console.warn('ironshift: the game cannot be kept for offline play: ' + e);
      });
    });
  }
})();
