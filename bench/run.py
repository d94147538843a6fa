#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Runs the benchmarks built in a build folder and prints every figure next
to its baseline from the same run, with the ratio between them.

    run.py BUILD_DIR [--only wire,analysis,measure,startup,loop,alsa,sweep] [--loop-seconds N] [--loop-runs N]
           [--startup-runs N] [--startup-gap-ms N] [--alsa-seconds N] [--alsa-runs N]
           [--sweep-runs N]
"""

import argparse
import contextlib
import ctypes
import json
import os
import platform
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

BUDGET_NS = 64 / 44100 * 1e9  # one 64-frame buffer at 44100 Hz


def die_with_parent():
    """Runs in the child before exec: the kernel kills it when this script
    ends, however it ends (PR_SET_PDEATHSIG)."""
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)


def spawn(command, **options):
    """Starts a server in a process group of its own that goes with this script."""
    return subprocess.Popen(command, start_new_session=True, preexec_fn=die_with_parent,
                            **options)


def stop(process, grace=5.0):
    """Asks a spawned process group to quit and kills whatever of it is left
    after grace seconds. True when the leader quit by itself. The leader is
    reaped only after its group is killed: until then its group id cannot go
    to another process."""
    if process is None or process.returncode is not None:
        return True
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGTERM)
    deadline = time.monotonic() + grace
    quit = False
    while not quit and time.monotonic() < deadline:
        quit = os.waitid(os.P_PID, process.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT) is not None
        if not quit:
            time.sleep(0.02)
    with contextlib.suppress(ProcessLookupError):
        os.killpg(process.pid, signal.SIGKILL)
    process.wait()
    return quit


def heading(text):
    print(f"\n== {text}")


def machine():
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem_kb = 0
    try:
        with open("/proc/meminfo") as f:
            mem_kb = int(f.readline().split()[1])
    except (OSError, ValueError, IndexError):
        pass
    return (f"{cpu}, {os.cpu_count()} cores, {mem_kb / 1048576:.0f} GiB, "
            f"{platform.system()} {platform.release()}")


def benchmark_medians(build, program):
    """The medians of 5 runs of every case of a Google Benchmark program, the
    runs of all cases interleaved at random."""
    out = subprocess.run(
        [os.path.join(build, "bench", program), "--benchmark_format=json",
         "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true",
         "--benchmark_enable_random_interleaving=true", "--benchmark_min_time=0.2"],
        check=True, capture_output=True, text=True, timeout=600).stdout
    return [b for b in json.loads(out)["benchmarks"] if b.get("aggregate_name") == "median"]


# --- the wire callback against memcpy -------------------------------------

def run_wire(build):
    heading("WireCallback against memcpy of the same bytes (CPU time, median of 5 runs, "
            "runs of all cases interleaved at random)")
    medians = benchmark_medians(build, "wire_bench")
    memcpy = {int(b["bytes"]): b["cpu_time"] for b in medians
              if b["run_name"].startswith("Memcpy/")}
    print(f"{'case (input/output/frames)':<36}{'ns/buffer':>11}{'memcpy ns':>11}"
          f"{'ratio':>8}{'budget @64':>12}")
    # The goal covers what the program runs: two channels in, two out, at the
    # smallest and the largest buffer measured.
    worst = {64: 0.0, 1024: 0.0}

    def order(b):  # as registered: 2 -> 2, 1 -> 2, 2 -> 1; layouts; frames
        inside, outside, frames = b["run_name"].split("/")[1:]
        pairing = {("2", "2"): 0, ("1", "2"): 1, ("2", "1"): 2}[(inside[0], outside[0])]
        return pairing, inside, outside, int(frames)

    for b in sorted((b for b in medians if b["run_name"].startswith("WireCallback/")), key=order):
        name = b["run_name"]
        ns = b["cpu_time"]
        base = memcpy[int(b["bytes"])]
        ratio = ns / base
        frames = int(b["frames"])
        share = f"{ns / BUDGET_NS * 100:.4f}%" if frames == 64 else ""
        if frames in worst and name.startswith("WireCallback/2in_") and "/2out_" in name:
            worst[frames] = max(worst[frames], ratio)
        print(f"{name[len('WireCallback/'):]:<36}{ns:>11.1f}{base:>11.1f}{ratio:>7.2f}x{share:>12}")
    for frames, ratio in worst.items():
        print(f"worst ratio, 2 in / 2 out, every layout, at {frames} frames: {ratio:.2f}x "
              f"(goal: within 2x, {'met' if ratio <= 2 else 'missed'})")
    print(f"budget: one 64-frame buffer at 44100 Hz = {BUDGET_NS / 1e6:.3f} ms")


# --- the loop analysis against a plain pass -------------------------------

def run_analysis(build):
    heading("Loop analysis of 2 s of recorded audio at 44100 Hz against a plain pass over "
            "the same samples (CPU time, median of 5 runs, runs interleaved at random)")
    medians = {b["run_name"]: b for b in benchmark_medians(build, "loop_analysis_bench")}
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
    seconds = lambda b: b["cpu_time"] * unit[b["time_unit"]]
    plain = medians["PlainPass"]
    audio = plain["audio_seconds"]
    print(f"{'case (signal/path)':<28}{'CPU s per s of audio':>22}{'ratio to plain pass':>22}")
    print(f"{'plain pass':<28}{seconds(plain) / audio:>22.6f}{1.0:>21.0f}x")
    for name, b in sorted(medians.items()):
        if not name.startswith("Analysis/"):
            continue
        ratio = seconds(b) / seconds(plain)
        print(f"{name[len('Analysis/'):]:<28}{seconds(b) / b['audio_seconds']:>22.6f}"
              f"{ratio:>21.0f}x")


# --- a whole loopback measurement: speed and memory -----------------------

def run_measure(build):
    heading("Loopback measurement of a whole run at full speed (callback, ring, polls, "
            "analysis), against a plain pass over as many samples; peak memory")
    program = os.path.join(build, "bench", "loop_measure_probe")
    print(f"{'case':<22}{'x real time':>12}{'ratio to plain pass':>21}"
          f"{'peak RSS MB':>13}{'before MB':>11}{'lost':>8}{'inserted':>10}")
    worst_speed, worst_memory = None, 0.0
    for seconds, signal_name in ((60, "noise"), (3600, "noise"), (60, "patterns"),
                                 (3600, "patterns")):
        out = subprocess.run([program, str(seconds), signal_name], check=True,
                             capture_output=True, text=True).stdout
        figures = dict(pair.split("=", 1) for pair in out.split())
        speed = float(figures["realtime_x"])
        peak = int(figures["peak_rss_kb"]) / 1024
        if signal_name == "noise":
            worst_speed = speed if worst_speed is None else min(worst_speed, speed)
        worst_memory = max(worst_memory, peak)
        print(f"{signal_name + ' ' + str(seconds) + ' s':<22}{speed:>11.0f}x"
              f"{float(figures['ratio_to_plain']):>20.0f}x{peak:>13.1f}"
              f"{int(figures['peak_rss_before_kb']) / 1024:>11.1f}"
              f"{figures['lost']:>8}{figures['inserted']:>10}")
    print(f"noise, slowest: {worst_speed:.0f}x real time (goal: at least 200x, "
          f"{'met' if worst_speed >= 200 else 'missed'}); peak memory {worst_memory:.1f} MB "
          f"(goal: at most 64 MB for 3600 s, {'met' if worst_memory <= 64 else 'missed'})")


# --- start-up against its baselines --------------------------------------

# Every variant in the order of the rounds' first round; each round starts
# one place further on, so no variant always follows the same one.
STARTUP_VARIANTS = [
    # key, program, label, takes a Qt platform
    ("empty", "startup_baseline", "empty Qt Widgets window", True),
    ("floor", "startup_floor", "the form on the stand-in library", True),
    ("portaudio", "startup_portaudio", "PortAudio alone, no window", False),
    ("program", "startup_tandemo", "Tandemo", True),
    ("ico", "startup_tandemo_ico", "Tandemo, icon from the .ico", True),
]


def quartiles(values):
    values = sorted(values)
    if len(values) < 2:
        return values[0], values[0], values[0]
    q1, q2, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return q1, q2, q3


def launch_once(build, program, qt_platform, env):
    command = [os.path.join(build, "bench", "startup_launch"), "60000",
               os.path.join(build, "bench", program)]
    if qt_platform:
        command += ["-platform", qt_platform]
    done = subprocess.run(command, capture_output=True, text=True, timeout=90, env=env)
    fields = dict(f.split("=", 1) for f in done.stdout.split() if "=" in f)
    if done.returncode != 0 or "shown_ns" not in fields:
        raise RuntimeError(f"{program} did not report its window:\n{done.stderr[-2000:]}")
    result = {"ms": (int(fields["shown_ns"]) - int(fields["launched_ns"])) / 1e6}
    for key in ("peak_rss_kb", "pss_kb", "private_kb"):
        result[key] = int(fields[key]) / 1024  # MiB
    if "discovery_ns" in fields:
        result["discovery_ms"] = int(fields["discovery_ns"]) / 1e6
    return result


class XServer:
    """A private Xvfb on a display number it picks itself, always stopped."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = spawn(
            ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
             "1280x1024x24"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            self.__exit__()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.strip().decode()
        return self

    def __exit__(self, *exc):
        stop(self.process)
        return False


def startup_condition(build, platform_name, env, runs, gap):
    """Runs the rounds of one condition; returns per-variant results by round."""
    results = {key: [] for key, *_ in STARTUP_VARIANTS}
    for key, program, _, qt in STARTUP_VARIANTS:  # warm the file cache for all alike
        launch_once(build, program, platform_name if qt else None, env)
        time.sleep(gap)
    for round_index in range(runs):
        turn = round_index % len(STARTUP_VARIANTS)
        for key, program, _, qt in STARTUP_VARIANTS[turn:] + STARTUP_VARIANTS[:turn]:
            results[key].append(launch_once(build, program, platform_name if qt else None, env))
            time.sleep(gap)  # let the previous client's teardown finish
    return results


def print_condition(title, results, runs, gap):
    heading(f"Start-up to the window first shown: {title}")
    print(f"{runs} rounds; each round launches every variant once, in turn, {gap * 1000:.0f} ms "
          f"apart, each from startup_launch")
    print(f"{'variant':<36}{'ms to shown':>12}{'q1-q3':>14}{'peak RSS':>10}{'PSS':>7}"
          f"{'private':>9}  (MiB at first show; private: written pages)")
    for key, _, label, _ in STARTUP_VARIANTS:
        q1, med, q3 = quartiles([r["ms"] for r in results[key]])
        mem = [statistics.median(r[m] for r in results[key])
               for m in ("peak_rss_kb", "pss_kb", "private_kb")]
        print(f"{label:<36}{med:>12.1f}{f'{q1:.1f}-{q3:.1f}':>14}{mem[0]:>10.1f}{mem[1]:>7.1f}"
              f"{mem[2]:>9.1f}")
    discovery = [r["discovery_ms"] for r in results["portaudio"]]
    q1, med, q3 = quartiles(discovery)
    print(f"{'  of which PortAudio discovery':<36}{med:>12.1f}{f'{q1:.1f}-{q3:.1f}':>14}")

    def per_round(numerator, denominator):
        return [n / d for n, d in zip(numerator, denominator)]

    ms = {key: [r["ms"] for r in results[key]] for key in results}
    ratios = [
        ("Tandemo / empty window", per_round(ms["program"], ms["empty"])),
        ("form on stand-in / empty window (floor)", per_round(ms["floor"], ms["empty"])),
        ("Tandemo / (floor + PortAudio discovery)",
         per_round(ms["program"], [f + d for f, d in zip(ms["floor"], discovery)])),
        ("Tandemo with .ico / Tandemo", per_round(ms["ico"], ms["program"])),
    ]
    print(f"{'per-round ratio':<44}{'median':>8}{'q1-q3':>14}{'min-max':>14}")
    for label, values in ratios:
        q1, med, q3 = quartiles(values)
        print(f"{label:<44}{med:>7.2f}x{f'{q1:.2f}-{q3:.2f}':>14}"
              f"{f'{min(values):.2f}-{max(values):.2f}':>14}")
    icon_ms = [i - p for i, p in zip(ms["ico"], ms["program"])]
    q1, med, q3 = quartiles(icon_ms)
    print(f"{'the .ico costs, per round (ms)':<44}{med:>8.1f}{f'{q1:.1f}-{q3:.1f}':>14}")
    for label, key in (("peak RSS", "peak_rss_kb"), ("PSS", "pss_kb"),
                       ("private written", "private_kb")):
        values = per_round([r[key] for r in results["program"]],
                           [r[key] for r in results["empty"]])
        q1, med, q3 = quartiles(values)
        print(f"{'Tandemo / empty window, ' + label:<44}{med:>7.2f}x{f'{q1:.2f}-{q3:.2f}':>14}")
    goal = statistics.median(ratios[2][1])
    print(f"goal: Tandemo within 10 % of the floor plus PortAudio's own discovery: "
          f"{goal:.2f}x, {'met' if goal <= 1.10 else 'missed'} "
          f"({(goal - 1) * 100:+.0f} %)")


def run_icon(build, runs, gap):
    heading(f"The window icon in a fresh process, .ico against the program's images "
            f"({runs} rounds, both in turn)")
    rows = {"ico": [], "images": []}
    for round_index in range(runs + 1):  # the first round warms the file cache
        order = ("ico", "images") if round_index % 2 == 0 else ("images", "ico")
        for way in order:
            done = subprocess.run(
                [os.path.join(build, "bench", "startup_launch"), "30000",
                 os.path.join(build, "bench", "icon_probe"), way, "-platform", "offscreen"],
                capture_output=True, text=True, timeout=60)
            fields = dict(f.split("=", 1) for f in done.stdout.split() if "=" in f)
            if done.returncode != 0 or "make_ns" not in fields:
                raise RuntimeError(f"icon_probe {way} failed:\n{done.stderr[-2000:]}")
            if round_index > 0:
                rows[way].append((int(fields["make_ns"]) / 1e6,
                                  (int(fields["make_ns"]) + int(fields["every_size_ns"])) / 1e6))
            time.sleep(gap)
    print("make: what the program spends on the icon before the first show when the platform")
    print("asks for no image (offscreen); every size: what X11 adds when it maps the window")
    print(f"{'':<30}{'.ico ms':>9}{'images ms':>11}{'per-round ratio, images/.ico':>32}")
    for column, label in ((0, "make"), (1, "make and every size")):
        ico = [r[column] for r in rows["ico"]]
        images = [r[column] for r in rows["images"]]
        q1, med, q3 = quartiles([i / o for i, o in zip(images, ico)])
        print(f"{label:<30}{statistics.median(ico):>9.2f}{statistics.median(images):>11.2f}"
              f"{med:>21.3f}x (q1-q3 {q1:.3f}-{q3:.3f})")


def run_startup(build, runs, gap):
    runtime = tempfile.mkdtemp(prefix="tandemo-bench-runtime-")
    os.chmod(runtime, 0o700)
    base = {k: v for k, v in os.environ.items()
            if not k.startswith(("QT_", "WAYLAND_", "JACK_", "DISPLAY"))}
    base.update(XDG_RUNTIME_DIR=runtime, JACK_NO_START_SERVER="1",
                JACK_DEFAULT_SERVER="tandemo-bench-none")
    try:
        with XServer() as x:
            for jack in (False, True):
                server = JackServer() if jack else None
                with (server or contextlib.nullcontext()):
                    env = dict(base)
                    if server:
                        env.update(server.environment())
                    for platform_name in ("xcb", "offscreen"):
                        if platform_name == "xcb":
                            env["DISPLAY"] = x.display
                        else:
                            env.pop("DISPLAY", None)
                        results = startup_condition(build, platform_name, env, runs, gap)
                        title = (f"{'xcb (Xvfb)' if platform_name == 'xcb' else 'offscreen'}, "
                                 f"{'a JACK dummy server running' if jack else 'no audio server'}")
                        print_condition(title, results, runs, gap)
    finally:
        shutil.rmtree(runtime, ignore_errors=True)


# --- the audio loop on a JACK dummy server ----------------------------------

class JackServer:
    """A private jackd with the dummy backend, always stopped on the way out.
    Its name is fixed: a server that had to be killed keeps its entry in
    JACK's registry of servers (eight per user) until a server of the same
    name quits cleanly, which the next one does."""

    def __init__(self):
        self.name = "tandemo-bench"
        self.folder = tempfile.mkdtemp(prefix="tandemo-bench-")
        self.process = None

    def __enter__(self):
        try:
            for attempt in range(3):
                if self.start():
                    return self
                self.stop()
            raise RuntimeError("jackd did not come up; its last words:\n" + self.last_log())
        except BaseException:
            self.__exit__()
            raise

    def start(self):
        with open(os.path.join(self.folder, "jackd.log"), "w") as log:
            self.process = spawn(
                # Synchronous mode, and a dummy period paced to real time:
                # 64 frames at 44100 Hz is 1451 microseconds.
                ["jackd", "-n", self.name, "-R", "-S", "-d", "dummy", "-r", "44100", "-p", "64",
                 "-C", "2", "-P", "2", "-w", "1451"],
                stdout=log, stderr=subprocess.STDOUT, env=self.environment())
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            probe = subprocess.run(["jack_lsp"], env=self.environment(), capture_output=True,
                                   text=True)
            if "system:capture_1" in probe.stdout:
                return True
            time.sleep(0.2)
        return False

    def last_log(self):
        try:
            with open(os.path.join(self.folder, "jackd.log")) as log:
                return log.read()[-2000:]
        except OSError:
            return ""

    def environment(self):
        env = dict(os.environ)
        env["JACK_DEFAULT_SERVER"] = self.name
        env["JACK_NO_START_SERVER"] = "1"
        env["JACK_NO_AUDIO_RESERVATION"] = "1"
        return env

    def stop(self):
        """True when the server quit by itself, taking its files in /dev/shm
        and its registry entry with it."""
        quit = stop(self.process)
        self.process = None
        return quit

    def __exit__(self, *exc):
        if not self.stop() and self.start():
            self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)
        return False


def loop_once(build, env, loop, inside, outside, seconds):
    done = subprocess.run(
        [os.path.join(build, "bench", "loop_bench"), loop, inside, outside, str(seconds)],
        env=env, capture_output=True, text=True, timeout=seconds + 60)
    line = [l for l in done.stdout.splitlines() if l.startswith("loop=")]
    if done.returncode != 0 or not line:
        raise RuntimeError(f"loop_bench {loop} {inside} {outside} failed:\n{done.stderr[-2000:]}")
    return dict(f.split("=", 1) for f in line[0].split())


def buffers(frames):
    return int(frames) / 64


def run_loop(build, seconds, runs):
    heading(f"The loop on a JACK dummy server, 44100 Hz, 64 frames, {runs} runs of {seconds:g} s "
            f"per loop and layout, the two loops in turn")
    print("The probe plays the program's sample patterns into the loop once it has closed and")
    print("the program's loop analysis reads what came back. delay: frames from the probe's")
    print("output back to its input, the value most frames had in each run (min-max over the")
    print("runs); the JACK cycle adds its own share, the same for both loops. lost/inserted:")
    print("buffers (64 frames) that went missing or came in between (silence, repeats), each")
    print("frame once however many channels it carries, over all runs. changed: frames that")
    print("came back not bit for bit. xruns: the server's own count of late cycles, over all")
    print("runs. Lost buffers and xruns follow the machine's load, not the loop: compare the")
    print("two loops' counts and their spread rather than a ratio.")
    print(f"{'layout':<17}{'loop':<9}{'delay':>12}{'lost':>9}{'inserted':>10}{'changed':>9}"
          f"{'xruns':>7}{'lost per run':>16}")
    with JackServer() as server:
        env = server.environment()
        for inside in ("in_int", "in_non"):
            for outside in ("out_int", "out_non"):
                rows = {"minimal": [], "wire": []}
                # In turn, each run starting with the other loop, so that a
                # change in the machine's load falls on both alike.
                for run in range(runs):
                    for loop in (("minimal", "wire") if run % 2 == 0 else ("wire", "minimal")):
                        rows[loop].append(loop_once(build, env, loop, inside, outside, seconds))
                for loop, results in rows.items():
                    delays = [int(r["delay"]) for r in results]
                    lost = [buffers(r["lost_frames"]) + buffers(r["inserted_frames"])
                            for r in results]
                    print(f"{inside + '/' + outside:<17}{loop:<9}"
                          f"{f'{min(delays)}-{max(delays)}':>12}"
                          f"{sum(buffers(r['lost_frames']) for r in results):>9g}"
                          f"{sum(buffers(r['inserted_frames']) for r in results):>10g}"
                          f"{sum(int(r['changed_frames']) for r in results):>9}"
                          f"{sum(int(r['xruns']) for r in results):>7}"
                          f"{f'{min(lost):g}-{max(lost):g}':>16}")
                added = [int(w["delay"]) - int(m["delay"])
                         for w, m in zip(rows["wire"], rows["minimal"])]
                print(f"{'':<17}{'wire adds':<9}{f'{min(added)}-{max(added)}':>12} frames of "
                      f"delay (per pair of runs, min-max)")


# --- the loop through ALSA on a PipeWire server ------------------------------

class PipeWireServer:
    """The tests' private PipeWire server and session manager (configuration in
    tests/pipewire/conf), in a scratch folder, always stopped on the way out."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="tandemo-bench-pipewire-")
        self.conf = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests",
                                 "pipewire", "conf")
        self.processes = []

    def environment(self):
        env = dict(os.environ)
        for name in ("PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "PULSE_SERVER",
                     "DBUS_SESSION_BUS_ADDRESS", "WIREPLUMBER_CONFIG_DIR"):
            env.pop(name, None)
        env["XDG_RUNTIME_DIR"] = os.path.join(self.folder, "runtime")
        env["HOME"] = os.path.join(self.folder, "home")
        env["XDG_CONFIG_HOME"] = os.path.join(self.folder, "config")
        env["XDG_STATE_HOME"] = os.path.join(self.folder, "state")
        return env

    def __enter__(self):
        try:
            for sub in ("runtime", "home", "config", "state"):
                os.makedirs(os.path.join(self.folder, sub), mode=0o700)
            shutil.copytree(os.path.join(self.conf, "wireplumber"),
                            os.path.join(self.folder, "config", "wireplumber"))
            env = self.environment()
            for name, command in (
                    ("pipewire", ["pipewire", "-c", os.path.join(self.conf, "pipewire.conf")]),
                    ("wireplumber", ["wireplumber"])):
                with open(os.path.join(self.folder, name + ".log"), "w") as log:
                    self.processes.append(spawn(command, stdout=log,
                                                stderr=subprocess.STDOUT, env=env))
            deadline = time.monotonic() + 15
            while time.monotonic() < deadline:
                if any(p.poll() is not None for p in self.processes):
                    break
                try:
                    meta = subprocess.run(["pw-metadata", "-n", "default"], env=env,
                                          capture_output=True, text=True, timeout=3).stdout
                except subprocess.TimeoutExpired:
                    meta = ""
                if '"name":"tandemo-sink"' in meta and '"name":"tandemo-source"' in meta:
                    return self
                time.sleep(0.05)
            raise RuntimeError("PipeWire did not come up")
        except BaseException:
            self.__exit__()
            raise

    def __exit__(self, *exc):
        # The session manager first, then the server it talks to.
        for process in reversed(self.processes):
            stop(process)
        self.processes = []
        shutil.rmtree(self.folder, ignore_errors=True)
        return False


def alsa_loop_once(build, env, loop, inside, outside, seconds):
    # A stream that does not come up on a loaded machine is tried once more.
    for attempt in range(2):
        done = subprocess.run(
            ["pw-jack", os.path.join(build, "bench", "alsa_loop_bench"), loop, inside, outside,
             str(seconds)],
            env=env, capture_output=True, text=True, timeout=seconds + 60)
        line = [l for l in done.stdout.splitlines() if l.startswith("loop=")]
        if done.returncode == 0 and line:
            return dict(f.split("=", 1) for f in line[0].split())
    reason = [l for l in done.stderr.splitlines() if l.startswith("alsa_loop_bench:")]
    raise RuntimeError(f"alsa_loop_bench {loop} {inside} {outside} failed: "
                       f"{reason[-1] if reason else done.stderr[-500:]}")


def run_alsa_loop(build, seconds, runs):
    heading(f"The loop through ALSA's \"pipewire\" device on a PipeWire server, 44100 Hz, "
            f"quantum 64, {runs} runs of {seconds:g} s per loop and layout")
    print("minimal: the least copying callback; wire: the program's callback at normal")
    print("priority; wire_rt: the same with real-time scheduling of the callback thread.")
    print("The program's loop analysis reads what came back, as for the JACK loop. whole: runs")
    print("with no frame lost or inserted. lost/inserted: buffers (64 frames) over all runs,")
    print("each frame once. changed: frames not bit for bit, over all runs. delay: frames,")
    print("the usual value of each run (min-max).")
    print(f"{'layout':<17}{'loop':<9}{'whole':>7}{'lost':>9}{'inserted':>10}{'changed':>9}"
          f"{'delay':>12}")
    with PipeWireServer() as server:
        env = server.environment()
        for inside in ("in_int", "in_non"):
            for outside in ("out_int", "out_non"):
                rows = {loop: [] for loop in ("minimal", "wire", "wire_rt")}
                # Taken in turn, so that the machine's load falls on all three.
                for _ in range(runs):
                    for loop in rows:
                        rows[loop].append(alsa_loop_once(build, env, loop, inside, outside,
                                                         seconds))
                lost = {}
                for loop, results in rows.items():
                    whole = sum(1 for r in results
                                if int(r["lost_frames"]) == 0 and int(r["inserted_frames"]) == 0)
                    missing = sum(buffers(r["lost_frames"]) for r in results)
                    inserted = sum(buffers(r["inserted_frames"]) for r in results)
                    changed = sum(int(r["changed_frames"]) for r in results)
                    delays = [int(r["delay"]) for r in results]
                    lost[loop] = missing + inserted
                    print(f"{inside + '/' + outside:<17}{loop:<9}{whole:>4}/{runs:<2}"
                          f"{missing:>9g}{inserted:>10g}{changed:>9}"
                          f"{min(delays):>6}-{max(delays):<5}")
                m = lost["minimal"]
                ratio = lambda v: f"{v / m:.2f}x" if m else ("1.00x" if not v else "inf")
                print(f"{'':<17}{'ratio':<9}lost+inserted against minimal: wire "
                      f"{ratio(lost['wire'])}, wire_rt {ratio(lost['wire_rt'])}")


# --- a sweep's wall time against its steps' seconds --------------------------

SWEEP_FRAMES = "64,128,256,512,1024,2048"
SWEEP_TARGET = 1.15


def run_sweep(build, runs):
    heading(f"tandemo --sweep on a JACK dummy server, 44100 Hz, 64-frame periods, buffers of "
            f"{SWEEP_FRAMES} frames, {runs} runs at each step length")
    print("wall: from starting the program to its exit (the library's start, every step's")
    print("format check, open, start, hold, stop and close, the report); steps: the steps")
    print("times their seconds, the time the sweep is asked to hold streams. ratio: wall over")
    print(f"steps, median (min-max) over the runs; the target is at most {SWEEP_TARGET:.2f}x.")
    print(f"{'seconds':>8}{'steps':>7}{'wall s':>21}{'ratio':>24}{'clean':>7}")
    program = os.path.join(build, "tandemo")
    with JackServer() as server:
        for seconds in (1.0, 2.0):
            walls, ratios, steps, clean = [], [], 0, 0
            for _ in range(runs):
                began = time.monotonic()
                done = subprocess.run(
                    [program, "--sweep", "--host-api", "JACK", "--frames", SWEEP_FRAMES,
                     "--seconds", f"{seconds:g}", "--json", "--quiet"],
                    env=server.environment(), capture_output=True, text=True, timeout=300)
                wall = time.monotonic() - began
                report = json.loads(done.stdout)
                steps = len(report["steps"])
                clean = sum(1 for step in report["steps"] if step["worked"])
                if done.returncode not in (0, 1) or steps == 0:
                    raise RuntimeError(f"tandemo --sweep failed ({done.returncode}):\n"
                                       f"{done.stderr[-2000:]}")
                walls.append(wall)
                ratios.append(wall / (steps * seconds))
            print(f"{seconds:>8g}{steps:>7}"
                  f"{f'{statistics.median(walls):.2f} ({min(walls):.2f}-{max(walls):.2f})':>21}"
                  f"{f'{statistics.median(ratios):.3f}x ({min(ratios):.3f}-{max(ratios):.3f})':>24}"
                  f"{clean:>7}")
            if max(ratios) <= SWEEP_TARGET:
                print(f"{'':>8}within the {SWEEP_TARGET:.2f}x target in every run")
            else:
                print(f"{'':>8}OVER the {SWEEP_TARGET:.2f}x target in at least one run")



def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--only", default="wire,analysis,measure,startup,loop,alsa,sweep")
    parser.add_argument("--loop-seconds", type=float, default=10.0)
    parser.add_argument("--loop-runs", type=int, default=3)
    parser.add_argument("--startup-runs", type=int, default=15)
    parser.add_argument("--startup-gap-ms", type=float, default=150.0)
    parser.add_argument("--alsa-seconds", type=float, default=2.0)
    parser.add_argument("--alsa-runs", type=int, default=8)
    parser.add_argument("--sweep-runs", type=int, default=3)
    args = parser.parse_args()
    # A stop from outside ends the run through the servers' own clean-up.
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, lambda number, frame: sys.exit(128 + number))
    parts = args.only.split(",")
    print(f"machine: {machine()}")
    print(f"date: {time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}")
    sections = [("wire", lambda: run_wire(args.build)),
                ("analysis", lambda: run_analysis(args.build)),
                ("measure", lambda: run_measure(args.build)),
                ("startup", lambda: (run_startup(args.build, args.startup_runs,
                                                 args.startup_gap_ms / 1000),
                                     run_icon(args.build, 2 * args.startup_runs, 0.05))),
                ("loop", lambda: run_loop(args.build, args.loop_seconds, args.loop_runs)),
                ("alsa", lambda: run_alsa_loop(args.build, args.alsa_seconds, args.alsa_runs)),
                ("sweep", lambda: run_sweep(args.build, args.sweep_runs))]
    for name, run in sections:
        if name in parts:
            began = time.monotonic()
            run()
            print(f"({name} took {time.monotonic() - began:.0f} s)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
