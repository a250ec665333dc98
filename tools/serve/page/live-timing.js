// Times of the listened stream on the page clock (performance.now): for
// each chunk, when the worklet completed it (captured), when the stream's
// worker sent it (sent) and when the page heard of it (posted); at(t)
// gives the chunk that holds the sample at t seconds into the stream.
// The worker's and the worklet's clocks are wall-clock milliseconds.
const kChunksKept = 3000;

export class StreamClock {
  constructor(rate) { this.rate = rate; this.samples = 0; this.chunks = []; }
  add({ samples, captured, sent }) {
    this.samples += samples;
    const chunk = { end: this.samples, captured: captured - performance.timeOrigin, sent: sent - performance.timeOrigin,
      posted: performance.now() };
    this.chunks.push(chunk);
    if (this.chunks.length > kChunksKept) this.chunks.splice(0, kChunksKept / 3);
    return chunk;
  }
  at(t) {
    const sample = t * this.rate;
    return this.chunks.find((c) => c.end >= sample) || null;
  }
}

// The page clock at a wall-clock time of a worker.
export const pageClock = (wall) => wall - performance.timeOrigin;
