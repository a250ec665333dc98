"""tavora batch on a real Dask cluster: a scheduler and two workers on
127.0.0.1 (free ports), every one stopped at the end, failed or not.

  dask_batch_test.py TAVORA WORKDIR

The cluster's outputs must be byte for byte those of the local run, also
when the files go through the cluster instead of shared storage; with
one worker killed while it runs a job, every job is still done, and
reported, exactly once.
"""

import filecmp
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

from distributed import Client

JOBS = 6


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def manifest():
    lines = []
    for i in range(JOBS):
        job = {"id": f"line-{i}", "lipsync": "voice/speech.wav", "text": "Hello there.", "out": f"out/{i}",
               "seed": i}
        if i % 2 == 0:
            job.update(render=True, size=48, fps=15)
        lines.append(json.dumps(job))
    return "\n".join(lines) + "\n"


class Cluster:
    """The scheduler and workers, each in a process group of its own."""

    def __init__(self, workdir):
        self.processes = []
        self.workdir = workdir
        self.address = f"tcp://127.0.0.1:{free_port()}"

    def start(self, module, *args):
        log = open(os.path.join(self.workdir, f"{module.rsplit('.', 1)[-1]}-{len(self.processes)}.log"), "w")
        # Each dies with the test too when the test itself is killed.
        setpriv = shutil.which("setpriv")
        command = ([setpriv, "--pdeathsig", "KILL", "--"] if setpriv else []) + [sys.executable, "-m", module, *args]
        p = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
        self.processes.append(p)
        return p

    def up(self, workers):
        port = self.address.rsplit(":", 1)[1]
        self.start("distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", port, "--no-dashboard")
        found = [self.start("distributed.cli.dask_worker", self.address, "--host", "127.0.0.1", "--nthreads", "1",
                            "--no-nanny", "--no-dashboard") for _ in range(workers)]
        with Client(self.address, timeout="60s") as client:
            client.wait_for_workers(workers, timeout=60)
        return found

    def stop(self):
        for p in self.processes:
            if p.poll() is None:
                os.killpg(p.pid, signal.SIGKILL)
            p.wait()


def batch(tavora, workdir, *extra):
    run = subprocess.run([tavora, "batch", os.path.join(workdir, "jobs.jsonl"), *extra], capture_output=True,
                         text=True, check=False)
    with open(os.path.join(workdir, "batch-report.json"), encoding="utf-8") as f:
        return run, json.load(f)


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


def same_tree(a, b):
    """Whether folders a and b hold the same files with the same bytes."""
    compared = filecmp.dircmp(a, b)
    if compared.left_only or compared.right_only or compared.funny_files:
        return False
    _, mismatch, errors = filecmp.cmpfiles(a, b, compared.common_files, shallow=False)
    return not mismatch and not errors and all(same_tree(os.path.join(a, d), os.path.join(b, d))
                                               for d in compared.common_dirs)


def descendants_running(pid, name):
    """Whether a process under pid runs a program called name."""
    children = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                argv0 = f.read().split(b"\0")[0].decode("utf-8", "replace")
        except (OSError, IndexError):
            continue
        children.setdefault(int(fields[1]), []).append((int(entry), argv0))
    stack = [pid]
    while stack:
        for child, argv0 in children.get(stack.pop(), []):
            if os.path.basename(argv0) == name:
                return True
            stack.append(child)
    return False


def statuses(report):
    return sorted((job["id"], job["status"]) for job in report["jobs"])


def check_killed_worker(tavora, workdir, cluster, workers):
    shutil.rmtree(os.path.join(workdir, "out"))
    run = subprocess.Popen([tavora, "batch", os.path.join(workdir, "jobs.jsonl"), "--scheduler", cluster.address],
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        victim = workers[0]
        deadline = time.monotonic() + 60
        while not descendants_running(victim.pid, "tavora"):
            expect(time.monotonic() < deadline and run.poll() is None, "no job started on the first worker")
            time.sleep(0.01)
        os.killpg(victim.pid, signal.SIGKILL)
        out, err = run.communicate(timeout=300)
    finally:
        if run.poll() is None:
            run.kill()
        run.wait()
    expect(run.returncode == 0, f"the batch with a killed worker failed: {out} {err}")
    with open(os.path.join(workdir, "batch-report.json"), encoding="utf-8") as f:
        report = json.load(f)
    expect(statuses(report) == [(f"line-{i}", "ran") for i in range(JOBS)], f"not every job ran once: {report}")
    expect(report["totals"]["ran"] == JOBS, f"jobs counted twice: {report['totals']}")
    expect(same_tree(os.path.join(workdir, "out"), os.path.join(workdir, "out-local")),
           "the outputs after the killed worker differ from the local run's")


def main():
    tavora, workdir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shutil.rmtree(workdir, ignore_errors=True)
    os.makedirs(workdir)
    subprocess.run([tavora, "say", "Hello there.", "--size", "32", "--out", os.path.join(workdir, "voice")],
                   check=True, capture_output=True)
    with open(os.path.join(workdir, "jobs.jsonl"), "w", encoding="utf-8") as f:
        f.write(manifest())
    run, report = batch(tavora, workdir)
    expect(run.returncode == 0, f"the local run failed: {run.stderr}")
    os.rename(os.path.join(workdir, "out"), os.path.join(workdir, "out-local"))

    cluster = Cluster(workdir)
    try:
        workers = cluster.up(2)
        run, report = batch(tavora, workdir, "--scheduler", cluster.address)
        expect(run.returncode == 0, f"the cluster run failed: {run.stdout} {run.stderr}")
        expect(statuses(report) == [(f"line-{i}", "ran") for i in range(JOBS)], f"not every job ran: {report}")
        expect(len({job["worker"] for job in report["jobs"]}) == 2, "the jobs did not go to both workers")
        expect(same_tree(os.path.join(workdir, "out"), os.path.join(workdir, "out-local")),
               "the cluster's outputs differ from the local run's")
        run, report = batch(tavora, workdir, "--scheduler", cluster.address)
        expect(statuses(report) == [(f"line-{i}", "skipped") for i in range(JOBS)], f"a rerun ran jobs: {report}")
        # Without shared storage: the inputs go with the tasks, the outputs come back.
        shutil.rmtree(os.path.join(workdir, "out"))
        run, report = batch(tavora, workdir, "--scheduler", cluster.address, "--send-files")
        expect(run.returncode == 0, f"the run with files sent failed: {run.stdout} {run.stderr}")
        expect(same_tree(os.path.join(workdir, "out"), os.path.join(workdir, "out-local")),
               "the outputs sent back differ from the local run's")
        check_killed_worker(tavora, workdir, cluster, workers)
    finally:
        cluster.stop()
    print("dask batch: outputs identical to the local run, each job done once with a worker killed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
