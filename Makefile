# One-step entry points: each installs what its work needs and is missing (scripts/setup.sh
# in layers), configures and builds first. A plain `make` builds.
BUILD  ?= build
JOBS   ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_FLAGS ?=
ifdef CI
CMAKE_FLAGS += -DWARNINGS_AS_ERRORS=ON
endif

.PHONY: all setup configure build run run-window show test check check-steps bench install deb web clean

all: build

# The run layer: what building and running need.
setup:
	bash scripts/setup.sh run

# The prefix is configured as well as given to the install step: the programs' --help and
# manual pages name the documents where they are installed.
configure: setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX="$(PREFIX)" $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# applyform writes its application file into the current directory: run it in the build
# tree, so that the checkout stays clean. The script names the files the run wrote and tells
# Ctrl-Break (255) as the program's end rather than as make's error.
run: build
	@bash scripts/run-applyform.sh $(BUILD)/bin/applyform $(BUILD)/run

run-window: build
	@bash scripts/run-applyform.sh $(BUILD)/bin/applyform $(BUILD)/run --window

show: build
	./$(BUILD)/bin/comicshow

test:
	bash scripts/setup.sh test
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) -DBUILD_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j $(JOBS)

# Everything CI runs (.ci/run is `make test` then `make check-steps`, with CI=true): the
# test suite, then each check of .ci/steps in name order (the sanitized suite, fuzzing, the
# web pages, the package), each installing its own set-up layer.
check: test check-steps

check-steps:
	@set -e; for step in .ci/steps/*.sh; do \
	  echo "== check: $$step"; start=$$(date +%s); \
	  bash "$$step"; \
	  echo "== check: $$step done in $$(( $$(date +%s) - start )) s"; \
	done

bench:
	bash scripts/setup.sh bench
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) -DBUILD_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	bash bench/run.sh $(BUILD)

# Both programs as static pages in $(BUILD)/web. The browser build runs the native build's
# font and screen compilers and icon makers, so those are built first.
WEB_BUILD ?= $(BUILD)-web
web:
	bash scripts/setup.sh web
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target fontbake screen_compiler \
	  applyform_icon comicshow_icon
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(WEB_BUILD) -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DHOST_TOOLS_DIR=$(abspath $(BUILD))/tools \
	  -DWEB_OUTPUT_DIR=$(abspath $(BUILD))/web $(CMAKE_FLAGS)
	NODE_PATH=/usr/share/nodejs cmake --build $(WEB_BUILD) -j $(JOBS)

# DESTDIR is honoured by cmake --install as it is by make.
install: build
	cmake --install $(BUILD) --prefix "$(PREFIX)"

# The package installs under /usr. Its file times are SOURCE_DATE_EPOCH (by default the last
# commit's time), so that the same sources give the same bytes in any folder at any time.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null || echo 0)
deb: export SOURCE_DATE_EPOCH := $(SOURCE_DATE_EPOCH)
deb:
	bash scripts/setup.sh deb
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_INSTALL_PREFIX=/usr $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/package/*.deb

clean:
	rm -rf $(BUILD) $(WEB_BUILD)
