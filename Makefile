# The two commands a newcomer needs: `make run` and `make test`. Each target first installs what
# it needs (scripts/setup.sh, one group of packages a target), and no more: `make run` and
# `make build` only what building and running take.
BUILD      ?= build
ASAN_BUILD ?= build-asan
LINT_BUILD ?= build-lint
LINT_FILES ?= src/|tests/|bench/
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

# The package's entries carry the last commit's time, and what is built carries none, so two
# builds of one commit give the same package.
SOURCE_DATE_EPOCH ?= $(shell git log -1 --format=%ct 2>/dev/null)
ifneq ($(SOURCE_DATE_EPOCH),)
export SOURCE_DATE_EPOCH
endif

# setup GROUP...: the build's packages and those of the groups named.
setup = bash scripts/setup.sh build $(1)
# A first configure leaves the tests out, so building needs no test libraries; once `make test`
# has asked for them, they stay in the build.
testing = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF)

.PHONY: setup configure build run test sanitize bench package screenshots format clean

setup:
	@$(call setup)

configure: setup
	cmake -S . -B $(BUILD) $(testing) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/src/pagewright

test:
	@$(call setup,test)
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	@$(call setup,sanitize)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPAGEWRIGHT_SANITIZE=ON -DBUILD_TESTING=ON $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
		LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The build once more with every compiler warning an error, then clang-tidy's checks (.clang-tidy)
# over the project's sources: a finding of either fails, and only the findings are shown.
# LINT_FILES narrows clang-tidy to the sources whose path matches it, e.g. LINT_FILES=src/controls/.
.PHONY: lint
lint:
	@$(call setup,lint)
	cmake -S . -B $(LINT_BUILD) -DPAGEWRIGHT_WERROR=ON -DBUILD_TESTING=ON $(CMAKE_ARGS)
	cmake --build $(LINT_BUILD) -j $(JOBS) --target all tagpage_bench listing_bench grab-screen
	@echo "clang-tidy on $(LINT_FILES) with $(JOBS) jobs"
	@run-clang-tidy -p $(LINT_BUILD) -j $(JOBS) -quiet '^$(CURDIR)/($(LINT_FILES))' \
		>$(LINT_BUILD)/clang-tidy.log 2>&1 || { sed -e 's/\x1b\[[0-9;]*m//g' \
		-e '/^clang-tidy-[0-9]* /d' -e '/^[0-9]* warnings\? generated\.$$/d' \
		$(LINT_BUILD)/clang-tidy.log; echo "clang-tidy found the above"; exit 1; }
	@echo "clang-tidy found nothing"

bench: build
	@$(call setup,bench)
	cmake --build $(BUILD) --target tagpage_bench listing_bench -j $(JOBS)
	./$(BUILD)/bench/tagpage_bench
	QT_QPA_PLATFORM=offscreen ./$(BUILD)/bench/listing_bench

package: build
	@$(call setup,package)
	cd $(BUILD) && cpack -G DEB

# The pictures in docs/, taken of the program under Xvfb and openbox.
screenshots: build
	@$(call setup,screenshots)
	cmake --build $(BUILD) --target grab-screen -j $(JOBS)
	bash docs/screenshots.sh $(BUILD) docs

format:
	@$(call setup,format)
	find src tests bench packaging docs -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
