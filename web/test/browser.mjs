// The system's own Chromium, headless, for the page's test and benchmark: found in
// SQUASH_CHROMIUM, else Debian's binary, else chromium on PATH. No browser is downloaded.
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { execFileSync } from 'node:child_process';
import puppeteer from 'puppeteer-core';

// Debian's chromium wrapper script (/usr/bin/chromium) says things of its own on start;
// the binary itself is this.
const DEBIAN_CHROMIUM = '/usr/lib/chromium/chromium';

function findChromium() {
  if (process.env.SQUASH_CHROMIUM) return process.env.SQUASH_CHROMIUM;
  if (existsSync(DEBIAN_CHROMIUM)) return DEBIAN_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim();
    } catch {
      // not on PATH: the next one
    }
  }
  throw new Error('no Chromium found: install it (apt-get install chromium) or set SQUASH_CHROMIUM');
}

export async function launchBrowser() {
  const args = [
    '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--disable-quic',
    `--user-data-dir=${mkdtempSync(join(tmpdir(), 'squash-chromium-'))}`,
  ];
  // Chromium's sandbox will not start as root (CI runs as root); a user keeps it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: findChromium(), headless: true, args });
}
