#!/bin/sh
# Converts a generated reply set (default 200 MB) with build-bench/varno,
# once with a format file that reads it by columns and once with one that
# reads it by line patterns, and compares both, run alternately three
# times, with `wc -l` over the same files (the floor: reading the bytes)
# and with a `tr | awk` pipeline that only cuts the columns. Prints the
# times, the ratios and varno's peak resident memory for the full set and
# for a quarter of it (memory must stay flat as the input grows).
#   bench/convert_bench.sh [megabytes]
# VARNO=<path> converts with another varno binary (an older build, to
# compare).
set -e
cd "$(dirname "$0")/.."
ROOT=$PWD
MB=${1:-200}
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DVK_TESTS=OFF -DVK_BENCH=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target varno >/dev/null
VARNO=${VARNO:-$ROOT/build-bench/varno}
W=$(mktemp -d /tmp/vk-bench-XXXXXX)
trap 'rm -rf "$W"' EXIT

# One mailbox: an uplink whose replies use the "+NAME.... description"
# layout; $2 messages of about 10 MB each. The format file reads the
# layout by its columns; with $3 = pattern by line patterns.
make_box() {
  box=$1; count=$2
  mkdir -p "$box/net" "$box/lists"
  : >"$box/net/lastread"
  printf '[Settings]\r\nAREAFIX_ID Areafix\r\nAREAFIX_LIST_NEW list\r\nAREA_DEF_DESCRIPTION_COLUMN 30\r\nAREA_DEF_AREA_COLUMN 2\r\nAREA_DEF_AREA_MARKED_COLUMN 1\r\nAREA_DEF_AREA_MARKED_CHAR +\r\nAREA_DEF_FILLUP YES\r\nAREA_DEF_FILLUP_CHAR .\r\nACTIVE_AREA_MARKER *\r\nHEADER_ENCLOSURE_LEFT [\r\nHEADER_ENCLOSURE_RIGHT ]\r\n' >"$box/up.fmt"
  if [ "${3:-}" = pattern ]; then
    printf "AREA_LINE_PATTERN '^(?<mark>[+ ])(?<name>[^ ]*[^ .])\\.* (?<desc>.*)\$'\r\nHEADER_LINE_PATTERN '^(?<text>[^ +].*)\$'\r\n" >>"$box/up.fmt"
  fi
  printf '[Node and filename]\r\n2:240/5 lists/up up.fmt x\r\nLinked lists/linked up.fmt x\r\n[Summary]\r\nNETMAIL_PATH net/\r\nREJECTFILE_PATH ./reject.txt\r\nLINESIZE 100000\r\nLASTSCAN NO\r\n' >"$box/varno.ini"
  i=1
  while [ $i -le "$count" ]; do
    perl -e '
      my $hdr = pack("a36a36a72a20v13", "Areafix", "Op", "Area list", "01 Jan 26  00:00:00",
                     0, 99, 5, 0, 240, 240, 0, 0, 0, 0, 0, 1, 0);
      print $hdr, "\x01INTL 2:240/99 2:240/5\r\x01MSGID: 2:240/5 1\r\x01PID: x\rHallo\r";
      my $n = 0; my $out = "";
      while (length($out) < 10_000_000) {
        $n++;
        if ($n % 500 == 1) { $out .= "Gruppe $n\r"; next; }
        my $name = sprintf("%sAREA%07d.GER", ($n % 7 == 0 ? "+" : " "), $n);
        my $desc = ($n % 11 == 0) ? "Eine sehr lange Beschreibung der Area, die umgebrochen werden muss, Nummer $n"
                                   : "Beschreibung der Area Nummer $n";
        $out .= $name . ("." x (28 - length($name))) . " " . $desc . "\r";
      }
      print $out, "\0";' >"$box/net/$i.msg"
    i=$((i + 1))
  done
}

FULL=$(( (MB + 9) / 10 ))
QUARTER=$(( (FULL + 3) / 4 ))
make_box "$W/full" "$FULL"
make_box "$W/quarter" "$QUARTER"
# The same replies, read by line patterns.
mkdir -p "$W/pattern"
cp -r "$W/full/net" "$W/pattern/net"
make_box "$W/pattern" 0 pattern
echo "reply set: $(du -sm "$W/full/net" | cut -f1) MB in $FULL messages"

t() { start=$(date +%s.%N); "$@" >/dev/null 2>&1 || true; end=$(date +%s.%N); echo "$end - $start" | bc -l; }

wc_sum=0; varno_sum=0; pattern_sum=0; awk_sum=0
for round in 1 2 3; do
  w=$(t sh -c "cat $W/full/net/*.msg | wc -l")
  v=$(t sh -c "cd $W/full && $VARNO varno.ini </dev/null")
  p=$(t sh -c "cd $W/pattern && $VARNO varno.ini </dev/null")
  a=$(t sh -c "cat $W/full/net/*.msg | tr '\r' '\n' | awk '{ n = substr(\$0, 2, 28); d = substr(\$0, 30); gsub(/\\.+\$/, \"\", n); print n, d }' >/dev/null")
  echo "round $round: wc -l ${w}s, varno ${v}s, varno by patterns ${p}s, tr|awk ${a}s"
  wc_sum=$(echo "$wc_sum + $w" | bc -l); varno_sum=$(echo "$varno_sum + $v" | bc -l)
  pattern_sum=$(echo "$pattern_sum + $p" | bc -l); awk_sum=$(echo "$awk_sum + $a" | bc -l)
done
echo "varno / wc -l   = $(echo "scale=2; $varno_sum / $wc_sum" | bc -l)"
echo "varno / tr|awk  = $(echo "scale=2; $varno_sum / $awk_sum" | bc -l)"
echo "patterns / columns = $(echo "scale=2; $pattern_sum / $varno_sum" | bc -l)"
rss() { (cd "$1" && /usr/bin/time -f %M "$VARNO" varno.ini </dev/null 2>&1 >/dev/null | tail -1); }
echo "peak RSS full    = $(rss "$W/full") KiB"
echo "peak RSS quarter = $(rss "$W/quarter") KiB"
