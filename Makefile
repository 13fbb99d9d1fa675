# Entry points: make (release build), make run, make test, make bench, make install.
PREFIX ?= /usr/local
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build run test bench install clean

all: build

build:
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build -j $(JOBS) --target ufedit ufedit_demo_board

# Starts the editor on a generated demo board in build/demo.
run: build
	@if [ ! -f build/demo/USERS.BBS ]; then \
	  mkdir -p build/demo && build/ufedit_demo_board build/demo/USERS.BBS 300; fi
	cd build/demo && ../ufedit

# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer, every test through ctest.
test:
	tools/install-deps.sh
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DUFEDIT_SANITIZE=ON >/dev/null
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

# Release build without sanitizers in build-bench/; each benchmark prints its ratio to its floor.
bench:
	tools/install-deps.sh
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DUFEDIT_SANITIZE=OFF -DUFEDIT_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS) --target ufedit_bench_core ufedit_bench_terminal
	build-bench/bench/ufedit_bench_core
	build-bench/bench/ufedit_bench_terminal

install: build
	install -d $(DESTDIR)$(PREFIX)/bin
	install -m 755 build/ufedit $(DESTDIR)$(PREFIX)/bin/ufedit

clean:
	rm -rf build build-test build-bench
