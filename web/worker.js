// The worker that runs squash (squash.js and squash.wasm, built from the program's own
// code) on the files the page hands it, so that the page never freezes. The page hands
// it the program with the work: squash.js by a Blob's URL, squash.wasm compiled. A
// worker runs once: the page ends it after its answer.
'use strict';

// The books' bytes, read before the run all at once (the browser reads files side by
// side far faster than one after another, and a run in a worker cannot wait for a read
// it did not ask for before it started), each let go once the run has gone on to another
// book, so that the books are never held twice. A book not read before is read when asked.
const reader = new FileReaderSync();
let books = [];
let lastRead = -1;

async function readBooks(files, wanted) {
  books = await Promise.all(files.map((file, number) =>
    (wanted[number] ? file.arrayBuffer().then((bytes) => new Uint8Array(bytes), () => null) : null)));
}

function readBook(files, number, position, into) {
  if (lastRead !== number && lastRead >= 0) books[lastRead] = null;
  lastRead = number;
  const bytes = books[number] ||
    new Uint8Array(reader.readAsArrayBuffer(files[number].slice(position, position + into.length)));
  const from = books[number] ? position : 0;
  const piece = bytes.subarray(from, Math.min(bytes.length, from + into.length));
  into.set(piece);
  return piece.length;
}

function cString(squash, text) {
  const length = squash.lengthBytesUTF8(text) + 1;
  const at = squash._malloc(length);
  squash.stringToUTF8(text, at, length);
  return at;
}

// SQUASH as it comes, gathered into pieces that the browser keeps as Blobs, out of the
// worker's memory and the run's: each piece a few MB, so that the browser is asked to
// keep a Blob a few dozen times in a run, not at every write.
const PIECE_BYTES = 8 * 1024 * 1024;

class OutputPieces {
  constructor() {
    this.kept = [];
    this.piece = new Uint8Array(PIECE_BYTES);
    this.filled = 0;
  }

  add(bytes) {
    for (let done = 0; done < bytes.length;) {
      const taken = Math.min(bytes.length - done, PIECE_BYTES - this.filled);
      this.piece.set(bytes.subarray(done, done + taken), this.filled);
      this.filled += taken;
      done += taken;
      if (this.filled === PIECE_BYTES) this.keep();
    }
  }

  keep() {
    this.kept.push(new Blob([this.piece.subarray(0, this.filled)]));
    this.filled = 0;
  }

  // Every byte, as one Blob: bytes as they are, under the name the page gives, with no
  // type that a browser would name a file by.
  blob() {
    this.keep();
    return new Blob(this.kept, { type: 'application/octet-stream' });
  }
}

// Standard output's number: SQUASH, written there by -o -, or the list of sets.
const STANDARD_OUTPUT = 1;

// squash, on the picked `files`; `onText` takes what it writes as text, `onOutput` (when
// given) the bytes of standard output as they come.
async function makeSquash(program, files, onText, onOutput = null) {
  const decoders = {};
  return createSquash({
    // The program compiled by the page, made an instance here with the host's calls.
    instantiateWasm(imports, receive) {
      WebAssembly.instantiate(program.wasm, imports).then((instance) => receive(instance));
      return {};
    },
    squashPage: {
      read(number, position, into) {
        try {
          return readBook(files, number, position, into);
        } catch (error) {
          return -1;
        }
      },
      text(stream, bytes) {
        if (stream === STANDARD_OUTPUT && onOutput) {
          onOutput(bytes);
          return;
        }
        decoders[stream] = decoders[stream] || new TextDecoder();
        onText(stream, decoders[stream].decode(bytes, { stream: true }));
      },
    },
  });
}

async function listCharsets({ program }) {
  let listed = '';
  const squash = await makeSquash(program, [], (stream, text) => { if (stream === 1) listed += text; });
  squash.callMain(['--from=list']);
  postMessage({ type: 'charsets', names: listed.split('\n').filter((name) => name !== '') });
}

async function run({ program, files, folders, folderName, args }) {
  const picked = files.map((entry) => entry.file);
  const output = new OutputPieces();
  const squash = await makeSquash(program, picked, (stream, text) => postMessage({ type: 'text', stream, text }),
    (bytes) => output.add(bytes));
  const leftOut = [];
  const wanted = files.map((entry, number) => {
    const name = cString(squash, entry.name);
    const book = squash._squash_web_is_book_name(name) !== 0;
    if (book) {
      squash._squash_web_pick(name, number, entry.file.size);
    } else {
      leftOut.push(entry.name);
    }
    squash._free(name);
    return book;
  });
  for (const folder of folders) {
    const name = cString(squash, folder);
    // Only a folder under a book's name matters to the run: it stands where a book would.
    if (squash._squash_web_is_book_name(name)) squash._squash_web_put_folder(name);
    squash._free(name);
  }
  if (folderName) {
    const name = cString(squash, folderName);
    squash._squash_web_name_folder(name);
    squash._free(name);
  }
  postMessage({ type: 'left-out', names: leftOut });
  await readBooks(picked, wanted);
  // -o -: SQUASH goes to standard output, the page; a missing book is read as empty.
  const status = squash.callMain(['-o', '-', ...args]);
  postMessage({
    type: 'done', status, memory: squash.HEAPU8.length,
    squash: status === 0 ? output.blob() : null,
  });
}

onmessage = ({ data }) => {
  importScripts(data.program.squash);
  const work = data.type === 'charsets' ? listCharsets(data) : run(data);
  work.catch((error) => postMessage({ type: 'broken', why: String(error && error.message || error) }));
};
