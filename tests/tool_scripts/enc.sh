#!/usr/bin/env bash
# nux enc / nux dec: the stream modes beside openssl enc (every length, a
# last partial block, the default padding), the options and their OpenSSL
# spellings, the refusals, and how output files are written.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
key=000102030405060708090a0b0c0d0e0f
iv=f0e0d0c0b0a090807060504030201000

# ---- beside openssl enc: ARIA-128 in every mode, lengths around a block.
# A 32-byte message ending in 0x01 must come back whole from the stream
# modes (their default is no padding, as OpenSSL's).
if have_openssl; then
    while read -r mode lengths; do
        [ -z "$mode" ] && continue
        for len in $lengths; do
            if [ "$len" = 32x01 ]; then
                { head -c 31 /dev/zero; printf '\001'; } > "$dir/p"
            else
                head -c "$len" /dev/urandom > "$dir/p"
            fi
            openssl enc -aria-128-"$mode" -K $key -iv $iv -in "$dir/p" -out "$dir/o"
            "${nux[@]}" enc -c aria128 -m "$mode" -K $key --iv $iv -in "$dir/p" -out "$dir/c"
            check "$mode $len enc = openssl" "$(hex "$dir/o")" "$(hex "$dir/c")"
            "${nux[@]}" dec -c aria128 -m "$mode" -K $key --iv $iv -in "$dir/o" -out "$dir/d"
            check "$mode $len dec of openssl" "$(hex "$dir/p")" "$(hex "$dir/d")"
        done
    done <<'MODES'
cfb 0 1 15 16 17 100 32x01
ofb 0 1 15 16 17 100 32x01
ctr 0 1 15 17 100 32x01
cbc 0 15 16 17
MODES
    # CFB-8 is CFB with a one-byte segment.
    head -c 37 /dev/urandom > "$dir/p"
    openssl enc -aria-128-cfb8 -K $key -iv $iv -in "$dir/p" -out "$dir/o"
    "${nux[@]}" enc -c aria128 -m cfb --segment 1 -K $key -iv $iv -in "$dir/p" -out "$dir/c"
    check "cfb8 = openssl" "$(hex "$dir/o")" "$(hex "$dir/c")"
fi

# ---- spellings: each pair gives the same output.
head -c 100 /dev/urandom > "$dir/p"
printf '  %s\n' $key > "$dir/key.hex"       # as nux keygen writes it, white space around
bin $key "$dir/key.raw"
"${nux[@]}" enc -c seed -m cfb -K $key --iv $iv -in "$dir/p" -out "$dir/want"
while IFS='|' read -r name args; do
    [ -z "$name" ] && continue
    # shellcheck disable=SC2086
    "${nux[@]}" $args -in "$dir/p" -out "$dir/got"
    check "$name" "$(hex "$dir/want")" "$(hex "$dir/got")"
done <<SPELLINGS
-iv|enc -c seed -m cfb -K $key -iv $iv
-p none|enc -c seed -m cfb -p none -K $key --iv $iv
-nopad|enc -c seed -m cfb -nopad -K $key --iv $iv
-k hex file|enc -c seed -m cfb -k $dir/key.hex --iv $iv
--key-format raw|enc -c seed -m cfb -k $dir/key.raw --key-format raw --iv $iv
--non-approved after the command|enc --non-approved -c seed -m cfb -K $key --iv $iv
SPELLINGS
"${nux[@]}" enc -d -c seed -m cfb -K $key --iv $iv -in "$dir/want" -out "$dir/back"
check "enc -d = dec" "$(hex "$dir/p")" "$(hex "$dir/back")"
"${nux[@]}" enc -c seed -m cfb --segment 5 -p iso -K $key --iv $iv -in "$dir/p" -out "$dir/c"
"${nux[@]}" dec -c seed -m cfb --segment 5 -p iso -K $key --iv $iv -in "$dir/c" -out "$dir/back"
check "cfb segment 5, iso padding" "$(hex "$dir/p")" "$(hex "$dir/back")"

# ---- refusals: exit 1 with one line that names the reason.
printf '%s' 000102030405060708090a0b0c0d0e0g > "$dir/typo.hex"
printf '%s' 000102030405060708090a0b0c0d0e0 > "$dir/odd.hex"
: > "$dir/empty"
while IFS='|' read -r name text args; do
    [ -z "$name" ] && continue
    # shellcheck disable=SC2086
    expect "$name" 1 "$text" $args -in "$dir/p" -out "$dir/x"
done <<REFUSALS
approved mode, aes|aes is not allowed in approved mode (use --non-approved)|enc -c aes -K $key --iv $iv
--iv with ecb|--iv is not for ecb|enc -c seed -m ecb -K $key --iv $iv
--segment with cbc|--segment is for cfb and ofb only|enc -c seed -m cbc --segment 8 -K $key --iv $iv
key file with a typo|typo.hex: not a hex key: byte 32 is not a hex digit|enc -c seed -k $dir/typo.hex --iv $iv
key file of odd length|odd.hex: not a hex key: an odd number of hex digits|enc -c seed -k $dir/odd.hex --iv $iv
empty key file|empty: empty key file|enc -c seed -k $dir/empty --iv $iv
missing key file|nofile: |enc -c seed -k $dir/nofile --iv $iv
key of one byte|key of 1 byte for seed: cipher key length is invalid (-112)|enc -c seed -K 00 --iv $iv
octal-looking number is decimal|--segment: not a decimal number|enc -c seed -m cfb --segment 0x10 -K $key --iv $iv
-nopad and -p|-nopad and -p: give one|enc -c seed -nopad -p pkcs7 -K $key --iv $iv
-d on dec|-d and -e are options of nux enc|dec -d -c seed -K $key --iv $iv
unknown option|unknown option --bogus|enc -c seed -K $key --bogus
unknown cipher|unknown cipher blowfish|enc -c blowfish -K $key
short IV|cipher iv length is invalid (-110)|enc -c seed -K $key --iv 0001
REFUSALS
expect "missing value" 1 "-out needs a value" enc -c seed -K $key --iv $iv -in "$dir/p" -out
check "refusals leave no output" no "$([ -e "$dir/x" ] && echo yes || echo no)"

# ---- output files. On every target: an existing file is replaced whole, a
# failed run leaves it as it was and nothing beside it.
"${nux[@]}" enc -c seed -K $key --iv $iv -in "$dir/p" -out "$dir/want"
echo old > "$dir/kept"
"${nux[@]}" enc -c seed -K $key --iv $iv -in "$dir/p" -out "$dir/kept"
check "existing file replaced" "$(hex "$dir/want")" "$(hex "$dir/kept")"
# A wrong key gives a last block of random-looking bytes, which end in
# valid PKCS #7 padding (01, 02 02, ...) for about one message in 256: the
# decryption then succeeds. So this message is fixed: 100 zero bytes, whose
# last block under the wrong key below ends in a8, no padding.
head -c 100 /dev/zero > "$dir/zeros"
"${nux[@]}" enc -c seed -K $key --iv $iv -in "$dir/zeros" -out "$dir/zeros.enc"
echo keep > "$dir/kept"
expect "wrong key on decryption" 1 "cipher padding is invalid" \
    dec -c seed -K ffff0102030405060708090a0b0c0d0e --iv $iv -in "$dir/zeros.enc" -out "$dir/kept"
check "failed run keeps the file" "keep 0" "$(cat "$dir/kept") $(find "$dir" -name '*.partial-*' | wc -l)"
if [ "$native" = no ]; then
    # Windows devices are written straight through.
    expect "NUL device" 0 "" enc -c seed -K $key --iv $iv -in "$dir/p" -out NUL
fi
# The POSIX rules: modes, owners, links, FIFOs, /dev files, signals.
if [ "$native" = yes ]; then
    umask 022
    state() { stat -c '%A %h' "$1"; }
    # An existing file keeps its mode; a new one gets the umask's.
    echo old > "$dir/secret" && chmod 600 "$dir/secret"
    "${nux[@]}" enc -c seed -K $key --iv $iv -in "$dir/p" -out "$dir/secret"
    check "existing file keeps mode 0600" "-rw------- 1 $(hex "$dir/want")" "$(state "$dir/secret") $(hex "$dir/secret")"
    rm -f "$dir/new"
    "${nux[@]}" enc -c seed -K $key --iv $iv -in "$dir/p" -out "$dir/new"
    check "new file 0644 under umask 022" "-rw-r--r-- 1" "$(state "$dir/new")"
    # A symbolic link: its target is replaced, the link stays.
    echo old > "$dir/target" && ln -s target "$dir/link"
    "${nux[@]}" enc -c seed -K $key --iv $iv -in "$dir/p" -out "$dir/link"
    check "symlink followed" "link $(hex "$dir/want")" \
        "$([ -L "$dir/link" ] && echo link) $(hex "$dir/target")"
    # Hard links keep sharing the new content.
    echo old > "$dir/h1" && ln "$dir/h1" "$dir/h2"
    "${nux[@]}" enc -c seed -K $key --iv $iv -in "$dir/p" -out "$dir/h1"
    check "hard link kept" "-rw-r--r-- 2 $(hex "$dir/want")" "$(state "$dir/h2") $(hex "$dir/h2")"
    # A FIFO and /dev/stdout are written straight through.
    mkfifo "$dir/fifo"
    cat "$dir/fifo" > "$dir/from-fifo" &
    "${nux[@]}" enc -c seed -K $key --iv $iv -in "$dir/p" -out "$dir/fifo"
    wait
    check "fifo written through" "p $(hex "$dir/want")" "$(stat -c '%A' "$dir/fifo" | cut -c1) $(hex "$dir/from-fifo")"
    "${nux[@]}" enc -c seed -K $key --iv $iv -in "$dir/p" -out /dev/stdout > "$dir/from-stdout"
    check "/dev/stdout" "$(hex "$dir/want")" "$(hex "$dir/from-stdout")"
    # Signals remove the temporary file.
    for sig in INT TERM HUP; do
        set +e
        timeout -s $sig 0.5 "${nux[@]}" enc -c seed -K $key --iv $iv -in /dev/zero -out "$dir/kept"
        set -e
        check "SIG$sig: file kept, nothing partial" "keep 0" \
            "$(cat "$dir/kept") $(find "$dir" -name '*.partial-*' | wc -l)"
    done
    # Write errors are named.
    expect "write error on stdout" 1 "write error: No space left on device" \
        enc -c seed -K $key --iv $iv -in "$dir/p" -out /dev/full
    set +e
    "${nux[@]}" enc -c seed -K $key --iv $iv -in "$dir/p" > /dev/full 2> "$dir/err"
    rc=$?
    set -e
    check "write error through a redirection" "1 nux: write error: No space left on device" "$rc $(cat "$dir/err")"
    # Memory that runs out: a message, the exit status 1, nothing partial.
    # (grep reads all of ldd's output: with -q it could stop early and, under
    # pipefail, ldd's SIGPIPE would make the test run under ASan.)
    if [ -n "${NUX_TEST_FAILING_MALLOC:-}" ] && ! ldd "${nux[0]}" | grep libasan > /dev/null; then
        set +e
        LD_PRELOAD=$NUX_TEST_FAILING_MALLOC NUX_FAIL_MALLOC_FROM=65536 \
            "${nux[@]}" enc -c seed -K $key --iv $iv -in "$dir/p" -out "$dir/kept" 2> "$dir/err"
        rc=$?
        set -e
        check "out of memory" "1 nux: out of memory keep 0" \
            "$rc $(cat "$dir/err") $(cat "$dir/kept") $(find "$dir" -name '*.partial-*' | wc -l)"
    fi
fi

finish
