// The worker that runs squash (squash.js and squash.wasm, built from the program's own
// code) on the files the page hands it, so that the page never freezes. A worker runs
// once: the page ends it after its answer.
'use strict';

importScripts('squash.js');

// Reads the picked files a block at a time, as the run asks, so that the books are never
// all in memory at once.
const reader = new FileReaderSync();

function cString(squash, text) {
  const length = squash.lengthBytesUTF8(text) + 1;
  const at = squash._malloc(length);
  squash.stringToUTF8(text, at, length);
  return at;
}

async function makeSquash(files, onText) {
  const decoders = {};
  return createSquash({
    squashPage: {
      read(number, position, into) {
        try {
          const bytes = reader.readAsArrayBuffer(files[number].slice(position, position + into.length));
          into.set(new Uint8Array(bytes));
          return bytes.byteLength;
        } catch (error) {
          return -1;
        }
      },
      text(stream, bytes) {
        decoders[stream] = decoders[stream] || new TextDecoder();
        onText(stream, decoders[stream].decode(bytes, { stream: true }));
      },
    },
  });
}

async function listCharsets() {
  let listed = '';
  const squash = await makeSquash([], (stream, text) => { if (stream === 1) listed += text; });
  squash.callMain(['--from=list']);
  postMessage({ type: 'charsets', names: listed.split('\n').filter((name) => name !== '') });
}

async function run({ files, folders, folderName, args, outputName }) {
  const picked = files.map((entry) => entry.file);
  const squash = await makeSquash(picked, (stream, text) => postMessage({ type: 'text', stream, text }));
  const leftOut = [];
  files.forEach((entry, number) => {
    const name = cString(squash, entry.name);
    if (squash._squash_web_is_book_name(name)) {
      squash._squash_web_pick(name, number, entry.file.size);
    } else {
      leftOut.push(entry.name);
    }
    squash._free(name);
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
  const status = squash.callMain(args);
  postMessage({ type: 'done', status, squash: status === 0 ? madeFile(squash, outputName) : null,
    memory: squash.HEAPU8.length });
}

// The made file `name` as a Blob, from the blocks that hold it; null when there is none.
function madeFile(squash, name) {
  const at = cString(squash, name);
  const length = squash._squash_web_made_length(at);
  const blockBytes = squash._squash_web_block_bytes();
  const parts = [];
  for (let index = 0; index < squash._squash_web_made_block_count(at); ++index) {
    const start = squash._squash_web_made_block(at, index);
    const bytes = Math.min(blockBytes, length - index * blockBytes);
    parts.push(squash.HEAPU8.subarray(start, start + bytes));
  }
  squash._free(at);
  return length >= 0 ? new Blob(parts) : null;
}

onmessage = ({ data }) => {
  const work = data.type === 'charsets' ? listCharsets() : run(data);
  work.catch((error) => postMessage({ type: 'broken', why: String(error && error.message || error) }));
};
