// The page in a real headless Chromium, served on 127.0.0.1 as any static host serves it:
// books picked through the file input, through the folder input, and dropped (a drop
// made here with a DataTransfer of the files, standing in for a drag from the desktop);
// the SQUASH the page offers, saved through its link as a user saves it, is compared byte
// for byte with what the native program writes from the same books. Then the refusals,
// what a keyboard and a screen reader meet, and that the page asked for nothing but its
// own files.
//
// usage: node page-test.mjs PAGE_FOLDER NATIVE_SQUASH SAMPLE_TOOL [SCREENSHOT.png]
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchBrowser } from './browser.mjs';
import { serve } from './serve.mjs';

const [pageFolder, nativeSquash, sampleTool, screenshot] = process.argv.slice(2).map((a) => resolve(a));
if (!sampleTool) {
  console.error('usage: node page-test.mjs PAGE_FOLDER NATIVE_SQUASH SAMPLE_TOOL [SCREENSHOT.png]');
  process.exit(2);
}

const RUN_TIMEOUT_MS = 180_000;
// What a page run may add to the browser's memory whatever the books: a worker, its
// program and its first memory.
const BROWSER_OWN_GROWTH = 64 * 1024 * 1024;
const RECORD_LENGTH = 80;
const work = mkdtempSync(join(tmpdir(), 'squash-page-test-'));
const keys = execFileSync(nativeSquash, ['--list']).toString().trim().split('\n')
  .map((line) => line.split(/\s+/)[0]);

// A set made by the sample tool (its own options) in a folder of its own.
function sampleSet(name, options = []) {
  const folder = join(work, name);
  mkdirSync(folder);
  execFileSync(sampleTool, options, { cwd: folder, stdio: 'ignore' });
  return folder;
}

// A random set from a fixed seed: some books missing, names in lower or mixed case,
// records of blanks, of text with blanks around it, and of any byte (CP437's letters
// among them), with a short last record now and then.
function randomSet(name, seed) {
  const folder = join(work, name);
  mkdirSync(folder);
  let state = seed;
  const next = (n) => {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return state % n;
  };
  keys.forEach((key, index) => {
    if (next(5) === 0) return;  // missing
    const spelled = [key.toLowerCase(), key, key[0] + key.slice(1).toLowerCase()][next(3)];
    const records = next(40) + (index % 7 === 0 ? 0 : 1);
    const bytes = [];
    for (let r = 0; r < records; ++r) {
      const kind = next(4);
      for (let b = 0; b < RECORD_LENGTH; ++b) {
        if (kind === 0) bytes.push(0x20);
        else if (kind === 1) bytes.push(b < 3 || b > 70 ? 0x20 : 0x41 + next(26));
        else bytes.push(next(256));
      }
    }
    if (next(4) === 0) bytes.push(0x41, 0x42);
    writeFileSync(join(folder, spelled), Buffer.from(bytes));
  });
  return folder;
}

function nativeSquashOf(folder, options) {
  const out = join(work, `native-${Math.random().toString(36).slice(2)}`);
  execFileSync(nativeSquash, ['-q', ...options, '-o', out, folder]);
  const bytes = readFileSync(out);
  rmSync(out);
  return bytes;
}

const served = await serve(pageFolder);
const browser = await launchBrowser();
const failures = [];
let checks = 0;

async function check(name, body) {
  try {
    await body();
    console.log(`ok    ${name}`);
  } catch (error) {
    failures.push(name);
    console.log(`FAIL  ${name}\n${error.stack || error}`);
  }
  ++checks;
}

async function openPage() {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.log(`page error: ${error.message}`));
  await page.goto(served.url);
  await page.waitForFunction(() => document.querySelectorAll('#charset option').length > 1);
  return page;
}

// Hands the page the books of `folder` by `method`.
async function pick(page, folder, method) {
  const paths = readdirSync(folder).map((name) => join(folder, name)).filter((p) => statSync(p).isFile());
  if (method === 'file input') {
    await (await page.$('#pick-files')).uploadFile(...paths);
  } else if (method === 'folder input') {
    await (await page.$('#pick-folder')).uploadFile(folder);
  } else {
    // The files, taken in by an input of the test's own, dropped on the drop zone.
    await page.evaluate(() => {
      const input = document.createElement('input');
      input.type = 'file';
      input.multiple = true;
      input.id = 'test-drop-source';
      input.hidden = true;
      document.body.append(input);
    });
    await (await page.$('#test-drop-source')).uploadFile(...paths);
    await page.evaluate(() => {
      const transfer = new DataTransfer();
      for (const file of document.getElementById('test-drop-source').files) transfer.items.add(file);
      const zone = document.getElementById('drop-zone');
      for (const type of ['dragenter', 'dragover', 'drop']) {
        zone.dispatchEvent(new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }
    });
  }
  await page.waitForFunction(() => !document.getElementById('convert').disabled);
}

async function setOptions(page, options) {
  const from = options.find((o) => o.startsWith('--from='));
  if (from) await page.select('#charset', from.slice('--from='.length));
  if (options.includes('--eol=lf')) await page.click('input[name="eol"][value="lf"]');
}

// The memory every process of the browser holds now, in bytes (what Linux counts as
// resident); 0 where there is no /proc.
function browserMemory() {
  const root = browser.process()?.pid;
  if (!root || !existsSync('/proc')) return 0;
  let total = 0;
  for (const pid of readdirSync('/proc').filter((name) => /^[0-9]+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      const resident = /VmRSS:\s+([0-9]+) kB/.exec(status);
      // The browser's own process and those it started (their parent or group is it).
      if (resident && (Number(pid) === root || Number(fields[1]) === root || Number(fields[2]) === root)) {
        total += Number(resident[1]) * 1024;
      }
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

// Converts and waits for the end: the status line once done or stopped, and how much
// more memory the browser held at most meanwhile than as the run began.
async function convert(page) {
  const before = browserMemory();
  let most = before;
  const sampler = setInterval(() => { most = Math.max(most, browserMemory()); }, 10);
  await page.click('#convert');
  await page.waitForFunction(
    () => !document.getElementById('result').hidden || !document.getElementById('failure').hidden,
    { timeout: RUN_TIMEOUT_MS, polling: 50 });
  clearInterval(sampler);
  convert.grew = most - before;
  return page.$eval('#status', (e) => e.textContent);
}

// Saves what the page offers through its link, as a click saves it; the saved bytes.
async function saveDownload(page) {
  const folder = mkdtempSync(join(work, 'download-'));
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder, eventsEnabled: true });
  const done = new Promise((resolveDone, reject) => {
    session.on('Browser.downloadProgress', (event) => {
      if (event.state === 'completed') resolveDone();
      if (event.state === 'canceled') reject(new Error('the download was canceled'));
    });
  });
  await page.click('#download');
  await done;
  const [saved] = readdirSync(folder);
  const bytes = readFileSync(join(folder, saved));
  rmSync(folder, { recursive: true });
  return { name: saved, bytes };
}

const sets = {
  'the sample set': sampleSet('sample'),
  'a random set': randomSet('random', 20270104),
  'a realistic set': sampleSet('realistic', ['--length', '80000']),
  'the largest set': sampleSet('largest', ['--length', '2621399']),
};
const cases = [];
for (const [setName, folder] of Object.entries(sets)) {
  for (const method of ['file input', 'folder input', 'drop']) cases.push({ setName, folder, method, options: [] });
}
for (const setName of ['a random set', 'the largest set']) {
  cases.push({ setName, folder: sets[setName], method: 'file input', options: ['--from=CP437', '--eol=lf'] });
}

for (const { setName, folder, method, options } of cases) {
  const title = `${setName}, through the ${method}${options.length ? `, ${options.join(' ')}` : ''}`;
  await check(`${title}: SQUASH byte for byte as the native program writes it`, async () => {
    const expected = nativeSquashOf(folder, options);
    const page = await openPage();
    await setOptions(page, options);
    await pick(page, folder, method);
    // A timer of the page's own during the run: a page that froze for the run would run
    // it only once the run was over. Its longest pause is told, not judged.
    await page.evaluate(() => {
      window.timerRuns = 0;
      window.longestGap = 0;
      let last = performance.now();
      window.gapTimer = setInterval(() => {
        const now = performance.now();
        window.longestGap = Math.max(window.longestGap, now - last);
        last = now;
        if (document.getElementById('result').hidden) ++window.timerRuns;
      }, 10);
    });
    const status = await convert(page);
    const [timerRuns, longestGap] = await page.evaluate(() => {
      clearInterval(window.gapTimer);
      return [window.timerRuns, window.longestGap];
    });
    assert.match(status, /^Done: SQUASH is ready to save/);
    if (setName === 'the largest set') {
      assert.ok(timerRuns > 0, 'the page ran none of its own code while the run went on');
    }
    const saved = await saveDownload(page);
    assert.equal(saved.name, 'SQUASH');
    assert.equal(saved.bytes.length, expected.length, 'the length');
    assert.ok(saved.bytes.equals(expected), 'the bytes');
    const facts = await page.$eval('#result-facts', (e) => e.textContent);
    const memory = Number(await page.$eval('#result', (e) => e.dataset.memoryBytes));
    const books = readdirSync(folder).reduce((sum, name) => sum + statSync(join(folder, name)).size, 0);
    const mb = (bytes) => `${(bytes / 1048576).toFixed(1)} MB`;
    console.log(`      ${facts} The run's memory ${mb(memory)}, the browser's grew by ${mb(convert.grew)}, ` +
      `for ${mb(books)} of books; the page's timer ran ${timerRuns} times during the run, ` +
      `its longest pause ${longestGap.toFixed(0)} ms`);
    // The books are never all held twice: what the browser held more during the run is
    // about twice their size at most (beyond a few MB of its own for a page run).
    assert.ok(convert.grew <= 2 * books + BROWSER_OWN_GROWTH, `the browser grew by ${mb(convert.grew)}`);
    if (setName === 'the sample set' && method === 'folder input' && screenshot) {
      await page.screenshot({ path: screenshot, fullPage: true });
    }
    await page.close();
  });
}

await check('a file that is no book is left out, and the page says so', async () => {
  const folder = join(work, 'with-notes');
  mkdirSync(folder);
  writeFileSync(join(folder, 'GENES'), 'In the beginning'.padEnd(160, ' '));
  writeFileSync(join(folder, 'notes.txt'), 'not a book');
  const page = await openPage();
  await pick(page, folder, 'file input');
  await convert(page);
  assert.match(await page.$eval('#chosen', (e) => e.textContent), /Left out, as no book files: notes\.txt\./);
  assert.ok((await saveDownload(page)).bytes.equals(nativeSquashOf(folder, [])));
  await page.close();
});

await check('two spellings of one book are refused as 64 at 257, with what to do', async () => {
  const folder = join(work, 'two-spellings');
  mkdirSync(folder);
  writeFileSync(join(folder, 'genes'), ' '.repeat(160));
  writeFileSync(join(folder, 'Genes'), ' '.repeat(160));
  const page = await openPage();
  await pick(page, folder, 'folder input');
  const status = await convert(page);
  assert.match(status, /stopped with error 64/);
  const what = await page.$eval('#failure-what', (e) => e.textContent);
  assert.match(what, /Error 64 at pgm-ctr: 257/);
  assert.match(await page.$eval('#failure-todo', (e) => e.textContent), /keep one of them/);
  assert.equal(await page.$eval('#result', (e) => e.hidden), true, 'no SQUASH offered');
  await page.close();
});

await check('a folder with no book is refused in the program\'s words', async () => {
  const folder = join(work, 'no books here');
  mkdirSync(folder);
  writeFileSync(join(folder, 'letter.txt'), 'Dear reader');
  const page = await openPage();
  await pick(page, folder, 'folder input');
  const status = await convert(page);
  assert.match(status, /did not start: no book file/);
  assert.match(await page.$eval('#failure-what', (e) => e.textContent),
    /squash: no book file in 'no books here' \(see 'squash --list' for their names\)/);
  await page.close();
});

await check('a keyboard reaches every control in order, and Enter on Convert runs', async () => {
  const page = await openPage();
  await pick(page, sets['the sample set'], 'file input');
  const order = [];
  await page.evaluate(() => document.activeElement.blur());
  for (let i = 0; i < 8; ++i) {
    await page.keyboard.press('Tab');
    order.push(await page.evaluate(() => document.activeElement.id || document.activeElement.name));
  }
  assert.deepEqual(order.slice(0, 7),
    ['pick-files', 'pick-folder', 'charset', 'eol', 'output-name', 'convert', 'screen']);
  await page.focus('#convert');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => !document.getElementById('result').hidden, { timeout: RUN_TIMEOUT_MS });
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'download', 'the link is reached next');
  await page.close();
});

await check('a screen reader finds every control by its name, and the status as it changes', async () => {
  const page = await openPage();
  await pick(page, sets['the sample set'], 'file input');
  await convert(page);
  const tree = await page.accessibility.snapshot({ interestingOnly: true });
  const nodes = [];
  const walk = (node) => { nodes.push(node); (node.children || []).forEach(walk); };
  walk(tree);
  const named = (role, name) => nodes.some((n) => n.role === role && n.name === name);
  for (const [role, name] of [
    ['button', 'Pick the book files'], ['button', 'or pick the folder that holds them'],
    ['combobox', 'Character set of the books'], ['radio', 'CR LF (Windows, DOS)'],
    ['radio', 'LF (Linux, macOS)'], ['textbox', 'File name'], ['button', 'Convert'],
    ['progressbar', 'Books done'], ['link', 'Save SQUASH'],
  ]) {
    assert.ok(named(role, name), `a ${role} named "${name}" in ${JSON.stringify(nodes.map((n) => [n.role, n.name]))}`);
  }
  const status = nodes.find((n) => n.role === 'status');
  assert.ok(status, 'a live status region');
  const live = await page.$eval('#status', (e) => [e.getAttribute('aria-live'), e.textContent]);
  assert.equal(live[0], 'polite');
  assert.match(live[1], /^Done/);
  await page.close();
});

await check('once loaded, the page converts with its server gone', async () => {
  const own = await serve(pageFolder);
  const page = await browser.newPage();
  await page.goto(own.url);
  await page.waitForFunction(() => document.querySelectorAll('#charset option').length > 1);
  own.close();
  const folder = sets['the sample set'];
  await pick(page, folder, 'folder input');
  assert.match(await convert(page), /^Done/);
  assert.ok((await saveDownload(page)).bytes.equals(nativeSquashOf(folder, [])));
  await page.close();
});

await check('the page asked for nothing but its own files', async () => {
  const own = new Set(['/', '/page.css', '/page.js', '/worker.js', '/squash.js', '/squash.wasm']);
  const others = served.requests.filter((url) => !own.has(url));
  assert.deepEqual(others, []);
});

await browser.close();
served.close();
rmSync(work, { recursive: true, force: true });
console.log(`${checks - failures.length} of ${checks} checks passed`);
if (failures.length > 0) process.exit(1);
