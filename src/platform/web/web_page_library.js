// The page's side of the web host's calls (web_page.hpp). The page that loads the program
// gives it `squashPage`: read(number, position, bytes) fills the Uint8Array `bytes` from
// its file `number` and gives the count (-1 when the file cannot be read), and
// text(stream, bytes) takes the bytes the run writes to standard error (2) or output (1),
// a view of the run's memory that holds them only during the call.
mergeInto(LibraryManager.library, {
  squash_page_read: function (pageNumber, position, length, into) {
    return Module.squashPage.read(pageNumber, position, HEAPU8.subarray(into, into + length));
  },
  squash_page_text: function (stream, text, length) {
    Module.squashPage.text(stream, HEAPU8.subarray(text, text + length));
  },
});
