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
  frame: null,  // the program's picture at its native size
  frameContext: null,
  canvas: null,  // the visible canvas: the picture enlarged by whole factors
  context: null,
  fittedFor: null,  // [innerWidth, innerHeight, devicePixelRatio] of the last fit
  pixelRatioQuery: null,  // held, as a query nothing refers to may be collected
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
  // the sound; without it the page makes sound only for the bell. options.tap: a tap on the
  // page goes to the program (which takes it for a key where it waits for any key);
  // without it only a tap on the canvas counts, as a gesture that lets the bell sound.
  start(canvas, options = {}) {
    // The program draws its frame at the native size the page gives the canvas (720x400,
    // 640x350) into a canvas of its own, which is the picture; the visible canvas shows it.
    this.frame = document.createElement("canvas");
    this.frame.width = canvas.width;
    this.frame.height = canvas.height;
    this.frameContext = this.frame.getContext("2d", { alpha: false });
    this.canvas = canvas;
    this.context = canvas.getContext("2d", { alpha: false });
    this.speaker = Boolean(options.speaker);
    if (typeof Controls !== "undefined") Controls.start(this, options);
    this.fit();
    window.addEventListener("resize", () => this.fit());
    this.watchPixelRatio();
    document.addEventListener("keydown", (event) => this.keyDown(event));
    // A click is a gesture too: it lets the sound start without typing a key at the show.
    document.addEventListener("mousedown", () => {
      if (this.speaker) this.startAudio();
    });
  },

  // Moving the page to a screen of another density, or zooming it, changes the device
  // pixels behind each CSS pixel: fit again, and watch for the next change.
  watchPixelRatio() {
    const query = window.matchMedia("(resolution: " + window.devicePixelRatio + "dppx)");
    query.addEventListener("change", () => {
      this.fit();
      this.watchPixelRatio();
    }, { once: true });
    this.pixelRatioQuery = query;
  },

  // The picture is shown at 4:3, as the monitor spread it over its tube, as large as the
  // window allows. The 4:3 rectangle is a whole number of frames on neither axis, so one
  // factor for the whole picture either doubles some pixel rows and columns and not others
  // (nearest neighbour) or blurs every line (smooth). Sharp scaling does both in turn: the
  // visible canvas holds the frame enlarged by the largest whole factor that fits on each
  // axis, every pixel a solid block, and CSS smooths only the remaining stretch of less than
  // two times, so each one-pixel line keeps one width and never vanishes.
  fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = this.layoutRoom();
    // Sized in device pixels, so that the picture ends on whole device pixels.
    let widthPx = Math.floor(Math.min(room.widthCss, (room.heightCss * 4) / 3) * ratio);
    // An even margin on each side keeps the centred picture on whole pixels.
    widthPx -= (Math.round(room.widthCss * ratio) - widthPx) % 2;
    const heightPx = Math.floor((widthPx * 3) / 4);
    const factorX = Math.max(1, Math.floor(widthPx / this.frame.width));
    const factorY = Math.max(1, Math.floor(heightPx / this.frame.height));
    const backingWidth = this.frame.width * factorX;
    const backingHeight = this.frame.height * factorY;
    if (this.canvas.width !== backingWidth || this.canvas.height !== backingHeight) {
      // Resizing clears the canvas and its context's settings: present the frame again.
      this.canvas.width = backingWidth;
      this.canvas.height = backingHeight;
      if (this.firstImageMs !== null) this.present();
    }
    this.canvas.style.width = widthPx / ratio + "px";
    this.canvas.style.height = heightPx / ratio + "px";
    // Beside the controls the pair is centred as one, on a whole device pixel.
    const spareCss = room.widthCss - widthPx / ratio;
    const leftCss = Math.floor((spareCss / 2) * ratio) / ratio;
    this.canvas.style.marginLeft = room.beside ? leftCss + "px" : "";
    this.canvas.style.marginRight = room.beside ? spareCss - leftCss + "px" : "";
    this.fittedFor = [window.innerWidth, window.innerHeight, ratio];
  },

  // The room the picture has, in CSS pixels: the window less the controls and the help (the
  // page's #side), under the picture or beside it, whichever leaves the larger picture. The
  // status line keeps its height whatever it says, so no message moves the picture.
  layoutRoom() {
    const stage = document.getElementById("stage");
    const side = document.getElementById("side");
    const widthCss = window.innerWidth;
    const heightCss = window.innerHeight;
    if (!stage || !side) return { widthCss, heightCss: Math.max(heightCss - 8, 60), beside: false };
    const measure = (beside) => {
      stage.classList.toggle("beside", beside);
      return beside
        ? { widthCss: Math.max(widthCss - side.offsetWidth, 80), heightCss, beside }
        : { widthCss, heightCss: Math.max(heightCss - side.offsetHeight - 8, 60), beside };
    };
    const size = (room) => Math.min(room.widthCss, (room.heightCss * 4) / 3);
    const below = measure(false);
    const beside = measure(true);
    if (size(beside) > size(below)) return beside;
    stage.classList.remove("beside");
    return below;
  },

  // Whole-factor enlargement of the frame into the visible canvas, pixel blocks unsmoothed.
  present() {
    this.context.imageSmoothingEnabled = false;
    this.context.drawImage(this.frame, 0, 0, this.canvas.width, this.canvas.height);
  },

  keyDown(event) {
    if (this.speaker) this.startAudio();
    if (this.ended || event.metaKey) return;
    // Leave the browser its own shortcuts: reload, new tab or window, close, address bar.
    if (event.ctrlKey && !event.altKey && "rtnwlq".includes(event.key.toLowerCase())) return;
    if (["Shift", "Control", "Alt", "AltGraph", "Meta", "CapsLock"].includes(event.key)) return;
    // A phone's keyboard names no key while it composes (key code 229): its text arrives as
    // input to the page's text entry instead.
    if (event.isComposing || event.keyCode === 229 || event.key === "Unidentified") return;
    event.preventDefault();
    // Alt+Enter switches full screen, as in the window.
    if (event.altKey && !event.ctrlKey && event.key === "Enter") {
      if (typeof Controls !== "undefined") Controls.toggleFullScreen();
      return;
    }
    this.events.push({ key: event.key, ctrl: event.ctrlKey, alt: event.altKey });
    this.wakeUp();
  },

  // A key of the page's own (an on-screen key), by its KeyboardEvent.key name.
  press(key) {
    if (this.ended) return;
    this.events.push({ key, ctrl: false, alt: false });
    this.wakeUp();
  },

  // Text from the page's text entry: each character goes to the program, which types it
  // through its own table or rings the bell; a line break is Enter, a tab is Tab.
  typeText(text) {
    if (this.ended) return;
    for (const character of text.replace(/\r\n?/g, "\n")) {
      if (character === "\n") this.events.push({ key: "Enter", ctrl: false, alt: false });
      else if (character === "\t") this.events.push({ key: "Tab", ctrl: false, alt: false });
      else this.events.push({ key: character, ctrl: false, alt: false, text: true });
    }
    this.wakeUp();
  },

  // A tap on the page: the program decides whether it is a key.
  tap() {
    if (this.ended) return;
    this.events.push({ key: "", ctrl: false, alt: false, tap: true });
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
      this.image = this.frameContext.createImageData(widthPx, heightPx);
    }
    this.image.data.set(rgba);
    this.frameContext.putImageData(this.image, 0, 0);
    this.present();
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

  // A gesture on a page without the speaker (applyform's, whose only sound is the bell):
  // the device is made while the page may, and rests until the bell.
  allowSound() {
    if (this.speaker || this.audio) {
      this.startAudio();
      return;
    }
    this.startAudio();
    if (this.audio) this.audio.suspend();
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
    // A device resting while the show waits wakes for the bell alone and rests again after.
    if (this.audioResting) this.audio.resume();
    const oscillator = this.audio.createOscillator();
    oscillator.type = "square";
    oscillator.frequency.value = 1193182 / 0x533;
    const gain = this.audio.createGain();
    gain.gain.value = 0.1;
    oscillator.connect(gain).connect(this.audio.destination);
    oscillator.start();
    oscillator.stop(this.audio.currentTime + 0.2);
    oscillator.onended = () => {
      if ((!this.speaker || this.audioResting) && this.audio.state === "running") {
        this.audio.suspend();
      }
    };
  },

  programEnded(exitCode) {
    this.ended = true;
    // Nothing sounds after the end; closing the device frees its thread.
    if (this.audio) this.audio.close();
    this.exitCode = exitCode;
    document.body.classList.add("ended");
    const status = document.getElementById("status");
    if (status) status.textContent = "Ended: reload to run again.";
  },
};
