#!/bin/sh
# Costs that must grow no faster than the work, each against a floor
# measured in the same run (the same run without that load, or a plain
# tool over the same data). Every figure is the best of three runs; the
# ratio is what counts.
#   bench/growth_bench.sh [build-dir] [rows...]
# build-dir holds a Release varno (default: build-rel, configured and built
# here); rows: pieces replace rejects messages crosscheck (default: all).
set -e
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${1:-build-rel}
[ $# -gt 0 ] && shift
ROWS=${*:-pieces replace rejects messages crosscheck}
if [ "$BUILD" = build-rel ]; then
  cmake -S . -B build-rel -DCMAKE_BUILD_TYPE=Release -DVK_TESTS=OFF -DVK_BENCH=OFF >/dev/null
  cmake --build build-rel -j6 --target varno >/dev/null
fi
case $BUILD in /*) VARNO=$BUILD/varno ;; *) VARNO=$ROOT/$BUILD/varno ;; esac
W=$(mktemp -d /tmp/vk-growth-XXXXXX)
trap 'rm -rf "$W"' EXIT

# One reply of uplink 2:240/$node with $count area lines numbered from
# $first; mode "reject" makes every other line one that the parser rejects.
gen_msg() {
  perl -e '
    my ($file, $node, $count, $first, $mode) = @ARGV;
    open(my $f, ">", $file) or die;
    binmode $f;
    my $hdr = pack("a36a36a72a20v13", "Areafix", "Op", "Area list", "01 Jan 26  00:00:00",
                   0, 99, $node, 0, 240, 240, 0, 0, 0, 0, 0, 1, 0);
    my $out = $hdr . "\x01INTL 2:240/99 2:240/$node\r\x01MSGID: 2:240/$node 1\r\x01PID: x\rHallo\r";
    for my $i (0 .. $count - 1) {
      my $n = $first + $i;
      if ($mode eq "reject" && $i % 2 == 1) { $out .= "$n abgelehnte Zeile ohne Area\r"; next; }
      my $name = sprintf("%sAREA%07d.GER", ($n % 7 == 0 ? "+" : " "), $n);
      $out .= $name . ("." x (28 - length($name))) . " Beschreibung der Area Nummer $n\r";
    }
    print $f $out, "\0";' "$@"
}

# $count replies 1.msg, 2.msg ... of uplink 2:240/1 in directory $dir,
# each of $lines area lines numbered from 100000 times its number.
gen_replies() {
  perl -e '
    my ($dir, $count, $lines) = @ARGV;
    my $hdr = pack("a36a36a72a20v13", "Areafix", "Op", "Area list", "01 Jan 26  00:00:00",
                   0, 99, 1, 0, 240, 240, 0, 0, 0, 0, 0, 1, 0);
    for my $m (1 .. $count) {
      open(my $f, ">", "$dir/$m.msg") or die; binmode $f;
      my $out = $hdr . "\x01INTL 2:240/99 2:240/1\r\x01MSGID: 2:240/1 1\r\x01PID: x\rHallo\r";
      for my $i (1 .. $lines) {
        my $n = $m * 100000 + $i;
        my $name = sprintf(" AREA%07d.GER", $n);
        $out .= $name . ("." x (28 - length($name))) . " Beschreibung $n\r";
      }
      print $f $out, "\0";
    }' "$@"
}

# A mailbox: $uplinks uplinks, LINESIZE $2, REPLACE_DESCRIPTION $3.
make_box() {
  box=$1; uplinks=$2; linesize=$3; replace=${4:-NO}
  mkdir -p "$box/net" "$box/lists"
  : >"$box/net/lastread"
  printf '[Settings]\r\nAREAFIX_ID Areafix\r\nAREAFIX_LIST_NEW list\r\nAREA_DEF_DESCRIPTION_COLUMN 30\r\nAREA_DEF_AREA_COLUMN 2\r\nAREA_DEF_AREA_MARKED_COLUMN 1\r\nAREA_DEF_AREA_MARKED_CHAR +\r\nAREA_DEF_FILLUP YES\r\nAREA_DEF_FILLUP_CHAR .\r\nACTIVE_AREA_MARKER *\r\nHEADER_ENCLOSURE_LEFT [\r\nHEADER_ENCLOSURE_RIGHT ]\r\n' >"$box/up.fmt"
  {
    printf '[Node and filename]\r\n'
    u=1
    while [ $u -le "$uplinks" ]; do printf '2:240/%s lists/up%s up.fmt x\r\n' $u $u; u=$((u + 1)); done
    printf 'Linked lists/linked up.fmt x\r\n[Summary]\r\nNETMAIL_PATH net/\r\nREJECTFILE_PATH ./reject.txt\r\n'
    printf 'LINESIZE %s\r\nLASTSCAN NO\r\nREPLACE_DESCRIPTION %s\r\nWAIT_AFTER 0\r\n' "$linesize" "$replace"
  } >"$box/varno.ini"
}

now() { date +%s.%N; }
# The best of three runs of a command, in seconds.
best() {
  b=
  for r in 1 2 3; do
    s=$(now); sh -c "$1" >/dev/null 2>&1 || true; e=$(now)
    t=$(echo "$e - $s" | bc -l)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  printf '%.3f' "$b"
}
ratio() { printf '%.2f' "$(echo "$1 / $2" | bc -l)"; }
conv() { echo "cd $1 && $VARNO varno.ini </dev/null"; }
# Creating, writing and deleting $1 files of $2 bytes: what many list
# pieces cost the file system whatever writes them.
files() { echo "perl -e 'my (\$n, \$b) = @ARGV; my \$d = \"$W/files\"; mkdir \$d; my \$x = \"x\" x \$b;
  for my \$i (1 .. \$n) { open(my \$f, \">\", \"\$d/p\$i\"); print \$f \$x; close \$f; }
  unlink(\"\$d/p\$_\") for 1 .. \$n; rmdir \$d;' $1 $2"; }
rss() { (cd "$1" && /usr/bin/time -f %M "$VARNO" varno.ini </dev/null 2>&1 >/dev/null | tail -1); }
row() { printf '%-52s %8.3fs %8.3fs  %6sx\n' "$1" "$2" "$3" "$(ratio "$2" "$3")"; }

echo "row                                                    load     floor   ratio"

for R in $ROWS; do
  case $R in
  pieces)
    # One uplink, 350,000 lines: 884 pieces of 400 lines against 4 pieces.
    make_box "$W/p1" 1 400
    gen_msg "$W/p1/net/1.msg" 1 350000 1 normal
    cp -r "$W/p1" "$W/p1f"
    sed -i 's/^LINESIZE 400/LINESIZE 100000/' "$W/p1f/varno.ini"
    load=$(best "$(conv "$W/p1")"); floor=$(best "$(conv "$W/p1f")"); f=$(best "$(files 884 30000)")
    row "pieces: 1 uplink, 884 pieces / 4 pieces" "$load" "$floor"
    row "  / 4 pieces + making and deleting 884 files" "$load" "$(echo "$floor + $f" | bc -l)"
    echo "  peak RSS 884 pieces $(rss "$W/p1") KiB, 4 pieces $(rss "$W/p1f") KiB"
    # 19 uplinks (and Linked: the table's 20 entries), LINESIZE 40: 11,800
    # pieces against 19 x 1.
    make_box "$W/p20" 19 40
    u=1
    while [ $u -le 19 ]; do gen_msg "$W/p20/net/$u.msg" $u 24850 $((u * 100000)) normal; u=$((u + 1)); done
    cp -r "$W/p20" "$W/p20f"
    sed -i 's/^LINESIZE 40/LINESIZE 100000/' "$W/p20f/varno.ini"
    load=$(best "$(conv "$W/p20")"); floor=$(best "$(conv "$W/p20f")"); f=$(best "$(files 11800 2600)")
    row "pieces: 19 uplinks, 11,800 pieces / 19 pieces" "$load" "$floor"
    row "  / 19 pieces + making and deleting 11,800 files" "$load" "$(echo "$floor + $f" | bc -l)"
    rm -rf "$W/p1" "$W/p1f" "$W/p20" "$W/p20f"
    ;;
  replace)
    # 200,000 lines; the replacement file names 200, 1000 or 2000 of them.
    make_box "$W/r" 1 100000 YES
    gen_msg "$W/r/net/1.msg" 1 200000 1 normal
    cp -r "$W/r" "$W/rf"
    sed -i 's/^REPLACE_DESCRIPTION YES/REPLACE_DESCRIPTION NO/' "$W/rf/varno.ini"
    floor=$(best "$(conv "$W/rf")")
    for k in 200 1000 2000; do
      perl -e 'my $k = shift; for my $i (1 .. $k) { my $n = int($i * 199999 / $k) + 1;
        printf("2:240/%d AREA%07d.GER Neue Beschreibung %d\r\n", ($i % 3 ? 1 : 7), $n, $i); }' $k >"$W/r/varno.rep"
      row "replacement: $k lines / switched off" "$(best "$(conv "$W/r")")" "$floor"
    done
    rm -rf "$W/r" "$W/rf"
    ;;
  rejects)
    # 200,000 lines, half of them rejected, against 200,000 good ones.
    make_box "$W/j" 1 100000
    gen_msg "$W/j/net/1.msg" 1 200000 1 reject
    make_box "$W/jf" 1 100000
    gen_msg "$W/jf/net/1.msg" 1 200000 1 normal
    row "rejects: half of 200,000 lines / none" "$(best "$(conv "$W/j")")" "$(best "$(conv "$W/jf")")"
    rm -rf "$W/j" "$W/jf"
    ;;
  messages)
    # 20,000 replies of 2 KB against 20 replies of 2 MB (the same lines).
    make_box "$W/m" 1 100000
    make_box "$W/mf" 1 100000
    gen_replies "$W/m/net" 20000 40
    gen_replies "$W/mf/net" 20 40000
    load=$(best "$(conv "$W/m")"); floor=$(best "$(conv "$W/mf")"); f=$(best "cat $W/m/net/*.msg >/dev/null")
    row "messages: 20,000 of 2 KB / 20 of 2 MB" "$load" "$floor"
    row "  / 20 of 2 MB + cat of the 20,000 files" "$load" "$(echo "$floor + $f" | bc -l)"
    echo "  peak RSS 20,000 messages $(rss "$W/m") KiB, 20 messages $(rss "$W/mf") KiB"
    rm -rf "$W/m" "$W/mf"
    ;;
  crosscheck)
    # varno /X on N areas in the lists (two uplinks, pieces of 1,000
    # lines, every fifth area not subscribed) against a mailbox of N areas
    # (a tenth of them in no list), and sort | comm over the name lists.
    for N in 20000 200000; do
      X=$W/x$N
      mkdir -p "$X/lists"
      printf '[Settings]\r\nAREAFIX_ID Areafix\r\nACTIVE_AREA_MARKER *\r\n' >"$X/up.fmt"
      printf '[Node and filename]\r\n2:240/1 lists/up1 up.fmt x\r\n2:240/2 lists/up2 up.fmt x\r\nLinked lists/linked up.fmt x\r\n[Summary]\r\nREJECTFILE_PATH ./reject.txt\r\nQZ_BBS bbs.cfg\r\nWAIT_AFTER 0\r\n' >"$X/varno.ini"
      perl -e '
        my ($dir, $n) = @ARGV;
        my $per = $n / 2; my (@sub, @box);
        for my $u (1, 2) {
          my ($piece, $lines, $num) = ("", 0, 1);
          for my $i (1 .. $per) {
            my $a = sprintf("AREA%07d.GER", ($u - 1) * $per + $i);
            my $marked = $i % 5 != 0;
            $piece .= sprintf("%-35s %-36s%s\r\n", $a, "Beschreibung $i", $marked ? "*" : "");
            push @sub, $a if $marked;
            if (++$lines == 1000) {
              open(my $f, ">", sprintf("%s/lists/up%d.%03d", $dir, $u, $num++)); print $f $piece;
              ($piece, $lines) = ("", 0);
            }
          }
          if ($lines) { open(my $f, ">", sprintf("%s/lists/up%d.%03d", $dir, $u, $num)); print $f $piece; }
        }
        open(my $b, ">", "$dir/bbs.cfg"); print $b "; Bereiche\r\n";
        for my $i (1 .. $n) {
          my $a = $i % 10 == 0 ? sprintf("LOCAL%07d", $i) : sprintf("AREA%07d.GER", $i);
          print $b "Echo $a /spool/echo\r\n"; push @box, $a;
        }
        open(my $s, ">", "$dir/subscribed.txt"); print $s join("\n", @sub), "\n";
        open(my $m, ">", "$dir/mailbox.txt"); print $m join("\n", @box), "\n";' "$X" $N
      floor=$(best "cd $X && sort subscribed.txt >s1 && sort mailbox.txt >s2 && comm -3 s1 s2 | wc -l")
      row "cross-check: $N x $N areas / sort | comm" "$(best "cd $X && $VARNO /X varno.ini </dev/null")" "$floor"
    done
    # The 20,000-area mailbox once more, with 20,000 other files beside the
    # pieces.
    X=$W/x20000
    cp -r "$X" "$X-full"
    perl -e 'my $d = shift; for my $i (1 .. 20000) { open(my $f, ">", "$d/lists/other$i.txt"); }' "$X-full"
    row "cross-check: 20,000 other files in the lists / none" "$(best "cd $X-full && $VARNO /X varno.ini </dev/null")" "$(best "cd $X && $VARNO /X varno.ini </dev/null")"
    rm -rf "$W"/x*
    ;;
  esac
done
