# drosmel: `make run` and `make test` are the two everyday commands; `make dist`
# builds the Windows release, `make bench` measures the watcher. Each installs
# what is missing, cross-builds with MinGW-w64 and runs under Wine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# The build tool CMake runs is a make of its own: no "Entering directory"
# lines from it or its children.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build test soak run bench dist clean stop

all: build

deps:
	@bash tools/install-deps.sh

configure: deps
	@test -f $(BUILD_DIR)/CMakeCache.txt || { echo "configuring the build in $(BUILD_DIR) ..." && mkdir -p $(BUILD_DIR) && cmake -S . -B $(BUILD_DIR) \
		-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		>$(BUILD_DIR)/configure.log 2>&1 || { cat $(BUILD_DIR)/configure.log; exit 1; }; }

# The 64-bit tree with every test, and the 32-bit program, which the
# end-to-end suite drives as well.
build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@bash tools/configure32.sh $(BUILD_DIR)
	@cmake --build $(BUILD_DIR)/win32 -j $(JOBS) --target drosmel

# Every test program, side by side, each under Wine in a state and on a
# drive of its own; ends with ctest's summary and fails on any failure.
# A test program's output comes when it ends: during a silence of 15 s the
# run says which programs are still at work.
test: build
	@cd $(BUILD_DIR) && bash $(CURDIR)/tools/say_while_quiet.sh "make test" . \
		ctest -j $(JOBS) -LE soak --output-on-failure $(CTEST_ARGS); rc=$$?; \
		cd $(CURDIR) && bash tools/wine/stop.sh $(BUILD_DIR) --leftovers; exit $$rc

# The soak that accounts for every job through hundreds of kills (about 25
# minutes, three of its six runs side by side; not part of `make test`):
# prints each run's figures and fails on a job that does not add up.
SOAK_JOBS ?= 3
soak: build
	@rm -rf $(BUILD_DIR)/soak && mkdir -p $(BUILD_DIR)/soak
	@cd $(BUILD_DIR) && ctest -j $(SOAK_JOBS) -L soak --output-on-failure $(CTEST_ARGS); rc=$$?; \
		cd .. && bash tools/wine/stop.sh $(BUILD_DIR) --leftovers; cat $(BUILD_DIR)/soak/*.txt 2>/dev/null; exit $$rc

# Measures the real drosmel.exe against the watcher's design floor and
# prints one table (about an hour; not part of `make test`).
bench: build
	@bash tools/bench/run.sh $(BUILD_DIR) $(BENCH_ARGS)

# Starts drosmel on a demo drive; see the README. Builds only what it runs,
# quietly (the build's output is kept in $(BUILD_DIR)/run-build.log).
run: configure
	@echo "building drosmel and its stand-ins (output in $(BUILD_DIR)/run-build.log) ..."
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target drosmel standins runin >$(BUILD_DIR)/run-build.log 2>&1 || \
		{ cat $(BUILD_DIR)/run-build.log; exit 1; }
	@bash tools/demo/run.sh $(BUILD_DIR)

# The Windows release in $(BUILD_DIR)/dist: drosmel-<version>-win64.zip and
# drosmel-<version>-setup.exe, each checked under Wine; fails when a check fails.
dist: build
	@bash tools/install-deps.sh --dist
	@bash tools/say_while_quiet.sh "make dist" $(BUILD_DIR) bash tools/dist/make_dist.sh $(BUILD_DIR)

# Ends what the tests, the bench, the dist check and the demo left running.
stop:
	@bash tools/wine/stop.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
