# Entry points: make (release build), make run, make test, make bench, make fuzz, make install,
# make uninstall, make deb. No target reads the terminal but make run's editor: every tool runs
# with standard input from /dev/null.
PREFIX ?= /usr/local
JOBS   ?= $(shell nproc 2>/dev/null || echo 2)
# The release build's directory (make, make run, make install).
BUILD  ?= build
# Configures a build directory quietly, showing CMake's output when that fails.
CONFIGURE = tools/configure.sh -S . -B

.PHONY: all build run test bench fuzz fuzz-build install uninstall deb clean format format-check

all: build

# Installs what the build needs first, as `make test` does: as root with apt-get, otherwise it
# names the missing packages and the command, and stops.
build:
	tools/install-deps.sh --build
	$(CONFIGURE) $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS) --target ufedit ufedit_demo_board

# Starts the editor on a generated demo board in build/demo (made the first time; changes made
# in the editor stay there until it is removed).
DEMO = $(BUILD)/demo
run: build
	@if [ ! -f $(DEMO)/USERS.BBS ]; then \
	  mkdir -p $(DEMO) && $(BUILD)/ufedit_demo_board $(DEMO)/USERS.BBS 300 && \
	  $(BUILD)/ufedit_demo_board --flag-names $(DEMO)/FLAGS.BBS; fi
	@echo "Demo board: $(CURDIR)/$(DEMO) (300 users, USERS.BBS and FLAGS.BBS)."
	@echo "To start afresh: rm -rf $(DEMO) && make run"
	$(BUILD)/ufedit $(DEMO)

# The include graph's layers, a debug build with AddressSanitizer and UndefinedBehaviorSanitizer,
# a short fuzz run, then every test through ctest, with one smoke run of each benchmark program
# on tiny boards.
test:
	tools/install-deps.sh
	tools/check_layers.sh
	$(MAKE) --no-print-directory format-check
	$(CONFIGURE) build-test -DCMAKE_BUILD_TYPE=Debug -DUFEDIT_SANITIZE=ON
	cmake --build build-test -j $(JOBS)
	$(MAKE) --no-print-directory fuzz FUZZ_TIME=$(FUZZ_SMOKE_TIME) FUZZ_CORPUS=smoke FUZZ_SEED=-seed=1 </dev/null
	cd build-test && ctest --output-on-failure --no-tests=error -j $(JOBS) </dev/null

# libFuzzer targets (clang, in build-fuzz/): start-up on arbitrary files, then arbitrary keys, the
# second with a file operation failing. Each runs FUZZ_TIME seconds from the seed boards and its
# corpus in build-fuzz/corpus/; findings go to build-fuzz/findings/. `make test` runs them briefly
# from the seeds alone.
FUZZ_TARGETS    = ufedit_fuzz_session ufedit_fuzz_faults
FUZZ_TIME      ?= 300
FUZZ_SMOKE_TIME = 4
FUZZ_CORPUS    ?= corpus
FUZZ_SEED      ?=
FUZZ_DIR        = $(CURDIR)/build-fuzz

fuzz-build:
	tools/install-deps.sh
	$(CONFIGURE) build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DUFEDIT_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target $(FUZZ_TARGETS) ufedit_fuzz_seeds

# A target that stops with a crash, a leak, a time-out or a finding of its own writes its input
# to findings/ (libFuzzer's artifact): that is a fault found. A target that stops having written
# none could not run (no memory to map, a /dev/shm it may not write, a killed process): a
# problem of the machine, said as such.
fuzz: fuzz-build
	@set -e; mkdir -p $(FUZZ_DIR)/findings; \
	if [ "$(FUZZ_CORPUS)" = smoke ]; then rm -rf $(FUZZ_DIR)/smoke; fi; \
	for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/seeds/$$t $(FUZZ_DIR)/$(FUZZ_CORPUS)/$$t; \
	  build-fuzz/fuzz/ufedit_fuzz_seeds $(FUZZ_DIR)/seeds/$$t $$([ $$t = ufedit_fuzz_faults ] && echo faults) >/dev/null; \
	  echo "$$t: $(FUZZ_TIME) s"; \
	  before=$$(ls $(FUZZ_DIR)/findings | grep -c "^$$t-" || true); \
	  build-fuzz/fuzz/$$t -max_total_time=$(FUZZ_TIME) $(FUZZ_SEED) -timeout=20 -rss_limit_mb=4096 \
	    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/findings/$$t- \
	    $(FUZZ_DIR)/$(FUZZ_CORPUS)/$$t $(FUZZ_DIR)/seeds/$$t </dev/null >$(FUZZ_DIR)/$$t.log 2>&1 \
	    || { status=$$?; tail -n 40 $(FUZZ_DIR)/$$t.log; \
	         after=$$(ls $(FUZZ_DIR)/findings | grep -c "^$$t-" || true); \
	         if [ "$$after" -gt "$$before" ]; then \
	           grep -h 'ufedit fuzz finding' $(FUZZ_DIR)/$$t.log || true; \
	           echo "$$t found a fault; the input is in $(FUZZ_DIR)/findings/: $$(ls -t $(FUZZ_DIR)/findings | grep "^$$t-" | head -n 1)"; \
	         else \
	           echo "$$t could not run here (exit status $$status, no input written to findings/):" \
	                "a problem of this machine, not a fault found; its log is $(FUZZ_DIR)/$$t.log"; \
	         fi; exit 1; }; \
	  grep -E 'DONE|number_of_executed_units' $(FUZZ_DIR)/$$t.log; \
	done

# Release build without sanitizers in build-bench/; each benchmark prints its ratio to its floor.
bench:
	tools/install-deps.sh
	$(CONFIGURE) build-bench -DCMAKE_BUILD_TYPE=Release -DUFEDIT_SANITIZE=OFF -DUFEDIT_BENCH=ON
	cmake --build build-bench -j $(JOBS) --target ufedit_bench_core ufedit_bench_terminal ufedit_bench_batch
	build-bench/bench/ufedit_bench_core </dev/null
	build-bench/bench/ufedit_bench_terminal </dev/null
	build-bench/bench/ufedit_bench_batch </dev/null

COMPLETIONS = $(PREFIX)/share/bash-completion/completions
DOCS        = $(PREFIX)/share/doc/ufedit
# What make install puts, and so what make uninstall removes.
INSTALLED   = $(PREFIX)/bin/ufedit $(PREFIX)/share/man/man1/ufedit.1 $(COMPLETIONS)/ufedit $(DOCS)/README.md

install: build
	install -d $(DESTDIR)$(PREFIX)/bin $(DESTDIR)$(PREFIX)/share/man/man1 $(DESTDIR)$(COMPLETIONS) $(DESTDIR)$(DOCS)
	install -m 755 $(BUILD)/ufedit $(DESTDIR)$(PREFIX)/bin/ufedit
	install -m 644 man/ufedit.1 $(DESTDIR)$(PREFIX)/share/man/man1/ufedit.1
	install -m 644 tools/completion/ufedit $(DESTDIR)$(COMPLETIONS)/ufedit
	install -m 644 README.md $(DESTDIR)$(DOCS)/README.md

# Removes the files make install put, then the documents' folder if nothing else is in it; the
# shared folders stay.
uninstall:
	rm -f $(addprefix $(DESTDIR),$(INSTALLED))
	-rmdir $(DESTDIR)$(DOCS) 2>/dev/null

# A Debian package of the program, its manual page and its bash completion, in build-deb/ (CPack),
# linked with the system's shared libraries; lintian then checks it and fails on an error.
deb:
	tools/install-deps.sh --build dpkg-dev file lintian
	$(CONFIGURE) build-deb -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DUFEDIT_PACKAGE=ON
	cmake --build build-deb -j $(JOBS) --target ufedit ufedit_package_docs
	cd build-deb && cpack -G DEB </dev/null >/dev/null && ls ufedit_*.deb
	lintian --fail-on error build-deb/ufedit_*.deb

clean:
	rm -rf $(BUILD) build-test build-bench build-fuzz build-deb

# The layout of every C++ file, as .clang-format says: `make format` applies it, `make test` fails
# on a file it would change. The files are git's where the sources are a git checkout, else every
# one found; no file found is a failure, never a check of nothing (clang-format would read the
# terminal).
CLANG_FORMAT ?= clang-format-14
FORMAT_DIRS = src tests bench tools fuzz
FORMATTED = $(shell { git ls-files $(foreach d,$(FORMAT_DIRS),'$(d)/*.[ch]pp') 2>/dev/null || \
                      find $(FORMAT_DIRS) -name '*.[ch]pp' 2>/dev/null; } | sort)
NO_FORMATTED = { echo "no C++ file found in $(FORMAT_DIRS): nothing to lay out or check" >&2; exit 1; }

format:
	@$(if $(FORMATTED),,$(NO_FORMATTED))
	$(CLANG_FORMAT) -i $(FORMATTED) </dev/null

format-check:
	@$(if $(FORMATTED),,$(NO_FORMATTED))
	@$(CLANG_FORMAT) --dry-run -Werror $(FORMATTED) </dev/null || { echo "run 'make format' to lay these files out"; exit 1; }
	@echo "format check: $(words $(FORMATTED)) files laid out as .clang-format says"
