#!/usr/bin/env bash
# nux genparam, nux keygen for the public-key algorithms and nux pkey
# --check: every algorithm's parameters and key pair, proved and used; the
# sizes each mode refuses with the module's text; private keys of mode 0600;
# OpenSSL reads what was written.
set -euo pipefail
# shellcheck source=lib.sh
source "$(dirname "$0")/lib.sh"
cd "$dir"

# Parameters (small sizes, non-approved mode), a key pair on them, the proof.
# name  genparam options (none for rsa)  keygen options
while IFS='|' read -r alg gen keyopts; do
    [ -z "$alg" ] && continue
    params=()
    if [ -n "$gen" ]; then
        # shellcheck disable=SC2086
        run --non-approved genparam -a "$alg" $gen -out "$alg.par"
        check "genparam $alg $gen" "0|" "$rc|$(cat "$dir/err")"
        params=(--params "$alg.par")
    fi
    # shellcheck disable=SC2086
    run --non-approved keygen -a "$alg" $keyopts "${params[@]}" -out "$alg.key" --pubout "$alg.pub"
    check "keygen $alg" "0|" "$rc|$(cat "$dir/err")"
    run --non-approved pkey -a "$alg" --check "$alg.key" "$alg.pub" "${params[@]}"
    check "pkey --check $alg" "0 key pair OK" "$rc $(cat "$dir/out")"
    if [ "$native" = yes ]; then
        check "$alg private key mode" 600 "$(stat -c %a "$alg.key")"
    fi
done <<'CASES'
dh|-p 64 -q 20|
dsa|-p 64|
kcdsa|-p 128|
ecdsa|--curve prime256v1|
eckcdsa|--curve 0x20105|
rsa||-b 1024 -e 3
CASES

# The sizes: nux pkey says what was made.
run --non-approved pkey -a dh --param -in dh.par
check "dh -p 64 -q 20 sizes" "p: 1024 bits q: 160 bits" "$(grep -E '^(p|q):' "$dir/out" | tr '\n' ' ' | sed 's/ $//')"
run pkey -a rsa -in rsa.key
check "rsa -b 1024" "n: 1024 bits" "$(grep '^n:' "$dir/out")"

# Approved mode: the 2048-bit RSA key and a DH key pair on the parameters
# made above (key pairs take any parameters), with the pairwise test.
run keygen -a rsa -out rsa2.key --pubout rsa2.pub
check "approved keygen rsa" "0|" "$rc|$(cat "$dir/err")"
run pkey -a rsa --check rsa2.key rsa2.pub
check "approved check rsa" "0 key pair OK" "$rc $(cat "$dir/out")"
run keygen -a dh --params dh.par -out dh2.key --pubout dh2.pub
check "approved keygen dh" "0|" "$rc|$(cat "$dir/err")"

# name | exit status | text on stderr | arguments
while IFS='|' read -r name status text args; do
    [ -z "$name" ] && continue
    # shellcheck disable=SC2086
    expect "$name" "$status" "$text" $args
done <<'REFUSALS'
approved dh q 20|1|genparam: invalid input (-10)|genparam -a dh -p 256 -q 20 -out x.par
approved kcdsa p 128|1|genparam: invalid input (-10)|genparam -a kcdsa -p 128 -out x.par
approved dsa|1|pkey id is unsupported (-755)|genparam -a dsa -p 128 -out x.par
approved ecdsa|1|pkey id is unsupported (-755)|genparam -a ecdsa -out x.par
dh p 512|1|genparam: invalid input (-10)|--non-approved genparam -a dh -p 512 -q 32 -out x.par
dh q 24|1|genparam: invalid input (-10)|--non-approved genparam -a dh -p 128 -q 24 -out x.par
unknown curve|1|ec curve is not implemented (-574)|--non-approved genparam -a ecdsa --curve 0x10299 -out x.par
curve name|1|unknown curve prime999|--non-approved genparam -a ecdsa --curve prime999 -out x.par
rsa parameters|1|unknown algorithm rsa|genparam -a rsa -out x.par
no output|1|-out FILE are required|genparam -a dh
approved rsa 1024|1|keygen: invalid input (-10)|keygen -a rsa -b 1024 -out x.key --pubout x.pub
rsa 1536|1|keygen: invalid input (-10)|--non-approved keygen -a rsa -b 1536 -out x.key --pubout x.pub
rsa even exponent|1|keygen: invalid input (-10)|--non-approved keygen -a rsa -b 1024 -e 65540 -out x.key --pubout x.pub
dh without parameters|1|dh needs --params FILE|keygen -a dh -out x.key --pubout x.pub
dh with ecdsa parameters|1|ecdsa.par: asn1 data is bad (-80)|--non-approved keygen -a dh --params ecdsa.par -out x.key --pubout x.pub
no public key file|1|--pubout PUB are required|keygen -a rsa -out x.key
mixed pairs|1|rsa keypair is invalid (-603)|pkey -a rsa --check rsa.key rsa2.pub
mixed algorithms|1|pkey: dh keypair is invalid (-613)|--non-approved pkey -a dh --check dh.key dsa.pub --params dh.par
check without parameters|1|needs --params FILE|pkey -a dh --check dh.key dh.pub
approved check of dsa|1|pkey id is unsupported (-755)|pkey -a dsa --check dsa.key dsa.pub --params dsa.par
REFUSALS
[ -e x.key ] && check "no key file after a refusal" absent present

# The secret-key form keeps working.
run keygen -a seed
check "keygen -a seed" "0 32" "$rc $(tr -d '\n' < "$dir/out" | wc -c | tr -d ' ')"

# OpenSSL reads the RSA key and its check passes; it encrypts to the public
# key and nux decrypts.
if [ "$native" = yes ] && have_openssl; then
    check "openssl rsa -check" "RSA key ok" "$(openssl rsa -inform DER -in rsa2.key -check -noout 2>&1)"
    openssl rsa -RSAPublicKey_in -inform DER -in rsa2.pub -pubout -out spki.pem 2> /dev/null
    printf 'a message for the new key' > msg
    openssl pkeyutl -encrypt -pubin -inkey spki.pem -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha256 \
        -in msg -out ct
    run decrypt -k rsa2.key -in ct -out back
    check "nux decrypts OpenSSL's OAEP to the new key" "0 $(hex msg)" "$rc $(hex back)"
fi

finish
