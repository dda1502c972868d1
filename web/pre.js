// Helpers for the page snippets of the browser backends (part of the game's script).

// The late assets (late_assets.js, written by the build: their paths under /assets and their
// addresses beside the page) get empty stand-in files, so the game finds them as it finds every
// asset; the sound layer fetches their bytes after the first frame (giAfterFirstFrame).
Module.giAfterFirstFrame = new Promise(function(resolve) { Module.giFirstFrameDrawn = resolve; });
Module.preRun = Module.preRun || [];
Module.preRun.push(function() {
  Object.keys(Module.giLateAssets || {}).forEach(function(path) {
    FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
    FS.writeFile(path, new Uint8Array(0));
  });
});

// A JavaScript string as a NUL-terminated UTF-8 copy in the module's memory; the caller frees it.
function giNewString(text) {
  var n = lengthBytesUTF8(text) + 1;
  var p = _malloc(n);
  stringToUTF8(text, p, n);
  return p;
}
