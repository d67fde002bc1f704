"use strict";
// The page's own controls, for a device without a keyboard and for anyone else who wants
// them: on-screen keys, a text entry that summons a phone's keyboard, full screen, taps.
// Each hands Page what a physical keyboard would, so the program cannot tell them apart.
// None of them ever takes the keyboard focus: a physical keyboard goes on typing to the
// program, and a phone's keyboard stays up while on-screen keys are tapped.

// Where the device has touch, the keys show at once; everywhere else behind the toggle.
function HasTouch() {
  return window.matchMedia("(pointer: coarse)").matches || navigator.maxTouchPoints > 0 ||
         "ontouchstart" in window;
}

const Controls = {
  page: null,
  keysShown: false,
  keysChosen: false,  // the toggle was used: touch no longer decides
  entry: null,

  start(page, options) {
    this.page = page;
    const side = document.getElementById("side");
    if (!side) return;
    // A button pressed with a mouse or a finger would take the focus (from the entry, which
    // would close a phone's keyboard; from the page, which the physical keyboard types to).
    for (const button of side.querySelectorAll("button")) {
      button.addEventListener("mousedown", (event) => event.preventDefault());
    }
    this.startKeys();
    this.startEntry();
    this.startFullScreen();
    // A tap on the picture is a gesture, which lets the page make sound; where the program
    // takes taps (options.tap), a tap anywhere outside the controls also goes to it.
    document.addEventListener("pointerup", (event) => {
      const onControl = event.target.closest && event.target.closest("button, input, a");
      if (onControl) return;
      if (options.tap && event.pointerType !== "mouse") {
        page.startAudio();
        page.tap();
      } else if (event.target === page.canvas) {
        page.allowSound();
      }
    });
  },

  startKeys() {
    const keys = document.getElementById("keys");
    const toggle = document.getElementById("keys-toggle");
    if (!keys || !toggle) return;
    for (const button of keys.querySelectorAll("button[data-key]")) {
      const key = button.dataset.key;
      // On the press, not the release: a key acts when it goes down, as on a keyboard.
      button.addEventListener("pointerdown", (event) => {
        if (event.button === 0) this.page.press(key);
      });
      // Pressed without a pointer (assistive technology clicks the button itself).
      button.addEventListener("click", (event) => {
        if (event.detail === 0) this.page.press(key);
      });
    }
    toggle.addEventListener("click", () => {
      this.keysChosen = true;
      this.showKeys(!this.keysShown);
    });
    this.showKeys(HasTouch());
    // A touch screen that did not say so shows the keys at its first touch.
    window.addEventListener("touchstart", () => {
      if (!this.keysChosen && !this.keysShown) this.showKeys(true);
    }, { once: true, passive: true });
  },

  showKeys(shown) {
    this.keysShown = shown;
    document.getElementById("keys").hidden = !shown;
    document.getElementById("keys-toggle").setAttribute("aria-pressed", String(shown));
    this.page.fit();
  },

  // The entry a phone's keyboard types into. Its text arrives as input events, often with
  // no key codes at all: each piece goes to the program as text the moment it is final,
  // and the entry is emptied again.
  startEntry() {
    const entry = document.getElementById("entry");
    const button = document.getElementById("type");
    if (!entry || !button) return;
    this.entry = entry;
    button.addEventListener("click", () => {
      if (entry.hidden) this.openEntry();
      else this.closeEntry();
    });
    entry.addEventListener("blur", () => this.closeEntry());
    entry.addEventListener("beforeinput", (event) => {
      // A word being composed is not final yet: it comes with compositionend.
      if (event.isComposing || event.inputType.startsWith("insertComposition")) return;
      if (event.inputType === "insertText" && event.data !== null) {
        event.preventDefault();
        this.page.typeText(event.data);
      } else if (event.inputType === "insertLineBreak" || event.inputType === "insertParagraph") {
        event.preventDefault();
        this.page.press("Enter");
      } else if (event.inputType === "deleteContentBackward") {
        event.preventDefault();
        this.page.press("Backspace");
      }
    });
    // Whatever else changed the entry (a replacement offered by the keyboard, a paste) is
    // taken from its value.
    entry.addEventListener("input", (event) => {
      if (!event.isComposing) this.flushEntry();
    });
    entry.addEventListener("compositionend", () => this.flushEntry());
  },

  flushEntry() {
    const text = this.entry.value;
    if (!text) return;
    this.entry.value = "";
    this.page.typeText(text);
  },

  openEntry() {
    // The entry takes the status line's place in the bar, which keeps its height.
    document.getElementById("bar").classList.add("typing");
    this.entry.hidden = false;
    document.getElementById("type").setAttribute("aria-pressed", "true");
    this.entry.focus();
  },

  closeEntry() {
    if (this.entry.hidden) return;
    this.flushEntry();
    this.entry.hidden = true;
    document.getElementById("bar").classList.remove("typing");
    document.getElementById("type").setAttribute("aria-pressed", "false");
    if (document.activeElement === this.entry) this.entry.blur();
  },

  startFullScreen() {
    const button = document.getElementById("full-screen");
    if (!button) return;
    if (!(document.fullscreenEnabled || document.webkitFullscreenEnabled)) {
      button.hidden = true;
      return;
    }
    button.addEventListener("click", () => this.toggleFullScreen());
    const changed = () =>
      button.setAttribute("aria-pressed", String(this.fullScreenElement() !== null));
    document.addEventListener("fullscreenchange", changed);
    document.addEventListener("webkitfullscreenchange", changed);
  },

  fullScreenElement() {
    return document.fullscreenElement || document.webkitFullscreenElement || null;
  },

  // The whole page goes full screen, its keys with it.
  toggleFullScreen() {
    const root = document.documentElement;
    const request = this.fullScreenElement()
      ? (document.exitFullscreen || document.webkitExitFullscreen).call(document)
      : (root.requestFullscreen || root.webkitRequestFullscreen).call(root);
    // Refused (no gesture, or a frame that may not): the page stays as it is.
    if (request && request.catch) request.catch(() => {});
  },
};
