# Thin wrapper over cmake and ctest. Every target first installs what is missing.
JOBS ?= $(shell nproc)
ARGS ?=
PREFIX ?= /usr/local
FUZZ_SECONDS ?= 60
# The time stamps of a package: the last commit's, so that building it again gives the same bytes.
ifeq ($(origin SOURCE_DATE_EPOCH),undefined)
  SOURCE_DATE_EPOCH := $(shell git log -1 --format=%ct 2>/dev/null)
endif
ifneq ($(SOURCE_DATE_EPOCH),)
  export SOURCE_DATE_EPOCH
endif

.PHONY: deps run test bench screenshots install package fuzz format format-check lint clean

deps:
	@./scripts/install-deps.sh

run: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DFW_BUILD_TESTS=OFF >/dev/null
	cmake --build build/release -j $(JOBS)
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "make run: no display found, starting forkwise headless (QT_QPA_PLATFORM=offscreen)"; \
	  QT_QPA_PLATFORM=offscreen ./build/release/bin/forkwise $(ARGS); \
	else \
	  ./build/release/bin/forkwise $(ARGS); \
	fi

test: deps
	cmake -S . -B build/test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFW_SANITIZE=ON -DFW_WERROR=ON >/dev/null
	cmake --build build/test -j $(JOBS)
	cd build/test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DFW_BUILD_TESTS=OFF -DFW_BUILD_BENCH=ON >/dev/null
	cmake --build build/bench -j $(JOBS)
	QT_QPA_PLATFORM=offscreen ./bench/run.sh build/bench

# Pictures of every page of the main window, light and dark, over a fixture store, drawn on a
# private X display: docs/screenshots/*.png.
screenshots: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DFW_BUILD_TESTS=OFF >/dev/null
	cmake --build build/release -j $(JOBS) --target forkwise-screenshots
	xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" ./build/release/bin/forkwise-screenshots docs/screenshots

# Installs the programs, the menu entry, the icons and the metadata under PREFIX (and DESTDIR).
install: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DFW_BUILD_TESTS=OFF >/dev/null
	cmake --build build/release -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install build/release --prefix $(PREFIX)

# A Debian package of the release build: build/release/forkwise_<version>-<build>_<arch>.deb.
package: deps
	cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DFW_BUILD_TESTS=OFF >/dev/null
	cmake --build build/release -j $(JOBS)
	cd build/release && cpack -G DEB

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFW_BUILD_TESTS=OFF -DFW_BUILD_FUZZ=ON >/dev/null
	cmake --build build/fuzz -j $(JOBS) --target fuzzers
	./fuzz/run.sh build/fuzz $(FUZZ_SECONDS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror

# clang-tidy with the checks of .clang-tidy over every source file; any finding fails. Headers
# count from the source tree only: the build tree's generated files (moc) are not ours.
lint: deps
	cmake -S . -B build/lint -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFW_BUILD_BENCH=ON -DCMAKE_AUTOGEN_ORIGIN_DEPENDS=OFF >/dev/null
	cmake --build build/lint -j $(JOBS) --target $$(cmake --build build/lint --target help | grep -o '[A-Za-z0-9_-]*_autogen$$')
	run-clang-tidy -p build/lint -j $(JOBS) -quiet -header-filter='^$(CURDIR)/(src|tests|bench)/' \
	  '^$(CURDIR)/(src|tests|bench)/.*\.cpp$$'

clean:
	rm -rf build
