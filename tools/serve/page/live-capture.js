// The microphone's samples at 16 kHz, mono, 16-bit little-endian: each block of the
// context's rate is averaged down (a box filter over each output sample's
// span of input) and posted in chunks of 10 ms, each with the wall clock
// (ms) at which it was complete. Chunks go to the port the node is given
// ({ port }), the stream's worker, so that none waits for the page's main
// thread; until then, to the node's own port.
class Capture extends AudioWorkletProcessor {
  constructor(options) {
    super();
    this.rate = (options.processorOptions && options.processorOptions.rate) || 16000;
    this.step = sampleRate / this.rate;  // input samples an output sample spans
    this.chunkSamples = Math.round(this.rate / 100);
    this.chunk = new DataView(new ArrayBuffer(this.chunkSamples * 2));
    this.filled = 0;
    this.sum = 0;
    this.count = 0;
    this.phase = 0;  // input samples into the current output sample's span
    this.out = this.port;
    this.port.onmessage = (e) => { if (e.data && e.data.port) this.out = e.data.port; };
  }

  process(inputs, outputs) {
    const input = inputs[0];
    if (!input || !input.length) return true;
    const channel = input[0];
    for (let i = 0; i < channel.length; ++i) {
      this.sum += channel[i];
      this.count += 1;
      this.phase += 1;
      if (this.phase < this.step) continue;
      this.phase -= this.step;
      const v = Math.max(-1, Math.min(1, this.sum / this.count));
      this.chunk.setInt16(2 * this.filled++, Math.round(v * 32767), true);
      this.sum = 0;
      this.count = 0;
      if (this.filled === this.chunkSamples) {
        const out = this.chunk.buffer.slice(0);
        this.out.postMessage({ samples: out, wall: Date.now() }, [out]);
        this.filled = 0;
      }
    }
    for (const output of outputs) for (const c of output) c.fill(0);
    return true;
  }
}

registerProcessor('tavora-capture', Capture);
