#!/bin/sh
# The speed goals of both programs, each as a ratio to a reference measured
# in the same run, and a check that the written lists are byte for byte
# those of a reference build:
#   pieces     875 pieces of 400 lines / the same conversion in 4 pieces,
#              and the same split by bench/pieces_floor (the system's calls
#              alone) when the build has it
#   uplinks    11,818 pieces of 19 uplinks (seconds; / the same in 19 pieces)
#   columns    60 MB by columns / the bytes it must move (cat of the input
#              to a working file, cat of that to a second file), as 6
#              replies of 10 MB and as 61 replies of 1 MB
#   patterns   the same by line patterns (examples/formats/hpt.fmt, replies
#              in that robot's layout)
#   messages   10,000 messages of 2 KB / reading each message once (cat of
#              every message to a working file, cat of that to a second)
#   kesta      kesta's start on 4,000,000 list lines / `wc -l` of its
#              pieces: in-process (kesta_bench) and up to the first painted
#              screen in tmux
#
#   bench/goals.sh build-dir [reference-build-dir] [rows...]
#
# Nothing is built here: build-dir holds a Release build with -DVK_BENCH=ON
# (varno, kesta, kesta_bench), the reference build at least varno and kesta
# (a build of an earlier commit: its lists must equal these byte for byte;
# without one the check is left out). Every time is the best of ROUNDS
# (default 3) runs, load and reference taking turns. INSTR=1 adds the
# instructions of one run of each conversion and of one kesta start on
# 400,000 lines (valgrind's callgrind, user space only, in millions),
# steadier than the time on a busy machine.
set -e
cd "$(dirname "$0")/.."
ROOT=$PWD
abs() { case $1 in /*) echo "$1" ;; *) echo "$ROOT/$1" ;; esac; }
[ $# -ge 1 ] || { echo "usage: bench/goals.sh build-dir [reference-build-dir] [rows...]" >&2; exit 2; }
BUILD=$(abs "$1"); shift
REF=
if [ $# -ge 1 ] && [ -d "$1" ]; then REF=$(abs "$1"); shift; fi
case ${1:-} in */*) echo "goals: no reference build in $1" >&2; exit 2 ;; esac
ROWS=${*:-pieces uplinks columns patterns messages kesta}
ROUNDS=${ROUNDS:-3}
VARNO=$BUILD/varno
for f in "$VARNO" "$BUILD/kesta"; do
  [ -x "$f" ] || { echo "goals: $f is missing (a Release build with -DVK_BENCH=ON)" >&2; exit 2; }
done
W=$(mktemp -d "${TMPDIR:-/tmp}/vk-goals-XXXXXX")
trap 'tmux -L "vk-goals-$$" kill-server 2>/dev/null || true; rm -rf "$W"' EXIT INT TERM

# Microseconds of one run of the shell command $1.
timed() {
  perl -MTime::HiRes=time -e 'open(my $o, ">&", \*STDOUT) or die;
    open(STDOUT, ">", "/dev/null"); open(STDERR, ">", "/dev/null");
    my $s = time; system("sh", "-c", $ARGV[0]); printf $o "%d", (time - $s) * 1e6;' "$1"
}
# LOAD and FLOOR: the best of ROUNDS runs of the commands $1 and $2, taking
# turns, in microseconds.
best_pair() {
  LOAD=; FLOOR=
  r=0
  while [ $r -lt "$ROUNDS" ]; do
    f=$(timed "$2"); l=$(timed "$1")
    if [ -z "$FLOOR" ] || [ "$f" -lt "$FLOOR" ]; then FLOOR=$f; fi
    if [ -z "$LOAD" ] || [ "$l" -lt "$LOAD" ]; then LOAD=$l; fi
    r=$((r + 1))
  done
}
# Microseconds per piece beyond the 4 pieces: load $1, floor $2, $3 pieces.
per_piece() { perl -e 'printf("%.0f", ($ARGV[0] - $ARGV[1]) / ($ARGV[2] - 4))' "$1" "$2" "$3"; }
sec() { perl -e 'printf("%.3f", $ARGV[0] / 1e6)' "$1"; }
ratio() { perl -e 'printf("%.2f", $ARGV[1] ? $ARGV[0] / $ARGV[1] : 0)' "$1" "$2"; }
# Instructions of one conversion of box $1 under callgrind, in millions
# ("-" without INSTR=1).
instr() {
  [ "${INSTR:-0}" = 1 ] || { echo -; return; }
  (cd "$1" && valgrind --tool=callgrind --callgrind-out-file=/dev/null "$VARNO" varno.ini </dev/null 2>&1 >/dev/null) |
    perl -ne '$n = $1 if /Collected : (\d+)/; END { printf("%.0fM", ($n // 0) / 1e6) }'
}
TABLE=$W/table
printf '%-52s %9s %9s %7s %7s %9s  %s\n' goal load floor ratio target instr output >"$TABLE"
row() { printf '%-52s %8ss %8ss %6sx %7s %9s  %s\n' "$1" "$(sec "$2")" "$(sec "$3")" "$(ratio "$2" "$3")" "$4" "$5" "$6" >>"$TABLE"; }
note() { echo "$*" >>"$TABLE"; }

# The lists of box $1 (converted with this build) against those that the
# reference build writes from a copy of the box as it was ($2).
# A box whose conversion wrote no piece at all is a failed run (a format
# file that the build does not know, for instance), never a match.
same_lists() {
  n=$(find "$1/lists" -name 'up*.[0-9]*' | wc -l)
  [ "$n" -gt 0 ] || { echo "FAILED: no lists written"; return; }
  [ -n "$REF" ] || { echo "unchecked"; return; }
  (cd "$2" && "$REF/varno" varno.ini </dev/null >/dev/null 2>&1) || true
  [ "$(find "$2/lists" -name 'up*.[0-9]*' | wc -l)" -gt 0 ] || { echo "FAILED: the reference wrote no lists"; return; }
  n=$(find "$1/lists" -type f | wc -l)
  if diff -r "$1/lists" "$2/lists" >/dev/null; then echo "same ($n files)"; else echo "DIFFERENT"; fi
}
conv() { echo "cd $1 && $VARNO varno.ini </dev/null"; }

# A mailbox in $1 for uplinks 2:240/1 ... 2:240/$2 with the format file $4
# (a file of examples/formats, or "columns" for the "+NAME.... description"
# layout), pieces of $3 lines.
make_box() {
  box=$1; uplinks=$2; linesize=$3; fmt=$4
  mkdir -p "$box/net" "$box/lists"
  : >"$box/net/lastread"
  if [ "$fmt" = columns ]; then
    printf '[Settings]\r\nAREAFIX_ID Areafix\r\nAREAFIX_LIST_NEW list\r\nAREA_DEF_DESCRIPTION_COLUMN 30\r\nAREA_DEF_AREA_COLUMN 2\r\nAREA_DEF_AREA_MARKED_COLUMN 1\r\nAREA_DEF_AREA_MARKED_CHAR +\r\nAREA_DEF_FILLUP YES\r\nAREA_DEF_FILLUP_CHAR .\r\nACTIVE_AREA_MARKER *\r\nHEADER_ENCLOSURE_LEFT [\r\nHEADER_ENCLOSURE_RIGHT ]\r\n' >"$box/up.fmt"
  else
    cp "$ROOT/examples/formats/$fmt" "$box/up.fmt"
  fi
  {
    printf '[Node and filename]\r\n'
    u=1
    while [ $u -le "$uplinks" ]; do printf '2:240/%s lists/up%s up.fmt x\r\n' $u $u; u=$((u + 1)); done
    printf 'Linked lists/linked up.fmt x\r\n[Summary]\r\nNETMAIL_PATH net/\r\nREJECTFILE_PATH ./reject.txt\r\n'
    printf 'LINESIZE %s\r\nLASTSCAN NO\r\nWAIT_AFTER 0\r\n' "$linesize"
  } >"$box/varno.ini"
}

# Replies: gen FILE NODE LINES FIRST LAYOUT [BYTES] [PART] writes one reply
# of uplink 2:240/NODE with LINES area lines numbered from FIRST (or as many
# as fill BYTES when LINES is 0). LAYOUT "columns": "+NAME.... description"
# with a group header every 500 lines; "hpt": that robot's list, part PART
# of it in the subject when PART is given ("list request (2)"), the first
# part headed "Available areas for", the last ending with its legend;
# "plain": the column layout with neither headers nor long descriptions.
gen() {
  perl -e '
    my ($file, $node, $lines, $first, $layout, $bytes, $part, $last) = @ARGV;
    open(my $f, ">", $file) or die "$file: $!";
    binmode $f;
    my $subj = $layout eq "hpt" ? "list request" . ($part ? " ($part)" : "") : "Area list";
    my $hdr = pack("a36a36a72a20v13", "Areafix", "Op", $subj, "01 Jan 26  00:00:00",
                   0, 99, $node, 0, 240, 240, 0, 0, 0, 0, 0, 1, 0);
    my $out = $hdr . "\x01INTL 2:240/99 2:240/$node\r\x01MSGID: 2:240/$node 1\r\x01PID: x\r";
    $out .= $layout eq "hpt" ? (!$part || $part == 1 ? "Available areas for 2:240/99\r\r" : "") : "Hallo\r";
    my $n = $first - 1;
    my $done = sub { $lines ? $n - $first + 1 >= $lines : length($out) >= $bytes };
    until ($done->()) {
      $n++;
      my $long = $layout ne "plain" && $n % 11 == 0;
      my $desc = $long ? "Eine sehr lange Beschreibung der Area, die umgebrochen werden muss, Nummer $n"
                       : "Beschreibung der Area Nummer $n";
      if ($layout eq "hpt") {
        if ($n % 500 == 1) { $out .= "Gruppe $n\r"; }
        my $head = ($n % 7 == 0 ? "*" : " ") . "S   " . sprintf("AREA%07d.GER", $n) . " ";
        if ($long) {
          my ($w1, $rest) = split(/ /, $desc, 2);
          my $l1 = $head . ("." x (78 - length($head) - length($w1) - 2)) . " \"" . $w1;
          $out .= $l1 . "\r" . (" " x (77 - length($rest))) . $rest . "\"\r";
        } else {
          my $q = "\"$desc\"";
          $out .= $head . ("." x (78 - length($head) - length($q) - 1)) . " " . $q . "\r";
        }
      } else {
        if ($layout eq "columns" && $n % 500 == 1) { $out .= "Gruppe $n\r"; next; }
        my $name = sprintf("%sAREA%07d.GER", ($n % 7 == 0 ? "+" : " "), $n);
        $out .= $name . ("." x (28 - length($name))) . " " . $desc . "\r";
      }
    }
    $out .= "\r\x27*\x27 = area is active\r\r $n area(s) available\r\r--- hpt/lnx 1.9 areafix\r"
      if $layout eq "hpt" && (!$part || $last);
    print $f $out, "\0";' "$@"
}

# $3 replies of together 60 MB of uplink 2:240/1 in layout $2 into box $1.
gen_set() {
  i=1; first=1
  while [ $i -le "$3" ]; do
    last=0; [ $i -eq "$3" ] && last=1
    gen "$1/net/$i.msg" 1 0 $first "$2" $((60000000 / $3)) $i $last
    first=$((first + 1000000))
    i=$((i + 1))
  done
}

# The bytes a conversion of box $1 must move: its replies to a working
# file, that to a second file.
moved() { echo "cd $1 && cat net/*.msg >lists/moved.vrl && cat lists/moved.vrl >lists/moved.001 && rm -f lists/moved.vrl lists/moved.001"; }
rss() { (cd "$1" && /usr/bin/time -f %M "$VARNO" varno.ini </dev/null 2>&1 >/dev/null | tail -1); }

for R in $ROWS; do
  case $R in
  pieces)
    # One uplink, 350,000 lines: pieces of 400 lines against pieces of 100,000.
    B=$W/pieces
    make_box "$B/p" 1 400 columns
    gen "$B/p/net/1.msg" 1 350000 1 plain
    cp -r "$B/p" "$B/f"
    sed -i 's/^LINESIZE 400/LINESIZE 100000/' "$B/f/varno.ini"
    cp -r "$B/p" "$B/pr"
    if [ -x "$BUILD/pieces_floor" ]; then
      # The least the same pieces cost, in the same rounds: pieces_floor
      # splits the list's lines (the 4 pieces' bytes, from a conversion
      # before) as the system's calls alone would, in pieces of 400 and of
      # 100,000 lines.
      cp -r "$B/f" "$B/l"
      (cd "$B/l" && "$VARNO" varno.ini </dev/null >/dev/null 2>&1) || true
      cat "$B"/l/lists/up1.[0-9]* >"$B/list"
      mkdir -p "$B/floor400" "$B/floor100k"
      PF="$BUILD/pieces_floor $B/list $B/floor"
      LOAD=; FLOOR=; PLOAD=; PFLOOR=; r=0
      while [ $r -lt "$ROUNDS" ]; do
        f=$(timed "$(conv "$B/f")"); l=$(timed "$(conv "$B/p")")
        pf=$(timed "$PF""100k up1 100000"); pl=$(timed "$PF""400 up1 400")
        if [ -z "$FLOOR" ] || [ "$f" -lt "$FLOOR" ]; then FLOOR=$f; fi
        if [ -z "$LOAD" ] || [ "$l" -lt "$LOAD" ]; then LOAD=$l; fi
        if [ -z "$PFLOOR" ] || [ "$pf" -lt "$PFLOOR" ]; then PFLOOR=$pf; fi
        if [ -z "$PLOAD" ] || [ "$pl" -lt "$PLOAD" ]; then PLOAD=$pl; fi
        r=$((r + 1))
      done
    else
      best_pair "$(conv "$B/p")" "$(conv "$B/f")"
    fi
    out=$(same_lists "$B/p" "$B/pr")
    n=$(find "$B/p/lists" -name 'up1.[0-9]*' | wc -l)
    row "$n pieces / the same in 4 pieces" "$LOAD" "$FLOOR" "<= 1.5" "$(instr "$B/p")" "$out"
    if [ -n "${PLOAD:-}" ]; then
      m=$(find "$B/floor400" -name 'up1.[0-9]*' | wc -l)
      row "  pieces_floor: $m pieces / 4 pieces" "$PLOAD" "$PFLOOR" - - -
      # The ratio varno would reach at the floor's cost per piece.
      note "  per piece: varno $(per_piece "$LOAD" "$FLOOR" "$n") us, pieces_floor $(per_piece "$PLOAD" "$PFLOOR" "$m") us; varno at the floor's cost per piece: $(perl -e 'printf("%.2f", ($ARGV[1] + $ARGV[2] - $ARGV[3]) / $ARGV[1])' "$LOAD" "$FLOOR" "$PLOAD" "$PFLOOR")x"
      PLOAD=
    fi
    rm -rf "$B"
    ;;
  uplinks)
    # 19 uplinks of 24,850 lines, pieces of 40 lines: 11,818 pieces.
    B=$W/uplinks
    make_box "$B/p" 19 40 columns
    u=1
    while [ $u -le 19 ]; do gen "$B/p/net/$u.msg" $u 24850 $((u * 100000)) plain; u=$((u + 1)); done
    cp -r "$B/p" "$B/f"
    sed -i 's/^LINESIZE 40/LINESIZE 100000/' "$B/f/varno.ini"
    cp -r "$B/p" "$B/pr"
    best_pair "$(conv "$B/p")" "$(conv "$B/f")"
    out=$(same_lists "$B/p" "$B/pr")
    n=$(find "$B/p/lists" -name 'up*.[0-9]*' | wc -l)
    row "$n pieces of 19 uplinks / 19 pieces" "$LOAD" "$FLOOR" "<= 2 s" "$(instr "$B/p")" "$out"
    note "  $n pieces of 19 uplinks: $(sec "$LOAD") s (goal <= 2 s)"
    rm -rf "$B"
    ;;
  columns | patterns)
    if [ "$R" = columns ]; then layout=columns; fmt=columns; what="by columns"; else layout=hpt; fmt=hpt.fmt; what="by patterns"; fi
    target="<= 2.0"; [ "$R" = patterns ] && target="<= 2.2"
    for set in 6 61; do
      B=$W/$R$set
      make_box "$B/p" 1 100000 "$fmt"
      gen_set "$B/p" $layout $set
      cp -r "$B/p" "$B/pr"
      best_pair "$(conv "$B/p")" "$(moved "$B/p")"
      out=$(same_lists "$B/p" "$B/pr")
      mb=$(du -sb "$B/p/net" | perl -ne 'printf("%.0f", (split)[0] / 1e6)')
      row "$mb MB in $set replies $what / bytes moved" "$LOAD" "$FLOOR" "$target" "$(instr "$B/p")" "$out"
      note "  peak RSS $what, $set replies: $(rss "$B/p") KiB"
      rm -rf "$B"
    done
    ;;
  messages)
    # 10,000 replies of 40 lines (2 KB) of uplink 2:240/1.
    B=$W/messages
    make_box "$B/p" 1 100000 columns
    perl -e '
      my ($dir, $count, $lines) = @ARGV;
      my $hdr = pack("a36a36a72a20v13", "Areafix", "Op", "Area list", "01 Jan 26  00:00:00",
                     0, 99, 1, 0, 240, 240, 0, 0, 0, 0, 0, 1, 0);
      for my $m (1 .. $count) {
        open(my $f, ">", "$dir/$m.msg") or die; binmode $f;
        my $out = $hdr . "\x01INTL 2:240/99 2:240/1\r\x01MSGID: 2:240/1 1\r\x01PID: x\rHallo\r";
        for my $i (1 .. $lines) {
          my $n = $m * 100000 + $i;
          my $name = sprintf("%sAREA%07d.GER", ($n % 7 == 0 ? "+" : " "), $n);
          $out .= $name . ("." x (28 - length($name))) . " Beschreibung $n\r";
        }
        print $f $out, "\0";
      }' "$B/p/net" 10000 40
    cp -r "$B/p" "$B/pr"
    best_pair "$(conv "$B/p")" "$(moved "$B/p")"
    out=$(same_lists "$B/p" "$B/pr")
    row "10,000 messages of 2 KB / each read once, moved" "$LOAD" "$FLOOR" "<= 1.3" "$(instr "$B/p")" "$out"
    rm -rf "$B"
    ;;
  kesta)
    # In-process: kesta_bench's start against its wc -l, best of ROUNDS.
    if [ -x "$BUILD/kesta_bench" ]; then
      KESTA_BENCH_LINES=4000000 "$BUILD/kesta_bench" --benchmark_filter='BM_WcLines|BM_StartUpToFirstScreen' \
        --benchmark_repetitions="$ROUNDS" --benchmark_format=json 2>/dev/null >"$W/kb.json" || true
      set -- $(perl -MJSON::PP -e 'local $/; my $t = <STDIN>; $t =~ s/\b-?(?:nan|NaN|inf|Infinity)\b/null/g; my $j = decode_json($t); my %b;
        for my $r (@{$j->{benchmarks}}) {
          next unless ($r->{run_type} // "") eq "iteration";
          my ($n) = $r->{name} =~ /^(BM_\w+)/; my $t = $r->{real_time};
          $b{$n} = $t if !defined $b{$n} || $t < $b{$n};
        }
        printf("%d %d\n", ($b{BM_StartUpToFirstScreen} // 0) * 1000, ($b{BM_WcLines} // 0) * 1000)' <"$W/kb.json")
      kin=-
      if [ "${INSTR:-0}" = 1 ]; then
        # One start on a tenth of the lines, counted from the configuration
        # to the first screen (the warm-up and three measured starts).
        kin=$(KESTA_BENCH_LINES=400000 valgrind --tool=callgrind --callgrind-out-file=/dev/null \
            --toggle-collect='vk::(anonymous namespace)::Started::Started*' "$BUILD/kesta_bench" \
            --benchmark_filter=BM_StartUpToFirstScreen 2>&1 >/dev/null |
          perl -ne '$n = $1 if /Collected : (\d+)/; END { printf("%.0fM/0.4M", ($n // 0) / 4e6) }')
      fi
      row "kesta start, 4M lines, in-process / wc -l" "$1" "$2" "<= 1.5" "$kin" "-"
    else
      note "kesta in-process: $BUILD/kesta_bench is missing (-DVK_BENCH=ON)"
    fi
    # To the first painted screen in tmux: the same pieces as kesta_bench's
    # mailbox (4 uplinks of 5 pieces, every 500th area subscribed), and a
    # colour file (without one kesta waits two seconds on its notice).
    B=$W/kesta
    mkdir -p "$B"
    perl -e '
      my ($dir, $total) = @ARGV;
      my $per = int($total / 20);
      my $ini = "[Node and filename]\r\n";
      for my $u (1 .. 4) {
        $ini .= "2:240/$u $dir/up$u up.fmt Uplink_$u\r\n";
        for my $p (1 .. 5) {
          open(my $f, ">", sprintf("%s/up%d.%03d", $dir, $u, $p)) or die; binmode $f;
          my $t = "";
          for my $i (1 .. $per) {
            $t .= sprintf("AREA%d.%d.%d %-36s%s\r\n", $u, $p, $i, "Beschreibung der Area Nummer $i",
                          $i % 500 == 0 ? "*" : "");
          }
          print $f $t;
        }
      }
      $ini .= "Linked $dir/linked x Bestellt\r\n[Summary]\r\nNETMAIL_PATH $dir/\r\n";
      open(my $c, ">", "$dir/varno.ini") or die; binmode $c; print $c $ini;
      open(my $k, ">", "$dir/kesta.col") or die; print $k "286\r\n117\r\n332\r\n298\r\n280\r\n";' "$B" 4000000
    sync
    SOCK=vk-goals-$$
    TM="tmux -L $SOCK -f $B/tmux.conf"
    printf 'set -g status off\nset -g remain-on-exit on\nset -g escape-time 0\n' >"$B/tmux.conf"
    # One start of kesta binary $1 in a fresh 80 x 50 pane: microseconds
    # from the start to the first screen that shows the list; the screen
    # and the subscribed-areas list are kept in $2.screen and $2.linked.
    paint() {
      rm -f "$B/go"; mkfifo "$B/go"
      $TM new-session -d -s k -x 80 -y 50 -c "$B" \
        "env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 TZ=UTC sh -c 'read x <$B/go; exec $1 varno.ini'"
      t=$(perl -MTime::HiRes=time -e 'my ($fifo, $tm) = @ARGV; my $s = time;
        open(my $f, ">", $fifo) or die; print $f "go\n"; close $f;
        until (`$tm capture-pane -p -t k 2>/dev/null` =~ /AREA1\.1\.1 /) {}
        printf("%d", (time - $s) * 1e6)' "$B/go" "$TM")
      $TM capture-pane -p -t k >"$2.screen"
      cp "$B/linked.001" "$2.linked"
      $TM kill-server 2>/dev/null || true
      echo "$t"
    }
    wcl="wc -l $B/up*.0* >/dev/null"
    LOAD=; FLOOR=; r=0
    paint "$BUILD/kesta" "$W/warm" >/dev/null  # the first start after writing is not measured
    while [ $r -lt "$ROUNDS" ]; do
      f=$(timed "$wcl"); l=$(paint "$BUILD/kesta" "$W/this")
      if [ -z "$FLOOR" ] || [ "$f" -lt "$FLOOR" ]; then FLOOR=$f; fi
      if [ -z "$LOAD" ] || [ "$l" -lt "$LOAD" ]; then LOAD=$l; fi
      r=$((r + 1))
    done
    out=unchecked
    if [ -n "$REF" ]; then
      paint "$REF/kesta" "$W/ref" >/dev/null
      if cmp -s "$W/this.linked" "$W/ref.linked" && cmp -s "$W/this.screen" "$W/ref.screen"; then
        out="same (screen, subscribed list)"
      else
        out=DIFFERENT
      fi
    fi
    row "kesta start, 4M lines, first screen in tmux / wc -l" "$LOAD" "$FLOOR" "<= 2.5" - "$out"
    rm -rf "$B"
    ;;
  *) echo "goals: unknown row $R" >&2; exit 2 ;;
  esac
done
cat "$TABLE"
