# Two commands do everything: `make test` and `make demo`. `make test-sanitize` runs the whole
# suite again under AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/): any report
# ends the test with exit status 86 and fails it.
.PHONY: test demo build build-sanitize test-sanitize

build:
	cmake --preset release >/dev/null
	cmake --build --preset release

test: build
	ctest --preset release

build-sanitize:
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize

test-sanitize: build-sanitize
	ctest --preset sanitize

demo: build
	bash examples/demo.sh
