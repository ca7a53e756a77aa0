# Set-up and entry points: `make run`, `make test` and `make bench` install what
# is missing from Debian, configure, build and run.
BUILD ?= build
JOBS ?= $(shell nproc)
# As many tests at once as the machine has cores, at most eight: most run the
# whole application with its pipelines, and more only wait for the processor.
TEST_JOBS ?= $(shell n=$$(nproc); [ $$n -gt 8 ] && n=8; echo $$n)
CMAKE_FLAGS ?=

DEBIAN_PACKAGES := build-essential cmake pkg-config \
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins qt6-svg-dev \
  libglib2.0-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev \
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-alsa gstreamer1.0-tools gstreamer1.0-x \
  libopencv-dev ffmpeg python3 xvfb x11vnc fonts-dejavu-core fonts-dejavu-extra fonts-wqy-microhei chromium

.PHONY: all deps configure build test bench run clean

all: build

deps:
	@missing=""; \
	for p in $(DEBIAN_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' "$$p" 2>/dev/null | grep -q 'install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  echo "Installing:$$missing"; \
	  $$sudo apt-get update -q && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	@set -e; for b in $(BUILD)/bench/bench_*; do \
	  if [ -f "$$b" ] && [ -x "$$b" ]; then QT_QPA_PLATFORM=offscreen KOLVA_SIM_ROOT= "$$b"; fi; \
	done

# Starts the application on the simulated unit in ./sim-unit.
run: build
	sh sim/run-simulated-unit.sh $(BUILD)

clean:
	rm -rf $(BUILD)
