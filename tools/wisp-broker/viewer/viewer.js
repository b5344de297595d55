// The wisp viewer: a live, filterable list of the broker's records, the
// details of one, the clients with their commands and classes, and live
// watches.
// Text from the network only ever goes into the page as text nodes.
'use strict';

const ROW = 20;             // px, one list row
const KEEP = 100000;        // records kept in the page
const LEVELS = ['Info', 'FYI', 'Warning', 'Error'];
const $ = (id) => document.getElementById(id);

const state = {
  all: [],          // live records, oldest first
  shown: [],        // what the list shows (filtered live, or history)
  lastId: 0,        // last live record received
  paused: false,
  mode: 'live',     // or 'history'
  selected: null,
  dirty: true,
  depth: new Map(), // method nesting per client and thread
  watchClient: 0,
  watchTimer: 0,
  plots: new Map(), // watch name -> chart
};

// Measured for the browser tests: frame times and the time from a batch's
// arrival to the frame that shows it.
const stats = { frames: [], latencies: [], batches: 0, records: 0, pending: [] };
window.wispStats = stats;
window.wispViewer = { state, plots: state.plots };

function el(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined && text !== null) node.textContent = String(text);
  return node;
}

async function api(path, options) {
  const response = await fetch(path, Object.assign({ credentials: 'same-origin' }, options));
  const body = await response.json();
  if (!response.ok) throw new Error(body.error || response.statusText);
  return body;
}

// ---- filters -------------------------------------------------------------

function filters() {
  return {
    level: $('f-level').value === '' ? null : Number($('f-level').value),
    cls: $('f-class').value.trim(),
    client: $('f-client').value.trim().replace(/^#/, ''),
    text: $('f-text').value.trim().toLowerCase(),
  };
}

function isReply(m) { return m.levelName === 'Reply'; }

function matches(m, f) {
  // The replies to this page's own watch polls show in the watch table, not
  // as a row a second in the list.
  if (state.watchClient && m.client === state.watchClient && m.reply && m.reply.kind === 'watches') return false;
  if (f.level !== null && (m.level === undefined || isReply(m) || m.level > 3 || m.level < f.level)) return false;
  if (f.cls && m.class !== f.cls) return false;
  if (f.client && String(m.client) !== f.client) return false;
  if (f.text && !(m.text || '').toLowerCase().includes(f.text)) return false;
  return true;
}

function refilter() {
  if (state.mode !== 'live') return;
  const f = filters();
  state.shown = state.all.filter((m) => matches(m, f));
  state.dirty = true;
}

// The same filters as search terms for the stored log.
function historyTerms() {
  const f = filters();
  const terms = [];
  const quoted = (v) => (/\s/.test(v) ? '"' + v.replace(/"/g, '') + '"' : v.replace(/"/g, ''));
  if (f.level !== null) terms.push('level>=' + LEVELS[f.level]);
  if (f.cls) terms.push('class=' + quoted(f.cls));
  if (f.client) terms.push('client=' + f.client);
  for (const word of $('f-text').value.trim().split(/\s+/).filter(Boolean))
    terms.push('text:' + quoted(word));
  return terms.join(' ');
}

// ---- receiving -----------------------------------------------------------

function nest(m) {
  const key = m.client + '/' + m.thread;
  let depth = state.depth.get(key) || 0;
  if (m.level === 5 && !isReply(m)) depth = Math.max(0, depth - 1);
  m._depth = depth;
  if (m.level === 4 && !isReply(m)) depth += 1;
  state.depth.set(key, depth);
}

function ingest(batch) {
  const f = filters();
  // Numbers from 1 again: the broker was restarted while the page stayed.
  if (batch.length && batch[0].id === 1 && state.lastId > 0) state.lastId = 0;
  for (const m of batch) {
    if (m.id <= state.lastId) continue;
    state.lastId = m.id;
    nest(m);
    state.all.push(m);
    if (state.mode === 'live' && !state.paused && matches(m, f)) state.shown.push(m);
  }
  if (state.all.length > KEEP) {
    const drop = state.all.length - KEEP;
    const first = state.all[drop].id;
    state.all.splice(0, drop);
    if (state.mode === 'live' && !state.paused) {
      let cut = 0;
      while (cut < state.shown.length && state.shown[cut].id < first) cut++;
      state.shown.splice(0, cut);
    }
  }
  stats.records += batch.length;
  if (!state.paused && state.mode === 'live') state.dirty = true;
}

async function connect() {
  try {
    const recent = await api('api/recent?after=0');
    ingest(recent.records);
  } catch (e) {
    $('status').textContent = 'error: ' + e.message;
  }
  const events = new EventSource('api/events?after=' + state.lastId);
  events.addEventListener('records', (e) => {
    stats.batches += 1;
    stats.pending.push(performance.now());
    ingest(JSON.parse(e.data));
  });
  events.onopen = () => setStatus();
  events.onerror = () => { $('status').textContent = 'reconnecting…'; };
}

// ---- the list --------------------------------------------------------------

const rowPool = [];

function render() {
  const list = $('list');
  const rows = $('list-rows');
  const atBottom = list.scrollTop + list.clientHeight >= list.scrollHeight - ROW * 1.5;
  $('list-spacer').style.height = state.shown.length * ROW + 'px';
  if (atBottom && !state.paused && state.mode === 'live') list.scrollTop = list.scrollHeight;
  const first = Math.max(0, Math.floor(list.scrollTop / ROW) - 2);
  const count = Math.min(state.shown.length - first, Math.ceil(list.clientHeight / ROW) + 4);
  rows.style.top = first * ROW + 'px';
  while (rowPool.length < count) {
    const row = el('div', 'row');
    for (const c of ['c-time', 'c-level', 'c-class', 'c-app', 'c-text']) row.appendChild(el('span', c));
    row.addEventListener('click', () => select(row._record));
    rowPool.push(row);
    rows.appendChild(row);
  }
  for (let i = 0; i < rowPool.length; i++) {
    const row = rowPool[i];
    if (i >= count) { row.style.display = 'none'; row._record = null; continue; }
    const m = state.shown[first + i];
    row._record = m;
    row.style.display = '';
    const [time, level, cls, app, text] = row.children;
    time.textContent = m.time;
    level.textContent = m.levelName;
    level.className = 'c-level lv-' + m.levelName;
    cls.textContent = m.class || '';
    app.textContent = (m.app || '?') + '#' + m.client;
    const arrow = m.level === 4 && !isReply(m) ? '→ ' : m.level === 5 && !isReply(m) ? '← ' : '';
    text.textContent = arrow + firstLine(m);
    text.style.paddingLeft = 6 + 14 * (m._depth || 0) + 'px';
    row.classList.toggle('sel', m === state.selected);
  }
  $('count').textContent = state.shown.length + ' shown / ' + state.all.length + ' received';
}

function firstLine(m) {
  if (m.error) return 'undecodable: ' + m.error;
  if (m.reply) return m.reply.kind + ' reply' + (m.reply.text !== undefined ? ': ' + m.reply.text : '');
  return (m.text || '').split(/\r\n|\r|\n/)[0];
}

function frame(now) {
  if (stats.last !== undefined) stats.frames.push(now - stats.last);
  if (stats.frames.length > 2000) stats.frames.splice(0, 1000);
  stats.last = now;
  if (state.dirty) {
    state.dirty = false;
    render();
  }
  const shown = performance.now();
  for (const arrived of stats.pending) stats.latencies.push(shown - arrived);
  stats.pending.length = 0;
  requestAnimationFrame(frame);
}

function setStatus() {
  const s = $('status');
  s.className = state.mode === 'history' ? 'history' : state.paused ? 'paused' : '';
  if (state.mode === 'live') s.textContent = state.paused ? 'paused' : 'live';
  $('pause').textContent = state.paused ? 'Resume' : 'Pause';
  $('pause').classList.toggle('on', state.paused);
}

// ---- details ---------------------------------------------------------------

function hexDump(hex) {
  const lines = [];
  for (let offset = 0; offset * 2 < hex.length; offset += 16) {
    const chunk = hex.substr(offset * 2, 32);
    let bytes = '';
    let chars = '';
    for (let i = 0; i < 16; i++) {
      if (i * 2 < chunk.length) {
        const b = parseInt(chunk.substr(i * 2, 2), 16);
        bytes += chunk.substr(i * 2, 2).toUpperCase() + ' ';
        chars += b >= 32 && b < 127 ? String.fromCharCode(b) : '.';
      } else {
        bytes += '   ';
      }
    }
    lines.push(offset.toString(16).padStart(6, '0') + '  ' + bytes + ' ' + chars);
  }
  return el('pre', 'hex', lines.join('\n'));
}

function tree(value, key) {
  const label = key === undefined ? '' : key + ': ';
  if (value !== null && typeof value === 'object') {
    const node = el('details');
    node.open = true;
    const summary = el('summary');
    if (label) summary.appendChild(el('span', 'key', label));
    const isArray = Array.isArray(value);
    summary.appendChild(document.createTextNode(
      isArray ? '[' + value.length + ']' : (value['@Class'] ? value['@Class'] : '{…}')));
    node.appendChild(summary);
    for (const [k, v] of Object.entries(value)) node.appendChild(tree(v, k));
    return node;
  }
  const leaf = el('div', 'leaf');
  if (label) leaf.appendChild(el('span', 'key', label));
  leaf.appendChild(el('span', typeof value === 'string' ? 'str' : '', JSON.stringify(value)));
  return leaf;
}

function replyView(reply) {
  const box = el('div');
  if (reply.text !== undefined) box.appendChild(el('pre', 'reply-text', reply.text));
  if (reply.watches) {
    const ul = el('ul');
    for (const w of reply.watches) ul.appendChild(el('li', '', w.name + ' = ' + w.value));
    box.appendChild(ul);
  }
  if (reply.entries) {
    box.appendChild(el('div', '', reply.allocated.toLocaleString() + ' bytes in use'));
    const ul = el('ul');
    for (const e of reply.entries) {
      const li = el('li', '', e.class + ' (handle ' + e.handle + '): ' + e.count + ' instances');
      if (e.instances.length) {
        const inner = el('ul');
        for (const i of e.instances) inner.appendChild(el('li', '', i));
        li.appendChild(inner);
      }
      ul.appendChild(li);
    }
    box.appendChild(ul);
  }
  return box;
}

function select(m) {
  if (!m) return;
  state.selected = m;
  state.dirty = true;
  const body = $('detail-body');
  body.className = '';
  body.replaceChildren();
  const kv = el('div', 'kv');
  const field = (k, v) => { kv.appendChild(el('b', '', k)); kv.appendChild(el('span', '', v)); };
  field('Time', m.time);
  field('Level', m.levelName + (m._depth ? ' (nesting ' + m._depth + ')' : ''));
  field('Class', m.class || '');
  field('Client', (m.app || '?') + '#' + m.client + (m.pid !== undefined ? ', pid ' + m.pid + ', thread ' + m.thread : ''));
  field('Service', m.service);
  body.appendChild(kv);
  // The broker shows long data in part; the log keeps it whole.
  const omitted = (what) => body.appendChild(el('div', 'muted', what));
  if (m.text) body.appendChild(el('pre', 'text', m.text));
  if (m.textBytes) omitted('the text has ' + m.textBytes + ' bytes: the beginning is shown');
  if (m.list) {
    const ul = el('ul', 'string-list');
    for (const item of m.list) ul.appendChild(el('li', '', item));
    body.appendChild(ul);
    if (m.listOmitted) omitted(m.listOmitted + ' more items not shown');
  }
  if (m.object !== undefined) {
    const t = el('div', 'tree');
    t.appendChild(tree(m.object));
    body.appendChild(t);
  }
  if (m.objectNote) omitted(m.objectNote);
  if (m.objectText !== undefined) body.appendChild(el('pre', '', m.objectText));
  if (m.hex !== undefined) {
    body.appendChild(el('div', 'muted', (m.hex.length / 2 + (m.hexOmitted || 0)) + ' bytes'));
    body.appendChild(hexDump(m.hex));
    if (m.hexOmitted) omitted(m.hexOmitted + ' more bytes not shown');
  }
  if (m.reply) body.appendChild(replyView(m.reply));
  if (m.place) body.appendChild(el('div', 'muted', 'at ' + m.place));
  if (m.messageData) { body.appendChild(el('div', 'muted', 'message data')); body.appendChild(hexDump(m.messageData)); }
  if (m.error) { body.appendChild(el('div', 'lv-Error', m.error)); body.appendChild(hexDump(m.raw)); }
}

// ---- clients and commands --------------------------------------------------

function describeReply(result) {
  const r = result.reply;
  if (!r) return result.command + ': no reply';
  if (!r.reply) return result.command + ' reply';
  const reply = r.reply;
  if (reply.text !== undefined) return reply.kind + ' reply: ' + reply.text;
  if (reply.watches) return reply.kind + ' reply: ' + reply.watches.map((w) => w.name + ' = ' + w.value).join(', ');
  if (reply.entries) return reply.kind + ' reply: ' + reply.allocated + ' bytes in use, ' + reply.entries.length + ' classes';
  return reply.kind + ' reply';
}

async function command(client, line) {
  return api('api/clients/' + client + '/command', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ command: line }),
  });
}

// One card per client, made once and updated in place, so that a command
// being typed survives the refresh.
const cards = new Map();

function clientCard(number) {
  const card = el('div', 'client');
  card.dataset.number = number;
  const head = el('div', 'head');
  const info = el('details', 'info-box');
  info.appendChild(el('summary', '', 'information'));
  info.appendChild(el('pre', 'info'));
  info.hidden = true;
  const buttons = el('div', 'buttons');
  const reply = el('div', 'reply');
  const run = async (line) => {
    reply.textContent = line + ' …';
    try { reply.textContent = describeReply(await command(number, line)); } catch (e) { reply.textContent = 'error: ' + e.message; }
  };
  for (const name of ['ping', 'info', 'mem']) {
    const b = el('button', 'cmd-' + name, name);
    b.type = 'button';
    b.addEventListener('click', () => run(name));
    buttons.appendChild(b);
  }
  const watch = el('button', 'cmd-watches', 'watches');
  watch.type = 'button';
  watch.addEventListener('click', () => toggleWatches(number));
  buttons.appendChild(watch);
  const text = el('input', 'cmd-text');
  text.placeholder = 'quit, init, …';
  text.size = 10;
  const send = el('button', 'cmd-send', 'cmd');
  send.type = 'button';
  send.addEventListener('click', () => { if (text.value.trim()) run('cmd ' + text.value.trim()); });
  text.addEventListener('keydown', (e) => { if (e.key === 'Enter') send.click(); });
  buttons.appendChild(text);
  buttons.appendChild(send);
  const classes = classesPanel(number, reply);
  const toggle = el('button', 'cmd-classes', 'classes');
  toggle.type = 'button';
  toggle.addEventListener('click', () => {
    classes.hidden = !classes.hidden;
    toggle.classList.toggle('on', !classes.hidden);
    if (!classes.hidden) classes.refresh();
  });
  buttons.appendChild(toggle);
  card.append(head, info, buttons, reply, classes);
  return card;
}

// ---- classes of a client -----------------------------------------------------

// The client's classes with a switch and a threshold each. The log client
// answers the class commands itself; its replies carry the classes they
// reached, and the rows are updated in place from them.
function classesPanel(number, reply) {
  const panel = el('div', 'classes');
  panel.hidden = true;
  const bar = el('div', 'class-bar');
  const filter = el('input', 'class-filter');
  filter.placeholder = 'filter classes';
  filter.size = 14;
  const refresh = el('button', 'class-refresh', 'refresh');
  refresh.type = 'button';
  const save = el('button', 'class-save', 'save');
  save.type = 'button';
  save.title = 'Write the switches to the client\'s wisp.json';
  const fallback = el('span', 'class-default muted');
  bar.append(filter, refresh, save, fallback);
  const table = el('table', 'class-table');
  const body = document.createElement('tbody');
  table.appendChild(body);
  panel.append(bar, table);
  const rows = new Map();

  const applyFilter = () => {
    const f = filter.value.trim().toLowerCase();
    for (const [name, row] of rows) row.hidden = f !== '' && !name.toLowerCase().includes(f);
  };
  const run = async (line) => {
    let result;
    try { result = await command(number, line); } catch (e) { reply.textContent = 'error: ' + e.message; return; }
    const r = result.reply && result.reply.reply;
    if (r && r.classes) update(r.classes);
    else reply.textContent = describeReply(result);
  };
  const rowFor = (name) => {
    let row = rows.get(name);
    if (row) return row;
    row = el('tr', 'class-row');
    row.dataset.name = name;
    const on = el('input', 'class-on');
    on.type = 'checkbox';
    on.title = 'on or off';
    on.addEventListener('change', () => run('class ' + name + (on.checked ? ' on' : ' off')));
    const level = el('select', 'class-level');
    for (const [value, label] of [['', 'default'], ...LEVELS.map((l) => [l, '≥ ' + l])]) {
      const option = el('option', '', label);
      option.value = value;
      level.appendChild(option);
    }
    level.addEventListener('change', () => run('class ' + name + ' level ' + (level.value || 'all')));
    const onCell = el('td');
    onCell.appendChild(on);
    const levelCell = el('td');
    levelCell.appendChild(level);
    row.append(onCell, el('td', 'class-name', name), el('td', 'class-count'), levelCell);
    rows.set(name, row);
    return row;
  };
  const update = (classes) => {
    let added = false;
    for (const c of classes.list) {
      added = added || !rows.has(c.name);
      const row = rowFor(c.name);
      row.querySelector('.class-on').checked = c.on;
      row.classList.toggle('off', !c.on);
      row.querySelector('.class-level').value = c.level;
      row.querySelector('.class-count').textContent = String(c.count);
    }
    if (classes.complete) fallback.textContent = 'default: ' + classes.default;
    if (added) body.replaceChildren(...[...rows.keys()].sort().map((n) => rows.get(n)));
    applyFilter();
  };

  filter.addEventListener('input', applyFilter);
  refresh.addEventListener('click', () => run('classes'));
  save.addEventListener('click', async () => {
    try { reply.textContent = describeReply(await command(number, 'save')); } catch (e) { reply.textContent = 'error: ' + e.message; }
  });
  panel.refresh = () => run('classes');
  return panel;
}

async function refreshClients() {
  let clients;
  try { clients = await api('api/clients'); } catch (e) { return; }
  const list = $('client-list');
  if (clients.length && !cards.size) { list.className = ''; list.replaceChildren(); }
  for (const c of clients) {
    let card = cards.get(c.number);
    if (!card) {
      card = clientCard(c.number);
      cards.set(c.number, card);
      list.appendChild(card);
    }
    const head = card.querySelector('.head');
    head.replaceChildren(el('b', '', '#' + c.number + ' ' + (c.app || '?')),
      document.createTextNode(' pid ' + c.pid + ', service "' + c.service + '", ' + c.messages + ' messages, last ' + c.lastSeen + ' '),
      el('span', 'state-' + c.state, c.state));
    const info = card.querySelector('.info-box');
    info.hidden = !c.info;
    if (c.info && info.querySelector('pre').textContent !== c.info) info.querySelector('pre').textContent = c.info;
    card.querySelector('.cmd-watches').classList.toggle('on', state.watchClient === c.number);
  }
}

// ---- live watches ----------------------------------------------------------

function toggleWatches(client) {
  clearInterval(state.watchTimer);
  state.watchClient = state.watchClient === client ? 0 : client;
  for (const [number, card] of cards) card.querySelector('.cmd-watches').classList.toggle('on', state.watchClient === number);
  $('watch-client').textContent = state.watchClient ? 'of #' + state.watchClient : '';
  for (const chart of state.plots.values()) chart.destroy();
  state.plots.clear();
  $('watch-plots').replaceChildren();
  $('watch-table').tBodies[0].replaceChildren();
  if (!state.watchClient) return;
  const poll = async () => {
    try {
      const result = await command(state.watchClient, 'watches');
      if (result.reply && result.reply.reply) showWatches(result.reply.reply.watches || []);
    } catch (e) { /* the next poll tries again */ }
  };
  poll();
  state.watchTimer = setInterval(poll, Number(new URLSearchParams(location.search).get('watchms')) || 1000);
}

function showWatches(watches) {
  const body = $('watch-table').tBodies[0];
  body.replaceChildren();
  const label = new Date().toLocaleTimeString();
  for (const w of watches) {
    const tr = el('tr');
    tr.appendChild(el('td', '', w.name));
    const value = el('td', '', w.value);
    value.style.textAlign = ['left', 'center', 'right'][w.align] || 'left';
    tr.appendChild(value);
    body.appendChild(tr);
    const number = Number(String(w.value).trim());
    if (String(w.value).trim() === '' || !Number.isFinite(number) || typeof Chart === 'undefined') continue;
    let chart = state.plots.get(w.name);
    if (!chart) {
      const box = el('div', 'plot');
      box.dataset.watch = w.name;
      const canvas = el('canvas');
      box.appendChild(canvas);
      $('watch-plots').appendChild(box);
      chart = new Chart(canvas, {
        type: 'line',
        data: { labels: [], datasets: [{ label: w.name, data: [], borderColor: '#1d5fbf', pointRadius: 2, tension: 0.2 }] },
        options: { animation: false, responsive: true, maintainAspectRatio: false, scales: { x: { ticks: { maxTicksLimit: 4 } } } },
      });
      state.plots.set(w.name, chart);
    }
    chart.data.labels.push(label);
    chart.data.datasets[0].data.push(number);
    if (chart.data.labels.length > 120) { chart.data.labels.shift(); chart.data.datasets[0].data.shift(); }
    chart.update('none');
  }
}

// ---- history and export ------------------------------------------------------

async function history() {
  const terms = historyTerms();
  $('status').className = 'history';
  $('status').textContent = 'searching…';
  try {
    const records = await api('api/messages?q=' + encodeURIComponent(terms));
    state.mode = 'history';
    state.shown = records;
    state.dirty = true;
    $('status').textContent = 'history: ' + records.length + ' found' + (terms ? ' for ' + terms : '');
  } catch (e) {
    $('status').textContent = 'history: ' + e.message;
  }
}

function live() {
  state.mode = 'live';
  refilter();
  setStatus();
  const list = $('list');
  list.scrollTop = list.scrollHeight;
}

function exportLines() {
  const lines = state.shown.map((m) => JSON.stringify(m, (k, v) => (k.startsWith('_') ? undefined : v)));
  const blob = new Blob([lines.join('\n') + (lines.length ? '\n' : '')], { type: 'application/x-ndjson' });
  const a = el('a');
  a.href = URL.createObjectURL(blob);
  a.download = 'wisp-messages.jsonl';
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

// ---- start -------------------------------------------------------------------

function start() {
  $('pause').addEventListener('click', () => {
    state.paused = !state.paused;
    if (!state.paused) refilter();
    setStatus();
  });
  for (const id of ['f-level', 'f-class', 'f-client', 'f-text']) $(id).addEventListener('input', refilter);
  $('history').addEventListener('click', history);
  $('live').addEventListener('click', live);
  $('export').addEventListener('click', exportLines);
  $('list').addEventListener('scroll', () => { state.dirty = true; });
  window.addEventListener('resize', () => { state.dirty = true; });
  requestAnimationFrame(frame);
  connect();
  refreshClients();
  setInterval(refreshClients, 2000);
}

start();
