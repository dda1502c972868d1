// Helpers for the page snippets of the browser backends (part of the game's script).

// A JavaScript string as a NUL-terminated UTF-8 copy in the module's memory; the caller frees it.
function giNewString(text) {
  var n = lengthBytesUTF8(text) + 1;
  var p = _malloc(n);
  stringToUTF8(text, p, n);
  return p;
}
