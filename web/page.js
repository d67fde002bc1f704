"use strict";
// The page's side of a program's display: the canvas, the keyboard queue the program waits
// on, the speaker's sound, and the end of the run. The program calls these through its
// display; the page never calls into the program while it waits.

const SampleRateHz = 44100;
// Sound is scheduled this far ahead of the device's clock when it first starts.
const AudioStartLatencyS = 0.05;

// A digest of 16-bit samples, so the tests can compare the sound without reading it back.
function SampleDigest(samples) {
  let digest = 0;
  for (let i = 0; i < samples.length; ++i) digest = (digest * 31 + (samples[i] & 0xffff)) % 2147483647;
  return digest;
}

const Page = {
  canvas: null,
  context: null,
  image: null,
  events: [],
  wake: null,
  ended: false,
  audio: null,
  audioBaseS: null,  // device time of the show's sample 0
  sources: [],
  audioResting: false,  // suspended by restSpeaker, until the next sound
  restWanted: false,  // the show waits with the speaker quiet
  waking: null,  // sounds that wait for the device to resume: [samples, startSample]
  anchorMs: performance.now(),
  anchorSample: 0,
  lastSample: 0,
  scheduled: [],  // every sound the show played: [startSample, count, digest]
  queuedOnDevice: 0,  // how many of them reached a running audio device
  bells: 0,
  firstImageMs: null,  // when the first screen was drawn, from the start of the page's load

  embeddedWasm: null,  // set by NAME.wasm.js, for pages opened from file://

  // Loads the program NAME.js. Opened from file://, the browser refuses to fetch NAME.wasm
  // beside the page, but it runs scripts from there: the module comes from NAME.wasm.js.
  load(program) {
    const add = (source, then) => {
      const script = document.createElement("script");
      script.src = source;
      if (then) script.onload = then;
      document.body.appendChild(script);
    };
    if (location.protocol !== "file:") {
      add(program + ".js");
      return;
    }
    add(program + ".wasm.js", () => {
      const text = atob(this.embeddedWasm);
      const bytes = new Uint8Array(text.length);
      for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
      Module.wasmBinary = bytes;
      add(program + ".js");
    });
  },

  // options.speaker: the program plays the speaker throughout, so the first gesture starts
  // the sound; without it the page makes sound only for the bell.
  start(canvas, options = {}) {
    this.canvas = canvas;
    this.context = canvas.getContext("2d", { alpha: false });
    this.speaker = Boolean(options.speaker);
    this.fit();
    window.addEventListener("resize", () => this.fit());
    document.addEventListener("keydown", (event) => this.keyDown(event));
    // A click is a gesture too: it lets the sound start without typing a key at the show.
    document.addEventListener("mousedown", () => {
      if (this.speaker) this.startAudio();
    });
  },

  // The canvas keeps its native size; CSS shows it at 4:3, as the monitor spread the picture
  // over its tube, as large as the window allows.
  fit() {
    const help = document.getElementById("help");
    const room = Math.max(window.innerHeight - (help ? help.offsetHeight : 0) - 8, 60);
    const width = Math.floor(Math.min(window.innerWidth, (room * 4) / 3));
    const height = Math.floor((width * 3) / 4);
    this.canvas.style.width = width + "px";
    this.canvas.style.height = height + "px";
    // Magnified, every pixel stays a sharp block; shrunk, averaging keeps thin lines visible.
    const magnified = width >= this.canvas.width && height >= this.canvas.height;
    this.canvas.style.imageRendering = magnified ? "pixelated" : "auto";
  },

  keyDown(event) {
    if (this.speaker) this.startAudio();
    if (this.ended || event.metaKey) return;
    // Leave the browser its own shortcuts: reload, new tab or window, close, address bar.
    if (event.ctrlKey && !event.altKey && "rtnwlq".includes(event.key.toLowerCase())) return;
    if (["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock"].includes(event.key)) return;
    event.preventDefault();
    this.events.push({ key: event.key, ctrl: event.ctrlKey, alt: event.altKey });
    this.wakeUp();
  },

  wakeUp() {
    if (this.wake) this.wake();
  },

  // Resolves when an event is queued, or after timeoutMs (negative: only on an event).
  waitForEvent(timeoutMs) {
    if (this.events.length > 0) return Promise.resolve();
    return new Promise((resolve) => {
      let timer = null;
      this.wake = () => {
        this.wake = null;
        if (timer !== null) clearTimeout(timer);
        resolve();
      };
      if (timeoutMs >= 0) timer = setTimeout(this.wake, timeoutMs);
    });
  },

  takeEvent() {
    return this.events.length > 0 ? this.events.shift() : null;
  },

  showImage(rgba, widthPx, heightPx) {
    if (!this.image || this.image.width !== widthPx || this.image.height !== heightPx) {
      this.image = this.context.createImageData(widthPx, heightPx);
    }
    this.image.data.set(rgba);
    this.context.putImageData(this.image, 0, 0);
    if (this.firstImageMs === null) this.firstImageMs = performance.now();
  },

  // Browsers let a page make sound only after a gesture: the first key or click.
  startAudio() {
    const AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!AudioContext) return;
    if (!this.audio) {
      try {
        this.audio = new AudioContext({ sampleRate: SampleRateHz });
      } catch (error) {
        this.audio = new AudioContext();
      }
    }
    if (this.audio.state === "suspended" && !this.audioResting) this.audio.resume();
  },

  audioRunning() {
    return this.audio !== null && this.audio.state === "running" && !this.audioResting;
  },

  // The page's clock, in samples, carried on from wherever the show's clock last was when
  // the page took over from the device.
  pageClockSample() {
    return this.anchorSample + ((performance.now() - this.anchorMs) * SampleRateHz) / 1000;
  },

  // The show's clock in samples: the page's clock until sound runs, then the device's, so
  // that tones queued on it follow one another exactly however the page's timers fall.
  clockSample() {
    let sample = this.pageClockSample();
    if (this.audioRunning()) {
      if (this.audioBaseS === null) {
        this.audioBaseS = this.audio.currentTime + AudioStartLatencyS - sample / SampleRateHz;
      }
      sample = (this.audio.currentTime - this.audioBaseS) * SampleRateHz;
    }
    this.lastSample = Math.max(this.lastSample, Math.floor(sample));
    return this.lastSample;
  },

  // The show waits with the speaker quiet: the device is suspended, so that an idle tab
  // keeps no audio thread busy rendering silence, and the page's clock carries on.
  restSpeaker() {
    this.restWanted = true;
    if (!this.audioRunning()) return;
    // The last sound may still be playing out on the device: rest once it has.
    const busyS = Math.max(0, ...this.sources.map((source) => source.endS)) -
                  this.audio.currentTime;
    if (busyS > 0) {
      setTimeout(() => {
        if (this.restWanted) this.restSpeaker();
      }, busyS * 1000 + 20);
      return;
    }
    this.anchorSample = this.clockSample();
    this.anchorMs = performance.now();
    this.audioResting = true;
    this.audioBaseS = null;
    this.audio.suspend();
  },

  playSamples(samples, startSample) {
    this.scheduled.push([startSample, samples.length, SampleDigest(samples)]);
    this.restWanted = false;
    if (this.audioResting) {
      // Wake the device; what is asked for meanwhile waits for it, then plays what is left.
      this.audioResting = false;
      this.waking = [];
      this.audio.resume().then(() => {
        this.clockSample();
        const waiting = this.waking;
        this.waking = null;
        for (const [queued, start] of waiting) this.queueOnDevice(queued, start);
      });
    }
    if (this.waking) {
      this.waking.push([samples.slice(), startSample]);
      return;
    }
    if (this.audioRunning() && this.audioBaseS !== null) this.queueOnDevice(samples, startSample);
  },

  queueOnDevice(samples, startSample) {
    const buffer = this.audio.createBuffer(1, samples.length, SampleRateHz);
    const channel = buffer.getChannelData(0);
    for (let i = 0; i < samples.length; ++i) channel[i] = samples[i] / 32768;
    let when = this.audioBaseS + startSample / SampleRateHz;
    let offset = 0;
    if (when < this.audio.currentTime) {
      offset = this.audio.currentTime - when;
      when = this.audio.currentTime;
      if (offset >= buffer.duration) return;
    }
    const source = this.audio.createBufferSource();
    source.buffer = buffer;
    source.connect(this.audio.destination);
    source.start(when, offset);
    ++this.queuedOnDevice;
    source.startS = when;
    source.endS = when + buffer.duration - offset;
    source.onended = () => {
      this.sources = this.sources.filter((other) => other !== source);
    };
    this.sources.push(source);
  },

  silenceFrom(sample) {
    if (this.audioBaseS === null || !this.audioRunning()) return;
    const at = Math.max(this.audioBaseS + sample / SampleRateHz, this.audio.currentTime);
    for (const source of this.sources) source.stop(Math.max(at, source.startS));
  },

  // The bell character: the BIOS beeps the speaker at timer divisor 0x533, about 896 Hz.
  // Heard once the page may make sound.
  bell() {
    ++this.bells;
    // The bell comes from a typed key, a gesture, so the device may start for it.
    this.startAudio();
    if (!this.audio) return;
    const oscillator = this.audio.createOscillator();
    oscillator.type = "square";
    oscillator.frequency.value = 1193182 / 0x533;
    const gain = this.audio.createGain();
    gain.gain.value = 0.1;
    oscillator.connect(gain).connect(this.audio.destination);
    oscillator.start();
    oscillator.stop(this.audio.currentTime + 0.2);
    oscillator.onended = () => {
      if (!this.speaker && this.audio.state === "running") this.audio.suspend();
    };
  },

  programEnded(exitCode) {
    this.ended = true;
    // Nothing sounds after the end; closing the device frees its thread.
    if (this.audio) this.audio.close();
    this.exitCode = exitCode;
    document.body.classList.add("ended");
    const status = document.getElementById("status");
    if (status) status.textContent = "The program has ended. Reload the page to run it again.";
  },
};
