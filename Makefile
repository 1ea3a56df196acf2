# make run  - set up, build, and start Tidewell.exe under Wine
# make test - set up, build both presets, and run every test under Wine
.PHONY: setup configure build test run clean

setup:
	@bash scripts/setup.sh

build: setup
	cmake --preset x86 >/dev/null
	cmake --build --preset x86
	cmake --preset x64 >/dev/null
	cmake --build --preset x64

# The same steps as setup, build and the test run, each phase timed.
test:
	@bash scripts/make-test.sh

run: build
	bash scripts/run-app.sh

clean:
	rm -rf build
