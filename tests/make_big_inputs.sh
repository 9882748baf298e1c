#!/usr/bin/env bash
# Writes big two-port files into FOLDER, one per number format, large enough
# that the converter reads them in chunks on several threads: CR LF lines,
# comments, a repeated and a not-a-number frequency, a line of 3000
# characters, and a noise block whose falling frequency ends the data.
#
#   make_big_inputs.sh FOLDER
set -euo pipefail
folder=$1
rm -rf "$folder"
mkdir -p "$folder"
for format in RI MA DB; do
    awk -v format="$format" 'BEGIN {
        printf "! big %s file\r\n# MHz S %s R 50\r\n", format, format
        for (i = 1; i <= 45000; i++) {
            a = (i * 7919) % 1000 / 1000; b = (i * 104729) % 997 / 997
            if (format == "DB") { a = -a * 40; b = b * 360 - 180 }
            else if (format == "MA") { b = b * 360 - 180 }
            printf "%d.%03d %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f\r\n", i, i % 1000, a, b, 1 - a / 2, b / 3, 1 - a / 2, b / 3, a / 2, b
            if (i % 9973 == 0) printf "! comment\r\n%d.%03d 0.1 0.2\r\nnan 1 2\r\n", i, i % 1000
            if (i == 30000) { printf "30000.5 0.5"; for (k = 0; k < 300; k++) printf " 0.0000001"; printf "\r\n" }
        }
        printf "1 2.5 -1.5 0.5 0.5\r\n2 2.4 -1.4 0.4 0.4\r\n"
    }' >"$folder/big_$format.s2p"
done
