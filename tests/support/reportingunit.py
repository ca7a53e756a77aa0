#!/usr/bin/env python3
# Stands in for kolva4 in the test support's own tests: answers the control
# socket of the unit at KOLVA_SIM_ROOT, always in eStateLive, and prints the
# sanitizer report KOLVA_STAND_IN_REPORT on standard error once the verb
# KOLVA_STAND_IN_REPORT_AT comes. At "start" it prints the report and ends
# before it answers; at "wait-state" it ends without an answer, as a sanitizer
# ends the application; at "quit" it prints the report as it ends, as a leak is
# reported; at any other verb it prints the report and carries on.
import json
import os
import socket
import sys

report = os.environ.get("KOLVA_STAND_IN_REPORT", "")
report_at = os.environ.get("KOLVA_STAND_IN_REPORT_AT", "")
# What a sanitizer ends the application with after its report.
REPORT_EXIT_CODE = 1


def print_report():
    sys.stderr.write(report + "\n")
    sys.stderr.flush()


if report_at == "start":
    print_report()
    sys.exit(REPORT_EXIT_CODE)

path = os.path.join(os.environ["KOLVA_SIM_ROOT"], "run", "control.sock")
os.makedirs(os.path.dirname(path), exist_ok=True)
if os.path.exists(path):
    os.unlink(path)
server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
server.bind(path)
server.listen()

while True:
    connection, _ = server.accept()
    with connection, connection.makefile("rwb") as stream:
        verb = json.loads(stream.readline())[0]
        if verb == report_at == "wait-state":
            print_report()
            sys.exit(REPORT_EXIT_CODE)
        text = "eStateLive" if verb == "state" else ""
        stream.write((json.dumps({"ok": True, "text": text}) + "\n").encode())
        stream.flush()
    if verb == report_at:
        print_report()
        if verb == "quit":
            sys.exit(REPORT_EXIT_CODE)
        report_at = ""
    if verb == "quit":
        sys.exit(0)
