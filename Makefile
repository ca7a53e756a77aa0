# Set-up and entry points: `make run`, `make test`, `make test-asan`,
# `make test-tsan` and `make bench` install what is missing from Debian,
# configure, build and run. `make fuzz` builds the fuzz targets of tests/fuzz
# with clang in their own folder, `make fuzz-run SECONDS=N` runs each for N
# seconds.
BUILD ?= build
JOBS ?= $(shell nproc)
# As many tests at once as the machine has cores, at most eight: most run the
# whole application with its pipelines, and more only wait for the processor.
TEST_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
CMAKE_FLAGS ?=

DEBIAN_PACKAGES := build-essential cmake pkg-config \
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev \
  libglib2.0-dev libsoup-3.0-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev \
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-alsa gstreamer1.0-tools gstreamer1.0-x \
  libsodium-dev libsystemd-dev ffmpeg python3 xvfb x11vnc fonts-dejavu-core fonts-dejavu-extra fonts-wqy-microhei chromium \
  poppler-utils

.PHONY: all deps deb-deps configure build test test-asan test-tsan bench run soak clean fuzz fuzz-run deb deb-test

# Sanitizer builds, each in a folder of its own; the sanitizers' options are
# properties of the tests (tests/CMakeLists.txt).
ASAN_BUILD := build-asan
TSAN_BUILD := build-tsan
# TSan runs the tests whose own code runs on GStreamer's streaming threads in
# the test's process (the frame slot, appsinks, the zoom element, playback and
# sound); the application's scenarios run under ASan.
TSAN_TESTS := tst_frameslot tst_mediastart tst_videoinput tst_gstplatform tst_zoom tst_playback tst_audionotes

# The fuzz build: clang with libFuzzer, in a folder of its own.
FUZZ_BUILD ?= build-fuzz
FUZZ_DEBIAN_PACKAGES := clang-14 libclang-rt-14-dev
# Seconds each fuzz target runs in `make fuzz-run`; three run at a time.
SECONDS ?= 60
FUZZ_JOBS ?= 3

# The Debian package: `make deb` and `make deb-test` for this machine's
# architecture or ARCH=armhf, the unit's board, cross-built against a sysroot
# made once in build-armhf/sysroot. Only these two targets install the tools.
ARCH ?= $(shell dpkg --print-architecture)
HOST_ARCH := $(shell dpkg --print-architecture)
DEB_TOOL_PACKAGES := dpkg-dev lintian mmdebstrap g++-arm-linux-gnueabihf qemu-user-static
# The sysroot: the target's development packages, and what the packaged
# binary needs to run under qemu on a simulated unit.
SYSROOT_PACKAGES := libc6-dev libstdc++-12-dev qt6-base-dev qt6-svg-dev libglib2.0-dev \
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libsystemd-dev libsodium-dev \
  libsoup-3.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-x fonts-dejavu-core
# cpack packages the application alone, which `make deb` has built: the rest
# of the project (tests, benchmarks) is not built first.
DEB_CMAKE_FLAGS := -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
ifeq ($(ARCH),$(HOST_ARCH))
DEB_BUILD := $(BUILD)
else
DEB_BUILD := build-$(ARCH)
SYSROOT := $(abspath $(DEB_BUILD))/sysroot
DEB_CMAKE_FLAGS += -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/$(ARCH)-toolchain.cmake) -DKOLVA_SYSROOT=$(SYSROOT) \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/$(shell dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake \
  -DKOLVA_HOST_RENDER_ARTWORK=$(abspath $(BUILD))/resources/graphics/render_artwork
endif
DEB_FILE = $(DEB_BUILD)/kolva4_$(shell sed -n 's/^project.kolva4 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)_$(ARCH).deb

all: build

# Installs the missing ones of the packages in $(1).
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  echo "Installing:$$missing"; \
	  $$sudo apt-get update -q && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install_missing,$(DEBIAN_PACKAGES))

deb-deps: deps
	$(call install_missing,$(DEB_TOOL_PACKAGES))

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

# The whole suite under ASan + UBSan, leaks checked.
test-asan:
	$(MAKE) test BUILD=$(ASAN_BUILD) CMAKE_FLAGS=-DKOLVA_SANITIZE=address

test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DKOLVA_SANITIZE=thread
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(TEST_JOBS) -R "^($$(echo $(TSAN_TESTS) | tr ' ' '|'))$$"

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@set -e; for b in $(BUILD)/bench/bench_*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then QT_QPA_PLATFORM=offscreen KOLVA_SIM_ROOT= "$$b"; fi; \
	done

# Starts the application on the simulated unit in ./sim-unit.
run: build
	sh sim/run-simulated-unit.sh $(BUILD)

fuzz: DEBIAN_PACKAGES += $(FUZZ_DEBIAN_PACKAGES)
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++-14 -DKOLVA_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz-run: fuzz
	sh tests/fuzz/run-fuzz-targets.sh $(FUZZ_BUILD) $(SECONDS) $(FUZZ_JOBS)

# Thirty minutes of the monkey soak against the ASan build (SOAK_MINUTES,
# SOAK_SEED choose others).
SOAK_MINUTES ?= 30
SOAK_SEED ?=
# The unit gets the sanitizers' options the suite gives its tests, and three
# that keep the sanitizer's own holdings from hiding the unit's memory in the
# minute figures: freed blocks wait 16 MB in quarantine rather than 256 MB,
# what the allocator holds free goes back to the system every 5 s, and the
# stacks kept for every allocation and free are 10 calls deep rather than 30
# (their store never shrinks, and random steps keep finding new deep paths
# through Qt and GStreamer: 18 MB after one minute, 36 MB after eleven).
soak: deps
	cmake -S . -B $(ASAN_BUILD) -DKOLVA_SANITIZE=address
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target kolva4 kolva4-sim
	ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:fast_unwind_on_malloc=0:quarantine_size_mb=16:allocator_release_to_os_interval_ms=5000:malloc_context_size=10 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp:print_suppressions=0 \
	sh sim/soak-simulated-unit.sh $(ASAN_BUILD) $(SOAK_MINUTES) $(SOAK_SEED)

clean:
	rm -rf $(BUILD)

deb: deb-deps
ifneq ($(ARCH),$(HOST_ARCH))
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target render_artwork kolva4-sim
	@# Made once, and again when its package list changes.
	@if [ "$$(cat $(DEB_BUILD)/sysroot.made 2>/dev/null)" != "$(SYSROOT_PACKAGES)" ]; then \
	  sh packaging/make-sysroot.sh $(ARCH) $(SYSROOT) "$(SYSROOT_PACKAGES)" && \
	  echo "$(SYSROOT_PACKAGES)" >$(DEB_BUILD)/sysroot.made; \
	fi
endif
	cmake -S . -B $(DEB_BUILD) $(DEB_CMAKE_FLAGS) $(CMAKE_FLAGS)
	cmake --build $(DEB_BUILD) -j $(JOBS) --target kolva4
	rm -f $(DEB_FILE)
	cd $(DEB_BUILD) && cpack -G DEB
	dpkg-deb -c $(DEB_FILE)
	lintian --tag-display-limit 0 $(DEB_FILE)

# Runs the packaged binary (under qemu for another architecture) on a
# simulated unit: it starts, answers, saves a still and records.
deb-test: deb
	cmake --build $(BUILD) -j $(JOBS) --target kolva4-sim
	sh packaging/deb-test.sh $(DEB_FILE) $(BUILD)/sim/kolva4-sim $(if $(SYSROOT),$(SYSROOT))
