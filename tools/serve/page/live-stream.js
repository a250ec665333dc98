// The worker that holds the page's WebSocket to /live, fed by the capture
// worklet's port directly, so that a chunk of "Listen" leaves as soon as
// it is complete however busy the page's main thread is drawing. It tells
// the page of each chunk sent ({ chunk: { samples, captured, sent } }) and
// hands on each message of the server ({ text, arrived } or { bytes });
// times are wall-clock milliseconds (timeOrigin + now).
//   start: { type: 'start', url } opens the socket;
//   send: { type: 'send', text } sends a text message (a "say");
//   listen: { type: 'listen', rate, port } streams the port's chunks;
//   stop: { type: 'stop' } ends the stream (the socket stays for the next).
const wall = () => performance.timeOrigin + performance.now();
let socket = null, port = null;
const waiting = [];  // messages for the server before its socket opened

const toServer = (data) => {
  if (socket.readyState === WebSocket.OPEN) socket.send(data);
  else if (socket.readyState === WebSocket.CONNECTING) waiting.push(data);
};

function open(url) {
  socket = new WebSocket(url);
  socket.binaryType = 'arraybuffer';
  socket.onopen = () => {
    for (const data of waiting.splice(0)) socket.send(data);
    postMessage({ opened: true });
  };
  socket.onerror = () => postMessage({ failed: true });
  socket.onmessage = (e) => {
    if (typeof e.data === 'string') postMessage({ text: e.data, arrived: wall() });
    else postMessage({ bytes: e.data }, [e.data]);
  };
  socket.onclose = (e) => postMessage({ closed: e.reason || '' });
}

function listen(rate, chunks) {
  if (port) port.onmessage = null;
  port = chunks;
  toServer(JSON.stringify({ type: 'listen', rate }));
  port.onmessage = (e) => {
    toServer(e.data.samples);
    postMessage({ chunk: { samples: e.data.samples.byteLength >> 1, captured: e.data.wall, sent: wall() } });
  };
}

onmessage = (e) => {
  const m = e.data;
  if (m.type === 'start') open(m.url);
  else if (m.type === 'send') toServer(m.text);
  else if (m.type === 'listen') listen(m.rate, m.port);
  else if (m.type === 'stop') {
    if (port) port.onmessage = null;
    port = null;
    toServer(JSON.stringify({ type: 'stop' }));
  }
};
