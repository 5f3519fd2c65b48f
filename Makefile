# The two commands a newcomer needs: `make run` and `make test`. Each target first installs what
# it needs (scripts/setup.sh, one group of packages a target), and no more: `make run` and
# `make build` only what building and running take. A normal user is asked for the packages
# through sudo.
BUILD      ?= build
ASAN_BUILD ?= build-asan
LINT_BUILD ?= build-lint
LINT_FILES ?= src/|tests/|bench/|docs/|packaging/
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

# A word for the shell, quoted, whatever it holds (spaces, quotes): the source folder's path may.
q = '$(subst ','\'',$(1))'

# What `cmake --install` put where, kept outside the build folders so that `make clean` keeps it
# and `make uninstall` still finds it.
records := $(CURDIR)/install-records

# A command that starts with this runs as root under `sudo make` (below); elsewhere it changes
# nothing.
as_root := PAGEWRIGHT_AS_ROOT=1

# `sudo make ...`: the packages are installed as root, and every other command runs as the user
# who called sudo, so the build folder stays theirs and the window never runs as root. Root itself
# (as CI runs make), or sudo where that user may not write here, makes everything as root.
ifeq ($(shell id -u),0)
caller := $(filter-out root,$(SUDO_USER))
endif
ifneq ($(caller),)
ifeq ($(shell setpriv --reuid='$(caller)' --regid="$$(id -g '$(caller)')" --init-groups test -w . && echo yes),yes)
SHELL       := /bin/bash
.SHELLFLAGS := $(call q,$(CURDIR)/scripts/as-caller.sh) $(caller)
else
$(info $(caller) may not write in $(CURDIR), so make builds as root here.)
endif
endif

# A build folder that root made (with `sudo make` before it built as the user) stops make here,
# with the way out, instead of failing half-way.
not_writable = $(shell test -w '$(1)' && { test ! -e '$(1)/CMakeCache.txt' || test -w '$(1)/CMakeCache.txt'; } || echo '$(1)')
stuck := $(strip $(foreach dir,$(BUILD) $(ASAN_BUILD) $(LINT_BUILD),$(if $(wildcard $(dir)),$(call not_writable,$(dir)))))
# Without root at hand, the folder is put aside: renaming it needs only the source folder's write
# permission.
ifneq ($(stuck),)
me := $(shell id -un)
give_back := $(if $(shell command -v sudo),`sudo chown -R $(me): $(stuck)`,`su -c 'chown -R $(me): $(stuck)'`)
$(error $(stuck) belongs to root, so $(me) may not build there. Give it back with $(give_back), \
or put it aside with $(foreach dir,$(stuck),`mv $(dir) $(dir).root`) and make starts anew \
(root may remove it later))
endif

# setup GROUP...: the build's packages and those of the groups named.
setup = $(as_root) bash scripts/setup.sh build $(1)
# A first configure leaves the tests out, so building needs no test libraries; once `make test`
# has asked for them, they stay in the build.
testing = $(if $(wildcard $(BUILD)/CMakeCache.txt),,-DBUILD_TESTING=OFF)
keep_records = -DPAGEWRIGHT_INSTALL_RECORDS=$(call q,$(records))

.PHONY: setup configure build run test sanitize lint bench package uninstall screenshots format clean

setup:
	@$(call setup)

configure: setup
	cmake -S . -B $(BUILD) $(testing) $(keep_records) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The program alone, none of the rest of the build.
run: configure
	cmake --build $(BUILD) --target pagewright -j $(JOBS)
	./$(BUILD)/src/pagewright

test:
	@$(call setup,test)
	cmake -S . -B $(BUILD) -DBUILD_TESTING=ON $(keep_records) $(CMAKE_ARGS)
	cmake --build $(BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The whole suite once more, built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	@$(call setup,sanitize)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DPAGEWRIGHT_SANITIZE=ON -DBUILD_TESTING=ON $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
		LSAN_OPTIONS=$(call q,suppressions="$(CURDIR)/tests/lsan.supp") \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The build once more with every compiler warning an error, and clang-tidy's checks (.clang-tidy)
# run on each of the project's sources as it is compiled: a warning or a finding stops it, and
# only those are shown. A second run compiles and checks again only what changed since.
# LINT_FILES narrows clang-tidy to the sources whose path matches it, e.g. LINT_FILES=src/controls/.
lint:
	@$(call setup,lint)
	cmake -S . -B $(LINT_BUILD) -DPAGEWRIGHT_WERROR=ON -DPAGEWRIGHT_CLANG_TIDY=ON \
		-DPAGEWRIGHT_LINT_FILES='$(LINT_FILES)' -DBUILD_TESTING=ON $(CMAKE_ARGS)
	@echo "clang-tidy on $(LINT_FILES) as $(LINT_BUILD) builds, with $(JOBS) jobs"
	@{ cmake --build $(LINT_BUILD) -j $(JOBS) -- -k --no-print-directory && \
		cmake --build $(LINT_BUILD) -j $(JOBS) --target tagpage_bench listing_bench grab-screen \
		-- -k --no-print-directory; } >$(LINT_BUILD)/lint.log 2>&1 || { grep -v \
		-e '^\[ *[0-9]*%\] ' -e '^Consolidate compiler generated dependencies' \
		-e '^gmake.*: \*\*\* ' -e '^[0-9]* warnings\? generated\.$$' $(LINT_BUILD)/lint.log; \
		echo "the compiler or clang-tidy found the above"; exit 1; }
	@echo "no warning, and clang-tidy found nothing"

bench: build
	@$(call setup,bench)
	cmake --build $(BUILD) --target tagpage_bench listing_bench -j $(JOBS)
	./$(BUILD)/bench/tagpage_bench
	QT_QPA_PLATFORM=offscreen ./$(BUILD)/bench/listing_bench

# The package's entries carry the last commit's time (read once git is installed), and what is
# built carries none, so every build of one commit gives the same package; without that time
# there is no package. cpack gives the package's parts the modes the umask leaves, so it runs
# under the usual one.
package: build
	@$(call setup,package)
	date=$$(bash packaging/source-date.sh) && cd $(BUILD) && umask 022 && SOURCE_DATE_EPOCH=$$date cpack -G DEB

# Removes what `cmake --install` put on the machine from this source folder's builds, and the
# folders it made there (`sudo make uninstall` for an install as root); also what an install
# recorded in the build folder itself, where builds before kept their records.
uninstall:
	$(as_root) cmake -D RECORDS=$(call q,$(records);$(BUILD)/install-records) -P packaging/uninstall.cmake

# The pictures in docs/, taken of the program under Xvfb and openbox.
screenshots: build
	@$(call setup,screenshots)
	cmake --build $(BUILD) --target grab-screen -j $(JOBS)
	bash docs/screenshots.sh $(BUILD) docs

format:
	@$(call setup,format)
	find src tests bench packaging docs -name '*.cpp' -o -name '*.h' | xargs clang-format -i

# The install records stay (install-records/), so that `make uninstall` still finds what to remove.
clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(LINT_BUILD)
	@roots=$$(sed -n 's/^set(pagewright_recorded_root \[==\[\(.*\)\]==\])$$/  \1/p' install-records/*.cmake 2>/dev/null); \
	[ -z "$$roots" ] || printf '%s\n%s\n' "make clean keeps install-records/, for \`make uninstall\`: what was installed into" "$$roots"
