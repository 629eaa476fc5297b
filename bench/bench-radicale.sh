# Sourced by the sync benchmarks: start_bench_radicale WORK EVENTS starts a
# local Radicale in WORK with one user and one calendar ("work") of EVENTS
# generated events (a tenth of them weekly for ten weeks), written into its
# storage folder as it keeps them, waits until it answers and has it look at
# its files once (slow on a large calendar), outside every figure. Sets PORT,
# URL, USER_NAME, PASSWORD, COLLECTION and RADICALE_PID.
start_bench_radicale() {
    local work=$1 events=$2
    PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    URL="http://127.0.0.1:$PORT/"
    USER_NAME=alice
    PASSWORD=secret
    COLLECTION="${URL}$USER_NAME/work/"
    echo "$USER_NAME:$PASSWORD" >"$work/users"
    python3 - "$work/radicale/collection-root/$USER_NAME/work" "$events" <<'PY'
import json, os, sys
folder, count = sys.argv[1], int(sys.argv[2])
os.makedirs(folder)
with open(os.path.join(folder, ".Radicale.props"), "w") as f:
    json.dump({"tag": "VCALENDAR", "D:displayname": "Work",
               "ICAL:calendar-color": "#FF8800",
               "C:supported-calendar-component-set": "VEVENT"}, f)
for i in range(count):
    uid = "bench-%05d" % i
    day, month, year, hour = 1 + i % 28, 1 + (i // 28) % 12, 2025 + (i // 336) % 3, 8 + i % 10
    extra = "RRULE:FREQ=WEEKLY;COUNT=10\r\n" if i % 10 == 0 else ""
    text = ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\n"
            "UID:%s\r\nDTSTAMP:20250101T000000Z\r\n"
            "DTSTART:%04d%02d%02dT%02d0000Z\r\nDTEND:%04d%02d%02dT%02d3000Z\r\n"
            "SUMMARY:Event %d\r\nLOCATION:Room %d\r\nDESCRIPTION:Generated for the sync benchmark\r\n"
            "%sEND:VEVENT\r\nEND:VCALENDAR\r\n") % (
        uid, year, month, day, hour, year, month, day, hour, i, i % 40, extra)
    with open(os.path.join(folder, uid + ".ics"), "w", newline="") as f:
        f.write(text)
PY
    radicale --config "" --storage-filesystem-folder="$work/radicale" \
        --server-hosts="127.0.0.1:$PORT" --auth-type=htpasswd \
        --auth-htpasswd-filename="$work/users" --auth-htpasswd-encryption=plain \
        --logging-level=warning >"$work/radicale.log" 2>&1 &
    RADICALE_PID=$!
    for _ in $(seq 1 300); do
        if curl -s -o /dev/null "$URL"; then break; fi
        sleep 0.2
    done
    curl -s -o /dev/null -u "$USER_NAME:$PASSWORD" -X PROPFIND -H "Depth: 1" "$COLLECTION"
}
