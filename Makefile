# Sonvera: the two entry points a new user needs.
#   make run   installs what is missing, builds the two programs, and starts Sonvera
#   make test  installs what is missing, builds with the test hooks, and runs every test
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

# Extra configure options, e.g. CMAKE_FLAGS=-DSONVERA_WERROR=ON.
CMAKE_FLAGS ?=

# The tests need the test hooks (SONVERA_TESTING); the programs a user runs or installs must
# not hold them. The build directory is shared, so make test, make programs and make bench
# each set it to what they need before building (switching rebuilds what the hooks change).
WITH_HOOKS = -DSONVERA_TESTING=ON -DSONVERA_BUILD_TESTS=ON
WITHOUT_HOOKS = -DSONVERA_TESTING=OFF -DSONVERA_BUILD_TESTS=OFF

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja --log-level=WARNING $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only what make run and make install need: the two programs, without the test hooks.
programs: configure
	cmake -S . -B $(BUILD) --log-level=WARNING $(CMAKE_FLAGS) $(WITHOUT_HOOKS)
	cmake --build $(BUILD) -j $(JOBS) --target sonvera sonvera-tool

test: configure
	cmake -S . -B $(BUILD) --log-level=WARNING $(CMAKE_FLAGS) $(WITH_HOOKS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen SONVERA_AUDIO=null ctest --output-on-failure -j $(JOBS)

run: programs demo
	cd demo && $(abspath $(BUILD))/src/shell/sonvera

demo: programs
	scripts/make-demo.sh $(BUILD) demo

install: programs
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The benchmarks use no test hook: they measure the code as it ships.
bench: configure
	cmake -S . -B $(BUILD) --log-level=WARNING $(CMAKE_FLAGS) $(WITHOUT_HOOKS)
	cmake --build $(BUILD) -j $(JOBS)
	@for b in $(BUILD)/bench/*/bench_*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD)
