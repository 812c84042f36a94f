# Quandorexis: `make run` builds and starts the program, `make test` builds and
# runs every test. Both install missing Debian packages first.

BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test build configure

configure:
	@scripts/install-deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/quandorexis $(if $(FILE),"$(FILE)")

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
