// The broker's web viewer in Debian's chromium, driven by playwright-core:
// a wisp-send client's messages, filters, details, commands, watches,
// escaping, export, and the page under a flood of 50,000 messages a second.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const BROKER = process.env.WISP_BROKER_EXE;
const SEND = process.env.WISP_SEND_EXE;
const FLOOD = process.env.WISP_FLOOD_EXE;
const FLOOD_RATE = process.env.WISP_FLOOD_RATE || '50000';
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const FLAGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

const temp = fs.mkdtempSync(path.join(os.tmpdir(), 'wisp-viewer-'));
const children = [];

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A child process whose output is kept; waitFor polls it.
function run(program, args) {
  const child = spawn(program, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  child.output = '';
  child.stdout.on('data', (d) => { child.output += d; if (child.output.length > 1e6) child.output = child.output.slice(-5e5); });
  child.stderr.on('data', (d) => { child.output += d; });
  child.exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  children.push(child);
  return child;
}

async function waitUntil(predicate, what, timeout = 15000) {
  const deadline = Date.now() + timeout;
  while (!(await predicate())) {
    if (Date.now() > deadline) throw new Error('timed out waiting for ' + what);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function startBroker(name, extra = []) {
  const zmqPort = await freePort();
  const httpPort = await freePort();
  const broker = run(BROKER, ['--endpoint', 'tcp://127.0.0.1:' + zmqPort, '--db',
    path.join(temp, name + '.sqlite'), '--http', '127.0.0.1:' + httpPort,
    // Without a token of its own the broker would make one.
    ...(extra.includes('--http-token') ? extra : ['--no-http-token', ...extra])]);
  await waitUntil(() => broker.output.includes('-- viewer at'), 'the broker\'s viewer');
  return { broker, zmqPort, url: 'http://127.0.0.1:' + httpPort + '/' };
}

let context;
let page;
let main;
let sender;

before(async () => {
  context = await chromium.launchPersistentContext(path.join(temp, 'profile'), {
    executablePath: CHROMIUM, headless: true, args: FLAGS, acceptDownloads: true,
    viewport: { width: 1400, height: 820 },
  });
  main = await startBroker('main');
  sender = run(SEND, ['--port', String(main.zmqPort), '--wait', '120']);
  await waitUntil(() => main.broker.output.includes('wisp-send#1: some bytes'), 'wisp-send\'s messages');
  page = await context.newPage();
  await page.goto(main.url + '?watchms=300');
  await page.locator('#status', { hasText: 'live' }).waitFor();
});

after(async () => {
  if (context) await context.close();
  for (const child of children) if (child.exitCode === null) child.kill('SIGKILL');
  fs.rmSync(temp, { recursive: true, force: true });
});

const rows = () => page.locator('#list-rows .row:visible');
const row = (text) => page.locator('#list-rows .row', { hasText: text });

test('the live list shows a client\'s messages of every kind', async () => {
  for (const text of ['connected', 'wisp-send says hello', 'a warning from wisp-send',
    'a string list (3)', 'the master logger', 'some bytes']) {
    await row(text).first().waitFor();
  }
  const warning = row('a warning from wisp-send');
  assert.equal(await warning.locator('.c-level').textContent(), 'Warning');
  assert.match(await warning.locator('.c-level').getAttribute('class'), /lv-Warning/);
  assert.equal(await warning.locator('.c-class').textContent(), 'MASTER');
  assert.equal(await warning.locator('.c-app').textContent(), 'wisp-send#1');
  await page.locator('#client-list .client', { hasText: '#1 wisp-send' }).waitFor();
  assert.match(await page.locator('#client-list .client pre.info').textContent(), /AppName=wisp-send/);
});

test('filters narrow the live list and search the stored history', async () => {
  const texts = async () => (await rows().locator('.c-text').allTextContents()).join('|');
  await page.selectOption('#f-level', '2');
  await waitUntil(async () => !(await texts()).includes('says hello'), 'the level filter');
  assert.match(await texts(), /a warning from wisp-send/);
  assert.match(await texts(), /connected/);
  await page.selectOption('#f-level', '');
  await page.fill('#f-class', 'wisp-send');
  await waitUntil(async () => (await texts()) === 'some bytes', 'the class filter');
  await page.fill('#f-class', '');
  await page.fill('#f-text', 'STRING');
  await waitUntil(async () => (await texts()) === 'a string list (3)', 'the text filter');
  await page.fill('#f-client', '2');
  await waitUntil(async () => (await rows().count()) === 0, 'the client filter');
  await page.fill('#f-client', '1');
  await waitUntil(async () => (await rows().count()) === 1, 'client 1');

  // The same filters over the stored log.
  await page.fill('#f-text', 'warning');
  await page.click('#history');
  await page.locator('#status', { hasText: 'history: 1 found for client=1 text:warning' }).waitFor();
  assert.equal(await texts(), 'a warning from wisp-send');
  await page.fill('#f-text', '');
  await page.fill('#f-client', '');
  await page.click('#live');
  await waitUntil(async () => (await texts()).includes('says hello'), 'the live list again');
});

test('a message\'s details show its string list, hex dump and JSON tree', async () => {
  await row('a string list (3)').click();
  const details = page.locator('#detail-body');
  assert.deepEqual(await details.locator('ul.string-list li').allTextContents(), ['one', 'two words', 'say "hi"']);
  await row('some bytes').click();
  assert.match(await details.locator('pre.hex').textContent(), /^000000  00 01 77 69 73 70 FF .* \.\.wisp\.$/);
  await row('the master logger').click();
  const root = details.locator('.tree > details');
  assert.equal(await root.locator('> summary').textContent(), 'tlogtest');
  assert.equal(await root.locator('> .leaf', { hasText: 'OwnerClass' }).textContent(), 'OwnerClass: "MASTER"');
  await root.locator('> summary').click();
  assert.equal(await root.getAttribute('open'), null, 'the tree folds');
});

test('a log message with markup is shown as text', async () => {
  const evil = '<script>window.__pwned = 1</script><img src=x onerror="window.__pwned = 2">';
  const flood = run(FLOOD, ['tcp://127.0.0.1:' + main.zmqPort, 'text', evil]);
  assert.equal(await flood.exited, 0);
  const shown = row('window.__pwned');
  await shown.waitFor();
  assert.equal(await shown.locator('.c-text').textContent(), evil);
  await shown.click();
  assert.equal(await page.locator('#detail-body pre.text').textContent(), evil);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  assert.equal(await page.locator('#list script, #list img, #detail-body script, #detail-body img').count(), 0);
});

test('method entry and exit are shown as nesting', async () => {
  // One client, so one nesting: a new connection would be another client.
  const flood = run(FLOOD, ['tcp://127.0.0.1:' + main.zmqPort, 'text',
                            'Paint', '4', 'inside Paint', '1', 'Paint', '5', 'after Paint', '1']);
  assert.equal(await flood.exited, 0);
  await waitUntil(() => main.broker.output.includes(': after Paint\n'), 'after Paint');
  await row('after Paint').waitFor();
  const texts = page.locator('#list-rows .row', { hasText: 'Paint' }).locator('.c-text');
  assert.deepEqual(await texts.allTextContents(), ['→ Paint', 'inside Paint', '← Paint', 'after Paint']);
  const indents = await texts.evaluateAll((cells) => cells.map((c) => c.style.paddingLeft));
  assert.deepEqual(indents, ['6px', '20px', '6px', '6px']);
  await row('inside Paint').click();
  assert.match(await page.locator('#detail-body').textContent(), /FYI \(nesting 1\)/);
});

test('export gives the listed messages as JSON lines', async () => {
  await page.fill('#f-class', 'MASTER');
  await waitUntil(async () => (await rows().count()) >= 4, 'the MASTER messages');
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#export')]);
  const lines = fs.readFileSync(await download.path(), 'utf8').trimEnd().split('\n');
  const records = lines.map((l) => JSON.parse(l));
  assert.ok(records.length >= 4);
  assert.ok(records.every((r) => r.class === 'MASTER'));
  const list = records.find((r) => r.text === 'a string list (3)');
  assert.deepEqual(list.list, ['one', 'two words', 'say "hi"']);
  assert.ok(!('_depth' in list));
  await page.fill('#f-class', '');
});

test('a watch\'s plot gains points', async () => {
  const card = page.locator('#client-list .client', { hasText: '#1 wisp-send' });
  await card.locator('button.cmd-watches').click();
  await page.locator('#watch-table td', { hasText: 'main loop passes' }).waitFor();
  const points = () => page.evaluate(() => {
    const chart = window.wispViewer.plots.get('main loop passes');
    return chart ? chart.data.datasets[0].data.length : 0;
  });
  await waitUntil(async () => (await points()) >= 3, 'three points on the plot');
  assert.equal(await row('watches reply').count(), 0, 'the polls\' replies stay out of the list');
  if (process.env.WISP_SCREENSHOT_DIR) {
    await row('the master logger').click();
    await page.screenshot({ path: path.join(process.env.WISP_SCREENSHOT_DIR, 'viewer.png') });
  }
  assert.equal(await page.locator('.plot[data-watch="main loop passes"] canvas').count(), 1);
  // "True" is no number: in the table, without a plot.
  await page.locator('#watch-table td', { hasText: 'True' }).waitFor();
  assert.equal(await page.locator('.plot[data-watch="on the main thread"]').count(), 0);
  await card.locator('button.cmd-watches').click();
});

test('the ping and quit buttons reach the client and show its replies', async () => {
  const card = page.locator('#client-list .client', { hasText: '#1 wisp-send' });
  // A command being typed survives the panel's refresh.
  await card.locator('input.cmd-text').fill('quit');
  const before = await card.locator('.head').textContent();
  await card.locator('button.cmd-ping').click();
  await card.locator('.reply', { hasText: 'ping reply: AllGood' }).waitFor();
  await waitUntil(async () => (await card.locator('.head').textContent()) !== before, 'the panel refreshed');
  assert.equal(await card.locator('input.cmd-text').inputValue(), 'quit');
  await card.locator('button.cmd-send').click();
  await card.locator('.reply', { hasText: 'cmd reply: All Good' }).waitFor();
  assert.equal(await sender.exited, 0, 'wisp-send ends on quit');
});

test('the classes panel switches a class off and its messages stop', async () => {
  const { broker, zmqPort, url } = await startBroker('classes');
  const ticking = run(SEND, ['--port', String(zmqPort), '--tick', '100', '--wait', '120']);
  const view = await context.newPage();
  await view.goto(url);
  // The newest tick of a class in the page's live records.
  const lastTick = (cls) => view.evaluate((c) => {
    let last = 0;
    for (const m of window.wispViewer.state.all) {
      const tick = m.class === c && /tick (\d+) at/.exec(m.text);
      if (tick) last = Math.max(last, Number(tick[1]));
    }
    return last;
  }, cls);
  await waitUntil(async () => (await lastTick('shop.Basket')) > 0, 'shop.Basket\'s ticks');
  const card = view.locator('#client-list .client', { hasText: '#1 wisp-send' });
  await card.locator('button.cmd-classes').click();
  const basket = card.locator('tr.class-row[data-name="shop.Basket"]');
  await basket.waitFor();
  assert.equal(await basket.locator('input.class-on').isChecked(), true);
  assert.match(await basket.locator('.class-count').textContent(), /^[1-9]\d*$/);

  // The filter box narrows the list.
  await card.locator('input.class-filter').fill('shop');
  await waitUntil(async () => !(await card.locator('tr.class-row[data-name="net.Link"]').isVisible()), 'the filter');
  assert.equal(await card.locator('tr.class-row[data-name="shop.Till"]').isVisible(), true);

  await basket.locator('input.class-on').uncheck();
  await view.locator('tr.class-row.off[data-name="shop.Basket"]').waitFor();
  const offAt = await lastTick('net.Link');
  await waitUntil(async () => (await lastTick('net.Link')) >= offAt + 5, 'five more ticks');
  assert.ok((await lastTick('shop.Basket')) <= offAt + 1, 'shop.Basket stopped');

  // A threshold from the selector, shown as the reply has it.
  await card.locator('tr.class-row[data-name="shop.Till"] select.class-level').selectOption('Error');
  await waitUntil(async () => (await view.evaluate(() => [...window.wispViewer.state.all].reverse()
    .find((m) => m.reply && m.reply.classes)?.reply.classes.list[0]?.level)) === 'Error', 'the level reply');

  await basket.locator('input.class-on').check();
  await waitUntil(async () => (await lastTick('shop.Basket')) > offAt + 5, 'shop.Basket again');
  await view.close();
  ticking.kill('SIGTERM');
  broker.kill('SIGTERM');
  await broker.exited;
});

test('with a token the page opens only with it, and then works on its session cookie', async () => {
  const { broker, zmqPort, url } = await startBroker('token', ['--http-token', 'open sesame']);
  const guarded = await context.newPage();
  const refused = await guarded.goto(url);
  assert.equal(refused.status(), 401);
  await guarded.goto(url + '?token=' + encodeURIComponent('open sesame'));
  assert.equal(guarded.url(), url, 'the token leaves the address bar');
  await guarded.locator('#status', { hasText: 'live' }).waitFor();
  const flood = run(FLOOD, ['tcp://127.0.0.1:' + zmqPort, 'text', 'behind the token']);
  assert.equal(await flood.exited, 0);
  await guarded.locator('#list-rows .row', { hasText: 'behind the token' }).waitFor();
  await guarded.close();
  broker.kill('SIGTERM');
  await broker.exited;
});

test(`the page keeps up with ${FLOOD_RATE} messages a second`, async () => {
  const { broker, zmqPort, url } = await startBroker('flood');
  const load = await context.newPage();
  await load.goto(url);
  await load.locator('#status', { hasText: 'live' }).waitFor();
  await load.evaluate(() => { window.wispStats.frames.length = 0; window.wispStats.latencies.length = 0; });
  const flood = run(FLOOD, ['tcp://127.0.0.1:' + zmqPort, FLOOD_RATE, '4']);
  assert.equal(await flood.exited, 0);
  const sent = Number(/sent (\d+)/.exec(flood.output)[1]);
  await waitUntil(() => load.evaluate((n) => window.wispStats.records >= n, sent), 'every message in the page', 60000);
  const figures = await load.evaluate(() => {
    const sorted = (a) => [...a].sort((x, y) => x - y);
    const at = (a, q) => (a.length ? a[Math.min(a.length - 1, Math.floor(a.length * q))] : NaN);
    const f = sorted(window.wispStats.frames);
    const l = sorted(window.wispStats.latencies);
    return { records: window.wispStats.records, batches: window.wispStats.batches,
      frameMedian: at(f, 0.5), frame95: at(f, 0.95), frameMax: f[f.length - 1],
      latencyMedian: at(l, 0.5), latency95: at(l, 0.95) };
  });
  // Figures for the record, not a timed assertion: the machine is shared.
  console.log(`flood: ${sent} sent, page ${JSON.stringify(figures)}`);
  assert.equal(figures.records, sent);
  // The log keeps up too: the last message sent is stored, and all of them.
  const stored = async () => {
    const res = await fetch(url + 'api/messages?q=' + encodeURIComponent('app=flood limit=1'));
    const records = await res.json();
    return records.length === 1 && records[0].text === 'flood message ' + (sent - 1) ? records[0].id : 0;
  };
  await waitUntil(async () => (await stored()) > 0, 'the flood in the log', 60000);
  assert.equal(await stored(), sent);
  // Still responsive, and bounded: the top of the list is the oldest of the
  // 100,000 messages the page keeps.
  await load.evaluate(() => { document.getElementById('pause').click(); document.getElementById('list').scrollTop = 0; });
  const oldest = 'flood message ' + Math.max(0, sent - 100000);
  await waitUntil(async () => (await load.locator('#list-rows .row .c-text').first().textContent()) === oldest,
    'the oldest kept message at the top');
  broker.kill('SIGTERM');
  await broker.exited;
});
