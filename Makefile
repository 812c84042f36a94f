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

# make install [PREFIX=/usr/local] [DESTDIR=...]: the program into $(PREFIX)/bin,
# what it reads into $(PREFIX)/share/quandorexis, the menu entry, file type,
# icons and AppStream data into $(PREFIX)/share.
PREFIX ?= /usr/local

.PHONY: install
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

# make package: a Debian package in $(BUILD)/package/, for
# apt-get install ./quandorexis_*.deb
.PHONY: package
package: build
	cmake --build $(BUILD) --target package

# `make fuzz`: the fuzz configuration (clang, libFuzzer) in build-fuzz/, every
# target for FUZZ_SECONDS (default 60) in parallel; not part of `make test`.
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz:
	@scripts/install-deps fuzz
	@FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(JOBS) scripts/fuzz

# `make test-asan`: every test under AddressSanitizer, UndefinedBehaviorSanitizer
# and LeakSanitizer (build-asan/); `make test-tsan`: the tests that run threads
# of ours under ThreadSanitizer (build-tsan/). Any report fails.
.PHONY: test-asan test-tsan
test-asan:
	@scripts/install-deps
	@JOBS=$(JOBS) scripts/test-sanitized asan
test-tsan:
	@scripts/install-deps
	@JOBS=$(JOBS) scripts/test-sanitized tsan
