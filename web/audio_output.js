// The game's sound output on the audio thread: plays the buffers the page's audio callback
// fills, in order, and asks for one more each time it has played one. When none is there in
// time (the page's thread was busy), the output is silent until one arrives.
class IronshiftOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];
    this.at = 0;  // frames of the first queued buffer already played
    this.port.onmessage = (e) => this.queue.push(e.data);
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const frames = out[0].length;
    let done = 0;
    while (done < frames && this.queue.length) {
      const buffer = this.queue[0];
      const n = Math.min(frames - done, buffer[0].length - this.at);
      for (let c = 0; c < out.length; ++c)
        out[c].set(buffer[Math.min(c, buffer.length - 1)].subarray(this.at, this.at + n), done);
      done += n;
      this.at += n;
      if (this.at >= buffer[0].length) {
        this.queue.shift();
        this.at = 0;
        this.port.postMessage(0);
      }
    }
    return true;
  }
}

registerProcessor('ironshift-output', IronshiftOutput);
