// The page: gathers the files the user picks or drops, runs squash on them in a worker
// (worker.js), shows what squash writes as it goes, and offers SQUASH to save.
'use strict';

const BOOK_COUNT = 66;
// What squash writes as it starts a book.
const PROGRESS_START = 'Working on file ';

// What to do about each run error a page run can meet; the number and its two lines are
// squash's own, above.
const WHAT_TO_DO = {
  6: 'A book file is 2,621,400 bytes or more: check the file under that book\'s name.',
  7: 'The browser had no memory left: close other tabs and try again.',
  61: 'The browser had no memory left for SQUASH: close other tabs and try again.',
  64: 'Two files are spellings of one book\'s name (genes and Genes) and none is the name ' +
      'itself: keep one of them and pick the files again.',
  72: 'A file could not be read: it was changed or moved since it was picked. Pick the ' +
      'files again.',
  75: 'A folder stands under a book\'s name, or a file could not be read: check the names ' +
      'and pick the files again.',
};
const WHAT_TO_DO_ELSE = 'See the table of run errors in squash\'s README.';

const $ = (id) => document.getElementById(id);

// The set of files to convert: [{name, file}] of the folder's own level, the names of the
// folders inside it, and the folder's name when the user picked or dropped a folder.
let chosen = null;
let working = null;
let downloadUrl = null;

function say(text) {
  $('status').textContent = text;
}

function formatBytes(bytes) {
  if (bytes < 1024) return `${bytes} bytes`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB (${bytes.toLocaleString('en')} bytes)`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MB (${bytes.toLocaleString('en')} bytes)`;
}

// The files of a folder's own level from a folder input's list, whose names are paths
// from the folder picked: "books/GENES"; a file deeper in is none of the folder's own, and
// the folder holding it is noted.
function fromFolderList(list) {
  const files = [];
  const folders = new Set();
  let folderName = null;
  for (const file of list) {
    const parts = (file.webkitRelativePath || file.name).split('/');
    if (parts.length >= 2) folderName = parts[0];
    if (parts.length === 2) files.push({ name: parts[1], file });
    else if (parts.length > 2) folders.add(parts[1]);
    else files.push({ name: file.name, file });
  }
  return { files, folders: [...folders], folderName };
}

function readAllEntries(directory) {
  const reader = directory.createReader();
  const entries = [];
  return new Promise((resolve, reject) => {
    const next = () => reader.readEntries((batch) => {
      if (batch.length === 0) { resolve(entries); return; }
      entries.push(...batch);
      next();
    }, reject);
    next();
  });
}

const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));

// The set a drop holds: one folder (its own level), or files.
async function fromDrop(transfer) {
  const items = [...transfer.items].filter((item) => item.kind === 'file');
  const entries = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
  if (entries.length === 1 && entries[0] && entries[0].isDirectory) {
    const files = [];
    const folders = [];
    for (const entry of await readAllEntries(entries[0])) {
      if (entry.isDirectory) folders.push(entry.name);
      else files.push({ name: entry.name, file: await fileOf(entry) });
    }
    return { files, folders, folderName: entries[0].name };
  }
  const files = [];
  const folders = [];
  items.forEach((item, i) => {
    if (entries[i] && entries[i].isDirectory) folders.push(entries[i].name);
    else {
      const file = item.getAsFile();
      if (file) files.push({ name: file.name, file });
    }
  });
  return { files, folders, folderName: null };
}

function choose(set) {
  chosen = set;
  const total = set.files.reduce((sum, f) => sum + f.file.size, 0);
  const where = set.folderName ? ` in the folder ${set.folderName}` : '';
  $('chosen').textContent = `${set.files.length} file${set.files.length === 1 ? '' : 's'}` +
    `${where}, ${formatBytes(total)}.`;
  $('convert').disabled = working !== null;
  say('Press Convert to make SQUASH.');
}

function clearResult() {
  $('screen').textContent = '';
  $('result').hidden = true;
  $('failure').hidden = true;
  $('books-done').value = 0;
  $('books-count').textContent = `0 of ${BOOK_COUNT}`;
  if (downloadUrl) URL.revokeObjectURL(downloadUrl);
  downloadUrl = null;
}

// The options chosen, for the command line of the run.
function commandLine() {
  const args = [];
  const charset = $('charset').value;
  if (charset) args.push(`--from=${charset}`);
  const eol = document.querySelector('input[name="eol"]:checked').value;
  if (eol === 'lf') args.push('--eol=lf');
  return args;
}

// The status squash ends with when it refuses to start: the files picked hold no book.
const EXIT_USAGE = 2;
const WHAT_TO_DO_NO_BOOK = 'Pick the book files themselves, or the folder that holds them ' +
  '(GENES, EXODU, \u2026 REVEL).';

// What squash said last (its message: the run error's two lines, or its one line of
// refusal), and what to do about it.
function showFailure(status, text) {
  const lines = text.trim().split('\n');
  if (status === EXIT_USAGE) {
    $('failure-what').textContent = `squash did not start: ${lines[lines.length - 1]}`;
    $('failure-todo').textContent = WHAT_TO_DO_NO_BOOK;
    $('failure').hidden = false;
    say(`squash did not start: no book file. ${WHAT_TO_DO_NO_BOOK}`);
    return;
  }
  const todo = WHAT_TO_DO[status] || WHAT_TO_DO_ELSE;
  $('failure-what').textContent = `squash stopped with error ${status}: ${lines.slice(-2).join(' ')}`;
  $('failure-todo').textContent = todo;
  $('failure').hidden = false;
  say(`squash stopped with error ${status}. ${todo}`);
}

async function convert(event) {
  event.preventDefault();
  if (!chosen || working) return;
  clearResult();
  const outputName = $('output-name').value.trim() || 'SQUASH';
  const started = performance.now();
  let text = '';
  let booksDone = 0;
  const worker = await startWorker({
    type: 'run', files: chosen.files, folders: chosen.folders, folderName: chosen.folderName,
    args: commandLine(),
  }).catch((error) => {
    say(`The conversion could not run in this browser: ${error.message}`);
    return null;
  });
  if (!worker) return;
  working = worker;
  $('convert').disabled = true;
  say('Converting\u2026');
  worker.onmessage = ({ data }) => {
    if (data.type === 'left-out') {
      if (data.names.length > 0) {
        $('chosen').textContent += ` Left out, as no book files: ${data.names.join(', ')}.`;
      }
    } else if (data.type === 'text') {
      text += data.text;
      $('screen').textContent += data.text;
      $('screen').scrollTop = $('screen').scrollHeight;
      const started = data.text.split(PROGRESS_START).length - 1;
      // A book is done once the next one starts, or the run ends.
      booksDone = Math.min(BOOK_COUNT, booksDone + started);
      $('books-done').value = Math.max(0, booksDone - 1);
      $('books-count').textContent = `${Math.max(0, booksDone - 1)} of ${BOOK_COUNT}`;
    } else if (data.type === 'done') {
      worker.terminate();
      working = null;
      $('convert').disabled = false;
      const seconds = (performance.now() - started) / 1000;
      if (data.status !== 0) {
        showFailure(data.status, text);
        return;
      }
      $('books-done').value = BOOK_COUNT;
      $('books-count').textContent = `${BOOK_COUNT} of ${BOOK_COUNT}`;
      downloadUrl = URL.createObjectURL(data.squash);
      $('download').href = downloadUrl;
      $('download').download = outputName;
      $('download').textContent = `Save ${outputName}`;
      $('result-facts').textContent = `${formatBytes(data.squash.size)}, made in ${seconds.toFixed(2)} s.`;
      $('result').hidden = false;
      // What the run's memory grew to, for the page's test and benchmark.
      $('result').dataset.memoryBytes = String(data.memory);
      say(`Done: ${outputName} is ready to save, ${formatBytes(data.squash.size)}.`);
    } else if (data.type === 'broken') {
      worker.terminate();
      working = null;
      $('convert').disabled = false;
      say(`The conversion could not run in this browser: ${data.why}`);
    }
  };
  worker.onerror = (error) => {
    worker.terminate();
    working = null;
    $('convert').disabled = false;
    say(`The conversion could not run in this browser: ${error.message}`);
  };
}

// The character sets squash takes, for the list: asked of squash itself (--from=list).
async function fillCharsets() {
  const worker = await startWorker({ type: 'charsets' });
  worker.onmessage = ({ data }) => {
    if (data.type !== 'charsets') return;
    worker.terminate();
    for (const name of data.names) {
      const option = document.createElement('option');
      option.value = name;
      option.textContent = name;
      $('charset').append(option);
    }
  };
}

// The program, fetched once as the page loads, so that a run needs no network: the
// worker's script and squash.js as Blobs the workers are made from, and squash.wasm
// compiled once, handed to each worker as it is.
let program = null;

function loadProgram() {
  const blobOf = (name) => fetch(name).then((response) => {
    if (!response.ok) throw new Error(`${name}: ${response.status} ${response.statusText}`);
    return response.blob();
  });
  program = Promise.all([
    blobOf('worker.js'), blobOf('squash.js'), WebAssembly.compileStreaming(fetch('squash.wasm')),
  ]).then(([worker, squash, wasm]) => ({
    worker: URL.createObjectURL(worker), squash: URL.createObjectURL(squash), wasm,
  }));
}

// A worker for one run of the program, given `message` (with the program's parts).
async function startWorker(message) {
  const { worker: workerUrl, squash, wasm } = await program;
  const worker = new Worker(workerUrl);
  worker.postMessage({ ...message, program: { squash, wasm } });
  return worker;
}

function start() {
  $('pick-files').addEventListener('change', (e) => {
    choose({ files: [...e.target.files].map((file) => ({ name: file.name, file })), folders: [], folderName: null });
  });
  $('pick-folder').addEventListener('change', (e) => choose(fromFolderList(e.target.files)));
  const zone = $('drop-zone');
  zone.addEventListener('dragover', (e) => { e.preventDefault(); zone.classList.add('over'); });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', async (e) => {
    e.preventDefault();
    zone.classList.remove('over');
    choose(await fromDrop(e.dataTransfer));
  });
  // A drop beside the zone would open the file in the tab, leaving the page.
  window.addEventListener('dragover', (e) => e.preventDefault());
  window.addEventListener('drop', (e) => e.preventDefault());
  $('run-form').addEventListener('submit', convert);
  loadProgram();
  fillCharsets();
}

start();
