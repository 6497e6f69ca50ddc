#!/bin/sh
# Takes every speed figure of the formatted I/O members again, each beside its
# baseline from the same run, at the default buffer sizes:
#   ReadList of 1,000,000 R8 values      beside the std::from_chars loop
#   WriteList of 1,000,000 mixed R8      beside the std::to_chars loop
#   ReadIEEEBlock of 100 MB R8, swapped  beside the fresh-buffer swap copy
#   WriteIEEEBlock of 100 MB R8, swapped beside the fresh-buffer swap copy
#   N objects on N threads               aggregate values/s against N x one thread
# and, when valgrind is installed, the instructions per value of the two list
# members and their baselines under callgrind (stable where times are not).
#
# Times are the median CPU time of 9 repetitions. Run from anywhere in the
# source tree, on a quiet machine:
#   bench/figures.sh
# QF_BENCH_CPUS chooses the cores (default 2-14); the build is the bench preset's.
set -eu
cd "$(dirname "$0")/.."
cpus=${QF_BENCH_CPUS:-2-14}
run() { taskset -c "$cpus" nice "$@"; }

run cmake --preset bench >/dev/null
run cmake --build build/bench -j6 >/dev/null
bin=build/bench/bench
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# "name milliseconds items_per_second" for the median of each benchmark of
# program that matches one of the filters; one run per filter, since the CSV
# form wants the same counters throughout a run.
medians() {
    program=$1
    shift
    for filter in "$@"; do
        run "$bin/$program" --benchmark_filter="$filter" --benchmark_repetitions=9 \
            --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null
    done | awk -F, '$1 ~ /_median"$/ {
            name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
            t = $4; if ($5 == "us") t /= 1000; if ($5 == "ns") t /= 1e6; if ($5 == "s") t *= 1000
            printf "%s %.3f %s\n", name, t, ($7 == "" ? 0 : $7) }'
}

# member baseline target: prints both times and their ratio.
ratio() {
    awk -v m="$1" -v b="$2" -v target="$3" '
        $1 == m { mt = $2 } $1 == b { bt = $2 }
        END { printf "%-45s %9.2f ms  beside %-28s %9.2f ms  %5.2fx (target %s)\n",
                     m, mt, b, bt, mt / bt, target }'
}

reads=$(medians read_members_bench FromCharsLoop 'ReadListR8/readSize:1000$' FreshBufferSwapLoop \
    'ReadIEEEBlockR8BigEndian/readSize:1000$')
writes=$(medians write_members_bench WriteListR8 ToChars 'WriteIEEEBlockR8BigEndian/104857600' \
    SwapIntoFreshBuffer)
echo "$reads" | ratio ReadListR8/readSize:1000 FromCharsLoop 1.3
echo "$writes" | ratio WriteListR8 ToCharsGeneral15Loop 1.15
echo "$reads" | ratio ReadIEEEBlockR8BigEndian/readSize:1000 FreshBufferSwapLoop 1.2
echo "$writes" | ratio WriteIEEEBlockR8BigEndian/104857600 SwapIntoFreshBuffer/104857600 1.2

# Threads: wall-clock throughput of all threads together, the members' beside
# the plain from_chars loop's on as many threads (how far the machine scales).
run "$bin/threads_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
    --benchmark_format=csv 2>/dev/null |
    awk -F, '$1 ~ /_median"$/ {
        name = $1; gsub(/"/, "", name); sub(/\/.*/, "", name)
        n = $1; sub(/.*threads:/, "", n); sub(/_median.*/, "", n); rate[name, n] = $7 }
        END { for (n = 2; n <= 8; n *= 2)
                  printf "threads %d: %.1f M values/s, %.2f x one thread (target at 8: %.1f;" \
                         " from_chars loop %.2f x)\n",
                         n, rate["ReadListPerThread", n] / 1e6,
                         rate["ReadListPerThread", n] / rate["ReadListPerThread", 1], 0.8 * 8,
                         rate["FromCharsPerThread", n] / rate["FromCharsPerThread", 1] }'

echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

command -v valgrind >/dev/null || { echo "no valgrind: instruction counts left out"; exit 0; }
# Instructions per value inside the functions matching glob, over one run.
perValue() {
    out=$(mktemp)
    iterations=$(run valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$3" \
        "$bin/$1" --benchmark_filter="$2" --benchmark_min_time=0.01 --benchmark_format=csv \
        2>/dev/null | awk -F, 'NR == 2 { print $2 }')
    total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(/,/, "", $1); print $1 }')
    rm -f "$out"
    awk -v t="$total" -v i="$iterations" 'BEGIN { printf "%.0f", t / i / 1000000 }'
}
echo "instructions per value: ReadList" \
    "$(perValue read_members_bench 'ReadListR8/readSize:1000$' '*FormattedIOObject::ReadList*')" \
    "beside from_chars $(perValue read_members_bench FromCharsLoop '*from_chars*');" \
    "WriteList $(perValue write_members_bench WriteListR8 '*FormattedIOObject::WriteList*')" \
    "beside to_chars $(perValue write_members_bench ToChars '*to_chars*')"
