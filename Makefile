# One-step entry points: each installs what is missing, configures and builds first.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DWARNINGS_AS_ERRORS=ON
endif

.PHONY: setup setup-web configure build run show test bench web clean

setup:
	bash scripts/setup.sh

configure: setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/bin/applyform

show: build
	./$(BUILD)/bin/comicshow

# The web toolchain and browser are set up by make web and make test, never by make run.
setup-web:
	bash scripts/setup.sh web

test: setup-web build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	bash bench/run.sh $(BUILD)

# Both programs as static pages in $(BUILD)/web. The browser build runs the native build's
# font and screen compilers, so those are built first.
WEB_BUILD ?= $(BUILD)-web
web: setup-web configure
	cmake --build $(BUILD) -j $(JOBS) --target fontbake screen_compiler
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DHOST_TOOLS_DIR=$(abspath $(BUILD))/tools \
	  -DWEB_OUTPUT_DIR=$(abspath $(BUILD))/web $(CMAKE_FLAGS)
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD) $(WEB_BUILD)
