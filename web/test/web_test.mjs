// The web page in headless Chromium, as a user would use it: type a
// program, run it with F9, compile it to an .EXE with F7 and download it
// (it must run under kvnrun and DOSBox as a native kvn's does), save with
// Alt-W, reload, and find the text kept. A screenshot of each step goes
// to OUT (build-web/web-test/).
//
//   node web_test.mjs PAGE_DIR OUT KVNRUN DOSBOX_RUN
import { spawn, spawnSync, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from '../npm/node_modules/playwright-core/index.mjs';

const [pageDir, out, kvnrun, dosboxRun] = process.argv.slice(2);
fs.mkdirSync(out, { recursive: true });
let failures = 0;
function check(ok, what) {
  console.log((ok ? 'ok   ' : 'FAIL ') + what);
  if (!ok) failures++;
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const r = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (r.status === 0) return r.stdout.trim();
  }
  throw new Error('no chromium on PATH (apt-get install chromium, or set CHROMIUM)');
}

const port = 18000 + Math.floor(Math.random() * 2000);
const server = spawn('python3', [path.join(pageDir, 'serve.py'), String(port)], { stdio: 'ignore' });
await new Promise((r) => setTimeout(r, 700));
const url = `http://127.0.0.1:${port}/`;

const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kvn-web-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: findChromium(), headless: true, args, acceptDownloads: true,
  viewport: { width: 900, height: 560 },
});
const page = context.pages()[0] || await context.newPage();
page.on('pageerror', (e) => { console.log('page error: ' + e.message); failures++; });

const screen = () => page.evaluate(() => {
  const b = window.kvnTerminal.buffer.active;
  const rows = [];
  for (let i = 0; i < 25; i++) rows.push(b.getLine(i).translateToString(true));
  return rows.join('\n');
});
async function waitFor(text, ms = 15000) {
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if ((await screen()).includes(text)) return true;
    await page.waitForTimeout(100);
  }
  console.log(await screen());
  return false;
}
const shot = (name) => page.screenshot({ path: path.join(out, name + '.png') });
const focus = () => page.click('#screen');

try {
  // 1. Start: the start-up question, help loaded.
  await page.goto(url);
  check(await waitFor('Load help file? (Y/N)'), 'kvn starts in the page');
  await focus();
  await page.keyboard.press('y');
  check(await waitFor('UNNAMED.BAS'), 'the editor comes up with UNNAMED.BAS');
  await shot('1-start');

  // 2. Type a program and run it in memory with F9.
  await page.keyboard.type('PRINT "HELLO FROM THE PAGE"; 6 * 7');
  await page.keyboard.press('Enter');
  await shot('2-typed');
  await page.keyboard.press('F9');
  check(await waitFor('HELLO FROM THE PAGE42'), 'F9 runs the program and shows its output');
  await shot('3-run');
  await page.keyboard.press('Space');
  check(await waitFor('PRINT "HELLO FROM THE PAGE"'), 'back in the editor after the run');

  // 3. F7 with the EXE target, then download the .EXE.
  await page.keyboard.press('Alt+o');
  await page.keyboard.press('e');      // the bar moves to EXE File
  await page.keyboard.press('Enter');  // and takes it
  await page.keyboard.press('F7');
  check(await waitFor('Written ok'), 'F7 writes UNNAMED.EXE');
  await shot('4-compiled');
  await page.waitForFunction(() => [...document.querySelectorAll('#files option')]
    .some((o) => o.value === '/c/UNNAMED.EXE'), null, { timeout: 10000 });
  await page.selectOption('#files', '/c/UNNAMED.EXE');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  const exe = path.join(out, 'UNNAMED.EXE');
  await download.saveAs(exe);
  check(fs.statSync(exe).size > 1000, 'the .EXE downloads');
  const native = execFileSync(kvnrun, ['--headless', exe], { encoding: 'utf8' });
  check(native.includes('HELLO FROM THE PAGE42'), 'the downloaded .EXE runs under kvnrun');
  const dosbox = spawnSync(dosboxRun, ['--drive', out, 'UNNAMED.EXE'], { encoding: 'utf8' });
  if (dosbox.error || dosbox.status === 127) {
    const ci = process.env.CI === 'true';
    console.log((ci ? 'FAIL ' : 'skip ') + 'DOSBox is not installed (apt-get install dosbox)');
    if (ci) failures++;
  } else {
    check(dosbox.stdout.includes('HELLO FROM THE PAGE42'), 'the downloaded .EXE runs under DOSBox');
  }

  // 4. Save, reload, and the text is still there.
  await focus();
  await page.keyboard.press('Alt+w');
  await page.keyboard.press('Enter');  // the name as it stands
  check(await waitFor('Written ok') || !(await screen()).includes('*'), 'Alt-W saves');
  await page.waitForTimeout(800);  // the page keeps what kvn hands it
  await shot('5-saved');
  // The page's .EXE is the native compiler's, byte for byte.
  const kvnc = path.join(path.dirname(kvnrun), 'kvnc');
  await page.selectOption('#files', '/c/UNNAMED.BAS');
  const [source] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  const bas = path.join(out, 'native', 'UNNAMED.BAS');
  fs.mkdirSync(path.dirname(bas), { recursive: true });
  await source.saveAs(bas);
  execFileSync(kvnc, ['--exe', bas]);
  check(Buffer.compare(fs.readFileSync(exe), fs.readFileSync(bas.replace(/\.BAS$/, '.EXE'))) === 0,
        'the .EXE is byte for byte what kvnc writes from the saved source');
  await focus();
  await page.reload();
  check(await waitFor('Load help file? (Y/N)'), 'kvn starts again after a reload');
  await focus();
  await page.keyboard.press('y');
  check(await waitFor('PRINT "HELLO FROM THE PAGE"'), 'the saved text is loaded again');
  await shot('6-reloaded');
} catch (e) {
  console.log('FAIL ' + e.message);
  failures++;
  await shot('failure').catch(() => {});
} finally {
  await context.close();
  server.kill();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log(failures ? `${failures} failed` : 'all passed');
process.exit(failures ? 1 : 0);
