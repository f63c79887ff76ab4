// The page against the native program, side by side in one run: the realistic set
// (66 x 80,000 bytes) and the largest (66 x 2,621,399), each converted in turn by the
// native program (-q -o FILE, warm) and by the page in headless Chromium (from the click
// on Convert to SQUASH offered: the worker, the reads, the run and SQUASH handed over),
// in interleaved rounds. Prints the medians and their ratio. A benchmark, not a test.
//
// usage: node page-bench.mjs PAGE_FOLDER NATIVE_SQUASH SAMPLE_TOOL [ROUNDS]
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { launchBrowser } from './browser.mjs';
import { serve } from './serve.mjs';

const [pageFolder, nativeSquash, sampleTool] = process.argv.slice(2, 5).map((a) => resolve(a));
const rounds = Number(process.argv[5] || 9);
const work = mkdtempSync(join(tmpdir(), 'squash-page-bench-'));

function sampleSet(name, length) {
  const folder = join(work, name);
  mkdirSync(folder);
  execFileSync(sampleTool, ['--length', String(length)], { cwd: folder, stdio: 'ignore' });
  return folder;
}

function nativeMs(folder) {
  const out = join(work, 'SQUASH.native');
  const started = process.hrtime.bigint();
  execFileSync(nativeSquash, ['-q', '-o', out, folder]);
  return Number(process.hrtime.bigint() - started) / 1e6;
}

async function pageMs(page, folder) {
  await page.goto(served.url);
  await page.waitForFunction(() => document.querySelectorAll('#charset option').length > 1);
  const paths = readdirSync(folder).map((name) => join(folder, name));
  await (await page.$('#pick-files')).uploadFile(...paths);
  await page.waitForFunction(() => !document.getElementById('convert').disabled);
  return page.evaluate(() => new Promise((done) => {
    const result = document.getElementById('result');
    const started = performance.now();
    new MutationObserver(() => { if (!result.hidden) done(performance.now() - started); })
      .observe(result, { attributes: true });
    document.getElementById('convert').click();
  }));
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

const served = await serve(pageFolder);
const browser = await launchBrowser();
const page = await browser.newPage();
const sets = { realistic: sampleSet('realistic', 80_000), largest: sampleSet('largest', 2_621_399) };
const times = {};
for (const name of Object.keys(sets)) times[name] = { native: [], page: [] };
// One round of each first, unmeasured: the page cache and the browser's compiled program.
for (const folder of Object.values(sets)) {
  nativeMs(folder);
  await pageMs(page, folder);
}
for (let round = 0; round < rounds; ++round) {
  for (const [name, folder] of Object.entries(sets)) {
    times[name].native.push(nativeMs(folder));
    times[name].page.push(await pageMs(page, folder));
  }
}
for (const [name, { native, page: inPage }] of Object.entries(times)) {
  const n = median(native);
  const p = median(inPage);
  console.log(`${name}: native ${n.toFixed(1)} ms, page ${p.toFixed(1)} ms, page / native ${(p / n).toFixed(2)}` +
    ` (medians of ${rounds})`);
}
await browser.close();
served.close();
rmSync(work, { recursive: true, force: true });
