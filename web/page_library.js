// What the page decides in place of emscripten's defaults (web/page.js): the drawing buffer's
// pixel ratio, which SDL asks for when it sizes the canvas, and what happens to SDL's new
// AudioContext (emscripten's default resumes it on touchstart and mousedown, which browsers do
// not count as a gesture).
mergeInto(LibraryManager.library, {
  emscripten_get_device_pixel_ratio: function () {
    if (Module['pixelRatio']) return Module['pixelRatio']();
    return (typeof devicePixelRatio == 'number' && devicePixelRatio) || 1.0;
  },
  $autoResumeAudioContext: function (ctx) {
    if (Module['prepareAudio']) Module['prepareAudio'](ctx);
  },
});
