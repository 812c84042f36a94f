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
