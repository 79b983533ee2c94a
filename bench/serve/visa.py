"""Round trip of "*IDN?" through the server with pyvisa-py (SOCKET resource).
usage: visa.py PORT COUNT"""

import statistics
import sys
import time

import pyvisa

port, count = int(sys.argv[1]), int(sys.argv[2])
rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource("TCPIP::127.0.0.1::%d::SOCKET" % port, read_termination="\n",
                        write_termination="\n", timeout=30000)
inst.query("*IDN?")
times = []
for _ in range(count):
    start = time.perf_counter()
    inst.query("*IDN?")
    times.append((time.perf_counter() - start) * 1000)
inst.close()
rm.close()
print("%-10s %6d queries  median %8.3f ms  mean %8.3f ms" % (
    "pyvisa-py", count, statistics.median(times), statistics.mean(times)))
