#!/usr/bin/env bash
# Proves that bad input still changes nothing: builds and runs every test again
# under AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/), built
# without the Linux-only parts so the plain fallbacks pass the suite too, then
# builds the fuzz targets with clang and libFuzzer (build-fuzz/) and runs each
# from its corpus for FUZZ_SECONDS seconds (60 unless set). Exits non-zero on any
# sanitizer report, fuzz crash or broken rule.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc)

# What the ordinary build needs, then clang with libFuzzer for the fuzz targets.
"$root/scripts/setup.sh"
"$root/scripts/install-packages.sh" clang libclang-rt-14-dev

sanitize="$root/build-sanitize"
cmake -S "$root" -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_SANITIZE=ON \
    -DTESSEL_LINUX_PARTS=OFF
cmake --build "$sanitize" --parallel "$jobs"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:abort_on_error=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir "$sanitize" --output-on-failure --parallel "$jobs"

# The fuzz build is also the build without the optional web door: the daemon
# must build and start without Qt WebSockets.
fuzz="$root/build-fuzz"
if [ ! -f "$fuzz/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DTESSEL_FUZZ=ON -DTESSEL_WEB=OFF
fi
cmake --build "$fuzz" --parallel "$jobs" --target fuzzers tesselserverd
"$fuzz/server/tesselserverd" --version
mkdir -p "$fuzz/artifacts"
for target in fuzz_server_router fuzz_client_read fuzz_lists_and_composer fuzz_profile_file; do
    echo "Fuzzing $target for $seconds s"
    # New inputs go to the build's corpus; the seeds in the checkout stay as they are.
    mkdir -p "$fuzz/corpus/$target"
    "$fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -dict="$root/fuzz/protocol.dict" -artifact_prefix="$fuzz/artifacts/$target-" \
        "$fuzz/corpus/$target" "$root/fuzz/corpus/$target"
done
