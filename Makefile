# Sonvera: the two entry points a new user needs.
#   make run   installs what is missing, builds the two programs, and starts Sonvera
#   make test  installs what is missing, builds, and runs every test
#   make install [PREFIX=/usr/local] [DESTDIR=...]   installs the programs, the desktop
#              entry, the icon and the man pages (cmake --install)
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX ?= /usr/local

DEB_PACKAGES = cmake g++ ninja-build pkg-config qt6-base-dev libsndfile1-dev portaudio19-dev \
  libsamplerate0-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core \
  fonts-liberation2 sox lame clang libclang-rt-14-dev libebur128-dev libsqlite3-dev libmpg123-dev ffmpeg \
  desktop-file-utils

.PHONY: all deps configure build programs test run demo bench install clean

all: build

deps:
	@missing=""; for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	  else \
	    echo "Missing Debian packages. Run as root:"; \
	    echo "  apt-get update && apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

# Extra configure options for a new build directory, e.g. CMAKE_FLAGS=-DSONVERA_WERROR=ON.
CMAKE_FLAGS ?=

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja --log-level=WARNING $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only what make run and make install need: the two programs, not the tests.
programs: configure
	cmake --build $(BUILD) -j $(JOBS) --target sonvera sonvera-tool

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen SONVERA_AUDIO=null ctest --output-on-failure -j $(JOBS)

run: programs demo
	cd demo && $(abspath $(BUILD))/src/shell/sonvera

demo: programs
	scripts/make-demo.sh $(BUILD) demo

install: programs
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

bench: build
	@for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD)
