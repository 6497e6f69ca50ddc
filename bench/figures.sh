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
# Times are CPU times, the median and the fastest of 11 repetitions that
# alternate with the baseline's. Run from anywhere in the source tree, on a
# quiet machine:
#   bench/figures.sh
# QF_BENCH_CPUS chooses the cores (default 2-14), QF_BENCH_CPU the one core of
# the one-thread figures (default the first of them); the build is the bench
# preset's.
set -eu
cd "$(dirname "$0")/.."
cpus=${QF_BENCH_CPUS:-2-14}
run() { taskset -c "$cpus" nice "$@"; }
# The one-thread figures stay on one core: on a virtual machine some cores can
# be markedly slower than others at a time, and a run that moved between them
# would mix their speeds.
cpu=${QF_BENCH_CPU:-${cpus%%[-,]*}}
runOnOne() { taskset -c "$cpu" nice "$@"; }

run cmake --preset bench >/dev/null
run cmake --build build/bench -j6 >/dev/null
bin=build/bench/bench
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# Each member runs beside its baseline in one process, their repetitions
# interleaved in random order, so that both see the same state of the machine
# (on a shared virtual machine the speed of a core can change by half between
# one minute and the next). Prints "name milliseconds" for the median and the
# fastest repetition of each: names end in _median and _min.
paired() {
    program=$1
    filter=$2
    runOnOne "$bin/$program" --benchmark_filter="$filter" --benchmark_repetitions=11 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        --benchmark_format=json 2>/dev/null |
        awk -F'"' '/"name":/ { name = $4 }
            /"cpu_time":/ { split($0, value, ": "); t = value[2] + 0 }
            /"time_unit":/ { if ($4 == "us") t /= 1000; if ($4 == "ns") t /= 1e6; if ($4 == "s") t *= 1000
                             print name, t }'
}

# member baseline target: both medians and their ratio, then the ratio of the
# fastest repetitions.
ratio() {
    awk -v m="$1" -v b="$2" -v target="$3" '
        $1 == m "_median" { mt = $2 } $1 == b "_median" { bt = $2 }
        $1 == m "_min" { mf = $2 } $1 == b "_min" { bf = $2 }
        END { printf "%-40s %8.2f ms  beside %-28s %8.2f ms  %5.2fx (fastest %5.2fx; target %s)\n",
                     m, mt, b, bt, mt / bt, mf / bf, target }'
}

paired read_members_bench 'ReadListR8/readSize:1000$|FromCharsLoop$' |
    ratio ReadListR8/readSize:1000 FromCharsLoop 1.3
paired write_members_bench 'WriteListR8$|ToCharsGeneral15Loop$' |
    ratio WriteListR8 ToCharsGeneral15Loop 1.15
paired read_members_bench 'ReadIEEEBlockR8BigEndian/readSize:1000$|FreshBufferSwapLoop$' |
    ratio ReadIEEEBlockR8BigEndian/readSize:1000 FreshBufferSwapLoop 1.2
paired write_members_bench 'WriteIEEEBlockR8BigEndian/104857600$|SwapIntoFreshBuffer/104857600$' |
    ratio WriteIEEEBlockR8BigEndian/104857600 SwapIntoFreshBuffer/104857600 1.2

# Threads: wall-clock throughput of all threads together, the members' beside
# the plain from_chars loop's on as many threads (how far the machine scales).
run "$bin/threads_bench" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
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
